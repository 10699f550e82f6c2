#pragma once

#include <QWidget>

class MessageSink;
class QLabel;
class QTableView;
class TrafficModel;

// "通讯记录": the last exchanges with their results, the count of each result
// and the median and 99th-percentile round trip. Not modal; closing hides it.
class TrafficWindow : public QWidget
{
    Q_OBJECT

public:
    TrafficWindow(TrafficModel *model, MessageSink *sink, QWidget *parent = nullptr);

    // The summary line above the table.
    QString summaryText() const;
    // A line about the port above the summary (why it did not open); empty
    // hides it.
    void setPortNote(const QString &note);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateSummary();
    void saveCsv();
    bool atBottom() const;
    // The full table's rows moved up by count (TrafficModel::rowsShifted).
    void followShift(int count);

    TrafficModel *m_model;
    MessageSink *m_sink;
    QLabel *m_summary = nullptr;
    QLabel *m_portNote = nullptr;
    QTableView *m_table = nullptr;
    bool m_followNewest = true;
};
