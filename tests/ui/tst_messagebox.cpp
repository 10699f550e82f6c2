// The real message box: modal, one OK button, the icon and title asked for.

#include "ui/MessageSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Drives MessageBoxSink::show() with a real QMessageBox, once per data row. The call blocks until
// the box closes, so a timer callback queued beforehand records the box's properties and dismisses
// it, and the comparisons run on that record after show() returns.
class TestMessageBox : public QObject
{
    Q_OBJECT

private slots:
    void showsModalBox_data();
    void showsModalBox();
};

void TestMessageBox::showsModalBox_data()
{
    QTest::addColumn<int>("icon");
    QTest::addColumn<int>("boxIcon");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::newRow("no icon") << int(Message::NoIcon) << int(QMessageBox::NoIcon)
                             << QStringLiteral("系统提示") << QStringLiteral("串口设置保存成功");
    QTest::newRow("warning") << int(Message::Warning) << int(QMessageBox::Warning)
                             << QStringLiteral("系统信息") << QStringLiteral("所选的串行端口已被其他设备所使用!");
}

void TestMessageBox::showsModalBox()
{
    QFETCH(int, icon);
    QFETCH(int, boxIcon);
    QFETCH(QString, title);
    QFETCH(QString, text);

    QWidget parent;
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));

    // Look at the box once its event loop runs, then press its OK button;
    // the checks come after, so a failing one cannot leave the box open.
    struct Seen
    {
        // The defaults match no good box: -1 is no QMessageBox icon, whereas 0 would equal NoIcon,
        // which the first row expects.
        QWidget *parent = nullptr;
        bool modal = false;
        int icon = -1;
        QString title, text;
        int buttons = 0;
        bool ok = false;
    } seen;
    bool looked = false;
    // Must be queued before show(), which returns only after the box is dismissed; queued later,
    // it would never run in time.
    QTimer::singleShot(0, this, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *box = qobject_cast<QMessageBox *>(modal);
        if (!box) {
            // Some other modal widget is closed too, so that its event loop can end; looked stays
            // false and fails the test below.
            if (modal)
                modal->close();
            return;
        }
        looked = true;
        seen = {box->parentWidget(), box->isModal(), int(box->icon()), box->windowTitle(),
                box->text(), int(box->buttons().size()), box->button(QMessageBox::Ok) != nullptr};
        // With no OK button the box is still ended through done(), and seen.ok, already false,
        // reports it.
        if (QPushButton *ok = qobject_cast<QPushButton *>(box->button(QMessageBox::Ok)))
            QTest::mouseClick(ok, Qt::LeftButton);
        else
            box->done(0);
    });
    MessageBoxSink sink;
    sink.show(&parent, Message{static_cast<Message::Icon>(icon), title, text});

    QVERIFY(looked);
    QCOMPARE(seen.parent, &parent);
    QVERIFY(seen.modal);
    QCOMPARE(seen.icon, boxIcon);
    QCOMPARE(seen.title, title);
    QCOMPARE(seen.text, text);
    QCOMPARE(seen.buttons, 1);
    QVERIFY(seen.ok);
    QVERIFY(!QApplication::activeModalWidget());
}

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
