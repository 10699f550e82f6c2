#include "net/QtNetSocket.h"

#include <QTcpSocket>

#include <utility>

namespace {

// A QTcpSocket told through NetSocketEvents: connected by functors, so the
// module has no class of its own for moc.
//
// The socket runs unbuffered: a request goes to the system in the write call
// and a reply is read straight from it, without Qt's ring buffers or the
// size query before every read: a poll pays measurably less CPU a request
// for it. In that mode Qt reports a read that meets the peer's close or a
// reset only through the read's result, so readAll() tells it as the
// buffered socket would: the error, then the disconnection. (QTcpSocket's
// class notes still say it cannot be unbuffered; QAbstractSocket has the
// path, and the link tests hold it to every way a connection ends.)
class QtNetSocket final : public NetSocket
{
public:
    QtNetSocket()
    {
        // Frames are small and the master waits for each reply: send at once.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        QObject::connect(&m_socket, &QTcpSocket::connected, [this] {
            // What was written while connecting goes out first.
            if (!m_unsent.isEmpty() && m_socket.write(std::exchange(m_unsent, QByteArray())) < 0) {
                tellLoss();
                return;
            }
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
        m_unsent.clear();
        m_socket.connectToHost(host, port, QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    bool waitForConnected(int ms) override { return m_socket.waitForConnected(ms); }
    bool isConnected() const override { return m_socket.state() == QAbstractSocket::ConnectedState; }

    void abort() override
    {
        m_unsent.clear();
        m_socket.abort();
    }

    qint64 write(const QByteArray &bytes) override
    {
        if (m_socket.state() == QAbstractSocket::ConnectedState)
            return m_socket.write(bytes.constData(), bytes.size());
        if (m_socket.state() == QAbstractSocket::UnconnectedState)
            return -1;
        // Kept here until connected: an unbuffered socket would hand them to
        // a system socket that is still connecting.
        m_unsent += bytes;
        return bytes.size();
    }

    QByteArray readAll() override
    {
        if (m_socket.state() != QAbstractSocket::ConnectedState)
            return QByteArray();
        // Read straight into an array kept from one arrival to the next: a
        // Modbus reply is at most 260 bytes, one read; a longer arrival takes
        // more. Whoever keeps what is returned shares it, and the next read
        // then takes an array of its own.
        qsizetype size = 0;
        for (;;) {
            m_in.resize(size + kReadChunk);
            const qint64 got = m_socket.read(m_in.data() + size, kReadChunk);
            if (got < 0) {
                tellLoss();
                break;
            }
            size += got;
            if (got < kReadChunk)
                break;
        }
        m_in.resize(size);
        return m_in;
    }

    QString errorString() const override { return m_socket.errorString(); }

private:
    // The connection is gone; told as Qt tells it, while the socket still
    // holds the reason. Who is told closes it.
    void tellLoss()
    {
        m_unsent.clear();
        if (m_events)
            m_events->errorOccurred(false);
        if (m_events)
            m_events->disconnected();
    }

    QTcpSocket m_socket;
    NetSocketEvents *m_events = nullptr;
    QByteArray m_unsent; // written while connecting
    QByteArray m_in;     // the last arrival, in an array kept for the next
    static constexpr qsizetype kReadChunk = 1024;
};

} // namespace

NetSocket *newQtNetSocket(QString *error)
{
    Q_UNUSED(error)
    return new QtNetSocket;
}
