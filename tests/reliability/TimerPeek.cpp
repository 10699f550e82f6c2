// Preloaded beside the end-to-end probe: answers each line on the local socket
// named by HYGROBENCH_TIMERPEEK_SOCKET with the state of the program's QTimer of
// that name (a child of the application or of a window), as {"found", "active", "interval", "remaining"} in milliseconds,
// so a test can tell a timer that still runs from one stopped or restarted
// without waiting for its tick. Without the variable it does nothing.

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QWidget>

namespace {

QTimer *findTimer(const QString &name)
{
    if (auto *timer = QCoreApplication::instance()->findChild<QTimer *>(name))
        return timer;
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (auto *timer = top->findChild<QTimer *>(name))
            return timer;
    }
    return nullptr;
}

QJsonObject timerState(const QString &name)
{
    if (QTimer *timer = findTimer(name)) {
        return {{QStringLiteral("found"), true},
                {QStringLiteral("active"), timer->isActive()},
                {QStringLiteral("interval"), timer->interval()},
                {QStringLiteral("remaining"), timer->remainingTime()}};
    }
    return {{QStringLiteral("found"), false}};
}

void serve(QLocalSocket *socket)
{
    while (socket->canReadLine()) {
        const QString name = QString::fromUtf8(socket->readLine().trimmed());
        socket->write(QJsonDocument(timerState(name)).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }
}

void startTimerPeek()
{
    const QString path = qEnvironmentVariable("HYGROBENCH_TIMERPEEK_SOCKET");
    if (path.isEmpty())
        return;
    QLocalServer::removeServer(path);
    auto *server = new QLocalServer(QCoreApplication::instance());
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] { serve(socket); });
        }
    });
    if (!server->listen(path))
        qWarning("hygrobench timer peek: cannot listen on %s", qPrintable(path));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startTimerPeek)
