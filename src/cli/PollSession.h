#pragma once

#include "cli/ExchangeFeed.h"

#include <QList>
#include <QObject>
#include <QTimer>

class WindowModel;
class Reporter;
class SerialLink;

// Timed polling by the WindowModel's own timer, until `count` requests have
// gone out (0: no limit) or stop() is called; then, once the last request's
// exchange has ended, the summary. The exit status: the refusal or the port
// failure that ended the polling, else 0 when every request was answered
// correctly, else the highest status of its exchanges.
class PollSession : public QObject
{
    Q_OBJECT

public:
    PollSession(WindowModel *controller, SerialLink *link, Reporter *reporter, int count, QObject *parent = nullptr);

    void start();
    // Ctrl+C: no further request.
    void stop();

signals:
    void finished(int status);

private:
    void onRequestShown(const QString &text);
    void onMessage();
    void onRecorded(const Record &record);
    void finishWhenSettled();
    void finish();

    WindowModel *m_controller;
    SerialLink *m_link;
    Reporter *m_reporter;
    ExchangeFeed m_feed;
    int m_count;
    qint64 m_requests = 0;
    qint64 m_records = 0;
    QList<qint64> m_roundTripsUs;
    int m_endStatus = 0; // what ended the polling, 0 for none
    int m_worst = 0;
    bool m_stopping = false;
    bool m_done = false;
    QTimer m_unsettled; // the last request's exchange never came: it was not written
};
