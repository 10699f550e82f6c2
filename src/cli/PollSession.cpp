#include "cli/PollSession.h"

#include "cli/ExitStatus.h"
#include "cli/PollSummary.h"
#include "cli/Reporter.h"
#include "core/ModbusMaster.h"
#include "core/WindowModel.h"
#include "serial/SerialLink.h"

#include <QMetaObject>

#include <algorithm>

PollSession::PollSession(WindowModel *controller, SerialLink *link, Reporter *reporter, int count, QObject *parent)
    : QObject(parent)
    , m_controller(controller)
    , m_link(link)
    , m_reporter(reporter)
    , m_feed(controller)
    , m_count(count)
{
    m_unsettled.setSingleShot(true);
    connect(&m_unsettled, &QTimer::timeout, this, &PollSession::finish);
    connect(controller, &WindowModel::requestTextChanged, this, &PollSession::onRequestShown);
    connect(controller, &WindowModel::messageRaised, this, &PollSession::onMessage);
    connect(&m_feed, &ExchangeFeed::recorded, this, &PollSession::onRecorded);
}

void PollSession::start()
{
    m_controller->startPolling(); // a refused period raises its message
}

void PollSession::stop()
{
    if (m_stopping)
        return;
    m_stopping = true;
    m_controller->stopPolling();
    m_unsettled.start(m_controller->master()->responseTimeout() + 1000);
    finishWhenSettled();
}

// Each query of a tick shows its request once it is on the line.
void PollSession::onRequestShown(const QString &text)
{
    if (text.isEmpty() || m_stopping)
        return;
    ++m_requests;
    if (m_count > 0 && m_requests >= m_count)
        stop();
}

// A check refused the period or a field (polling stops), or the port did not
// open: the query's port check takes the ready state once its message has
// been shown, and the ticks go on idle. So the state is looked at after.
void PollSession::onMessage()
{
    QMetaObject::invokeMethod(this, [this] {
        if (m_endStatus == 0)
            m_endStatus = m_controller->isReady() ? exitstatus::Refused : exitstatus::PortFailure;
        stop();
    }, Qt::QueuedConnection);
}

void PollSession::onRecorded(const Record &record)
{
    ++m_records;
    m_reporter->record(record);
    if (record.exchange.roundTripUs >= 0)
        m_roundTripsUs << record.exchange.roundTripUs;
    const int status = m_link->isOpen() ? exitstatus::ofResult(record.exchange.result) : exitstatus::PortFailure;
    m_worst = std::max(m_worst, status);
    finishWhenSettled();
}

void PollSession::finishWhenSettled()
{
    if (m_stopping && m_records >= m_requests) // the summary comes after the caller's own output
        QMetaObject::invokeMethod(this, &PollSession::finish, Qt::QueuedConnection);
}

void PollSession::finish()
{
    if (m_done)
        return;
    m_done = true;
    m_unsettled.stop();
    m_controller->stopPolling();
    m_reporter->notes(pollSummary(m_requests, m_controller->master()->resultCounts(), m_roundTripsUs));
    if (m_endStatus == exitstatus::PortFailure && !m_link->isOpen())
        m_reporter->note(QStringLiteral("hygrobench-cli: %1: %2")
                             .arg(m_controller->portMap().device(m_controller->portNumber()), m_link->errorString()));
    emit finished(m_endStatus != 0 ? m_endStatus : m_worst);
}
