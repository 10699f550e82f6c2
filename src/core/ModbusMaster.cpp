#include "core/ModbusMaster.h"

#include "core/Link.h"
#include "core/Timing.h"

#include <QMetaMethod>

#include <algorithm>
#include <cstring>
#include <optional>
#include <utility>

ModbusMaster::ModbusMaster(Link *link, QObject *parent)
    : QObject(parent)
    , m_link(link)
{
    m_timeout.setSingleShot(true);
    m_timeout.setParent(this);
    m_quiet.setSingleShot(true);
    connect(&m_timeout, &QTimer::timeout, this, &ModbusMaster::onTimer);
    connect(&m_quiet, &QTimer::timeout, this, &ModbusMaster::finishHeld);
    connect(m_link, &Link::bytesArrived, this, &ModbusMaster::onBytesArrived);
    connect(m_link, &Link::lineLost, this, &ModbusMaster::lineLost);
    connect(m_link, &Link::foreignReply, this, &ModbusMaster::onForeignReply);
}

ModbusMaster::~ModbusMaster()
{
    // The timer is a member: take it from the children before they are deleted.
    m_timeout.setParent(nullptr);
}

// Whether received() and requestSent() were ever listened to: every
// exchange of a poll would otherwise emit them, mostly to no one. Set by the
// first connection and kept after a disconnection (disconnectNotify() runs
// under Qt's connection lock, where asking who is left would deadlock), so
// no listener is missed.
void ModbusMaster::connectNotify(const QMetaMethod &signal)
{
    if (signal == QMetaMethod::fromSignal(&ModbusMaster::received))
        m_receivedHeard = true;
    else if (signal == QMetaMethod::fromSignal(&ModbusMaster::requestSent))
        m_requestSentHeard = true;
}

void ModbusMaster::setResponseTimeout(int ms)
{
    m_timeoutMs = std::clamp(ms, kMinResponseTimeoutMs, kMaxResponseTimeoutMs);
}

// Puts the request on the line and opens its exchange; one still open is
// cut short, and a held one made final, after the write.
bool ModbusMaster::send(const QByteArray &request)
{
    // Read before the write: the device may have the request, and answer it,
    // before write() returns, so a round trip never comes out shorter than
    // the line's.
    const qint64 sentNs = timing::monotonicNs();
    if (!m_link->write(request))
        return false;
    std::optional<Open> cutShort;
    if (m_open)
        cutShort = std::exchange(m_current, Open{});
    else
        renew(m_current);
    m_current.exchange.request = request;
    m_current.exchange.sentAtMs = timing::wallMs();
    m_current.sentNs = sentNs;
    m_current.deadlineNs = sentNs + qint64(m_timeoutMs) * 1000000;
    m_current.echoPending = m_echoSuppression;
    m_open = true;
    m_sendIntervalNs = m_lastSentNs < 0 ? 0 : sentNs - m_lastSentNs;
    m_lastSentNs = sentNs;
    if (!m_timeout.isActive() || m_timerDueNs > m_current.deadlineNs) {
        m_timeout.start(m_timeoutMs);
        m_timerDueNs = m_current.deadlineNs;
    }
    m_afterMissed.clear();
    if (m_requestSentHeard)
        emit requestSent(request);
    finishHeld();
    if (cutShort) {
        diagnose(*cutShort, false);
        finish(cutShort->exchange);
    }
    return true;
}

// The timer may fire before the open exchange's deadline (it was set for an
// earlier request, or a coarse timer fired early): then it is set again for
// what remains.
void ModbusMaster::onTimer()
{
    if (!m_open)
        return;
    const qint64 remainingNs = m_current.deadlineNs - timing::monotonicNs();
    if (remainingNs > 0) {
        const int ms = static_cast<int>((remainingNs + 999999) / 1000000);
        m_timeout.start(ms);
        m_timerDueNs = timing::monotonicNs() + qint64(ms) * 1000000;
        return;
    }
    endOpenExchange();
}

