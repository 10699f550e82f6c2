/*
 * Drives the steps by signals: start calls the first step on the controller, and the record of its
 * exchange, arriving through m_feed, sets off the next. A step that raises a message or finds the
 * port closed ends the run at once. m_unsent covers a step whose record never arrives. finish is
 * the one place that emits finished, and m_done keeps it to a single time.
 */
#include "cli/CommandSession.h"

#include "cli/ExitStatus.h"
#include "cli/Reporter.h"
#include "core/ModbusMaster.h"
#include "core/WindowModel.h"
#include "serial/SerialLink.h"

CommandSession::CommandSession(WindowModel *controller, SerialLink *link, Reporter *reporter, QList<Step> steps,
                               QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_link(link)
    , m_reporter(reporter)
    , m_feed(controller)
    , m_steps(std::move(steps))
{
    m_unsent.setSingleShot(true);
    connect(&m_unsent, &QTimer::timeout, this, [this] {
        m_reporter->note(QStringLiteral("hygrobench-cli: the request could not be written: %1")
                             .arg(m_link->errorString()));
        finish(exitstatus::PortFailure);
    });
    connect(controller, &WindowModel::messageRaised, this, [this] { m_refused = true; });
    connect(&m_feed, &ExchangeFeed::recorded, this, &CommandSession::onRecorded);
}

void CommandSession::start()
{
    runNext();
}

void CommandSession::runNext()
{
    if (m_steps.isEmpty()) {
        finish(exitstatus::Success);
        return;
    }
    // Cleared before the step because the flag is read right after it; a message left over from
    // earlier would otherwise count as this step's refusal.
    m_refused = false;
    m_steps.takeFirst()(m_controller);
    if (m_refused) {
        // The query's port check is the one that takes the ready state.
        finish(m_controller->isReady() ? exitstatus::Refused : exitstatus::PortFailure);
        return;
    }
    if (!m_link->isOpen()) {
        // The device commands send nothing on a closed port, and say nothing.
        finish(exitstatus::PortFailure);
        return;
    }
    // The extra second lets an ordinary missing reply be recorded first: with a timeout of 1000 ms
    // this fires after 2000 ms.
    m_unsent.start(m_controller->master()->responseTimeout() + 1000);
}

void CommandSession::onRecorded(const Record &record)
{
    m_unsent.stop();
    m_reporter->record(record);
    // Checked before the result, so a lost port decides the status whatever the exchange ended
    // with.
    if (!m_link->isOpen()) {
        finish(exitstatus::PortFailure);
        return;
    }
    const exitstatus::Status status = exitstatus::ofResult(record.exchange.result);
    if (status != exitstatus::Success) {
        finish(status);
        return;
    }
    runNext();
}

void CommandSession::finish(int status)
{
    if (m_done)
        return;
    m_done = true;
    m_unsent.stop();
    if (status == exitstatus::PortFailure && !m_link->isOpen())
        m_reporter->note(QStringLiteral("hygrobench-cli: %1: %2")
                             .arg(m_controller->portMap().device(m_controller->portNumber()), m_link->errorString()));
    emit finished(status);
}
