#pragma once

#include "core/Exchange.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QTimer>

#include <array>
#include <deque>
#include <limits>
#include <map>

// The last exchanges as a table: time, request, reply, round trip, result.
// New exchanges are taken in batches once a second, so a view that
// shows them costs polling little; beyond the limit the oldest make way, the
// rows moving up (rowsShifted). Rows are kept compact (no heap block each), so
// a full history stays small. A result other than 正确 is marked (bold, in
// red); the table can show the failed exchanges alone.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Request, Reply, RoundTrip, Result, ColumnCount };
    static constexpr int kMaxRows = 10000;

    explicit TrafficModel(QObject *parent = nullptr);

    void add(const Exchange &exchange);
    void clear();
    // While live (a view shows the rows), new exchanges become rows a few
    // times a second; otherwise they wait, the newest kMaxRows of them, until
    // the table is live again.
    void setLive(bool live);
    // Takes the exchanges added since the last batch now.
    void takePending();
    // Bytes that came after their exchange had ended.
    void addLateBytes(int count);
    // While a scan has the line: its exchanges and late bytes stay out of
    // the rows, the counts and the round trips, and are counted apart.
    void setScanning(bool scanning) { m_scanning = scanning; }
    qint64 scanExchanges() const { return m_scanExchanges; }
    // Rows of the failed exchanges alone (of the last kMaxRows exchanges), or
    // of every exchange. The counts and round trips stay those of all.
    void setFailedOnly(bool failedOnly);
    bool failedOnly() const { return m_failedOnly; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // Counts per result, and the q-quantile of the round trips (in µs, -1
    // for none) of the exchanges kept, whether shown or not.
    const std::array<qint64, Exchange::kResultCount> &counts() const { return m_counts; }
    qint64 roundTripQuantile(double q) const;
    // Late bytes since the table was last emptied.
    qint64 lateBytes() const { return m_lateBytes; }

    static QString roundTripText(qint64 us);

signals:
    // Rows came or went, or the late bytes changed.
    void changed();
    // The table was full: its rows now show the exchanges `count` rows
    // further on, the oldest gone and the newest at the bottom (dataChanged
    // comes with it). A view moves its selection up with them.
    void rowsShifted(int count);

private:
    // One exchange as the table keeps it, without heap blocks of its own, so
    // a full history stays small. Longer replies keep their first bytes.
    struct Row
    {
        static constexpr int kReplyBytes = 24;
        qint64 sentAtMs = 0;
        qint32 roundTripUs = -1;
        std::array<char, 8> request{};
        std::array<char, kReplyBytes> reply{};
        quint8 requestSize = 0;
        quint8 replySize = 0;
        bool replyCut = false;
        quint8 exceptionCode = 0;
        Exchange::Result result = Exchange::NoReply;

        explicit Row(const Exchange &e);
        bool failed() const { return result != Exchange::Correct; }
        QString requestText() const;
        QString replyText() const;
        QString resultText() const;
    };

    const Row &shownRow(int row) const;
    // Counts a row and keeps it last; forgets the oldest row and its counts.
    void keep(const Row &row);
    void dropOldest();
    void takeFailedOnly(std::deque<Row>::const_iterator next);

    // A row's local time with milliseconds ("2026-12-31 12:00:00.005"). Rows
    // come many a second, so the date and time of day are worked out once a
    // second.
    class TimeTexts
    {
    public:
        QString text(qint64 msSinceEpoch);

    private:
        qint64 m_second = std::numeric_limits<qint64>::min();
        QString m_prefix;
    };

    std::deque<Row> m_rows;
    qint64 m_firstNumber = 0;     // the number of m_rows.front(), counted since the start
    std::deque<qint64> m_failed;  // the numbers of the failed rows, oldest first
    bool m_failedOnly = false;
    std::deque<Row> m_pending;
    bool m_live = false;
    std::array<qint64, Exchange::kResultCount> m_counts{};
    std::map<qint32, qsizetype> m_tripCounts; // round trips of the rows, for the quantiles of each batch
    qsizetype m_tripTotal = 0;
    qint64 m_lateBytes = 0;
    bool m_lateChanged = false;
    bool m_scanning = false;
    qint64 m_scanExchanges = 0;
    QTimer m_batch;
    QFont m_markFont;
    mutable TimeTexts m_timeTexts;
};