void ModbusMaster::endOpenExchange()
{
    finishHeld();
    if (!m_open)
        return;
    m_open = false;
    diagnose(m_current, false);
    finish(m_current.exchange);
    idleTimer(timing::monotonicNs());
}

// Nothing open: the timer matters again only from the next request, which
// starts it when it is not running.
void ModbusMaster::idleTimer(qint64 nowNs)
{
    if (m_open || !m_timeout.isActive())
        return;
    if (m_timerDueNs - nowNs < m_sendIntervalNs)
        m_timeout.stop();
}

// The record of the exchange that has ended, made anew for the next request
// in the arrays of its reply and registers where nobody else holds them
// (a face that kept the exchange has copies of its own): a poll then takes
// nothing from the heap for its replies.
void ModbusMaster::renew(Open &open)
{
    Open fresh;
    exchange::emptyKeepingRoom(open.exchange.reply);
    fresh.exchange.reply.swap(open.exchange.reply);
    open.exchange.registers.clear(); // a list keeps its room itself, unless shared
    fresh.exchange.registers.swap(open.exchange.registers);
    open = std::move(fresh);
}

// Diagnoses an exchange whose reply has ended.
void ModbusMaster::diagnose(Open &open, bool settled)
{
    Exchange &e = open.exchange;
    e.settled = settled;
    // A partial echo held to the end was the reply, as far as it goes.
    if (!open.echoHeld.isEmpty()) {
        e.reply.prepend(open.echoHeld);
        open.echoHeld.clear();
    }
    open.echoPending = false;
    e.result = open.foreign ? Exchange::TransactionMismatch
                            : exchange::diagnose(e.request, e.reply, &e.exceptionCode);
    e.roundTripUs = e.reply.isEmpty() ? -1 : (open.lastByteNs - open.sentNs) / 1000;
    if (!open.foreign)
        exchange::registers(e.request, e.reply, e.result, e.registers);
}

// Counts an exchange that is final and reports it.
void ModbusMaster::finish(const Exchange &exchange)
{
    if (!exchange.request.isEmpty())
        m_unanswered[static_cast<std::uint8_t>(exchange.request.at(0))] = !exchange.settled;
    if (!exchange.settled) {
        m_missed = exchange.request;
        m_afterMissed.clear();
    }
    ++m_resultCounts[static_cast<size_t>(exchange.result)];
    emit exchangeFinished(exchange);
}

// The held exchange is final with what it has.
void ModbusMaster::finishHeld()
{
    if (!m_holding)
        return;
    m_holding = false;
    m_quiet.stop();
    m_afterHeld.clear();
    // A copy: a face may send from its handler, which would hold the next.
    const Exchange held = std::exchange(m_held, Exchange{});
    finish(held);
}

// What remains of a piece once an echo of the request is taken off its start.
QByteArray ModbusMaster::dropEcho(const QByteArray &bytes)
{
    Open &open = m_current;
    const QByteArray &request = open.exchange.request;
    const qsizetype missing = request.size() - open.echoHeld.size();
    const qsizetype compared = std::min(missing, bytes.size());
    if (QByteArrayView(bytes).first(compared)
        != QByteArrayView(request).sliced(open.echoHeld.size(), compared)) {
        // Not a copy of the request: what was held is the reply's start.
        open.echoPending = false;
        return std::exchange(open.echoHeld, QByteArray()) + bytes;
    }
    if (compared < missing) {
        open.echoHeld.append(bytes);
        return QByteArray();
    }
    open.echoPending = false;
    open.echoHeld.clear();
    return bytes.sliced(compared);
}

// Bytes that come while no exchange is open are late: counted and told, and
// looked at as a held exchange's second answer or a missed request's late
// reply.
bool ModbusMaster::tookLate(const QByteArray &bytes)
{
    if (m_open)
        return false;
    m_lateBytes += bytes.size();
    emit lateBytesArrived(static_cast<int>(bytes.size()));
    if (m_holding) {
        m_afterHeld.append(bytes);
        lookForSecondAnswer(true);
    } else {
        lookForLateReply(bytes);
    }
    if (m_receivedHeard)
        emit received(bytes);
    return true;
}

