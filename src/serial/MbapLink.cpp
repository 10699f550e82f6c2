#include "serial/MbapLink.h"

#include "core/Crc.h"
#include "modules/Modules.h"

#include <QUrl>

#include <cstring>

namespace {

constexpr int kHeaderBytes = 7;  // transaction id, protocol id, length, unit id
constexpr int kLongestPdu = 253;

quint16 bigEndian16(const QByteArray &bytes, qsizetype at)
{
    return quint16((quint8(bytes[at]) << 8) | quint8(bytes[at + 1]));
}

void putBigEndian16(char *at, quint16 value)
{
    at[0] = char(value >> 8);
    at[1] = char(value & 0xFF);
}

} // namespace

MbapLink::MbapLink(QObject *parent)
    : MbapLink(&modules::newNetSocket, parent)
{
}

MbapLink::MbapLink(TcpLink::SocketFactory factory, QObject *parent)
    : TcpLink(factory, parent)
{
}

bool MbapLink::isMbapDevice(const QString &device)
{
    return linkdevice::isModbusTcp(device);
}

QString MbapLink::tcpDevice(const QString &device)
{
    if (!isMbapDevice(device))
        return QString();
    const QUrl url(device, QUrl::StrictMode);
    const int port = url.port(kDefaultPort);
    if (!url.isValid() || url.host().isEmpty() || port < 1 || port > 65535
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery() || url.hasFragment()
        || !url.userInfo().isEmpty())
        return QString();
    const QString host = url.host().contains(QLatin1Char(':')) ? QStringLiteral("[%1]").arg(url.host()) : url.host();
    return QStringLiteral("tcp://%1:%2").arg(host).arg(port);
}

bool MbapLink::open(const LinkSettings &settings)
{
    if (isOpen())
        return false;
    m_rx.clear();
    LinkSettings tcp = settings;
    tcp.device = tcpDevice(settings.device);
    m_error = tcp.device.isEmpty()
        ? QStringLiteral("Not a Modbus TCP gateway address (mbtcp://HOST[:PORT]): %1").arg(settings.device)
        : QString();
    return m_error.isEmpty() && TcpLink::open(tcp);
}

void MbapLink::close()
{
    TcpLink::close();
    m_rx.clear();
    ++m_drops;
}

bool MbapLink::write(const QByteArray &bytes)
{
    // Address, function, CRC at least; the CRC stays behind.
    if (bytes.size() < 4 || bytes.size() - 3 > kLongestPdu)
        return false;
    // The header, the unit id (the RTU address) and the PDU, made in place
    // in an array kept from one request to the next: this runs for every
    // request.
    const int pduBytes = int(bytes.size()) - 3;
    const quint16 id = quint16(m_lastId + 1);
    if (m_frame.size() != kHeaderBytes + pduBytes)
        m_frame.resize(kHeaderBytes + pduBytes);
    char *out = m_frame.data(); // an array of its own, should the last one still be shared
    putBigEndian16(out, id);
    putBigEndian16(out + 2, 0);
    putBigEndian16(out + 4, quint16(pduBytes + 1));
    out[6] = bytes[0];
    std::memcpy(out + kHeaderBytes, bytes.constData() + 1, size_t(pduBytes));
    if (!TcpLink::write(m_frame))
        return false;
    m_lastId = id;
    return true;
}

void MbapLink::discardInput()
{
    TcpLink::discardInput();
    m_rx.clear();
    ++m_drops;
}

void MbapLink::deliver(const QByteArray &bytes)
{
    // Whole frames are framed straight from what came; only a frame split
    // across arrivals is gathered first. This runs for every reply.
    const QByteArray gathered = m_rx.isEmpty() ? bytes : m_rx + bytes;
    if (!m_rx.isEmpty())
        m_rx.clear();
    const quint64 drops = m_drops;
    qsizetype at = 0;
    while (gathered.size() - at >= kHeaderBytes) {
        const quint16 id = bigEndian16(gathered, at);
        const quint16 protocol = bigEndian16(gathered, at + 2);
        const int length = bigEndian16(gathered, at + 4);
        if (protocol != 0 || length < 2 || length > kLongestPdu + 1) {
            // Not Modbus TCP: nothing in it can be framed, nor what follows.
            emit foreignReply(gathered.sliced(at));
            return;
        }
        if (gathered.size() - at < 6 + length)
            break;
        // The unit id and the PDU, then their CRC: the sensor's RTU frame,
        // in an array kept from one reply to the next (whoever keeps what is
        // emitted shares it, and the next reply then takes an array of its
        // own).
        QByteArray &rtu = m_rtu;
        rtu.resize(length + 2);
        char *out = rtu.data();
        std::memcpy(out, gathered.constData() + at + 6, size_t(length));
        const quint16 crc = modbus::crc16(QByteArrayView(out, length));
        out[length] = char(crc & 0xFF);
        out[length + 1] = char(crc >> 8);
        at += 6 + length;
        if (id == m_lastId)
            emit bytesArrived(rtu);
        else
            emit foreignReply(rtu);
        if (drops != m_drops) // dropped from a handler, with what follows
            return;
    }
    // What is left of a frame waits for the rest.
    if (at < gathered.size())
        m_rx = at == 0 ? gathered : gathered.sliced(at);
}
