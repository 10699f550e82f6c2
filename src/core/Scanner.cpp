#include "core/Scanner.h"

#include "core/DeviceFrames.h"
#include "core/Frame.h"
#include "core/Link.h"
#include "core/ModbusMaster.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kRequestBytes = 8;
constexpr int kLongestProbeReply = 7; // 5 + 2 for one register; the address read's 7 too
constexpr double kBitsPerCharacter = 11.0;

// Someone is there: a valid reply or the device's own exception. A
// gateway's exceptions (0x0A no path, 0x0B the target did not respond) say
// that nobody answered.
bool answered(const Exchange &exchange)
{
    return exchange.result == Exchange::Correct
        || (exchange.result == Exchange::Exception && exchange.exceptionCode != 0x0A && exchange.exceptionCode != 0x0B);
}

// A whole, valid reply and not a byte more: one device answered.
bool cleanAnswer(const Exchange &exchange)
{
    return exchange.result == Exchange::Correct && exchange.reply.size() == exchange::replyLength(exchange.request);
}

} // namespace

QList<int> Scanner::defaultAddresses()
{
    QList<int> all;
    for (int a = 1; a <= 247; ++a)
        all << a;
    return all;
}

QList<qint32> Scanner::ratesFrom(qint32 first, QList<qint32> rates)
{
    const qsizetype at = rates.indexOf(first);
    if (at > 0)
        rates.move(at, 0);
    return rates;
}

bool Scanner::isNetworkDevice(const QString &device)
{
    return device.contains(QLatin1String("://"));
}

int Scanner::probeTimeoutMs(qint32 baud, bool network)
{
    if (network)
        return kNetworkProbeTimeoutMs;
    const double characters = kRequestBytes + kLongestProbeReply + 2 * 3.5;
    return int(std::ceil(characters * kBitsPerCharacter * 1000.0 / baud)) + kProbeMarginMs;
}

Scanner::Scanner(ModbusMaster *master, QObject *parent)
    : QObject(parent)
    , m_master(master)
{
    m_quiet.setSingleShot(true);
    connect(m_master, &ModbusMaster::exchangeFinished, this, &Scanner::onExchangeFinished);
    connect(m_master, &ModbusMaster::lineLost, this, &Scanner::onLineLost);
    connect(m_master, &ModbusMaster::lateBytesArrived, this, [this](int count) { m_lateBytes += count; });
    connect(&m_quiet, &QTimer::timeout, this, &Scanner::onQuietEnded);
}

Scanner::~Scanner()
{
    if (m_running) {
        disconnect(m_master, nullptr, this, nullptr);
        finish(true, QString());
    }
}

bool Scanner::start(const LinkSettings &current, const QList<qint32> &rates, const QList<int> &addresses,
                    Sweep sweep)
{
    if (m_running || m_master->isBusy() || rates.isEmpty() || addresses.isEmpty())
        return false;
    for (const qint32 rate : rates) {
        if (rate <= 0)
            return false;
    }
    for (const int address : addresses) {
        if (address < 1 || address > 247)
            return false;
    }
    m_current = current;
    m_network = isNetworkDevice(current.device);
    m_wasOpen = m_master->link()->isOpen();
    m_savedTimeoutMs = m_master->responseTimeout();
    m_rates = m_network ? QList<qint32>{0} : rates;
    m_sweep = sweep;
    m_plan.clear();
    for (int rate = 0; rate < int(m_rates.size()); ++rate) {
        m_plan << Probe{rate, 0, false};
        if (sweep == Sweep::WholeBus) {
            for (const int address : addresses)
                m_plan << Probe{rate, address, false};
        }
    }
    if (sweep == Sweep::UntilLoneSensor) {
        for (int rate = 0; rate < int(m_rates.size()); ++rate) {
            for (const int address : addresses)
                m_plan << Probe{rate, address, false};
        }
    }
    m_results.clear();
    m_next = 0;
    m_openRate = -1;
    m_done = 0;
    m_running = true;
    // From the event loop, so the face has its connections made and sees
    // every signal of this scan after start() returns.
    QMetaObject::invokeMethod(this, &Scanner::nextProbe, Qt::QueuedConnection);
    return true;
}

void Scanner::cancel()
{
    if (!m_running)
        return;
    finish(true, QString());
}

bool Scanner::openAt(qint32 baud, QString *error)
{
    Link *link = m_master->link();
    // A network device keeps its one connection: a server that takes one
    // client at a time may not take the next.
    if (m_network && link->isOpen())
        return true;
    link->close();
    LinkSettings settings = m_current;
    if (!m_network)
        settings.baud = baud;
    if (!link->open(settings)) {
        *error = link->errorString();
        return false;
    }
    return true;
}

