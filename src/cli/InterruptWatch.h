#pragma once

#include <QObject>

class QSocketNotifier;

// Turns Ctrl+C and the signals that ask a program to end (SIGINT, SIGTERM,
// SIGHUP on Unix; the console's Ctrl+C, Ctrl+Break and close on Windows) into
// interrupted() from the event loop, so the program ends as it does at the end
// of its work: the port closed and its lock released. A second one ends the
// program at once. On Unix a broken pipe is a failed write, not a signal that
// kills the program. One watch at a time.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

signals:
    void interrupted();

private:
    void onSignalled();

    QSocketNotifier *m_notifier = nullptr;
};
