#include "cli/ExchangeFeed.h"

#include "core/ModbusMaster.h"
#include "core/WindowModel.h"

#include <QMetaObject>

ExchangeFeed::ExchangeFeed(WindowModel *controller, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
{
    connect(controller->master(), &ModbusMaster::exchangeFinished, this, &ExchangeFeed::onExchangeFinished);
    connect(controller, &WindowModel::readingDecoded, this, &ExchangeFeed::onReadingDecoded);
}

void ExchangeFeed::onExchangeFinished(const Exchange &exchange)
{
    Record record;
    record.exchange = exchange;
    record.measurement = m_controller->awaited().kind == AwaitedReply::Measurement;
    m_waiting.push_back(record);
    // The WindowModel queues its reply handler after this signal, in the same
    // call; a call queued from a call queued now runs after that handler.
    QMetaObject::invokeMethod(
        this, [this] { QMetaObject::invokeMethod(this, &ExchangeFeed::emitOldest, Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

void ExchangeFeed::onReadingDecoded(const Reading &reading)
{
    // A reading with no exchange waiting came after its exchange had ended:
    // it answers no request of the command line.
    if (!m_waiting.empty())
        m_waiting.back().reading = reading;
}

void ExchangeFeed::emitOldest()
{
    Record record = m_waiting.front();
    m_waiting.pop_front();
    if (!record.measurement && record.exchange.result == Exchange::Correct)
        record.address = m_controller->input(Field::CurrentAddress);
    emit recorded(record);
}
