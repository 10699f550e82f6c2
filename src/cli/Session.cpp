/*
 * Drives one command's requests through the Modbus master and turns what comes back into output
 * lines and a final status. A frame given to send() goes straight out or waits in m_pending until
 * mayGo() finds the line free and quiet. The end of its exchange arrives in onExchangeFinished(),
 * which either queues the frame again or passes the record to the derived class and moves the
 * queue on. Every ending passes through windDown(), which empties the queue, and finishWhenIdle(),
 * which emits finished() once the master is neither busy nor holding.
 */
#include "cli/Session.h"

#include "cli/ExitStatus.h"
#include "cli/Words.h"
#include "core/Exchange.h"
#include "core/Frame.h"
#include "core/Link.h"
#include "core/ModbusMaster.h"
#include "core/Timing.h"

#include <algorithm>
#include <utility>

namespace cli {

Session::Session(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent)
    : QObject(parent)
    , m_master(master)
    , m_run(run)
    , m_device(device)
{
    connect(master, &ModbusMaster::exchangeFinished, this, &Session::onExchangeFinished);
    connect(master, &ModbusMaster::replyHeld, this, &Session::sendPending);
    connect(master, &ModbusMaster::lineLost, this, &Session::onLineLost);
    // A repeating timer would still be active when its timeout calls sendPending(), and mayGo()
    // would then refuse every frame.
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &Session::sendPending);
    m_quietUntilMs.fill(-1);
    if (run.verbose) {
        connect(master, &ModbusMaster::requestSent, this, &Session::onRequestSent);
        connect(master, &ModbusMaster::lateBytesArrived, this, [](int count) {
            Output::note(words::say(u"late: %1 bytes after their exchange ended", u"迟到：交换结束后又收到 %1 个字节")
                             .arg(count));
        });
    }
}

void Session::stop()
{
    windDown(0);
}

void Session::send(const QByteArray &frame)
{
    if (m_stopping)
        return;
    Pending pending{frame, m_run.retries};
    // One request at a time, as a poll sends, goes past the queue.
    if (m_pending.isEmpty() && mayGo(addressOf(frame))) {
        transmit(std::move(pending));
        return;
    }
    m_pending.append(std::move(pending));
    sendPending();
}

// With a timeout of 200 ms, a reply from address 5 missed at 1000 sets its mark to 1200: at 1050 a
// request to 5 has 150 ms left, while one to 6 gets -1 and may go.
qint64 Session::quietLeftMs(std::uint8_t address) const
{
    qint64 until = std::max(m_quietUntilMs[address], m_quietUntilMs[exchange::kAnyDeviceAddress]);
    if (address == exchange::kAnyDeviceAddress)
        until = *std::max_element(m_quietUntilMs.cbegin(), m_quietUntilMs.cend());
    // Never set (-1): no wait, and no need to read the clock.
    return until < 0 ? until : until - timing::monotonicMs();
}

// A running wait holds back every address, not just the one it was started for, so frames leave in
// queue order.
bool Session::mayGo(std::uint8_t address)
{
    if (m_wait.isActive() || m_master->isBusy())
        return false;
    const qint64 quietMs = quietLeftMs(address);
    if (quietMs > 0) {
        m_wait.start(static_cast<int>(quietMs));
        return false;
    }
    return true;
}

void Session::sendPending()
{
    if (m_stopping || m_pending.isEmpty() || !mayGo(addressOf(m_pending.first().frame)))
        return;
    transmit(m_pending.takeFirst());
}

void Session::transmit(Pending &&pending)
{
    // Kept before the master is asked, because both a refused write and a retry queue the frame
    // again from m_sent.
    m_sent = std::move(pending);
    if (m_master->send(m_sent.frame)) {
        m_busyTries = 0;
        return;
    }
    // A driver that takes nothing while the port stays open is a busy line
    // (nobody drains its far end), not a lost one: the request waits a
    // timeout and goes again, for a while, before the run gives up.
    if (m_master->link()->isOpen() && ++m_busyTries <= kBusyTries) {
        if (m_busyTries == 1)
            Output::note(words::fromProgram(
                words::say(u"the line %1 takes nothing (busy): the request goes again in %2 ms",
                           u"串口 %1 忙，无法发出数据：请求在 %2 毫秒后重发")
                    .arg(m_device)
                    .arg(m_run.timeoutMs)));
        // Back to the front, so the order holds, with its retries untouched. Refusals 1 to 10 in a
        // row each wait a timeout; the eleventh ends the session.
        m_pending.prepend(m_sent);
        m_wait.start(m_run.timeoutMs);
        return;
    }
    writeFailure(m_master->link()->errorString());
}

