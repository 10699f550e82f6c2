#pragma once

#include "cli/Record.h"

#include <QObject>

#include <deque>

class WindowModel;

// Turns each finished exchange into a record once the WindowModel has handled
// its reply: the diagnosis comes as the last byte arrives, the reply handler
// runs later from the event loop.
class ExchangeFeed : public QObject
{
    Q_OBJECT

public:
    explicit ExchangeFeed(WindowModel *controller, QObject *parent = nullptr);

signals:
    void recorded(const Record &record);

private:
    void onExchangeFinished(const Exchange &exchange);
    void onReadingDecoded(const Reading &reading);
    void emitOldest();

    WindowModel *m_controller;
    std::deque<Record> m_waiting; // finished, their reply not handled yet
};
