#pragma once

#include "FakeComm.h"
#include "RecordingSink.h"

#include "ui/FrmMain.h"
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

#include <memory>

// Makes dir/comm.set readable with the given content but impossible to
// replace, also for root: it is a link to a file whose name has the longest
// length a name may have (255 bytes), and a safe save puts its temporary file
// beside the link's target under that name plus a suffix, which the file
// system refuses as too long. Returns the target's path.
inline QString makeUnreplaceableCommSet(const QString &dir, const QByteArray &content)
{
    const QString target = dir + QLatin1Char('/') + QString(255, QLatin1Char('c'));
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(target));
    file.close();
    if (!QFile::link(QString(255, QLatin1Char('c')), dir + QStringLiteral("/comm.set")))
        qFatal("cannot link comm.set");
    return target;
}

// The text txtCommand shows for a frame: each byte as two digits and a space.
inline QString requestTextOf(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper()) + QLatin1Char(' ');
}

inline QString lightName(FrmMain::Light light)
{
    switch (light) {
    case FrmMain::Light::Red: return QStringLiteral("red");
    case FrmMain::Light::Yellow: return QStringLiteral("yellow");
    case FrmMain::Light::Green: return QStringLiteral("green");
    }
    return QStringLiteral("?");
}

// A real window over a scripted serial control and a message recorder, with
// its own settings directory.
struct WindowFixture
{
    QTemporaryDir dir;
    FakeComm comm;
    RecordingSink sink;
    std::unique_ptr<FrmMain> window;

    // Creates the window; with a comm.set content, writes it first. Runs
    // start-up unless load is false.
    explicit WindowFixture(const QByteArray &commSet = QByteArray(), bool load = true)
    {
        if (!commSet.isNull()) {
            QFile file(dir.filePath(QStringLiteral("comm.set")));
            if (file.open(QIODevice::WriteOnly))
                file.write(commSet);
        }
        window = std::make_unique<FrmMain>(&comm, &sink, dir.path());
        if (load)
            window->Form_Load();
    }

    template <typename T = QWidget>
    T *find(const char *name) const
    {
        T *w = window->findChild<T *>(QLatin1String(name));
        if (!w)
            qFatal("no control named %s", name);
        return w;
    }
    QLineEdit *edit(const char *name) const { return find<QLineEdit>(name); }
    QString text(const char *name) const
    {
        if (auto *e = window->findChild<QLineEdit *>(QLatin1String(name)))
            return e->text();
        if (auto *l = window->findChild<QLabel *>(QLatin1String(name)))
            return l->text();
        if (auto *p = window->findChild<QPlainTextEdit *>(QLatin1String(name)))
            return p->toPlainText();
        if (auto *c = window->findChild<QComboBox *>(QLatin1String(name)))
            return c->currentText();
        qFatal("no text control named %s", name);
        return QString();
    }
    void setText(const char *name, const QString &text) const { edit(name)->setText(text); }
    void click(const char *name) const { QTest::mouseClick(find<QPushButton>(name), Qt::LeftButton); }
    // Shows the window and waits until it can take input.
    void show() const
    {
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()))
            qFatal("the window was not shown");
        window->activateWindow();
    }
    DropDownList *list(const char *name) const { return find<DropDownList>(name); }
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
    // Serial operations since a mark taken with mark().
    int mark() const { return int(comm.log.size()); }
    QStringList since(int from) const { return comm.logSince(from); }
    int count(int from, const QString &op) const { return int(since(from).count(op)); }
    QByteArray commSet() const
    {
        QFile file(dir.filePath(QStringLiteral("comm.set")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
