/*
 * Plays a sensor bus behind a Link. Written bytes gather in m_rx until m_frameEnd expires;
 * endFrame then checks the line setting, asks the simulator for an answer, applies the faults and
 * queues the reply as timed pieces in m_deliveries. deliverDue hands over what is due, and
 * scheduleNext arms m_deliveryTimer for the front piece. Due times are read from m_clock, and both
 * timers need a running event loop.
 */
#include "SimLink.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>

namespace {

sim::Bytes bytesOf(const QByteArray &data)
{
    return sim::Bytes(data.begin(), data.end());
}

QByteArray dataOf(const sim::Bytes &bytes)
{
    return QByteArray(reinterpret_cast<const char *>(bytes.data()), qsizetype(bytes.size()));
}

qint64 nanoseconds(double seconds)
{
    // At 9600 baud a character of 11 / 9600 s becomes 1145833 ns.
    return qint64(std::llround(seconds * 1e9));
}

} // namespace

SimLink::SimLink(QObject *parent)
    : Link(parent)
{
    setSensors({1});
    m_clock.start();
    m_frameEnd.setSingleShot(true);
    m_deliveryTimer.setSingleShot(true);
    m_deliveryTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameEnd, &QTimer::timeout, this, &SimLink::endFrame);
    connect(&m_deliveryTimer, &QTimer::timeout, this, &SimLink::deliverDue);
}

void SimLink::setSensors(const QList<int> &addresses, double temperature, double humidity)
{
    m_devices.clear();
    m_readings.clear();
    // m_readings runs parallel to m_devices, index for index. Addresses {7, 9} with the defaults
    // give 25 and 45 at 7, 26 and 46 at 9.
    for (int k = 0; k < addresses.size(); ++k) {
        sim::Device device;
        device.address = std::uint8_t(addresses[k]);
        m_devices.push_back(device);
        m_readings.push_back({temperature + k, humidity + k});
    }
}

void SimLink::setReadings(int address, double temperature, double humidity)
{
    for (std::size_t i = 0; i < m_devices.size(); ++i) {
        if (m_devices[i].address == address) {
            m_readings[i] = {temperature, humidity};
            return;
        }
    }
}

QList<int> SimLink::addresses() const
{
    QList<int> out;
    for (const sim::Device &d : m_devices)
        out << d.address;
    return out;
}

void SimLink::setLine(qint32 baud, int dataBits, LinkSettings::Parity parity)
{
    m_baud = baud;
    m_dataBits = dataBits;
    m_parity = parity;
}

bool SimLink::addFault(const QString &text, bool once)
{
    sim::Fault fault;
    std::string error;
    if (!sim::parseFault(text.toStdString(), fault, error))
        return false;
    sim::addFault(once ? m_onceFaults : m_faults, fault);
    return true;
}

void SimLink::clearFaults()
{
    m_faults.clear();
    m_onceFaults.clear();
}

bool SimLink::open(const LinkSettings &settings)
{
    if (m_open)
        return false;
    if (settings.device.isEmpty() || (!m_device.isEmpty() && settings.device != m_device)) {
        m_error = QStringLiteral("No such file or directory");
        return false;
    }
    m_open = true;
    opened = settings;
    m_rx.clear();
    return true;
}

void SimLink::close()
{
    // What is still on the wire is lost with the port.
    m_open = false;
    m_rx.clear();
    // A request still being gathered must not reach endFrame after a later open.
    m_frameEnd.stop();
    m_deliveries.clear();
    m_deliveryTimer.stop();
}

bool SimLink::write(const QByteArray &bytes)
{
    if (!m_open)
        return false;
    m_rx += bytes;
    // The frame ends at the silence after it: the next pass of the event loop,
    // or with the wire time the request's own time and 3.5 characters later.
    const double wire = m_wireTime ? (double(m_rx.size()) + 3.5) * characterTime() : 0.0;
    // Each write restarts the timer for the whole frame so far, so split writes join. With wire
    // time on, eight bytes at 9600 baud take 11.5 characters, 13.18 ms, rounded up to 14.
    m_frameEnd.start(int(std::ceil(wire * 1000.0)));
    return true;
}

