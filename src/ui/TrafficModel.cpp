/*
 * Keeps a bounded table of exchanges and, beside it, counts per result and a sorted list of round
 * trips. Exchanges first wait in a pending queue; a one-shot timer, or going live, moves them into
 * the table in one batch, where the oldest rows make room for the new. Counts and sorted trips
 * change together with the rows, so summaries need no scan of the table. Cell texts are built from
 * the stored bytes and numbers only when a view or the CSV export asks.
 */
#include "ui/TrafficModel.h"

#include <QDateTime>

#include <algorithm>
#include <limits>

namespace {
QString hexText(const char *bytes, int size)
{
    // fromRawData() doesn't copy, which is fine here because toHex() makes its own array before
    // the call returns.
    return QString::fromLatin1(QByteArray::fromRawData(bytes, size).toHex(' ').toUpper());
}
} // namespace

// Keeps a compact copy: at most 8 request bytes and kReplyBytes of the reply, with replyCut
// recording that more came. Round trips are capped at 2147483647 µs, about 36 minutes; negative
// ones stay negative and mean there is no time.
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
    // The wording is left to Exchange, given only the result and the exception code.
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
    // While not live nothing needs to empty the queue, so it drops its oldest entry beyond
    // kMaxRows.
    if (m_pending.size() > size_t(kMaxRows))
        m_pending.pop_front();
    // A running timer is not restarted, or steady polling would put the batch off for ever.
    if (m_live && !m_batch.isActive())
        m_batch.start();
}

void TrafficModel::setLive(bool live)
{
    // Going off live leaves a running timer alone, so one more batch may still arrive.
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
    // With 9990 rows and 25 incoming, 15 must go. As incoming never exceeds kMaxRows, overflow
    // never exceeds the rows held.
    const int overflow = static_cast<int>(m_rows.size()) + incoming - kMaxRows;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        for (int i = 0; i < overflow; ++i) {
            const Row &row = m_rows.front();
            --m_counts[static_cast<size_t>(row.result)];
            // The same test as on insertion, so the value is surely in the list; which of several
            // equal ones goes makes no difference.
            if (row.roundTripUs >= 0)
                m_sortedTrips.erase(std::lower_bound(m_sortedTrips.begin(), m_sortedTrips.end(), row.roundTripUs));
            m_rows.pop_front();
        }
        endRemoveRows();
    }
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at + incoming - 1);
    for (auto it = first; it != m_pending.end(); ++it) {
        ++m_counts[static_cast<size_t>(it->result)];
        if (it->roundTripUs >= 0)
            m_sortedTrips.insert(std::upper_bound(m_sortedTrips.begin(), m_sortedTrips.end(), it->roundTripUs),
                                 it->roundTripUs);
        m_rows.push_back(*it);
    }
    endInsertRows();
    m_pending.clear();
    // Sent last, when rows, counts and trips agree again.
    emit changed();
}

void TrafficModel::clear()
{
    // A timer still running is harmless: takePending() returns on an empty queue.
    beginResetModel();
    m_rows.clear();
    m_pending.clear();
    m_counts = {};
    m_sortedTrips.clear();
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

QString TrafficModel::TimeTexts::text(qint64 msSinceEpoch)
{
    // A local time's offset changes only at a whole second.
    const qint64 second = msSinceEpoch / 1000 - (msSinceEpoch % 1000 < 0 ? 1 : 0);
    // Neighbouring rows often share a second, so the costly date formatting runs only when it
    // changes.
    if (second != m_second) {
        m_second = second;
        m_prefix = QDateTime::fromSecsSinceEpoch(second).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss."));
    }
    const int ms = static_cast<int>(msSinceEpoch - second * 1000);
    QString text = m_prefix;
    text += QLatin1Char(char('0' + ms / 100));
    text += QLatin1Char(char('0' + ms / 10 % 10));
    text += QLatin1Char(char('0' + ms % 10));
    return text;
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
    case Time: return m_timeTexts.text(row.sentAtMs);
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

qint64 TrafficModel::roundTripQuantile(double q) const
{
    // The -1 becomes an empty text in roundTripText().
    if (m_sortedTrips.empty())
        return -1;
    return m_sortedTrips[static_cast<size_t>(exchange::quantileIndex(static_cast<qsizetype>(m_sortedTrips.size()), q))];
}

QByteArray TrafficModel::toCsv() const
{
    QByteArray csv = QStringLiteral("时间,发送命令,响应命令,往返(ms),结果\r\n").toUtf8();
    // Its own cache leaves the one data() uses undisturbed. Exchanges still pending are not
    // exported.
    TimeTexts times;
    for (const Row &row : m_rows) {
        csv += QStringList{times.text(row.sentAtMs), row.requestText(), row.replyText(),
                           roundTripText(row.roundTripUs), row.resultText()}
                   .join(QLatin1Char(','))
                   .toUtf8()
            + "\r\n";
    }
    return csv;
}
