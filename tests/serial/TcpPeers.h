#pragma once

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

// The far ends of RTU over TCP on the loopback, as child processes: socat
// between a port and a pty, and pymodbus's TCP server with its RTU framer.

// A loopback port nobody listens on (free a moment ago).
inline quint16 freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

inline QString tcpDevice(quint16 port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

class Peer
{
public:
    Peer() = default;
    Peer(const Peer &) = delete;
    Peer &operator=(const Peer &) = delete;
    ~Peer() { end(); }

    bool start(const QString &program, const QStringList &args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, args);
        return m_process.waitForStarted(10000);
    }
    void end()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

private:
    QProcess m_process;
};

// socat listening on 127.0.0.1:port for one connection, carried to the pty.
inline bool startSocat(Peer &peer, quint16 port, const QString &pty)
{
    return !QStandardPaths::findExecutable(QStringLiteral("socat")).isEmpty()
        && peer.start(QStringLiteral("socat"),
                      {QStringLiteral("TCP-LISTEN:%1,bind=127.0.0.1,reuseaddr").arg(port),
                       QStringLiteral("FILE:%1,rawer").arg(pty)});
}

// Waits until something accepts connections on 127.0.0.1:port (a server
// that takes many, as pymodbus's does); false after ten seconds.
inline bool waitListening(quint16 port)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(200);
    }
    return false;
}

// pymodbus's TCP server with its RTU framer on a free loopback port, once it
// listens: one device at address 1 whose registers 0 and 1 hold 2562 and 450.
// Empty when it serves, else why it cannot here (a reason to skip).
// `script` another such server (a Modbus TCP one).
inline QString servePymodbus(Peer &peer, quint16 *port, const QString &script = QStringLiteral(PYMODBUS_RTU_TCP))
{
    QProcess probe;
    probe.start(QStringLiteral(PYTHON3_PATH), {QStringLiteral("-c"), QStringLiteral("import pymodbus.server")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return QStringLiteral("pymodbus is not importable (apt-get install python3-pymodbus)");
    *port = freePort();
    if (!peer.start(QStringLiteral(PYTHON3_PATH), {script, QString::number(*port)})
        || !waitListening(*port))
        return QStringLiteral("pymodbus's server did not start");
    return QString();
}
