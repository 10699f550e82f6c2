#pragma once

#include "core/Link.h"
#include "modules/NetSocket.h"

#include <QTimer>

#include <memory>

// RTU frames over TCP to a serial device server (tcp://HOST:PORT), over a
// socket of the network module, made at the first open(). open() starts the connection and
// returns at once, so the window never waits on the network; requests written
// meanwhile go out when it is made. A connection that cannot be made within
// the connect timeout, is refused or is lost closes the link and is reported
// once as a lost line; the next open() makes a new one. The line settings
// other than the device do not travel: the server's serial side has its own.
// When the module cannot be loaded, open() fails and errorString() says why.
class TcpLink : public Link, private NetSocketEvents
{
    Q_OBJECT

public:
    // A LAN device server connects in milliseconds; 3 s lets a lost SYN be
    // sent again once (TCP resends it after 1 s) before giving up.
    static constexpr int kDefaultConnectTimeoutMs = 3000;

    // Makes a socket; null with *error when none can be made.
    using SocketFactory = NetSocket *(*)(QString *error);

    // Sockets from the network module.
    explicit TcpLink(QObject *parent = nullptr);
    explicit TcpLink(SocketFactory factory, QObject *parent = nullptr);
    ~TcpLink() override;

    // True when the device names a device server ("tcp://" in any case).
    static bool isTcpDevice(const QString &device);
    // "tcp://HOST:PORT" (an IPv6 host in brackets) into its parts; false
    // when it is not one, or the port is not 1 to 65535.
    static bool parseDevice(const QString &device, QString *host, quint16 *port);

    void setConnectTimeout(int ms) { m_connectTimeoutMs = ms; }

    // After open(): waits until the connection is made, for a face that has
    // nothing to do before it (the command line; the window never waits).
    // False when it is refused or not made within the connect timeout: the
    // link is then closed, errorString() says why, and no loss is reported.
    bool waitForConnection();

    bool open(const LinkSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override;
    void discardInput() override;
    QString errorString() const override { return m_lastError; }

protected:
    // What came from the server, handed on as it is; a framing over TCP
    // takes it here instead.
    virtual void deliver(const QByteArray &bytes) { emit bytesArrived(bytes); }

private:
    void connected() override;
    void readyRead() override;
    void errorOccurred(bool timedOut) override;
    void disconnected() override;
    void onConnectTimeout();
    void reportLoss(const QString &reason);

    SocketFactory m_factory;
    std::unique_ptr<NetSocket> m_socket; // made at the first open()
    QTimer m_connectTimer;
    int m_connectTimeoutMs = kDefaultConnectTimeoutMs;
    bool m_open = false;
    bool m_opening = false;
    quint64 m_connection = 0; // counts opens, so a loss is told only for its own
    QString m_peer;           // HOST:PORT, for the messages
    QString m_lastError;
};
