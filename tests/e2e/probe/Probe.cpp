// A probe preloaded into the real hygrobench process (LD_PRELOAD), so that
// end-to-end tests can read and drive its widgets without any hook in the
// program itself. It serves a local socket named by HYGROBENCH_PROBE_SOCKET;
// without that variable it does nothing.
//
// Protocol: one JSON object per line each way. Requests carry "op" and, where
// needed, "name" (an objectName), "text" or "index". Every reply has "ok"
// (true, or false with "error"). Operations:
//   ping                      -> {}
//   get name                  -> text (a window without one: its title); for a
//                                combo box also index and tooltips (each
//                                entry's); for a progress bar value and
//                                maximum; for a checkable button checked;
//                                visible, enabled
//   set name text             -> the text as if typed (no handler runs)
//   click name                -> clicks the button from the event loop
//   pick name index           -> picks a combo entry through its popup
//   light                     -> "red" | "yellow" | "green" (image in front)
//   message                   -> the open modal message box: open, text, title, icon
//   ok                        -> presses OK (or Yes) on that box
//   geometry name             -> x, y, width, height of the widget's window frame
//   visible name shown        -> shows or hides the widget (benchmarks hide the
//                                window to measure a tick without any painting)
//   key name keys             -> presses and releases keys (a QKeySequence text
//                                such as "F2") on the widget, its window made
//                                active first, so shortcuts see them as typed
//   menu name                 -> right-clicks the middle of the widget: the
//                                context menu event goes to the child there and
//                                up its parents, as a real right-click's does
//   menuitem text             -> chooses the entry of the open popup menu by its
//                                text (selected, then Return); refused when the
//                                entry is missing or disabled
//   filedialog [path]         -> the open file dialog: title, file (the file it
//                                would give now), directory; with path, types it
//                                as the file name and presses the accept button
//   rows name                 -> the model of a table view: columns (header
//                                texts) and rows, each a list of display texts;
//                                marks, each marked cell as [row, column,
//                                colour "#rrggbb" or "", bold]
//   select name row           -> selects that row of a table view (current too)
// click, pick, key, menu, menuitem and filedialog with a path answer once the
// handler has returned or has opened a modal box or a popup menu (whose nested
// event loop keeps serving the probe): "modal" tells whether a modal box is
// open, "popup" gives the open popup menu (name and entries, each with text,
// enabled and, for a checkable one, checked) or null.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QColor>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFont>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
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

QMenu *openMenu()
{
    return qobject_cast<QMenu *>(QApplication::activePopupWidget());
}

// The open popup menu's name and entries (separators left out), or null.
QJsonValue popupState()
{
    QMenu *menu = openMenu();
    if (!menu)
        return QJsonValue::Null;
    QJsonArray entries;
    const QList<QAction *> actions = menu->actions();
    for (const QAction *action : actions) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        QJsonObject entry{{QStringLiteral("text"), action->text()},
                          {QStringLiteral("enabled"), action->isEnabled()}};
        if (action->isCheckable())
            entry.insert(QStringLiteral("checked"), action->isChecked());
        entries.append(entry);
    }
    return QJsonObject{{QStringLiteral("name"), menu->objectName()}, {QStringLiteral("entries"), entries}};
}

