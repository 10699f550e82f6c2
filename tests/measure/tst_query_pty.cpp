// One measurement round trip over a real pseudo-terminal: the window with the
// real serial adapter sends the query, the test answers as the sensor on the
// far end, and the values appear.

#include "Pty.h"
#include "RecordingSink.h"

#include "serial/SerialAdapter.h"
#include "ui/FrmMain.h"

#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

class TstQueryPty : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        Pty pty;
        if (!pty.isValid())
            QSKIP("no pseudo-terminal available");
        qputenv("HYGROBENCH_COM3", pty.slavePath().toLocal8Bit());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile commSet(dir.filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        commSet.write("3,9600\r\n");
        commSet.close();

        SerialAdapter serial;
        RecordingSink sink;
        FrmMain window(&serial, &sink, dir.path());
        window.Form_Load();
        QVERIFY2(serial.portOpen(), qPrintable(serial.lastError()));
        QVERIFY(window.CommReady);
        window.findChild<QLineEdit *>(QStringLiteral("txtHAdj"))->setText(QStringLiteral("-0.5"));

        window.comDoOnce_Click();

        QByteArray request;
        QTRY_VERIFY_WITH_TIMEOUT((request += pty.readAvailable()).size() >= 8, 10000);
        QCOMPARE(request, QByteArray::fromHex("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(window.light(), FrmMain::Light::Yellow);

        // The sensor answers in two writes, as a slow line delivers it.
        QVERIFY(pty.write(QByteArray::fromHex("02 03 04 0A")));
        QTest::qWait(20);
        QVERIFY(pty.write(QByteArray::fromHex("02 01 F4 6B 3C")));

        auto *temperature = window.findChild<QLineEdit *>(QStringLiteral("txtValue_0"));
        auto *humidity = window.findChild<QLineEdit *>(QStringLiteral("txtValue_1"));
        QTRY_COMPARE_WITH_TIMEOUT(temperature->text(), QStringLiteral("25.62"), 10000);
        QCOMPARE(humidity->text(), QStringLiteral("4.50"));
        QCOMPARE(window.findChild<QPlainTextEdit *>(QStringLiteral("txtState"))->toPlainText(),
                 QStringLiteral(" 02 03 04 0A 02 01 F4 6B 3C"));
        QCOMPARE(window.light(), FrmMain::Light::Green);
        QCOMPARE(window.EventCount, 1);
        QVERIFY(sink.messages.isEmpty());
    }
};

QTEST_MAIN(TstQueryPty)
#include "tst_query_pty.moc"
