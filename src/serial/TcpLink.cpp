/*
 * Runs a link over one TCP socket, which a factory makes and later opens reuse. open() only starts
 * the connection; its outcome comes back through the socket's event handlers or the connect timer.
 * The handlers that report a loss first check m_open, and reportLoss() clears it through close(),
 * so one failure is told once. While m_opening is set, a failure becomes the result of the running
 * call instead of a lineLost signal.
 */
#include "serial/TcpLink.h"

#include "modules/Modules.h"

#include <QMetaObject>
#include <QUrl>

#include <algorithm>

TcpLink::TcpLink(QObject *parent)
    : TcpLink(&modules::newNetSocket, parent)
{
}

TcpLink::TcpLink(SocketFactory factory, QObject *parent)
    : Link(parent)
    , m_factory(factory)
{
    m_connectTimer.setSingleShot(true);
    connect(&m_connectTimer, &QTimer::timeout, this, &TcpLink::onConnectTimeout);
}

TcpLink::~TcpLink()
{
    // Events are detached before the abort, so the socket cannot call into an object that is being
    // destroyed.
    if (m_socket) {
        m_socket->setEvents(nullptr);
        m_socket->abort();
    }
}

bool TcpLink::isTcpDevice(const QString &device)
{
    return device.startsWith(QLatin1String("tcp://"), Qt::CaseInsensitive);
}

bool TcpLink::parseDevice(const QString &device, QString *host, quint16 *port)
{
    if (!isTcpDevice(device))
        return false;
    const QUrl url(device, QUrl::StrictMode);
    const int number = url.port();
    if (!url.isValid() || url.host().isEmpty() || number < 1 || number > 65535
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || url.hasQuery()
        || url.hasFragment() || !url.userInfo().isEmpty())
        return false;
    *host = url.host();
    *port = quint16(number);
    return true;
}

bool TcpLink::open(const LinkSettings &settings)
{
    if (m_open)
        return false;
    QString host;
    quint16 port = 0;
    if (!parseDevice(settings.device, &host, &port)) {
        m_lastError = QStringLiteral("Not a device server address (tcp://HOST:PORT): %1").arg(settings.device);
        return false;
    }
    // If the factory fails, m_socket stays null and the next open() tries again.
    if (!m_socket) {
        m_socket.reset(m_factory(&m_lastError));
        if (!m_socket)
            return false;
        m_socket->setEvents(this);
    }
    // Aborted while m_open is still false, so the end of an earlier connection is not taken for a
    // loss of this one.
    m_socket->abort();
    ++m_connection;
    m_open = true;
    m_peer = host.contains(QLatin1Char(':')) ? QStringLiteral("[%1]:%2").arg(host).arg(port)
                                             : QStringLiteral("%1:%2").arg(host).arg(port);
    m_lastError.clear();
    m_connectTimer.start(m_connectTimeoutMs);
    // What fails inside the call (rare; a refusal comes from the event loop)
    // is this open's result, not a loss.
    m_opening = true;
    m_socket->connectToHost(host, port);
    m_opening = false;
    // Not simply true: a failure inside connectToHost() has already closed the link through
    // reportLoss().
    return m_open;
}

bool TcpLink::waitForConnection()
{
    if (!m_open)
        return false;
    if (m_socket->isConnected())
        return true;
    // What fails meanwhile is this wait's result, not a loss.
    m_opening = true;
    // The wait shares the time open() started: with 1200 of 3000 ms gone, it lasts at most 1800.
    const int leftMs = m_connectTimer.isActive() ? m_connectTimer.remainingTime() : 0;
    const bool connected = m_socket->waitForConnected(std::max(leftMs, 1));
    m_opening = false;
    if (connected)
        return true;
    // Still open means no handler reported a reason; otherwise m_lastError already holds one and
    // is kept.
    if (m_open)
        m_lastError = QStringLiteral("no connection within %1 ms").arg(m_connectTimeoutMs);
    close();
    return false;
}

void TcpLink::close()
{
    m_open = false; // first, so what abort() emits is no loss
    m_connectTimer.stop();
    if (m_socket)
        m_socket->abort();
}

bool TcpLink::write(const QByteArray &bytes)
{
    // The socket puts them on the network now, or once connected.
    return m_open && m_socket->write(bytes) == bytes.size();
}

void TcpLink::discardInput()
{
    if (m_open)
        m_socket->readAll();
}

void TcpLink::connected()
{
    m_connectTimer.stop();
}

void TcpLink::readyRead()
{
    // Read before the check, so bytes that come for a closed link are taken out and dropped.
    const QByteArray bytes = m_socket->readAll();
    if (m_open && !bytes.isEmpty())
        deliver(bytes);
}

void TcpLink::errorOccurred(bool timedOut)
{
    // A wait that ends unconnected says so itself, in the connect timeout's words.
    if (m_open && !(m_opening && timedOut))
        reportLoss(QStringLiteral("%1: %2").arg(m_peer, m_socket->errorString()));
}

void TcpLink::disconnected()
{
    if (m_open)
        reportLoss(QStringLiteral("%1: the device server closed the connection").arg(m_peer));
}

void TcpLink::onConnectTimeout()
{
    if (m_open && !m_socket->isConnected())
        reportLoss(QStringLiteral("%1: no connection within %2 ms").arg(m_peer).arg(m_connectTimeoutMs));
}

void TcpLink::reportLoss(const QString &reason)
{
    // Closed at once, so whatever else the socket reports is no second loss.
    m_lastError = reason;
    close();
    if (m_opening)
        return;
    // Captured by value: if connection 4 is lost and the link is reopened as 5 before the queued
    // call runs, the numbers differ and nothing is emitted.
    const quint64 connection = m_connection;
    QMetaObject::invokeMethod(
        this,
        [this, connection, reason] {
            if (connection == m_connection) // not reopened meanwhile
                emit lineLost(reason);
        },
        Qt::QueuedConnection);
}
