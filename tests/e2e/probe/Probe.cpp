// A probe preloaded into the real hygrobench process (LD_PRELOAD), so that
// end-to-end tests can read and drive its widgets without any hook in the
// program itself. It serves a local socket named by HYGROBENCH_PROBE_SOCKET;
// without that variable it does nothing.
//
// Protocol: one JSON object per line each way. Requests carry "op" and, where
// needed, "name" (an objectName), "text" or "index". Every reply has "ok"
// (true, or false with "error"). Operations:
//   ping                      -> {}
//   get name                  -> text; for a combo box also index; visible
//   set name text             -> the text as if typed (no handler runs)
//   click name                -> clicks the button from the event loop
//   pick name index           -> picks a combo entry through its popup
//   light                     -> "red" | "yellow" | "green" (image in front)
//   message                   -> the open modal message box: open, text, title, icon
//   ok                        -> presses OK on that box
//   geometry name             -> x, y, width, height of the widget's window frame
//   visible name shown        -> shows or hides the widget (benchmarks hide the
//                                window to measure a tick without any painting)
// click and pick answer once the handler has returned or has opened a modal
// box (whose nested event loop keeps serving the probe); "modal" tells which.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace {

QWidget *findWidget(const QString &name)
{
    const QList<QWidget *> tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (top->objectName() == name)
            return top;
        if (QWidget *child = top->findChild<QWidget *>(name))
            return child;
    }
    return nullptr;
}

QString iconName(QMessageBox::Icon icon)
{
    switch (icon) {
    case QMessageBox::NoIcon: return QStringLiteral("none");
    case QMessageBox::Information: return QStringLiteral("information");
    case QMessageBox::Warning: return QStringLiteral("warning");
    case QMessageBox::Critical: return QStringLiteral("critical");
    case QMessageBox::Question: return QStringLiteral("question");
    }
    return QStringLiteral("unknown");
}

QJsonObject failure(const QString &why)
{
    return QJsonObject{{QStringLiteral("ok"), false}, {QStringLiteral("error"), why}};
}

class Probe : public QObject
{
public:
    explicit Probe(const QString &path, QObject *parent)
        : QObject(parent)
        , m_server(new QLocalServer(this))
    {
        QLocalServer::removeServer(path);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        connect(m_server, &QLocalServer::newConnection, this, &Probe::accept);
        if (!m_server->listen(path))
            qWarning("hygrobench probe: cannot listen on %s: %s", qPrintable(path),
                     qPrintable(m_server->errorString()));
    }

private:
    void accept()
    {
        while (QLocalSocket *socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    }

    void serve(QLocalSocket *socket)
    {
        while (socket->canReadLine()) {
            const QByteArray line = socket->readLine().trimmed();
            if (line.isEmpty())
                continue;
            QJsonParseError error{};
            const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
            if (!doc.isObject()) {
                send(socket, failure(QStringLiteral("not a JSON object: ") + error.errorString()));
                continue;
            }
            handle(socket, doc.object());
        }
    }

    static void send(QLocalSocket *socket, QJsonObject reply)
    {
        if (!reply.contains(QStringLiteral("ok")))
            reply.insert(QStringLiteral("ok"), true);
        socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
        socket->flush();
    }

    void handle(QLocalSocket *socket, const QJsonObject &request)
    {
        const QString op = request.value(QStringLiteral("op")).toString();
        const QString name = request.value(QStringLiteral("name")).toString();
        if (op == QLatin1String("ping"))
            send(socket, {});
        else if (op == QLatin1String("get"))
            send(socket, get(name));
        else if (op == QLatin1String("set"))
            send(socket, set(name, request.value(QStringLiteral("text")).toString()));
        else if (op == QLatin1String("click"))
            click(socket, name);
        else if (op == QLatin1String("pick"))
            pick(socket, name, request.value(QStringLiteral("index")).toInt(-1));
        else if (op == QLatin1String("light"))
            send(socket, light());
        else if (op == QLatin1String("message"))
            send(socket, message());
        else if (op == QLatin1String("ok"))
            send(socket, pressOk());
        else if (op == QLatin1String("geometry"))
            send(socket, geometry(name));
        else if (op == QLatin1String("visible"))
            send(socket, setVisible(name, request.value(QStringLiteral("shown")).toBool()));
        else
            send(socket, failure(QStringLiteral("unknown op: ") + op));
    }

    static QJsonObject setVisible(const QString &name, bool shown)
    {
        QWidget *widget = findWidget(name);
        if (!widget)
            return failure(QStringLiteral("no widget named ") + name);
        widget->setVisible(shown);
        return {};
    }

    static QJsonObject get(const QString &name)
    {
        QWidget *widget = findWidget(name);
        if (!widget)
            return failure(QStringLiteral("no widget named ") + name);
        QJsonObject reply{{QStringLiteral("visible"), widget->isVisible()}};
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            reply.insert(QStringLiteral("text"), edit->text());
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            reply.insert(QStringLiteral("text"), plain->toPlainText());
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            reply.insert(QStringLiteral("text"), label->text());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            reply.insert(QStringLiteral("text"), combo->currentText());
            reply.insert(QStringLiteral("index"), combo->currentIndex());
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            reply.insert(QStringLiteral("text"), button->text());
        } else {
            return failure(name + QStringLiteral(" has no text"));
        }
        return reply;
    }

