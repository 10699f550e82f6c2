#pragma once

#include <QWidget>

class MessageSink;
class QCheckBox;
class QLabel;
class QTableView;
class TrafficModel;

// "通讯记录": the last exchanges with their results (all, or the failed ones
// alone), the count of each result, the median and 99th-percentile round trip
// and the late bytes. Not modal; closing hides it. Opened the first time, it
// goes beside the main window.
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
    // Scroll bar steps of one row.
    int rowStep() const;

    TrafficModel *m_model;
    MessageSink *m_sink;
    QLabel *m_summary = nullptr;
    QLabel *m_portNote = nullptr;
    QTableView *m_table = nullptr;
    QCheckBox *m_failedOnly = nullptr;
    bool m_followNewest = true;
    bool m_placed = false;
};
