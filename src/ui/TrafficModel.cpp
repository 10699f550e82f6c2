#include "ui/TrafficModel.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {
QString hexText(const char *bytes, int size)
{
    return QString::fromLatin1(QByteArray::fromRawData(bytes, size).toHex(' ').toUpper());
}
} // namespace

TrafficModel::Row::Row(const Exchange &e)
    : sentAtMs(e.sentAtMs)
    , roundTripUs(static_cast<qint32>(std::min<qint64>(e.roundTripUs, std::numeric_limits<qint32>::max())))
    , requestSize(static_cast<quint8>(std::min<qsizetype>(e.request.size(), 8)))
    , replySize(static_cast<quint8>(std::min<qsizetype>(e.reply.size(), kReplyBytes)))
    , replyCut(e.reply.size() > kReplyBytes)
    , exceptionCode(e.exceptionCode)
    , result(e.result)
{
    std::copy_n(e.request.constData(), requestSize, request.begin());
    std::copy_n(e.reply.constData(), replySize, reply.begin());
}

QString TrafficModel::Row::requestText() const
{
    return hexText(request.data(), requestSize);
}

QString TrafficModel::Row::replyText() const
{
    const QString text = hexText(reply.data(), replySize);
    return replyCut ? text + QStringLiteral(" …") : text;
}

QString TrafficModel::Row::resultText() const
{
    Exchange e;
    e.result = result;
    e.exceptionCode = exceptionCode;
    return e.resultText();
}

TrafficModel::TrafficModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_batch.setInterval(1000);
    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &TrafficModel::takePending);
}

void TrafficModel::add(const Exchange &exchange)
{
    m_pending.emplace_back(exchange);
    if (m_pending.size() > size_t(kMaxRows))
        m_pending.pop_front();
    if (m_live && !m_batch.isActive())
        m_batch.start();
}

void TrafficModel::setLive(bool live)
{
    m_live = live;
    if (live)
        takePending();
}

void TrafficModel::takePending()
{
    m_batch.stop();
    if (m_pending.empty())
        return;
    // Only the newest kMaxRows of the batch can stay.
    auto first = m_pending.begin();
    if (m_pending.size() > size_t(kMaxRows))
        first = m_pending.end() - kMaxRows;
    const int incoming = static_cast<int>(m_pending.end() - first);
    const int overflow = static_cast<int>(m_rows.size()) + incoming - kMaxRows;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        for (int i = 0; i < overflow; ++i) {
            --m_counts[static_cast<size_t>(m_rows.front().result)];
            m_rows.pop_front();
        }
        endRemoveRows();
    }
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at + incoming - 1);
    for (auto it = first; it != m_pending.end(); ++it) {
        ++m_counts[static_cast<size_t>(it->result)];
        m_rows.push_back(*it);
    }
    endInsertRows();
    m_pending.clear();
    emit changed();
}

void TrafficModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_counts = {};
    endResetModel();
    emit changed();
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TrafficModel::timeText(qint64 msSinceEpoch)
{
    return QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
}

QString TrafficModel::roundTripText(qint64 us)
{
    return us < 0 ? QString() : QString::number(us / 1000.0, 'f', 2);
}

QVariant TrafficModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    const Row &row = m_rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case Time: return timeText(row.sentAtMs);
    case Request: return row.requestText();
    case Reply: return row.replyText();
    case RoundTrip: return roundTripText(row.roundTripUs);
    case Result: return row.resultText();
    default: return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case Time: return QStringLiteral("时间");
    case Request: return QStringLiteral("发送命令");
    case Reply: return QStringLiteral("响应命令");
    case RoundTrip: return QStringLiteral("往返(ms)");
    case Result: return QStringLiteral("结果");
    default: return {};
    }
}

QList<qint64> TrafficModel::roundTrips() const
{
    QList<qint64> trips;
    for (const Row &row : m_rows) {
        if (row.roundTripUs >= 0)
            trips << row.roundTripUs;
    }
    return trips;
}

QByteArray TrafficModel::toCsv() const
{
    QByteArray csv = QStringLiteral("时间,发送命令,响应命令,往返(ms),结果\r\n").toUtf8();
    for (const Row &row : m_rows) {
        csv += QStringList{timeText(row.sentAtMs), row.requestText(), row.replyText(),
                           roundTripText(row.roundTripUs), row.resultText()}
                   .join(QLatin1Char(','))
                   .toUtf8()
            + "\r\n";
    }
    return csv;
}