void Scanner::nextProbe()
{
    if (!m_running || m_probing || m_quiet.isActive())
        return;
    if (m_next >= m_plan.size())
        return finish(false, QString());
    const Probe probe = m_plan[m_next];
    const qint32 baud = m_rates[probe.rate];
    if (m_next == 0 || probe.rate != m_plan[m_next - 1].rate) {
        if (probe.rate != m_openRate) {
            QString error;
            if (!openAt(baud, &error))
                return finish(false, error);
            m_openRate = probe.rate;
        }
        int addresses = 0;
        for (qsizetype i = m_next; i < m_plan.size() && m_plan[i].rate == probe.rate; ++i)
            addresses += m_plan[i].address > 0 && !m_plan[i].confirms ? 1 : 0;
        emit rateStarted(baud, addresses);
        if (!m_running) // cancelled from a slot
            return;
    }
    const QByteArray request = probe.address == 0
        ? modbus::buildFrame(device::addressRead())
        : modbus::buildFrame({std::uint8_t(probe.address), 0x03, 0x00, 0x00, 0x00, 0x01});
    m_master->setResponseTimeout(probeTimeoutAt(m_network ? m_current.baud : baud, m_current.device));
    // Whatever came since (a late reply, noise) is not this probe's; after
    // an address read the line is listened to for a second answer.
    if (!probe.confirms) {
        m_master->link()->discardInput();
        m_lateBytes = 0;
    }
    m_probing = true;
    if (!m_master->send(request)) {
        m_probing = false;
        finish(false, m_master->link()->errorString());
    }
}

void Scanner::onExchangeFinished(const Exchange &exchange)
{
    if (!m_running || !m_probing)
        return;
    m_probing = false;
    const Probe probe = m_plan[m_next++];
    ++m_done;
    Result r;
    r.baud = m_rates[probe.rate];
    // The sensor answers the address read from its own address.
    r.address = probe.address == 0 ? (exchange.reply.isEmpty() ? 0 : quint8(exchange.reply[0])) : probe.address;
    r.addressRead = probe.address == 0;
    r.result = exchange.result;
    r.exceptionCode = exchange.exceptionCode;
    r.registers = exchange.registers;
    r.roundTripUs = exchange.roundTripUs;
    r.reply = exchange.reply;
    if (probe.confirms && cleanAnswer(exchange) && m_lateBytes == 0) {
        // Someone else may still answer: listen for the rest of the probe's wait.
        m_candidate = r;
        const qint64 elapsedMs = exchange.roundTripUs / 1000;
        m_quiet.start(int(std::max<qint64>(1, m_master->responseTimeout() - elapsedMs)));
        return;
    }
    if (answered(exchange))
        report(r);
    if (!m_running) // cancelled from a slot
        return;
    const bool confirmable = probe.address == 0 && cleanAnswer(exchange) && r.address >= 1 && r.address <= 247;
    if (confirmable && m_sweep == Sweep::UntilLoneSensor)
        m_plan.insert(m_next, Probe{probe.rate, r.address, true});
    emit progress(m_done, int(m_plan.size()));
    // The next probe from the event loop: the face stays responsive and may
    // cancel between any two probes.
    if (m_running)
        QMetaObject::invokeMethod(this, &Scanner::nextProbe, Qt::QueuedConnection);
}

void Scanner::onQuietEnded()
{
    if (!m_running)
        return;
    const bool lone = m_lateBytes == 0;
    m_candidate.lone = lone;
    report(m_candidate);
    if (!m_running)
        return;
    if (lone) {
        emit progress(m_done, m_done);
        if (m_running)
            finish(false, QString());
        return;
    }
    emit progress(m_done, int(m_plan.size()));
    if (m_running)
        QMetaObject::invokeMethod(this, &Scanner::nextProbe, Qt::QueuedConnection);
}

// Every answer once: a register read at a rate and address found already
// (by the confirmation) is not told again.
void Scanner::report(const Result &result)
{
    if (!result.addressRead) {
        for (const Result &r : std::as_const(m_results)) {
            if (!r.addressRead && r.baud == result.baud && r.address == result.address)
                return;
        }
    }
    m_results << result;
    emit found(result);
}

void Scanner::onLineLost(const QString &reason)
{
    if (m_running)
        finish(false, reason);
}

void Scanner::finish(bool cancelled, QString error)
{
    m_running = false;
    m_quiet.stop();
    if (m_probing) {
        m_probing = false;
        m_master->endOpenExchange();
    }
    m_master->setResponseTimeout(m_savedTimeoutMs);
    // The port as it was: open at its settings, or closed. A network
    // device's connection stays as it is when it was open.
    Link *link = m_master->link();
    if (!m_network || !m_wasOpen)
        link->close();
    if (m_wasOpen && !link->isOpen() && !link->open(m_current) && error.isEmpty())
        error = link->errorString();
    link->discardInput();
    QMetaObject::invokeMethod(
        this, [this, cancelled, error] { emit finished(cancelled, error); }, Qt::QueuedConnection);
}
