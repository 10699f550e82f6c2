#pragma once

#include "core/Exchange.h"

#include <QAbstractTableModel>
#include <QTimer>

#include <array>
#include <deque>
#include <vector>

// The last exchanges as a table: time, request, reply, round trip, result.
// New exchanges are taken in batches a few times a second, so a view that
// shows them costs polling little; the oldest rows go beyond the limit.
class TrafficModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Time, Request, Reply, RoundTrip, Result, ColumnCount };
    static constexpr int kMaxRows = 10000;

    explicit TrafficModel(QObject *parent = nullptr);

    void add(const Exchange &exchange);
    void clear();
    // Takes the exchanges added since the last batch now.
    void takePending();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    const Exchange &exchangeAt(int row) const { return m_rows[static_cast<size_t>(row)]; }
    // Counts per result and round trips of the rows shown.
    const std::array<qint64, Exchange::kResultCount> &counts() const { return m_counts; }
    QList<qint64> roundTrips() const;

    // The rows as CSV, UTF-8, with a header line.
    QByteArray toCsv() const;

    static QString timeText(qint64 msSinceEpoch);
    static QString roundTripText(qint64 us);

signals:
    // Rows came or went.
    void changed();

private:
    std::deque<Exchange> m_rows;
    std::vector<Exchange> m_pending;
    std::array<qint64, Exchange::kResultCount> m_counts{};
    QTimer m_batch;
};
