/*
 * Feeds a table view with Modbus exchanges in batches. add() turns an exchange into a compact row
 * in m_pending and starts a single-shot timer while the model is live; takePending() then moves
 * the backlog into m_rows through keep(), with dropOldest() making room at the limit. Those two
 * hold the result counts, the round-trip histogram and the numbers of the failed rows in step with
 * m_rows, so rows must enter and leave through them; clear() empties all of it together. data()
 * reads through shownRow(), which maps a visible row to its stored one in either filter mode.
 */
#include "gui/TrafficModel.h"

#include "core/Frame.h"

#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <limits>
#include <utility>

// A round trip above the qint32 limit is held at that limit, and a negative one, meaning none,
// passes through. A request is cut at 8 bytes without a mark, while a 30-byte reply keeps 24 bytes
// and sets replyCut.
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
    return modbus::hexText(QByteArrayView(request.data(), requestSize));
}

QString TrafficModel::Row::replyText() const
{
    const QString text = modbus::hexText(QByteArrayView(reply.data(), replySize));
    return replyCut ? text + QStringLiteral(" …") : text;
}

QString TrafficModel::Row::resultText() const
{
    return exchange::resultText(result, exceptionCode);
}

TrafficModel::TrafficModel(QObject *parent)
    : QAbstractTableModel(parent)
{
    m_batch.setInterval(1000);
    // The first arrival after a batch starts the timer and later ones find it active, so steady
    // traffic cannot push the batch back and an idle line causes no timeouts.
    m_batch.setSingleShot(true);
    connect(&m_batch, &QTimer::timeout, this, &TrafficModel::takePending);
    m_markFont.setBold(true); // only the weight: the view's own font takes the rest
}

void TrafficModel::add(const Exchange &exchange)
{
    if (m_scanning) {
        ++m_scanExchanges;
        m_lateChanged = true; // the summary changes, no row
        if (m_live && !m_batch.isActive())
            m_batch.start();
        return;
    }
    // Rows waiting for a live view are bounded too: past kMaxRows the oldest is dropped before it
    // was ever counted.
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

void TrafficModel::addLateBytes(int count)
{
    if (m_scanning)
        return;
    m_lateBytes += count;
    m_lateChanged = true;
    if (m_live && !m_batch.isActive())
        m_batch.start();
}

void TrafficModel::takePending()
{
    m_batch.stop();
    if (m_pending.empty()) {
        // With no rows waiting, late bytes or scan exchanges still need one changed(), and reading
        // the flag also clears it.
        if (std::exchange(m_lateChanged, false))
            emit changed();
        return;
    }
    m_lateChanged = false;
    // Only the newest kMaxRows of the batch can stay.
    auto next = m_pending.cbegin();
    if (m_pending.size() > size_t(kMaxRows))
        next = m_pending.cend() - kMaxRows;
    if (m_failedOnly) {
        takeFailedOnly(next);
        m_pending.clear();
        emit changed();
        return;
    }
    const int incoming = static_cast<int>(m_pending.cend() - next);
    // With 9998 rows held and 5 arriving, 2 are inserted as new rows and the other 3 each replace
    // the oldest, so shifted is 3.
    const int fitting = std::min(incoming, kMaxRows - static_cast<int>(m_rows.size()));
    if (fitting > 0) {
        const int at = static_cast<int>(m_rows.size());
        beginInsertRows({}, at, at + fitting - 1);
        for (int i = 0; i < fitting; ++i, ++next)
            keep(*next);
        endInsertRows();
    }
    // A full table keeps its rows, and their texts move up to make room:
    // removing rows costs a view work in proportion to all the rows it has.
    const int shifted = incoming - fitting;
    if (shifted > 0) {
        for (; next != m_pending.cend(); ++next) {
            dropOldest();
            keep(*next);
        }
        emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1), {Qt::DisplayRole});
        emit rowsShifted(shifted);
    }
    m_pending.clear();
    emit changed();
}

// The failed rows alone come and go as rows removed at the top and inserted
// at the bottom: they are few beside all the exchanges.
void TrafficModel::takeFailedOnly(std::deque<Row>::const_iterator next)
{
    const qint64 incoming = m_pending.cend() - next;
    const qint64 dropping = std::max<qint64>(0, qint64(m_rows.size()) + incoming - kMaxRows);
    // m_failed is ascending, so the search counts the failed rows about to go: with m_firstNumber
    // 100, 5 rows dropping and failures at 102, 104 and 107, it looks for 105 and gone is 2. This
    // must be known before dropOldest() runs, since beginRemoveRows() has to precede the change.
    const auto gone = std::lower_bound(m_failed.cbegin(), m_failed.cend(), m_firstNumber + dropping) - m_failed.cbegin();
    if (gone > 0)
        beginRemoveRows({}, 0, static_cast<int>(gone) - 1);
    for (qint64 i = 0; i < dropping; ++i)
        dropOldest();
    if (gone > 0)
        endRemoveRows();
    const auto arriving = std::count_if(next, m_pending.cend(), [](const Row &row) { return row.failed(); });
    // Read after the removal, so the insert position counts only the failed rows that stayed.
    const int at = rowCount();
    if (arriving > 0)
        beginInsertRows({}, at, at + static_cast<int>(arriving) - 1);
    for (; next != m_pending.cend(); ++next)
        keep(*next);
    if (arriving > 0)
        endInsertRows();
}

