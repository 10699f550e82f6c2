#pragma once

#include "serial/TcpLink.h"

#include <QByteArray>

// Modbus TCP to a gateway (mbtcp://HOST[:PORT], port 502 unless given): a
// TcpLink, so connecting, refusal and loss are those of a device server.
// Each RTU request the master writes goes out as an MBAP frame: a
// transaction id of its own, protocol 0, the length, the request's address
// as unit id and its PDU without the CRC. A reply comes back to the master as
// the RTU frame the sensor would have sent (unit id + PDU + CRC), so every
// check of the reply holds as on a serial line. A reply whose transaction id
// is not the last request's is told by foreignReply(), never as the reply.
class MbapLink : public TcpLink
{
    Q_OBJECT

public:
    static constexpr quint16 kDefaultPort = 502;

    // Sockets from the network module, or from factory.
    explicit MbapLink(QObject *parent = nullptr);
    explicit MbapLink(TcpLink::SocketFactory factory, QObject *parent = nullptr);

    // True when the device names a Modbus TCP gateway ("mbtcp://" in any case).
    static bool isMbapDevice(const QString &device);
    // "mbtcp://HOST[:PORT]" as the TcpLink device "tcp://HOST:PORT"; empty
    // when it is not one.
    static QString tcpDevice(const QString &device);

    bool open(const LinkSettings &settings) override;
    void close() override;
    bool write(const QByteArray &bytes) override;
    void discardInput() override;
    QString errorString() const override { return m_error.isEmpty() ? TcpLink::errorString() : m_error; }

protected:
    void deliver(const QByteArray &bytes) override;

private:
    QByteArray m_rx;        // MBAP bytes not yet a whole frame
    QByteArray m_frame;     // the last request's MBAP frame, its array kept for the next
    QByteArray m_rtu;       // the last reply as an RTU frame, its array kept for the next
    quint64 m_drops = 0;    // counts discards and closes, which drop what came
    quint16 m_lastId = 0;   // the transaction id of the last request
    QString m_error;
};
