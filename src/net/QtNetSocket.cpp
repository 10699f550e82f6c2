#include "net/QtNetSocket.h"

#include <QTcpSocket>

namespace {

// A QTcpSocket told through NetSocketEvents: connected by functors, so the
// module has no class of its own for moc.
class QtNetSocket final : public NetSocket
{
public:
    QtNetSocket()
    {
        // Frames are small and the master waits for each reply: send at once.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] {
            if (m_events)
                m_events->connected();
        });
        QObject::connect(&m_socket, &QTcpSocket::readyRead, [this] {
            if (m_events)
                m_events->readyRead();
        });
        QObject::connect(&m_socket, &QTcpSocket::errorOccurred, [this](QAbstractSocket::SocketError error) {
            if (m_events)
                m_events->errorOccurred(error == QAbstractSocket::SocketTimeoutError);
        });
        QObject::connect(&m_socket, &QTcpSocket::disconnected, [this] {
            if (m_events)
                m_events->disconnected();
        });
    }

    ~QtNetSocket() override
    {
        m_events = nullptr;
        m_socket.abort();
    }

    void setEvents(NetSocketEvents *events) override { m_events = events; }

    void connectToHost(const QString &host, quint16 port) override
    {
        m_socket.connectToHost(host, port);
    }

    bool waitForConnected(int ms) override { return m_socket.waitForConnected(ms); }
    bool isConnected() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }
    void abort() override { m_socket.abort(); }
    qint64 write(const QByteArray &bytes) override { return m_socket.write(bytes); }
    void flush() override { m_socket.flush(); }
    QByteArray readAll() override { return m_socket.readAll(); }
    QString errorString() const override { return m_socket.errorString(); }

private:
    QTcpSocket m_socket;
    NetSocketEvents *m_events = nullptr;
};

} // namespace

NetSocket *newQtNetSocket(QString *error)
{
    Q_UNUSED(error)
    return new QtNetSocket;
}
