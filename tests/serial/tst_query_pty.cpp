// One measurement round trip over a real pseudo-terminal: the WindowModel over
// the real serial line sends the query, the test answers as the sensor on
// the far end, and the values are decoded.

#include "Pty.h"

#include "core/WindowModel.h"
#include "serial/SerialLink.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Runs one measurement from request to decoded values with the test playing the sensor on the pty
// master. A port mapping and a settings file lead the model to the slave side, and its signals are
// captured in locals by lambdas. The event loop has to run between the steps, so the waiting
// macros drive both the link and the model.
class TstQueryPty : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip()
    {
        Pty pty;
        if (!pty.isValid())
            QSKIP("no pseudo-terminal available");
        // Must be set before start() opens the line; the 3 matches the port number written to
        // comm.set below.
        qputenv("HYGROBENCH_COM3", pty.slavePath().toLocal8Bit());

        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile commSet(dir.filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly));
        commSet.write("3,9600\r\n");
        commSet.close();

        SerialLink link;
        WindowModel model(&link, commSet.fileName());
        QStringList messages;
        QString reply;
        QString values[2];
        connect(&model, &WindowModel::messageRaised, this, [&](const Message &m) { messages << m.text; });
        connect(&model, &WindowModel::replyTextChanged, this, [&](const QString &t) { reply = t; });
        // Starts at a colour the test never expects, so Yellow and Green can only come from the
        // signal.
        Light light = Light::Red;
        connect(&model, &WindowModel::lightChanged, this, [&](Light l) { light = l; });
        qint32 events = 0;
        connect(&model, &WindowModel::eventCountChanged, this, [&](qint32 n) { events = n; });
        connect(&model, &WindowModel::valueDecoded, this, [&](int box, const QString &t) {
            // Null texts are skipped so they cannot overwrite a decoded value.
            if (box >= 0 && box < 2 && !t.isNull())
                values[box] = t;
        });
        model.start();
        QVERIFY2(link.isOpen(), qPrintable(link.errorString()));
        model.setInput(Field::HumOffset, QStringLiteral("-0.5"));

        model.measureOnce();

        QByteArray request;
        // The macro may evaluate its expression repeatedly, so each read is appended and a request
        // arriving in pieces still adds up to 8 bytes.
        QTRY_VERIFY_WITH_TIMEOUT((request += pty.readAvailable()).size() >= 8, 10000);
        QCOMPARE(request, QByteArray::fromHex("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(light, Light::Yellow);

        // The sensor answers in two writes, as a slow line delivers it.
        QVERIFY(pty.write(QByteArray::fromHex("02 03 04 0A")));
        // Runs the event loop so the first four bytes can be read as an incomplete reply, which
        // must not count as an event.
        QTest::qWait(20);
        QVERIFY(pty.write(QByteArray::fromHex("02 01 F4 6B 3C")));

        // Bytes 0A 02 are 2562, shown as 25.62.
        QTRY_COMPARE_WITH_TIMEOUT(values[0], QStringLiteral("25.62"), 10000);
        // Bytes 01 F4 are 500, or 5.00, and the -0.5 offset makes it 4.50. Nothing waits from here
        // on, so the whole reply must have been handled together.
        QCOMPARE(values[1], QStringLiteral("4.50"));
        QCOMPARE(reply, QStringLiteral(" 02 03 04 0A 02 01 F4 6B 3C"));
        QCOMPARE(light, Light::Green);
        QCOMPARE(events, 1);
        QVERIFY(messages.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstQueryPty)
#include "tst_query_pty.moc"