void TrafficModel::setFailedOnly(bool failedOnly)
{
    if (failedOnly == m_failedOnly)
        return;
    beginResetModel();
    m_failedOnly = failedOnly;
    endResetModel();
    emit changed();
}

void TrafficModel::keep(const Row &row)
{
    ++m_counts[static_cast<size_t>(row.result)];
    if (row.roundTripUs >= 0) {
        ++m_tripCounts[row.roundTripUs];
        ++m_tripTotal;
    }
    // The number is taken before push_back(), when the size is still the index the new row will
    // get.
    if (row.failed())
        m_failed.push_back(m_firstNumber + qint64(m_rows.size()));
    m_rows.push_back(row);
}

// Undoes what keep() did for the front row. m_rows must not be empty, and the reference is dead
// after pop_front().
void TrafficModel::dropOldest()
{
    const Row &row = m_rows.front();
    --m_counts[static_cast<size_t>(row.result)];
    if (row.roundTripUs >= 0) {
        const auto it = m_tripCounts.find(row.roundTripUs);
        if (--it->second == 0)
            m_tripCounts.erase(it);
        --m_tripTotal;
    }
    if (!m_failed.empty() && m_failed.front() == m_firstNumber)
        m_failed.pop_front();
    m_rows.pop_front();
    ++m_firstNumber;
}

// Numbers in m_failed stay valid as the front moves; subtracting m_firstNumber gives the index, so
// 104 with a front of 100 is m_rows[4]. The row must be below rowCount().
const TrafficModel::Row &TrafficModel::shownRow(int row) const
{
    return m_failedOnly ? m_rows[static_cast<size_t>(m_failed[static_cast<size_t>(row)] - m_firstNumber)]
                        : m_rows[static_cast<size_t>(row)];
}

// Waiting rows go as well, or the next batch would bring back exchanges from before the clear. The
// filter, live and scanning states stay.
void TrafficModel::clear()
{
    beginResetModel();
    m_rows.clear();
    m_failed.clear();
    m_firstNumber = 0;
    m_pending.clear();
    m_lateBytes = 0;
    m_lateChanged = false;
    m_counts = {};
    m_tripCounts.clear();
    m_tripTotal = 0;
    m_scanExchanges = 0;
    endResetModel();
    emit changed();
}

int TrafficModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return static_cast<int>(m_failedOnly ? m_failed.size() : m_rows.size());
}

int TrafficModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString TrafficModel::TimeTexts::text(qint64 msSinceEpoch)
{
    // A local time's offset changes only at a whole second.
    const qint64 second = msSinceEpoch / 1000 - (msSinceEpoch % 1000 < 0 ? 1 : 0);
    // Division truncates toward zero, so times before the epoch step back one: for -1 ms the
    // second is -1 and ms becomes 999.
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
    if (!index.isValid())
        return {};
    const Row &row = shownRow(index.row());
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case Time: return m_timeTexts.text(row.sentAtMs);
        case Request: return row.requestText();
        case Reply: return row.replyText();
        case RoundTrip: return roundTripText(row.roundTripUs);
        case Result: return row.resultText();
        default: return {};
        }
    }
    // A failed exchange's result in red, and bold, which reads in grey too.
    if (index.column() != Result || !row.failed())
        return {};
    if (role == Qt::ForegroundRole)
        return QColor(176, 0, 0);
    if (role == Qt::FontRole)
        return m_markFont;
    return {};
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
    if (m_tripTotal == 0)
        return -1;
    // Walked from the nearer end: the median half way, the 99th percentile a few steps.
    const qsizetype rank = exchange::quantileIndex(m_tripTotal, q);
    if (rank < m_tripTotal / 2) {
        qsizetype below = 0;
        for (const auto &[us, count] : m_tripCounts) {
            below += count;
            if (below > rank)
                return us;
        }
    } else {
        // The total less above is how many trips lie below the current value: with 100 distinct
        // trips and rank 98, the largest leaves 99 and the next leaves 98, so the second largest
        // is the answer.
        qsizetype above = 0;
        for (auto it = m_tripCounts.rbegin(); it != m_tripCounts.rend(); ++it) {
            above += it->second;
            if (m_tripTotal - above <= rank)
                return it->first;
        }
    }
    return -1;
}