    static QJsonObject set(const QString &name, const QString &text)
    {
        QWidget *widget = findWidget(name);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            edit->setText(text);
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget))
            plain->setPlainText(text);
        else if (auto *combo = qobject_cast<QComboBox *>(widget); combo && combo->isEditable())
            combo->setEditText(text);
        else
            return failure(QStringLiteral("no text box named ") + name);
        return {};
    }

    // Runs action from the event loop and answers once it has returned, or as
    // soon as it has opened a modal box: a zero timer started just before the
    // action first fires inside that box's nested event loop.
    static void runThenAnswer(QLocalSocket *socket, std::function<void()> action)
    {
        QPointer<QLocalSocket> target(socket);
        QTimer::singleShot(0, qApp, [target, action] {
            auto answered = std::make_shared<bool>(false);
            auto answer = [target, answered](bool modal) {
                if (*answered || !target)
                    return;
                *answered = true;
                send(target, {{QStringLiteral("modal"), modal}});
            };
            QTimer::singleShot(0, qApp, [answer] {
                answer(QApplication::activeModalWidget() != nullptr);
            });
            action();
            answer(false);
        });
    }

    static void click(QLocalSocket *socket, const QString &name)
    {
        QPointer<QAbstractButton> button = qobject_cast<QAbstractButton *>(findWidget(name));
        if (!button) {
            send(socket, failure(QStringLiteral("no button named ") + name));
            return;
        }
        runThenAnswer(socket, [button] {
            if (button)
                button->click();
        });
    }

    // Picks an entry as the operator does: open the list, move to the entry
    // and press Return, so the combo box raises activated() itself.
    static void pick(QLocalSocket *socket, const QString &name, int index)
    {
        QPointer<QComboBox> combo = qobject_cast<QComboBox *>(findWidget(name));
        if (!combo || index < 0 || index >= combo->count()) {
            send(socket, failure(QStringLiteral("no combo box named %1 with entry %2").arg(name).arg(index)));
            return;
        }
        runThenAnswer(socket, [combo, index] {
            if (!combo)
                return;
            combo->showPopup();
            QAbstractItemView *view = combo->view();
            view->setCurrentIndex(combo->model()->index(index, combo->modelColumn(), combo->rootModelIndex()));
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &press);
            QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
            QCoreApplication::sendEvent(view, &release);
        });
    }

    static QJsonObject light()
    {
        QWidget *picture = findWidget(QStringLiteral("Picture2"));
        if (!picture)
            return failure(QStringLiteral("no Picture2"));
        // Raising an image moves it to the end of its parent's children.
        const QObjectList &children = picture->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            const QString name = (*it)->objectName();
            if (name == QLatin1String("imgNotConnected"))
                return {{QStringLiteral("light"), QStringLiteral("red")}};
            if (name == QLatin1String("ImgYellow"))
                return {{QStringLiteral("light"), QStringLiteral("yellow")}};
            if (name == QLatin1String("imgConnected"))
                return {{QStringLiteral("light"), QStringLiteral("green")}};
        }
        return failure(QStringLiteral("no light image in Picture2"));
    }

    static QJsonObject message()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return {{QStringLiteral("open"), false}};
        return {{QStringLiteral("open"), true},
                {QStringLiteral("text"), box->text()},
                {QStringLiteral("title"), box->windowTitle()},
                {QStringLiteral("icon"), iconName(box->icon())}};
    }

    static QJsonObject pressOk()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        QAbstractButton *ok = box ? box->button(QMessageBox::Ok) : nullptr;
        if (!ok)
            return failure(QStringLiteral("no message box with an OK button is open"));
        ok->click();
        return {};
    }

    static QJsonObject geometry(const QString &name)
    {
        QWidget *widget = findWidget(name);
        if (!widget)
            return failure(QStringLiteral("no widget named ") + name);
        const QRect frame = widget->window()->frameGeometry();
        return {{QStringLiteral("x"), frame.x()},
                {QStringLiteral("y"), frame.y()},
                {QStringLiteral("width"), frame.width()},
                {QStringLiteral("height"), frame.height()}};
    }

    QLocalServer *m_server;
};

void startProbe()
{
    const QString path = qEnvironmentVariable("HYGROBENCH_PROBE_SOCKET");
    if (!path.isEmpty())
        new Probe(path, QCoreApplication::instance());
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
