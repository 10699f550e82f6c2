#include "serial/MbapLink.h"

#include "core/Crc.h"
#include "modules/Modules.h"

#include <QUrl>

#include <cstring>
#include <utility>

namespace {

constexpr int kHeaderBytes = 7;  // transaction id, protocol id, length, unit id
constexpr int kLongestPdu = 253;

quint16 bigEndian16(const QByteArray &bytes, int at)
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
    : Link(parent)
    , m_tcp(factory)
{
    connect(&m_tcp, &Link::bytesArrived, this, &MbapLink::onBytesArrived);
    connect(&m_tcp, &Link::lineLost, this, &Link::lineLost);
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
    return m_error.isEmpty() && m_tcp.open(tcp);
}

void MbapLink::close()
{
    m_tcp.close();
    m_rx.clear();
}

bool MbapLink::write(const QByteArray &bytes)
{
    // Address, function, CRC at least; the CRC stays behind.
    if (bytes.size() < 4 || bytes.size() - 3 > kLongestPdu)
        return false;
    // The header, the unit id (the RTU address) and the PDU, made in place:
    // this runs for every request.
    const int pduBytes = int(bytes.size()) - 3;
    const quint16 id = quint16(m_lastId + 1);
    QByteArray frame(kHeaderBytes + pduBytes, Qt::Uninitialized);
    char *out = frame.data();
    putBigEndian16(out, id);
    putBigEndian16(out + 2, 0);
    putBigEndian16(out + 4, quint16(pduBytes + 1));
    out[6] = bytes[0];
    std::memcpy(out + kHeaderBytes, bytes.constData() + 1, size_t(pduBytes));
    if (!m_tcp.write(frame))
        return false;
    m_lastId = id;
    return true;
}

void MbapLink::discardInput()
{
    m_tcp.discardInput();
    m_rx.clear();
}

void MbapLink::onBytesArrived(const QByteArray &bytes)
{
    m_rx.append(bytes);
    while (m_rx.size() >= kHeaderBytes) {
        const quint16 id = bigEndian16(m_rx, 0);
        const quint16 protocol = bigEndian16(m_rx, 2);
        const int length = bigEndian16(m_rx, 4);
        if (protocol != 0 || length < 2 || length > kLongestPdu + 1) {
            // Not Modbus TCP: nothing in it can be framed, nor what follows.
            const QByteArray rest = std::exchange(m_rx, QByteArray());
            emit foreignReply(rest);
            return;
        }
        if (m_rx.size() < 6 + length)
            return;
        QByteArray rtu = m_rx.mid(6, length);
        m_rx.remove(0, 6 + length);
        const quint16 crc = modbus::crc16(rtu);
        rtu.append(char(crc & 0xFF));
        rtu.append(char(crc >> 8));
        if (id == m_lastId)
            emit bytesArrived(rtu);
        else
            emit foreignReply(rtu);
    }
}