void ModbusMaster::onBytesArrived(const QByteArray &bytes)
{
    if (tookLate(bytes))
        return;
    // Held echo bytes that turn out to be the reply count to its round trip.
    const qint64 nowNs = timing::monotonicNs();
    m_current.lastByteNs = nowNs;
    const QByteArray reply = m_current.echoPending ? dropEcho(bytes) : bytes;
    if (reply.isEmpty())
        return;
    Exchange &e = m_current.exchange;
    // A copy of just these bytes, in the exchange's own array: what the line
    // hands over may share a much larger read buffer, which a kept exchange
    // would hold on to, or an array the line writes again.
    const qsizetype had = e.reply.size();
    e.reply.resize(had + reply.size());
    std::memcpy(e.reply.data() + had, reply.constData(), size_t(reply.size()));
    if (!exchange::isSettled(e.request, e.reply)) {
        if (m_receivedHeard)
            emit received(reply);
        return;
    }
    settle();
    if (m_receivedHeard)
        emit received(reply);
    idleTimer(nowNs);
}

// A reply to no request of ours ends the open exchange with it, as its own
// result; with none open its bytes are late.
void ModbusMaster::onForeignReply(const QByteArray &bytes)
{
    if (tookLate(bytes))
        return;
    const qint64 nowNs = timing::monotonicNs();
    m_current.lastByteNs = nowNs;
    m_current.exchange.reply.append(bytes);
    m_current.foreign = true;
    settle();
    if (m_receivedHeard)
        emit received(bytes);
    idleTimer(nowNs);
}

// The open exchange's reply is whole: final now, or held while its address
// may still send an earlier request's late reply.
void ModbusMaster::settle()
{
    m_open = false;
    diagnose(m_current, true);
    Exchange &e = m_current.exchange;
    if (e.request.isEmpty() || !m_unanswered[static_cast<std::uint8_t>(e.request.at(0))]) {
        finish(e);
        return;
    }
    m_held = std::exchange(e, Exchange{});
    m_holding = true;
    m_quiet.start(m_timeoutMs);
    // What the settling piece carried beyond the first whole answer.
    const qsizetype first = exchange::isExceptionReply(m_held.request, m_held.reply.left(5))
        ? 5
        : exchange::replyLength(m_held.request);
    m_afterHeld = m_held.reply.mid(first);
    emit replyHeld(m_held);
    lookForSecondAnswer(false);
}

// Late bytes that begin with a whole answer to the last missed request: its
// late reply has come, and the next reply from its address is its own.
void ModbusMaster::lookForLateReply(const QByteArray &bytes)
{
    if (m_missed.isEmpty())
        return;
    m_afterMissed.append(bytes);
    const Exchange::Result late = exchange::diagnose(m_missed, m_afterMissed);
    if (late == Exchange::Correct || late == Exchange::Exception) {
        m_unanswered[static_cast<std::uint8_t>(m_missed.at(0))] = false;
        m_missed.clear();
    } else if (!exchange::isSettled(m_missed, m_afterMissed)) {
        return;
    }
    m_afterMissed.clear();
}

// The bytes after the held exchange's reply, in pieces up to a whole answer
// from its address, mark it; as many bytes that are no answer are noise.
// Late bytes are already part of the reply, those of the settling piece not.
void ModbusMaster::lookForSecondAnswer(bool late)
{
    const Exchange::Result second = exchange::diagnose(m_held.request, m_afterHeld);
    if (second == Exchange::Correct || second == Exchange::Exception) {
        m_held.result = Exchange::TwoAnswers;
        if (late)
            m_held.reply += m_afterHeld;
        m_held.registers.clear();
        finishHeld();
    } else if (exchange::isSettled(m_held.request, m_afterHeld)) {
        m_afterHeld.clear();
    }
}