void sendKeys(QPointer<QWidget> widget, const QKeySequence &keys)
{
    for (int i = 0; i < keys.count() && widget; ++i) {
        const QKeyCombination combination = keys[i];
        // Not spontaneous: QApplication tries the shortcuts with the press first.
        QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(widget, &press);
        if (!widget)
            return;
        QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
        QCoreApplication::sendEvent(widget, &release);
    }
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
        else if (op == QLatin1String("key"))
            key(socket, name, request.value(QStringLiteral("keys")).toString());
        else if (op == QLatin1String("menu"))
            menu(socket, name);
        else if (op == QLatin1String("menuitem"))
            menuItem(socket, request.value(QStringLiteral("text")).toString());
        else if (op == QLatin1String("filedialog"))
            fileDialog(socket, request.value(QStringLiteral("path")));
        else if (op == QLatin1String("rows"))
            send(socket, rows(name));
        else if (op == QLatin1String("select"))
            send(socket, selectRow(name, request.value(QStringLiteral("row")).toInt(-1)));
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
        QJsonObject reply{{QStringLiteral("visible"), widget->isVisible()},
                          {QStringLiteral("enabled"), widget->isEnabled()}};
        if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
            reply.insert(QStringLiteral("text"), edit->text());
        } else if (auto *plain = qobject_cast<QPlainTextEdit *>(widget)) {
            reply.insert(QStringLiteral("text"), plain->toPlainText());
        } else if (auto *label = qobject_cast<QLabel *>(widget)) {
            reply.insert(QStringLiteral("text"), label->text());
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            reply.insert(QStringLiteral("text"), combo->currentText());
            reply.insert(QStringLiteral("index"), combo->currentIndex());
            QJsonArray tips;
            for (int i = 0; i < combo->count(); ++i)
                tips.append(combo->itemData(i, Qt::ToolTipRole).toString());
            reply.insert(QStringLiteral("tooltips"), tips);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            reply.insert(QStringLiteral("text"), button->text());
            if (button->isCheckable())
                reply.insert(QStringLiteral("checked"), button->isChecked());
        } else if (auto *bar = qobject_cast<QProgressBar *>(widget)) {
            reply.insert(QStringLiteral("text"), QString::number(bar->value()));
            reply.insert(QStringLiteral("value"), bar->value());
            reply.insert(QStringLiteral("maximum"), bar->maximum());
        } else if (widget->isWindow()) {
            reply.insert(QStringLiteral("text"), widget->windowTitle());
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
    // soon as it has opened a modal box or a popup menu: a zero timer started
    // just before the action first fires inside that nested event loop.
    static void runThenAnswer(QLocalSocket *socket, std::function<void()> action)
    {
        QPointer<QLocalSocket> target(socket);
        QTimer::singleShot(0, qApp, [target, action] {
            auto answered = std::make_shared<bool>(false);
            auto answer = [target, answered](bool modal) {
                if (*answered || !target)
                    return;
                *answered = true;
                send(target, {{QStringLiteral("modal"), modal}, {QStringLiteral("popup"), popupState()}});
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

    // Makes the widget's window the active one, as the operator's click into
    // it would, then presses the keys; popups take keys as they are.
    static void key(QLocalSocket *socket, const QString &name, const QString &text)
    {
        QPointer<QWidget> widget = findWidget(name);
        const QKeySequence keys(text);
        if (!widget || keys.isEmpty()) {
            send(socket, failure(QStringLiteral("no widget named %1 or no keys in %2").arg(name, text)));
            return;
        }
        QWidget *window = widget->window();
        if (window->windowType() != Qt::Popup && QApplication::activeWindow() != window)
            window->activateWindow();
        QPointer<QLocalSocket> target(socket);
        whenActive(widget, 250, [target, widget, keys] {
            if (!target)
                return;
            if (!widget) {
                send(target, failure(QStringLiteral("the widget went away")));
                return;
            }
            if (widget->window()->windowType() != Qt::Popup && QApplication::activeWindow() != widget->window()) {
                send(target, failure(QStringLiteral("its window did not become active")));
                return;
            }
            runThenAnswer(target, [widget, keys] {
                if (widget)
                    sendKeys(widget, keys);
            });
        });
    }

    // Calls then() once the widget's window is active or after tries checks
    // 20 ms apart, from the event loop.
    static void whenActive(QPointer<QWidget> widget, int tries, std::function<void()> then)
    {
        if (!widget || tries <= 0 || widget->window()->windowType() == Qt::Popup
            || QApplication::activeWindow() == widget->window()) {
            then();
            return;
        }
        QTimer::singleShot(20, qApp, [widget, tries, then] { whenActive(widget, tries - 1, then); });
    }

    static void menu(QLocalSocket *socket, const QString &name)
    {
        QPointer<QWidget> widget = findWidget(name);
        if (!widget) {
            send(socket, failure(QStringLiteral("no widget named ") + name));
            return;
        }
        runThenAnswer(socket, [widget] {
            if (!widget)
                return;
            const QPoint middle = widget->rect().center();
            QWidget *under = widget->childAt(middle);
            QWidget *receiver = under ? under : widget.data();
            // A scroll area's own widget lies under its viewport.
            if (auto *area = qobject_cast<QAbstractScrollArea *>(receiver))
                receiver = area->viewport();
            QContextMenuEvent event(QContextMenuEvent::Mouse, receiver->mapFrom(widget, middle),
                                    widget->mapToGlobal(middle));
            QCoreApplication::sendEvent(receiver, &event);
        });
    }

    static void menuItem(QLocalSocket *socket, const QString &text)
    {
        QPointer<QMenu> menu = openMenu();
        if (!menu) {
            send(socket, failure(QStringLiteral("no popup menu is open")));
            return;
        }
        QPointer<QAction> chosen;
        const QList<QAction *> actions = menu->actions();
        for (QAction *action : actions) {
            if (!action->isSeparator() && action->isVisible() && action->text() == text)
                chosen = action;
        }
        if (!chosen || !chosen->isEnabled()) {
            send(socket, failure(QStringLiteral("the menu has no enabled entry ") + text));
            return;
        }
        runThenAnswer(socket, [menu, chosen] {
            if (!menu || !chosen)
                return;
            menu->setActiveAction(chosen);
            sendKeys(menu.data(), QKeySequence(Qt::Key_Return));
        });
    }

    static void fileDialog(QLocalSocket *socket, const QJsonValue &path)
    {
        QPointer<QFileDialog> dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            send(socket, failure(QStringLiteral("no file dialog is open")));
            return;
        }
        if (!path.isString()) {
            send(socket, {{QStringLiteral("title"), dialog->windowTitle()},
                          {QStringLiteral("file"), dialog->selectedFiles().value(0)},
                          {QStringLiteral("directory"), dialog->directory().absolutePath()}});
            return;
        }
        QAbstractButton *accept = nullptr;
        if (auto *box = dialog->findChild<QDialogButtonBox *>()) {
            const QList<QAbstractButton *> buttons = box->buttons();
            for (QAbstractButton *button : buttons) {
                if (box->buttonRole(button) == QDialogButtonBox::AcceptRole)
                    accept = button;
            }
        }
        if (!accept) {
            send(socket, failure(QStringLiteral("the file dialog has no accept button")));
            return;
        }
        // Typed into the file name box; selectFile() leaves that box alone while it has the focus.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path.toString());
        else
            dialog->selectFile(path.toString());
        QPointer<QAbstractButton> button(accept);
        runThenAnswer(socket, [button] {
            if (button)
                button->click();
        });
    }

    static QJsonObject rows(const QString &name)
    {
        auto *view = qobject_cast<QTableView *>(findWidget(name));
        const QAbstractItemModel *model = view ? view->model() : nullptr;
        if (!model)
            return failure(QStringLiteral("no table view with a model named ") + name);
        QJsonArray columns;
        for (int c = 0; c < model->columnCount(); ++c)
            columns.append(model->headerData(c, Qt::Horizontal).toString());
        QJsonArray rows;
        QJsonArray marks;
        for (int r = 0; r < model->rowCount(); ++r) {
            QJsonArray row;
            for (int c = 0; c < model->columnCount(); ++c) {
                const QModelIndex index = model->index(r, c);
                row.append(index.data().toString());
                const QVariant colour = index.data(Qt::ForegroundRole);
                const QVariant font = index.data(Qt::FontRole);
                if (colour.isValid() || font.isValid())
                    marks.append(QJsonArray{r, c, colour.isValid() ? colour.value<QColor>().name() : QString(),
                                            font.isValid() && font.value<QFont>().bold()});
            }
            rows.append(row);
        }
        return {{QStringLiteral("columns"), columns}, {QStringLiteral("rows"), rows},
                {QStringLiteral("marks"), marks}};
    }

    static QJsonObject selectRow(const QString &name, int row)
    {
        auto *view = qobject_cast<QAbstractItemView *>(findWidget(name));
        const QAbstractItemModel *model = view ? view->model() : nullptr;
        if (!model || row < 0 || row >= model->rowCount())
            return failure(QStringLiteral("no item view named %1 with row %2").arg(name).arg(row));
        view->setCurrentIndex(model->index(row, 0));
        if (view->selectionModel())
            view->selectionModel()->select(model->index(row, 0),
                                           QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        return {};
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
        if (!ok && box) // a question (a file that exists: replace it?) is answered yes
            ok = box->button(QMessageBox::Yes);
        if (!ok)
            return failure(QStringLiteral("no message box with an OK or Yes button is open"));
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
