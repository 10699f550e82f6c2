#include "core/Scanner.h"

#include "core/DeviceFrames.h"
#include "core/Frame.h"
#include "core/Link.h"
#include "core/ModbusMaster.h"

#include <QMetaObject>

#include <cmath>

namespace {

constexpr int kRequestBytes = 8;
constexpr int kLongestProbeReply = 7; // 5 + 2 for one register; the address read's 7 too
constexpr double kBitsPerCharacter = 11.0;

} // namespace

QList<int> Scanner::defaultAddresses()
{
    QList<int> all;
    for (int a = 1; a <= 247; ++a)
        all << a;
    return all;
}

int Scanner::probeTimeoutMs(qint32 baud)
{
    const double characters = kRequestBytes + kLongestProbeReply + 2 * 3.5;
    return int(std::ceil(characters * kBitsPerCharacter * 1000.0 / baud)) + kProbeMarginMs;
}

Scanner::Scanner(ModbusMaster *master, QObject *parent)
    : QObject(parent)
    , m_master(master)
{
    connect(m_master, &ModbusMaster::exchangeFinished, this, &Scanner::onExchangeFinished);
    connect(m_master, &ModbusMaster::lineLost, this, &Scanner::onLineLost);
}

Scanner::~Scanner()
{
    if (m_running) {
        disconnect(m_master, nullptr, this, nullptr);
        finish(true, QString());
    }
}

bool Scanner::start(const LinkSettings &current, const QList<qint32> &rates, const QList<int> &addresses)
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
    m_wasOpen = m_master->link()->isOpen();
    m_savedTimeoutMs = m_master->responseTimeout();
    m_rates = rates;
    m_addresses = addresses;
    m_results.clear();
    m_rateIndex = 0;
    m_probeIndex = 0;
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
    link->close();
    LinkSettings settings = m_current;
    settings.baud = baud;
    if (!link->open(settings)) {
        *error = link->errorString();
        return false;
    }
    return true;
}

void Scanner::nextProbe()
{
    if (!m_running || m_probing)
        return;
    if (m_probeIndex > m_addresses.size()) {
        m_probeIndex = 0;
        ++m_rateIndex;
    }
    if (m_rateIndex >= m_rates.size())
        return finish(false, QString());
    const qint32 baud = m_rates[m_rateIndex];
    if (m_probeIndex == 0) {
        QString error;
        if (!openAt(baud, &error))
            return finish(false, error);
        emit rateStarted(baud);
        if (!m_running) // cancelled from a slot
            return;
    }
    const QByteArray request = m_probeIndex == 0
        ? modbus::buildFrame(device::addressRead())
        : modbus::buildFrame({std::uint8_t(m_addresses[m_probeIndex - 1]), 0x03, 0x00, 0x00, 0x00, 0x01});
    m_master->setResponseTimeout(probeTimeoutAt(baud));
    // Whatever came since (a late reply, noise) is not this probe's.
    m_master->link()->discardInput();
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
    const int probe = m_probeIndex++;
    ++m_done;
    if (exchange.result == Exchange::Correct || exchange.result == Exchange::Exception) {
        Result r;
        r.baud = m_rates[m_rateIndex];
        // The sensor answers the address read from its own address.
        r.address = probe == 0 ? quint8(exchange.reply[0]) : m_addresses[probe - 1];
        r.addressRead = probe == 0;
        r.result = exchange.result;
        r.exceptionCode = exchange.exceptionCode;
        r.registers = exchange.registers;
        r.roundTripUs = exchange.roundTripUs;
        r.reply = exchange.reply;
        m_results << r;
        emit found(r);
    }
    if (!m_running) // cancelled from a slot
        return;
    emit progress(m_done, int(m_rates.size() * (m_addresses.size() + 1)));
    // The next probe from the event loop: the face stays responsive and may
    // cancel between any two probes.
    if (m_running)
        QMetaObject::invokeMethod(this, &Scanner::nextProbe, Qt::QueuedConnection);
}

void Scanner::onLineLost(const QString &reason)
{
    if (m_running)
        finish(false, reason);
}

void Scanner::finish(bool cancelled, QString error)
{
    m_running = false;
    if (m_probing) {
        m_probing = false;
        m_master->endOpenExchange();
    }
    m_master->setResponseTimeout(m_savedTimeoutMs);
    // The port as it was: open at its settings, or closed.
    Link *link = m_master->link();
    link->close();
    if (m_wasOpen && !link->open(m_current) && error.isEmpty())
        error = link->errorString();
    link->discardInput();
    QMetaObject::invokeMethod(
        this, [this, cancelled, error] { emit finished(cancelled, error); }, Qt::QueuedConnection);
}
