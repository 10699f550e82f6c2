#pragma once

#include "FakeComm.h"
#include "RecordingSink.h"

#include "ui/FrmMain.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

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
    QByteArray commSet() const
    {
        QFile file(dir.filePath(QStringLiteral("comm.set")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
