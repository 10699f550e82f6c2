// The Controller's state, the link's events and the reply handler: every
// event of the line is counted; a reply is shown and decoded by the request
// awaiting it.

#include "core/Controller.h"

#include "core/Crc.h"
#include "core/Decode.h"
#include "core/Frame.h"
#include "core/Link.h"

#include <QDateTime>
#include <QMetaObject>

#include <limits>

Controller::Controller(Link *link, const QString &settingsPath, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_settingsPath(settingsPath)
{
    // The texts the window shows at creation.
    m_inputs = {QStringLiteral("2"),   QStringLiteral("3"),    QStringLiteral("0"),
                QStringLiteral("2"),   QStringLiteral("0"),    QStringLiteral("0"),
                QStringLiteral("1000"), QStringLiteral("1"),   QStringLiteral("1"),
                QStringLiteral("-80"), QStringLiteral("200")};

    m_pollTimer.setObjectName(QStringLiteral("Timer2"));
    // The coarse default would move 50 ms ticks and round long periods. After
    // a stall Qt schedules the next tick one period from now, so missed ticks
    // never come in a burst.
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_pollTimer.setParent(this);
    m_responseTimer.setSingleShot(true);
    m_responseTimer.setInterval(1000); // the common masters' default
    m_responseTimer.setParent(this);
    m_clock.start();

    connect(&m_pollTimer, &QTimer::timeout, this, &Controller::onPollTick);
    connect(&m_responseTimer, &QTimer::timeout, this, &Controller::endExchange);
    connect(m_link, &Link::bytesArrived, this, &Controller::onBytesArrived);
    connect(m_link, &Link::lineLost, this, &Controller::onLineLost);
}

Controller::~Controller()
{
    // The timers are members: take them from the children before they are deleted.
    m_pollTimer.setParent(nullptr);
    m_responseTimer.setParent(nullptr);
}

QStringList Controller::portNames()
{
    QStringList names;
    for (int n = 1; n <= 16; ++n)
        names << QStringLiteral("COM%1").arg(n);
    return names;
}

QStringList Controller::rateNames()
{
    return {QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
            QStringLiteral("19200")};
}

void Controller::setInput(Field field, const QString &text)
{
    m_inputs[static_cast<size_t>(field)] = text;
}

// A text the Controller itself rewrites, shown by the faces.
void Controller::changeInput(Field field, const QString &text)
{
    QString &current = m_inputs[static_cast<size_t>(field)];
    if (current == text)
        return;
    current = text;
    emit inputChanged(field, text);
}

void Controller::tell(const QString &text)
{
    tell(Message::NoIcon, QStringLiteral("HygroBench"), text);
}

void Controller::tell(Message::Icon icon, const QString &title, const QString &text)
{
    emit messageRaised(Message{icon, title, text});
}

void Controller::setLight(Light light)
{
    if (m_light == light)
        return;
    m_light = light;
    emit lightChanged(light);
}

void Controller::setCycles(qint64 cycles)
{
    m_cycles = cycles;
    emit cycleCountChanged(cycles);
}

// The event counter stays at its largest value rather than wrapping.
void Controller::countEvent()
{
    if (m_eventCount < std::numeric_limits<qint32>::max())
        ++m_eventCount;
    emit eventCountChanged(m_eventCount);
}

// Before each request: bytes of an earlier reply never reach the next one,
// and no receive event comes until the request's threshold is set.
void Controller::prepareForReply()
{
    m_received.discard();
    m_link->discardInput();
    setReceiveThreshold(0);
}

void Controller::setReceiveThreshold(int threshold)
{
    m_received.setThreshold(threshold);
    scheduleReceiveEvent();
}

// The send sequence of the three device commands: await a 6-byte reply, show
// the request, then green and send with the port open, red without.
void Controller::sendDeviceRequest(const device::Head &head)
{
    m_awaited.kind = AwaitedReply::Device;
    emit replyTextChanged(QString());
    prepareForReply();

    const QByteArray frame = modbus::buildFrame(head);
    setReceiveThreshold(6);
    emit requestTextChanged(modbus::requestText(frame));

    if (m_link->isOpen()) {
        setLight(Light::Green);
        sendRequest(frame);
    } else {
        setLight(Light::Red);
    }
}

void Controller::onBytesArrived(const QByteArray &bytes)
{
    trackReply(bytes);
    m_received.append(bytes);
    scheduleReceiveEvent();
}

void Controller::onLineLost()
{
    m_received.discard();
    countEvent();
}

// A receive event is raised from the event loop, never inside the command
// that set the threshold, once the buffer holds the threshold's bytes.
void Controller::scheduleReceiveEvent()
{
    if (m_receivePending || (!m_received.eventDue() && !exceptionWaiting()))
        return;
    m_receivePending = true;
    QMetaObject::invokeMethod(this, &Controller::deliverReceiveEvent, Qt::QueuedConnection);
}

void Controller::deliverReceiveEvent()
{
    m_receivePending = false;
    if (!m_link->isOpen()) {
        m_received.discard(); // the line was lost meanwhile: nothing of it is a reply
        return;
    }
    // The buffer may have been taken or discarded, or the threshold raised, meanwhile.
    if (m_received.takeEvent() || exceptionWaiting())
        handleReply();
}

// A whole exception reply is shorter than the reply awaited; it is taken as
// it stands, so the device's refusal is seen.
bool Controller::exceptionWaiting() const
{
    return m_awaited.kind != AwaitedReply::None && m_received.threshold() > 0
        && exchange::isExceptionReply(m_lastRequest, m_received.peek());
}

void Controller::handleReply()
{
    countEvent();
    const QByteArray data = m_received.takeAll();
    m_link->discardInput();
    if (data.isEmpty())
        return;

    emit replyTextChanged(modbus::replyText(data));

    // The device refused the request: shown and counted like a corrupted
    // reply; the values, the address fields and the light stay.
    if (m_awaited.kind != AwaitedReply::None && exchange::isExceptionReply(m_lastRequest, data)) {
        countEvent();
        return;
    }

    if (m_awaited.kind == AwaitedReply::Measurement) {
        // A reply whose CRC is wrong is line noise, not a measurement: show
        // it, count it as an error and leave the values and the light alone.
        if (!modbus::hasValidCrc(data, m_awaited.length)) {
            countEvent();
            return;
        }
        const std::vector<reply::BoxUpdate> updates = reply::decodeMeasurement(
            data, m_awaited.length, input(Field::StartRegister), input(Field::TempOffset),
            input(Field::HumOffset));
        Reading reading;
        reading.timeMs = QDateTime::currentMSecsSinceEpoch();
        reading.result = m_exchangeOpen ? exchange::diagnose(m_exchange.request, data) : m_exchange.result;
        for (int p = 3; p + 1 <= m_awaited.length - 3 && p + 1 < data.size(); p += 2)
            reading.registers << static_cast<std::uint8_t>(data[p]) * 256 + static_cast<std::uint8_t>(data[p + 1]);
        for (const reply::BoxUpdate &update : updates) {
            if (update.errorReading) {
                countEvent();
                reading.errorReading = true;
            }
            if (update.box < 0 || update.box > 1)
                continue;
            if (update.text)
                m_shownValues[static_cast<size_t>(update.box)] = update.value;
            emit valueDecoded(static_cast<int>(update.box), update.text.value_or(QString()));
        }
        reading.temperature = m_shownValues[0];
        reading.humidity = m_shownValues[1];
        emit readingDecoded(reading);
    } else if (m_awaited.kind == AwaitedReply::Device) {
        const QString address = QString::number(static_cast<std::uint8_t>(data[0]));
        changeInput(Field::CurrentAddress, address);
        changeInput(Field::StationId, address);
    }

    setLight(Light::Green);
}
