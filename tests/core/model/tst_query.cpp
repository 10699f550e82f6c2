// The measurement query ("单次") on the WindowModel over a scripted line: input
// checks and their order, the conversions into frame bytes, what goes to the
// line and what a face is told to show.

#include "MeasureFixture.h"

#include <QTest>

namespace {
const QString kAddress = QStringLiteral("你输入的设备地址格式有误!");
const QString kFunction = QStringLiteral("你输入的功能码格式有误!");
const QString kLength = QStringLiteral("你输入的数据长度格式有误!");
const QString kStart = QStringLiteral("你输入的起始地址格式有误!");
const QString kCount = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-2!");
const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");
const QByteArray kDefaultFrame = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");
const QByteArray kReply = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");

// A line that opens but whose writes all fail.
class RefusingLink : public FakeLink
{
public:
    bool write(const QByteArray &bytes) override
    {
        FakeLink::write(bytes);
        written.clear();
        return false;
    }
};
} // namespace

class TstQuery : public QObject
{
    Q_OBJECT

private slots:
    void untouchedFields()
    {
        ModelFixture f(kOpenPort);
        const int mark = f.link.mark();
        f.model.measureOnce();

        QCOMPARE(f.link.written, QList<QByteArray>{kDefaultFrame});
        // Whatever was received before is dropped before the request goes out.
        QCOMPARE(f.link.since(mark), (QStringList{"discard", writeEntry(kDefaultFrame)}));
        QCOMPARE(f.screen.request, QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(f.screen.light, Light::Yellow);
        QVERIFY(f.messages.isEmpty());

        // The receive event comes at the ninth byte, not before, and the reply
        // is decoded as a measurement.
        QCOMPARE(replyTaken(f.model, f.link, kReply), QStringLiteral("reading at 9"));
        QCOMPARE(f.screen.eventCount.toInt(), 1);
        QCOMPARE(f.screen.reply, replyTextOf(kReply));
    }

    // Each row: the four fields, then the message that refuses them, or the
    // frame that goes out.
    void fields_data()
    {
        QTest::addColumn<QString>("station");
        QTest::addColumn<QString>("function");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QByteArray>("frame");
        auto sent = [](const char *name, const char *s, const char *fn, const char *st, const char *c,
                       const char *hex) {
            QTest::newRow(name) << s << fn << st << c << QString() << QByteArray::fromHex(hex);
        };
        auto refused = [](const char *name, const char *s, const char *fn, const char *st, const char *c,
                          const QString &message) {
            QTest::newRow(name) << s << fn << st << c << message << QByteArray();
        };
        sent("count 1: 01 03 00 00 00 01 84 0A", "1", "3", "0", "1", "01 03 00 00 00 01 84 0A");
        sent("count 2.9: 01 03 00 00 00 02 C4 0B", "1", "3", "0", "2.9", "01 03 00 00 00 02 C4 0B");
        sent("count 1.999 with spaces and exponent", " 1", "3 ", "0e5", "1.999", "01 03 00 00 00 01 84 0A");
        refused("count 3", "1", "3", "0", "3", kCount);
        refused("count 20", "1", "3", "0", "20", kCount);
        refused("count 0", "1", "3", "0", "0", kCount);
        refused("count 0.9", "1", "3", "0", "0.9", kCount);
        refused("count -5", "1", "3", "0", "-5", kCount);
        refused("count 1e999", "1", "3", "0", "1e999", kLength);
        sent("function 3.5: 01 04 ... 71 CB", "1", "3.5", "0", "2", "01 04 00 00 00 02 71 CB");
        sent("function 2.5: 01 02 ... F9 CB", "1", "2.5", "0", "2", "01 02 00 00 00 02 F9 CB");
        sent("function 4.5: 01 04 ... 71 CB", "1", "4.5", "0", "2", "01 04 00 00 00 02 71 CB");
        sent("function 255: 01 FF ... 94 1F", "1", "255", "0", "2", "01 FF 00 00 00 02 94 1F");
        sent("function -0.5 rounds to 0", "1", "-0.5", "0", "2", "01 00 00 00 00 02 80 0B");
        refused("function 300", "1", "300", "0", "2", kFunction);
        refused("function 255.5 rounds to 256", "1", "255.5", "0", "2", kFunction);
        refused("function -0.6 rounds to -1", "1", "-0.6", "0", "2", kFunction);
        sent("address 2.9: 02 03 ... C4 38", "2.9", "3", "0", "2", "02 03 00 00 00 02 C4 38");
        sent("address 0: 00 03 ... C5 DA", "0", "3", "0", "2", "00 03 00 00 00 02 C5 DA");
        sent("address 255.9: FF 03 ... D1 D5", "255.9", "3", "0", "2", "FF 03 00 00 00 02 D1 D5");
        refused("address 300", "300", "3", "0", "2", kAddress);
        refused("address 256", "256", "3", "0", "2", kAddress);
        refused("address -1", "-1", "3", "0", "2", kAddress);
        refused("address -0.5", "-0.5", "3", "0", "2", kAddress);
        sent("start 1.7: 01 03 00 01 ... 95 CB", "1", "3", "1.7", "2", "01 03 00 01 00 02 95 CB");
        sent("start 255: 01 03 00 FF ... F4 3B", "1", "3", "255", "2", "01 03 00 FF 00 02 F4 3B");
        refused("start 256", "1", "3", "256", "2", kStart);
        refused("start -1", "1", "3", "-1", "2", kStart);
        refused("address empty", "", "3", "0", "2", kAddress);
        refused("address &H1", "&H1", "3", "0", "2", kAddress);
        refused("function abc", "1", "abc", "0", "2", kFunction);
        refused("count empty", "1", "3", "0", "", kLength);
        refused("start 1,5", "1", "3", "1,5", "2", kStart);
        // The first failing check in the order address, function, count,
        // start register, count range decides the message.
        refused("all four malformed", "x", "y", "w", "z", kAddress);
        refused("function, count, start malformed", "1", "y", "w", "z", kFunction);
        refused("count and start malformed", "1", "3", "w", "z", kLength);
        refused("start malformed, count 5", "1", "3", "w", "5", kStart);
        refused("address 300, function x", "300", "x", "0", "2", kAddress);
        refused("function 300, count x", "1", "300", "0", "x", kFunction);
        refused("start 256, count 5", "1", "3", "256", "5", kStart);
    }
    void fields()
    {
        QFETCH(QString, station);
        QFETCH(QString, function);
        QFETCH(QString, start);
        QFETCH(QString, count);
        QFETCH(QString, message);
        QFETCH(QByteArray, frame);

        // An earlier request with its reply box filled, so that a refusal can
        // be seen to leave them alone.
        ModelFixture f(kOpenPort);
        f.model.measureOnce();
        f.screen.reply = QStringLiteral(" 01 03");
        f.link.written.clear();

        f.set(Field::StationId, station);
        f.set(Field::FunctionCode, function);
        f.set(Field::StartRegister, start);
        f.set(Field::RegisterCount, count);
        const int mark = f.link.mark();
        f.model.measureOnce();

        if (!message.isEmpty()) {
            QCOMPARE(f.texts(), QStringList{message});
            QCOMPARE(f.messages[0].icon, Message::NoIcon);
            QCOMPARE(f.messages[0].title, kProgramName);
            QCOMPARE(f.link.since(mark), QStringList()); // the line is not touched
            QVERIFY(f.link.written.isEmpty());
            QCOMPARE(f.screen.request, requestTextOf(kDefaultFrame));
            QCOMPARE(f.screen.reply, QStringLiteral(" 01 03"));
            QCOMPARE(f.screen.light, Light::Yellow);
            // The earlier request's reply is still the one awaited.
            QCOMPARE(replyTaken(f.model, f.link, measurementReply(2)), QStringLiteral("reading at 9"));
            return;
        }
        QVERIFY2(f.messages.isEmpty(), qPrintable(f.texts().join('|')));
        QCOMPARE(f.link.written, QList<QByteArray>{frame});
        QCOMPARE(f.link.since(mark), (QStringList{"discard", writeEntry(frame)}));
        QCOMPARE(f.screen.request, requestTextOf(frame));
        QCOMPARE(f.screen.reply, QString());
        QCOMPARE(replyTaken(f.model, f.link, measurementReply(frame[5])),
                 QStringLiteral("reading at %1").arg(2 * frame[5] + 5));
    }

    void portClosed()
    {
        ModelFixture f(kOpenPort);
        f.model.measureOnce();
        f.model.readAddress(); // now awaiting the reply of a device command
        const QString request = requestTextOf(f.link.written.last());
        f.screen.reply = QStringLiteral(" 01 03");
        f.link.openPort = 0; // the port went away
        f.link.written.clear();
        const int mark = f.link.mark();

        f.model.measureOnce();

        QCOMPARE(f.texts(), QStringList{kPortClosed});
        QCOMPARE(f.messages[0].icon, Message::NoIcon);
        QCOMPARE(f.screen.light, Light::Red);
        QCOMPARE(f.screen.reply, QString());
        QCOMPARE(f.screen.request, request);
        QCOMPARE(f.link.since(mark), QStringList()); // the line is not touched
        QVERIFY(f.link.written.isEmpty());
        // No longer ready: polling ticks pass without a query until a port
        // is opened again.
        QVERIFY(!tickRunsQuery(f.model));
        // The device command's reply is still the one awaited, once the port is back.
        f.link.openNow(1);
        QCOMPARE(replyTaken(f.model, f.link, kDeviceReply), QStringLiteral("address at 6"));
    }

    // The checks come before the port test: a malformed field on a closed
    // port shows only its own message and leaves the WindowModel ready.
    void checksBeforePortTest()
    {
        ModelFixture f(kOpenPort);
        f.link.openPort = 0;
        f.set(Field::RegisterCount, QStringLiteral("3"));
        f.model.measureOnce();
        QCOMPARE(f.texts(), QStringList{kCount});
        QVERIFY(tickRunsQuery(f.model));
    }

    // A write the line refuses is skipped: no message, and the query is
    // otherwise complete.
    void refusedWriteIsSkipped()
    {
        QTemporaryDir dir;
        RefusingLink link;
        WindowModel model(&link, dir.filePath(QStringLiteral("comm.set")));
        QStringList texts;
        QString request;
        connect(&model, &WindowModel::messageRaised, this, [&](const Message &m) { texts << m.text; });
        connect(&model, &WindowModel::requestTextChanged, this, [&](const QString &t) { request = t; });
        Light light = Light::Red;
        connect(&model, &WindowModel::lightChanged, this, [&](Light l) { light = l; });
        model.start(); // no comm.set: no port opened yet
        model.selectPort(0);
        QCOMPARE(link.openPort, 1);

        model.measureOnce();

        QCOMPARE(link.log.last(), writeEntry(kDefaultFrame));
        QVERIFY(link.written.isEmpty());
        QCOMPARE(texts, QStringList());
        QCOMPARE(request, requestTextOf(kDefaultFrame));
        QCOMPARE(light, Light::Yellow);
        QCOMPARE(replyTaken(model, link, kReply), QStringLiteral("reading at 9"));
        QVERIFY(tickRunsQuery(model));
    }

    // Bytes left from an earlier reply are discarded before the request goes
    // out and never reach the reply handler.
    void staleBytesAreDiscarded()
    {
        ModelFixture f(kOpenPort);
        f.link.feed(QByteArray::fromHex("01 03 04 FF 38 FF 38")); // not yet delivered
        const int mark = f.link.mark();
        f.model.measureOnce();
        QCOMPARE(f.link.since(mark).first(), QStringLiteral("discard"));
        f.deliver();
        QCOMPARE(f.screen.eventCount.toInt(), 0);

        f.feed(kReply);
        QCOMPARE(f.screen.reply, replyTextOf(kReply));
        QCOMPARE(f.screen.values[0], QStringLiteral("25.62"));
        QCOMPARE(f.screen.eventCount.toInt(), 1);
    }
};

QTEST_GUILESS_MAIN(TstQuery)
#include "tst_query.moc"
