#pragma once

#include "cli/ExchangeFeed.h"

#include <QList>
#include <QObject>
#include <QTimer>

#include <functional>

class WindowModel;
class Reporter;
class SerialLink;

// Runs commands of the WindowModel one after the other, each one request, and
// ends at the first that fails. The exit status comes from the WindowModel's
// state after the command and from the diagnosis of its exchange.
class CommandSession : public QObject
{
    Q_OBJECT

public:
    using Step = std::function<void(WindowModel *)>;

    CommandSession(WindowModel *controller, SerialLink *link, Reporter *reporter, QList<Step> steps,
                   QObject *parent = nullptr);

    void start();

signals:
    void finished(int status);

private:
    void runNext();
    void onRecorded(const Record &record);
    void finish(int status);

    WindowModel *m_controller;
    SerialLink *m_link;
    Reporter *m_reporter;
    ExchangeFeed m_feed;
    QList<Step> m_steps;
    bool m_refused = false; // a check of the running command raised its message
    QTimer m_unsent;        // no exchange came: the request could not be written
    bool m_done = false;
};
