// The diagnosis of each exchange: a request, the bytes that came for it, and
// how it ended. It only watches: what the window shows of a reply is decided
// by the reply handler as before.

#include "core/Controller.h"

#include "core/Link.h"

#include <QDateTime>

// Every request goes out here, and opens its exchange.
void Controller::sendRequest(const QByteArray &frame)
{
    m_awaited.sentAtMs = m_clock.elapsed();
    m_lastRequest = frame;
    const bool written = m_link->write(frame);
    if (written)
        beginExchange(frame);
}

void Controller::beginExchange(const QByteArray &request)
{
    if (m_exchangeOpen)
        endExchange();
    m_exchange = Exchange{};
    m_exchange.request = request;
    m_exchange.sentAtMs = QDateTime::currentMSecsSinceEpoch();
    m_sentNs = m_clock.nsecsElapsed();
    m_exchangeOpen = true;
    // Polling faster than the timeout ends each exchange at the next tick;
    // the timer then only costs the tick its restart.
    if (!m_pollTimer.isActive() || m_pollTimer.interval() > m_responseTimer.interval())
        m_responseTimer.start();
}

void Controller::trackReply(const QByteArray &bytes)
{
    if (!m_exchangeOpen) {
        m_lateBytes += bytes.size();
        emit lateBytesArrived(static_cast<int>(bytes.size()));
        return;
    }
    // A copy of just these bytes: what the line hands over may share a
    // much larger read buffer, which a kept exchange would hold on to.
    m_exchange.reply.append(bytes.constData(), bytes.size());
    m_lastByteNs = m_clock.nsecsElapsed();
    if (exchange::isSettled(m_exchange.request, m_exchange.reply))
        endExchange();
}

void Controller::endExchange()
{
    m_responseTimer.stop();
    m_exchangeOpen = false;
    m_exchange.result = exchange::diagnose(m_exchange.request, m_exchange.reply, &m_exchange.exceptionCode);
    m_exchange.roundTripUs = m_exchange.reply.isEmpty() ? -1 : (m_lastByteNs - m_sentNs) / 1000;
    ++m_resultCounts[static_cast<size_t>(m_exchange.result)];
    emit exchangeFinished(m_exchange);
}
