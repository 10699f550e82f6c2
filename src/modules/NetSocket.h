#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// A TCP byte stream as the network module (hygrobench-net) hands it to
// TcpLink: Qt Core types only, pure virtual functions, no QObject, so it
// holds across a library loaded at run time. The module's one socket class
// is the only code that includes Qt's TCP socket. Change kNetModuleVersion
// with any change here: a module of another version is refused.

// What the socket tells, called from the event loop or from inside a call
// of NetSocket that meets it (as a Qt socket emits its signals).
class NetSocketEvents
{
public:
    virtual void connected() = 0;
    virtual void readyRead() = 0;
    // timedOut: a wait for the connection ended (not a failure of the line).
    virtual void errorOccurred(bool timedOut) = 0;
    virtual void disconnected() = 0;

protected:
    ~NetSocketEvents() = default;
};

class NetSocket
{
public:
    virtual ~NetSocket() = default;

    // Who is told; null for nobody. Set before connecting.
    virtual void setEvents(NetSocketEvents *events) = 0;
    // Starts a connection without waiting. Sent bytes go out at once (low delay).
    virtual void connectToHost(const QString &host, quint16 port) = 0;
    virtual bool waitForConnected(int ms) = 0;
    virtual bool isConnected() const = 0;
    // Drops the connection and what is buffered, at once.
    virtual void abort() = 0;
    // While connecting, the bytes are kept and go out once connected. Once
    // connected they go to the system at once; what it cannot take yet
    // follows from the event loop as the connection can send.
    virtual qint64 write(const QByteArray &bytes) = 0;
    virtual QByteArray readAll() = 0;
    virtual QString errorString() const = 0;
};

constexpr int kNetModuleVersion = 2;
// The module's entries: int hygrobench_net_version(), NetSocket *hygrobench_net_socket().
#define HYGROBENCH_NET_VERSION_ENTRY "hygrobench_net_version"
#define HYGROBENCH_NET_SOCKET_ENTRY "hygrobench_net_socket"