void Session::writeFailure(const QString &reason)
{
    portFailure(words::say(u"the request could not be written to %1: %2", u"无法向 %1 写入请求：%2").arg(m_device, reason));
}

void Session::report(const Row &row, bool valuesInText, bool withAddress)
{
    switch (m_run.format) {
    case Format::Text:
        if (row.outcome != Outcome::Correct) {
            const QString prefix = withAddress && row.address ? QStringLiteral("%1: ").arg(*row.address) : QString();
            Output::note(prefix + outcomeText(row.outcome, row.exchange.exceptionCode));
        } else if (valuesInText) {
            result(bytesOf(rowText(row, withAddress)));
        }
        return;
    case Format::Csv:
        csvHeader(rowCsvHeader());
        result(rowCsv(row).bytes());
        return;
    case Format::Json:
        result(rowJson(row));
        return;
    }
}

void Session::result(const QString &line)
{
    // The temporary UTF-8 bytes live until the call returns, so the view stays valid throughout.
    result(QByteArrayView(line.toUtf8()));
}

void Session::result(QByteArrayView utf8Line)
{
    if (m_output.failed())
        return;
    if (!m_output.result(utf8Line)) {
        Output::note(m_output.failure());
        windDown(exitstatus::OutputFailed);
    }
}

void Session::csvHeader(const QString &header)
{
    if (m_headerWritten)
        return;
    m_headerWritten = true;
    result(header);
}

void Session::windDown(int endStatus)
{
    // The first nonzero status stays. A stop with 0 leaves room for a failure that shows up while
    // the last exchange is still open.
    if (m_endStatus == 0)
        m_endStatus = endStatus;
    m_stopping = true;
    m_pending.clear();
    m_wait.stop();
    finishWhenIdle();
}

void Session::onRequestSent(const QByteArray &request)
{
    Output::note(QStringLiteral("> ") + modbus::hexText(request));
}

void Session::onExchangeFinished(const Exchange &exchange)
{
    // The master's own record: nothing here looks at it once a request has
    // been sent.
    if (m_run.verbose) {
        Output::note(QStringLiteral("< %1 (%2)").arg(exchange.reply.isEmpty() ? QStringLiteral("-") : modbus::hexText(exchange.reply),
                                                     outcomeText(outcomeOf(exchange.result), exchange.exceptionCode)));
    }
    if (!exchange.settled) {
        const auto address = static_cast<std::uint8_t>(exchange.request.at(0));
        m_quietUntilMs[address] = timing::monotonicMs() + m_run.timeoutMs;
        // Only the last frame handed over can still be open; one that goes
        // again has no row of its own.
        if (!m_stopping && exchange.request == m_sent.frame && m_sent.retriesLeft > 0) {
            // The derived class hears nothing of this attempt. With 2 retries a frame goes out up
            // to three times and only the last failure is reported; the mark just set makes each
            // repeat wait first.
            --m_sent.retriesLeft;
            m_pending.prepend(m_sent);
            sendPending();
            return;
        }
    }
    // Comes before the queue moves on, since the next request overwrites the record.
    exchangeEnded(exchange);
    sendPending();
    finishWhenIdle();
}

void Session::onLineLost(const QString &reason)
{
    // Sets m_stopping first, so the exchange ended below is not queued for another try on a lost
    // port.
    portFailure(words::say(u"the port %1 was lost: %2", u"串口 %1 已断开：%2").arg(m_device, reason));
    // Nothing more can come: the open exchange ends as it stands.
    m_master->endOpenExchange();
}

void Session::portFailure(const QString &text)
{
    if (m_endStatus == 0)
        Output::note(words::fromProgram(text));
    if (m_portFailure.isEmpty())
        m_portFailure = text;
    windDown(exitstatus::PortFailure);
}

void Session::finishWhenIdle()
{
    if (!m_stopping || m_done || m_master->isBusy() || m_master->isHolding())
        return;
    // Set before conclude(): a result line that fails in there calls windDown(), which comes back
    // here and must not finish twice.
    m_done = true;
    emit finished(conclude(m_endStatus));
}

} // namespace cli
