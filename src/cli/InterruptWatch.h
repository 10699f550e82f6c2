#pragma once

#include <QObject>
#include <QTimer>

// Turns Ctrl+C (SIGINT) and SIGTERM into a signal from the event loop: the
// handler only sets a flag, which a timer looks at. A second Ctrl+C ends the
// program at once.
class InterruptWatch : public QObject
{
    Q_OBJECT

public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;

signals:
    void interrupted();

private:
    QTimer m_timer;
};
