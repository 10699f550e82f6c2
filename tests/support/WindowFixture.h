#pragma once

#include "ModelFixture.h" // FakeLink, lightName(), requestTextOf()
#include "RecordingSink.h"

#include "core/WindowModel.h"
#include "ui/MainWindow.h"
#include "ui/PortList.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

// The real window over a real WindowModel over a scripted line, with a message
// recorder and its own settings directory. Controls are found by objectName.
struct WindowFixture
{
    QTemporaryDir dir;
    FakeLink link;
    RecordingSink sink;
    WindowModel model{&link, dir.filePath(QStringLiteral("comm.set"))};
    MainWindow window{&model, &sink};

    // With a comm.set content, writes it first; runs start-up unless start is false.
    explicit WindowFixture(const QByteArray &commSet = QByteArray(), bool start = true)
    {
        if (!commSet.isNull()) {
            QFile file(dir.filePath(QStringLiteral("comm.set")));
            if (!file.open(QIODevice::WriteOnly) || file.write(commSet) != commSet.size())
                qFatal("cannot write comm.set");
        }
        if (start)
            model.start();
    }

    template <typename T = QWidget>
    T *find(const char *name) const
    {
        T *w = window.findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control named %s", name);
        return w;
    }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    DropDownList *list(const char *name) const { return find<DropDownList>(name); }

    QString text(const char *name) const
    {
        if (auto *e = window.findChild<QLineEdit *>(QLatin1String(name)))
            return e->text();
        if (auto *l = window.findChild<QLabel *>(QLatin1String(name)))
            return l->text();
        if (auto *p = window.findChild<QPlainTextEdit *>(QLatin1String(name)))
            return p->toPlainText();
        if (auto *c = window.findChild<QComboBox *>(QLatin1String(name)))
            return c->currentText();
        qFatal("no text control named %s", name);
        return QString();
    }

    // The operator replaces a box's text by typing.
    void type(const char *name, const QString &text) const
    {
        QLineEdit *box = edit(name);
        box->selectAll();
        QTest::keyClick(box, Qt::Key_Delete);
        QTest::keyClicks(box, text);
    }
    void click(const char *name) const { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }

    // Shows the window and waits until it can take input.
    void show()
    {
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            qFatal("the window was not shown");
        window.activateWindow();
    }

    // The operator opens the list and clicks the entry at index (the window
    // must be shown). True when that entry is then selected.
    bool pick(const char *name, int index) const
    {
        DropDownList *combo = list(name);
        combo->showPopup();
        QAbstractItemView *view = combo->view();
        if (!QTest::qWaitForWindowExposed(view->window()))
            qFatal("the list of %s did not open", name);
        const QRect item = view->visualRect(combo->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, item.center());
        return combo->currentIndex() == index && !view->isVisible();
    }

    // The light as shown: the image in front, which is the last of
    // Picture2's light images in child order (raising one moves it there).
    std::optional<Light> shownLight() const
    {
        const QObjectList &children = find("Picture2")->children();
        for (auto it = children.crbegin(); it != children.crend(); ++it) {
            const QString name = (*it)->objectName();
            if (name == QLatin1String("imgNotConnected"))
                return Light::Red;
            if (name == QLatin1String("ImgYellow"))
                return Light::Yellow;
            if (name == QLatin1String("imgConnected"))
                return Light::Green;
        }
        return std::nullopt;
    }
    QString shownLightName() const
    {
        const std::optional<Light> light = shownLight();
        return light ? lightName(*light) : QStringLiteral("none");
    }

    // Bytes arrive and the event loop delivers what they raise.
    void feed(const QByteArray &bytes)
    {
        link.feed(bytes);
        QCoreApplication::sendPostedEvents();
    }

    // The polling timer, found as the faces' tools find it.
    QTimer *pollTimer() const { return model.findChild<QTimer *>(QStringLiteral("Timer2")); }

    // Line operations since a mark taken with mark().
    int mark() const { return link.mark(); }
    QStringList since(int from) const { return link.since(from); }
};
