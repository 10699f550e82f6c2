#pragma once

#include <QObject>

class QuitSignals;

// Turns Ctrl+C and the signals that ask a program to end into interrupted()
// from the event loop, so the program ends as it does at the end of its work:
// the port closed and its lock released. A second one ends the program at
// once. On Unix the core's QuitSignals watches SIGINT, SIGTERM and SIGHUP
// (here without restarting the call they interrupt, so that a write to a
// reader that does not read ends with the first of them), and
// a broken pipe is a failed write, not a signal that kills the program; on
// Windows a console handler takes Ctrl+C, Ctrl+Break and the console's close.
// One watch at a time.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

signals:
    void interrupted();

private:
    QuitSignals *m_signals = nullptr;
};
