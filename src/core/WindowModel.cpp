// The model's state, the master's events and the reply handler: every
// event of the line is counted; a reply is shown and decoded by the request
// awaiting it, once the window's receive threshold is reached.

#include "core/WindowModel.h"

#include "core/Crc.h"
#include "core/Decode.h"
#include "core/Frame.h"
#include "core/Link.h"
#include "core/ModbusMaster.h"
#include "core/Scanner.h"

#include <QDateTime>
#include <QMetaObject>

#include <limits>
#include <utility>

WindowModel::WindowModel(Link *link, const QString &settingsPath, QObject *parent)
    : WindowModel(link, SettingsFiles(settingsPath), parent)
{
}

WindowModel::WindowModel(Link *link, const SettingsFiles &settings, QObject *parent)
    : QObject(parent)
    , m_link(link)
    , m_master(new ModbusMaster(link, this))
    , m_settings(settings)
{
    // The texts the window shows at creation.
    m_inputs = {QStringLiteral("2"),   QStringLiteral("3"),    QStringLiteral("0"),
                QStringLiteral("2"),   QStringLiteral("0"),    QStringLiteral("0"),
                QStringLiteral("1000"), QStringLiteral("1"),   QStringLiteral("1"),
                QStringLiteral("-80"), QStringLiteral("200")};

    // The designed form's name for its polling timer: the reliability tests
    // and the stall benchmark find the timer by it.
    m_pollTimer.setObjectName(QStringLiteral("Timer2"));
    // The coarse default would move 50 ms ticks and round long periods. After
    // a stall Qt schedules the next tick one period from now, so missed ticks
    // never come in a burst.
    m_pollTimer.setTimerType(Qt::PreciseTimer);
    m_pollTimer.setParent(this);

    connect(&m_pollTimer, &QTimer::timeout, this, &WindowModel::onPollTick);
    connect(m_master, &ModbusMaster::exchangeFinished, this, &WindowModel::onExchangeFinished);
    connect(m_master, &ModbusMaster::received, this, &WindowModel::onBytesArrived);
    connect(m_master, &ModbusMaster::lineLost, this, &WindowModel::onLineLost);
}

WindowModel::~WindowModel()
{
    // The timer is a member: take it from the children before they are deleted.
    m_pollTimer.setParent(nullptr);
}

QStringList WindowModel::portNames()
{
    QStringList names;
    for (int n = 1; n <= PortMap::kPortCount; ++n)
        names << QStringLiteral("COM%1").arg(n);
    return names;
}

QStringList WindowModel::rateNames()
{
    QStringList names;
    for (const qint32 rate : Scanner::defaultRates())
        names << QString::number(rate);
    return names;
}

void WindowModel::setInput(Field field, const QString &text)
{
    m_inputs[static_cast<size_t>(field)] = text;
}

// A text the model itself rewrites, shown by the faces.
void WindowModel::changeInput(Field field, const QString &text)
{
    QString &current = m_inputs[static_cast<size_t>(field)];
    if (current == text)
        return;
    current = text;
    emit inputChanged(field, text);
}

void WindowModel::tell(const QString &text)
{
    tell(Message::NoIcon, QStringLiteral("HygroBench"), text);
}

void WindowModel::tell(Message::Icon icon, const QString &title, const QString &text)
{
    emit messageRaised(Message{icon, title, text});
}

void WindowModel::setLight(Light light)
{
    if (m_light == light)
        return;
    m_light = light;
    emit lightChanged(light);
}

void WindowModel::setCycles(qint64 cycles)
{
    m_cycles = cycles;
    emit cycleCountChanged(cycles);
}

// The event counter stays at its largest value rather than wrapping.
void WindowModel::countEvent()
{
    if (m_eventCount < std::numeric_limits<qint32>::max())
        ++m_eventCount;
    emit eventCountChanged(m_eventCount);
}

// Before each request: bytes of an earlier reply never reach the next one,
// and no receive event comes until the request's threshold is set.
void WindowModel::prepareForReply()
{
    m_received.discard();
    m_settledResult.reset();
    m_link->discardInput();
    setReceiveThreshold(0);
}

void WindowModel::setReceiveThreshold(int threshold)
{
    m_received.setThreshold(threshold);
    scheduleReceiveEvent();
}

// Every request goes out here, through the master.
void WindowModel::sendRequest(const QByteArray &frame)
{
    m_lastRequest = frame;
    m_master->send(frame);
}

// The send sequence of the three device commands: await a 6-byte reply, show
// the request, then green and send with the port open, red without.
void WindowModel::sendDeviceRequest(const device::Head &head)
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

// Remembers the result of an exchange that its own reply settled, for the
// reading that reply is decoded into.
void WindowModel::onExchangeFinished(const Exchange &exchange)
{
    if (m_lent)
        return;
    if (exchange.settled)
        m_settledResult = exchange.result;
}

void WindowModel::onBytesArrived(const QByteArray &bytes)
{
    if (m_lent)
        return;
    m_received.append(bytes);
    scheduleReceiveEvent();
}

void WindowModel::lendLine(bool lent)
{
    if (m_lent == lent)
        return;
    m_lent = lent;
    if (lent)
        m_master->endOpenExchange();
    m_received.discard();
    m_settledResult.reset();
}

void WindowModel::onLineLost()
{
    m_received.discard();
    countEvent();
}

// A receive event is raised from the event loop, never inside the command
// that set the threshold, once the buffer holds the threshold's bytes.
void WindowModel::scheduleReceiveEvent()
{
    if (m_receivePending || (!m_received.eventDue() && !exceptionWaiting()))
        return;
    m_receivePending = true;
    QMetaObject::invokeMethod(this, &WindowModel::deliverReceiveEvent, Qt::QueuedConnection);
}

void WindowModel::deliverReceiveEvent()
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
bool WindowModel::exceptionWaiting() const
{
    return m_awaited.kind != AwaitedReply::None && m_received.threshold() > 0
        && exchange::isExceptionReply(m_lastRequest, m_received.peek());
}

void WindowModel::handleReply()
{
    countEvent();
    const QByteArray data = m_received.takeAll();
    const std::optional<Exchange::Result> settled = std::exchange(m_settledResult, std::nullopt);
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
        // Only a reply that ended its own exchange has that exchange's result.
        reading.result = settled;
        for (const reply::BoxUpdate &update : updates) {
            reading.registers << update.raw;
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
