#pragma once

#include <QObject>

class QSocketNotifier;

// Turns the signals that ask a program to end (SIGTERM: logging out, kill;
// SIGINT: Ctrl+C; SIGHUP: the terminal gone) into a Qt signal from the event
// loop, so the program ends as a normal quit does: files closed, the port
// released, its lock removed. Qt's way on Unix: the handler only writes a
// byte into a socket pair that a QSocketNotifier watches; nothing polls.
// A second such signal ends the program at once, as the system would. A
// signal ignored when the program started (a job in the background) stays
// ignored. Elsewhere (Windows) it does nothing.
class QuitSignals : public QObject
{
    Q_OBJECT

public:
    explicit QuitSignals(QObject *parent = nullptr);
    ~QuitSignals() override;

signals:
    void quitRequested(int signalNumber);

private:
    void onSignalled();

    QSocketNotifier *m_notifier = nullptr;
};