void SimLink::discardInput()
{
    // Bytes are delivered as they arrive; what is scheduled is still on the wire.
    ++discards;
}

double SimLink::characterTime() const
{
    const qint32 baud = opened.baud > 0 ? opened.baud : 9600;
    return 11.0 / baud;
}

void SimLink::endFrame()
{
    const QByteArray frame = m_rx;
    m_rx.clear();
    if (!m_open || frame.isEmpty())
        return;
    if ((m_baud != 0 && opened.baud != m_baud) || opened.dataBits != m_dataBits
        || opened.parity != m_parity) {
        unheard << frame;
        return;
    }
    heard << frame;
    const sim::Bytes request = bytesOf(frame);
    const sim::BusAnswer answer = sim::answerOnBus(request, m_devices, m_readings);
    if (answer.answering == 0)
        return;

    // One-shot faults join a copy, so m_faults keeps its content. They are spent only once a
    // sensor answers; a frame that is unheard or unanswered leaves them pending.
    std::vector<sim::Fault> faults = m_faults;
    for (const sim::Fault &f : m_onceFaults)
        sim::addFault(faults, f);
    m_onceFaults.clear();
    sim::Plan plan = sim::planReply(request, answer.answer, faults, m_rng);
    if (plan.closeLine) {
        // As a pulled cable: the port is gone, and the loss is told once.
        close();
        // Queued, so the listener runs after endFrame has returned.
        QMetaObject::invokeMethod(
            this, [this] { emit lineLost(QStringLiteral("Input/output error")); }, Qt::QueuedConnection);
        return;
    }
    if (plan.silent)
        return;
    // Replies go out one after another, each after the one before it; on the
    // wire, each byte arrives when its last bit is in.
    qint64 due = std::max(m_clock.nsecsElapsed(), m_deliveries.empty() ? 0 : m_deliveries.back().dueNs);
    const qint64 character = nanoseconds(characterTime());
    for (const sim::Piece &piece : plan.pieces) {
        due += nanoseconds(piece.gapBefore);
        // Without wire time a piece arrives whole after its gap; with it, a 2-byte piece at 9600
        // baud arrives 1.15 and 2.29 ms past the gap.
        if (!m_wireTime) {
            m_deliveries.push_back({due, dataOf(piece.bytes), {}});
            continue;
        }
        for (const std::uint8_t byte : piece.bytes) {
            due += character;
            m_deliveries.push_back({due, QByteArray(1, char(byte)), {}});
        }
    }
    // Until this piece is delivered, the sensor keeps answering at its old address.
    if (!m_deliveries.empty())
        m_deliveries.back().newAddresses = answer.newAddresses;
    scheduleNext();
}

void SimLink::deliverDue()
{
    while (m_open && !m_deliveries.empty() && m_deliveries.front().dueNs <= m_clock.nsecsElapsed()) {
        // Copied and removed before the signal, because a slot may call close, which clears the
        // queue; the loop tests m_open and the queue again for the same reason.
        const Delivery delivery = m_deliveries.front();
        m_deliveries.pop_front();
        for (const auto &[sensor, address] : delivery.newAddresses)
            m_devices[sensor].address = address;
        emit bytesArrived(delivery.bytes);
    }
    scheduleNext();
}

void SimLink::scheduleNext()
{
    if (!m_open || m_deliveries.empty())
        return;
    const qint64 left = m_deliveries.front().dueNs - m_clock.nsecsElapsed();
    // Rounded up so the timer is not set short of the due time: 1145833 ns left gives 2 ms. An
    // overdue piece gives 0.
    m_deliveryTimer.start(int(std::max<qint64>(0, (left + 999999) / 1000000)));
}
