// The reply handler of the window's model over a scripted line: counting events,
// the reply text, the decoding of measurement replies into the two value
// boxes, and the address of a reply to a device command.

#include "MeasureFixture.h"

#include <QTest>

namespace {
const QString kKeep0 = QStringLiteral("keep 0");
const QString kKeep1 = QStringLiteral("keep 1");
const QByteArray kReply = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");

// A WindowModel that has sent a measurement query for `count` registers, with
// sentinel texts in both value boxes.
struct QueryFixture : ModelFixture
{
    explicit QueryFixture(int count = 2) : ModelFixture(kOpenPort)
    {
        set(Field::RegisterCount, QString::number(count));
        model.measureOnce();
        screen.values = {kKeep0, kKeep1};
    }
};
} // namespace

class TstReply : public QObject
{
    Q_OBJECT

private slots:
    void measurement_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("tAdj");
        QTest::addColumn<QString>("hAdj");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("value0");
        QTest::addColumn<QString>("value1");
        QTest::addColumn<int>("counted"); // rise of the event count
        QTest::addColumn<bool>("green");
        auto row = [](const char *name, int count, const char *start, const char *tAdj, const char *hAdj,
                      const char *reply, const QString &v0, const QString &v1, int counted = 1,
                      bool green = true) {
            QTest::newRow(name) << count << start << tAdj << hAdj << QByteArray::fromHex(reply) << v0
                                << v1 << counted << green;
        };
        row("02 03 04 0A 02 01 F4 6B 3C", 2, "0", "0", "-0.5", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "4.50");
        row("0 and 0", 2, "0", "0", "0", "01 03 04 00 00 00 00 FA 33", "0.00", "0.00");
        row("20000 and 20001", 2, "0", "0", "0", "01 03 04 4E 20 4E 21 19 69", "200.00", "-455.35");
        row("65534", 2, "0", "0", "0", "01 03 04 FF FE 00 00 AB D7", "-0.02", "0.00");
        row("65535 counts once more", 2, "0", "0", "0", "01 03 04 FF FF 00 00 FA 17", "0", "0.00", 2);
        row("65535 twice", 2, "0", "0.5", "0.5", "01 03 04 FF FF FF FF FB A7", "0", "0", 3);
        row("FF 38 with offset 0.5", 2, "0", "0.5", "0", "01 03 04 FF 38 FF FE 8B 9A", "-1.50", "-0.02");
        row("FF FE with humidity offset 1", 2, "0", "0", "1", "01 03 04 FF 38 FF FE 8B 9A", "-2.00", "0.98");
        row("offset 1.005 on 0", 2, "0", "1.005", "0", "01 03 04 00 00 00 00 FA 33", "1.01", "0.00");
        row("offsets 1e1 and +.25", 2, "0", "1e1", "+.25", "02 03 04 0A 02 01 F4 6B 3C", "35.62", "5.25");
        row("count 1: 01 03 02 0A 02 3F 25", 1, "0", "0", "0", "01 03 02 0A 02 3F 25", "25.62", kKeep1);
        row("start 1", 2, "1", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start 2", 2, "2", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start 3", 2, "3", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start 1.7", 2, "1.7", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start abc", 2, "abc", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start -1", 2, "-1", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, kKeep1);
        row("start -0.5", 2, "-0.5", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, kKeep1);
        row("start -1e19", 2, "-1e19", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, kKeep1);
        row("start 1e19", 2, "1e19", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start -1 with 65535", 2, "-1", "0", "0", "01 03 04 FF FF 00 00 FA 17", kKeep0, kKeep1, 2);
        row("temperature offset abc", 2, "0", "abc", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, "5.00");
        row("humidity offset empty", 2, "0", "0", "", "02 03 04 0A 02 01 F4 6B 3C", "25.62", kKeep1);
        row("offset abc, reading 65535", 2, "0", "abc", "abc", "01 03 04 FF FF 00 00 FA 17", "0", kKeep1, 2);
        row("one byte beyond the reply", 2, "0", "0", "0", "02 03 04 0A 02 01 F4 6B 3C 55", "25.62", "5.00");
        // A reply whose CRC does not match is shown and counted, never decoded.
        row("bad CRC 6B 3D", 2, "0", "0", "0", "02 03 04 0A 02 01 F4 6B 3D", kKeep0, kKeep1, 2, false);
        row("bit flipped in a value", 2, "0", "0", "0", "02 03 04 0A 02 01 F5 6B 3C", kKeep0, kKeep1, 2, false);
        row("bad CRC with 65535", 2, "0", "0", "0", "01 03 04 FF FF 00 00 FA 18", kKeep0, kKeep1, 2, false);
    }
    void measurement()
    {
        QFETCH(int, count);
        QFETCH(QString, start);
        QFETCH(QString, tAdj);
        QFETCH(QString, hAdj);
        QFETCH(QByteArray, reply);
        QFETCH(QString, value0);
        QFETCH(QString, value1);
        QFETCH(int, counted);
        QFETCH(bool, green);

        QueryFixture f(count);
        f.set(Field::StartRegister, start);
        f.set(Field::TempOffset, tAdj);
        f.set(Field::HumOffset, hAdj);
        const int before = f.screen.eventCount.toInt();
        const int mark = f.link.mark();

        f.feed(reply);

        QCOMPARE(f.screen.reply, replyTextOf(reply));
        QCOMPARE(f.screen.values[0], value0);
        QCOMPARE(f.screen.values[1], value1);
        QCOMPARE(f.screen.eventCount.toInt(), before + counted);
        QCOMPARE(f.screen.eventCount, QString::number(before + counted));
        QCOMPARE(f.screen.light, green ? Light::Green : Light::Yellow);
        QCOMPARE(f.link.since(mark), QStringList{"discard"}); // the reply taken, the line's input dropped
        QVERIFY(f.messages.isEmpty());
        // The request's reply is still awaited, for a further reply.
        QCOMPARE(replyTaken(f.model, f.link, measurementReply(count)),
                 QStringLiteral("reading at %1").arg(2 * count + 5));
    }

    // Every register the loop visits reaches its value box, also when the
    // offset is not a number and the text stays; a box that no register
    // reaches is not told anything. (The window turns a reached box's text
    // black.)
    void boxReached_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("tAdj");
        QTest::addColumn<bool>("reached0");
        QTest::addColumn<bool>("reached1");
        QTest::newRow("two registers") << 2 << "0" << "0" << true << true;
        QTest::newRow("one register, offset abc") << 1 << "0" << "abc" << true << false;
        QTest::newRow("start -1") << 2 << "-1" << "0" << false << false;
    }
    void boxReached()
    {
        QFETCH(int, count);
        QFETCH(QString, start);
        QFETCH(QString, tAdj);
        QFETCH(bool, reached0);
        QFETCH(bool, reached1);
        QueryFixture f(count);
        f.set(Field::StartRegister, start);
        f.set(Field::TempOffset, tAdj);
        f.feed(count == 1 ? QByteArray::fromHex("01 03 02 0A 02 3F 25") : kReply);
        QCOMPARE(f.screen.valueUpdates[0], reached0 ? 1 : 0);
        QCOMPARE(f.screen.valueUpdates[1], reached1 ? 1 : 0);
    }

    // The receive event comes once the awaited length is reached, however the
    // bytes are split on the line.
    void replyInPieces_data()
    {
        QTest::addColumn<QList<int>>("pieces");
        QTest::newRow("1 + 8") << QList<int>{1, 8};
        QTest::newRow("4 + 5") << QList<int>{4, 5};
        QTest::newRow("8 + 1") << QList<int>{8, 1};
        QTest::newRow("3 + 3 + 3") << QList<int>{3, 3, 3};
    }
    void replyInPieces()
    {
        QFETCH(QList<int>, pieces);
        QueryFixture f;
        int at = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            if (i == pieces.size() - 1) {
                QCOMPARE(f.screen.eventCount.toInt(), 0); // nothing handled before the last piece
                QCOMPARE(f.screen.reply, QString());
            }
            f.feed(kReply.mid(at, pieces[i]));
            at += pieces[i];
        }
        QCOMPARE(f.screen.eventCount.toInt(), 1);
        QCOMPARE(f.screen.reply, replyTextOf(kReply));
        QCOMPARE(f.screen.values[0], QStringLiteral("25.62"));
        QCOMPARE(f.screen.values[1], QStringLiteral("5.00"));
    }

    // A reply that stops short of the awaited length is never taken for a
    // measurement: nothing is shown, decoded or counted.
    void shortReply()
    {
        QueryFixture f;
        f.feed(kReply.left(8));
        QCOMPARE(f.screen.reply, QString());
        QCOMPARE(f.screen.values[0], kKeep0);
        QCOMPARE(f.screen.values[1], kKeep1);
        QCOMPARE(f.screen.valueUpdates, (std::array<int, 2>{0, 0}));
        QCOMPARE(f.screen.eventCount.toInt(), 0);
        QCOMPARE(f.screen.light, Light::Yellow);
    }

    // A further reply for the same request is decoded the same way.
    void secondReplyForTheSameRequest()
    {
        QueryFixture f;
        f.feed(QByteArray::fromHex("01 03 04 00 00 00 00 FA 33"));
        f.feed(kReply);
        QCOMPARE(f.screen.reply, replyTextOf(kReply));
        QCOMPARE(f.screen.values[0], QStringLiteral("25.62"));
        QCOMPARE(f.screen.eventCount.toInt(), 2);
    }

    // A lost line is counted and changes nothing else; bytes that had arrived
    // before it are no reply.
    void lineLost()
    {
        QueryFixture f;
        f.screen.reply = QStringLiteral(" AA");
        f.link.feed(kReply); // not yet delivered
        f.link.loseLine();
        f.deliver();
        QCOMPARE(f.screen.eventCount.toInt(), 1);
        QCOMPARE(f.screen.eventCount, QStringLiteral("1"));
        QCOMPARE(f.screen.reply, QStringLiteral(" AA"));
        QCOMPARE(f.screen.values[0], kKeep0);
        QCOMPARE(f.screen.valueUpdates, (std::array<int, 2>{0, 0}));
        QCOMPARE(f.screen.light, Light::Yellow);
    }

    // Bytes before any request (start-up awaits one byte): shown, light
    // green, nothing decoded.
    void replyBeforeAnyRequest()
    {
        ModelFixture f(kOpenPort);
        f.feed(QByteArray::fromHex("00 0F 10 FF"));
        QCOMPARE(f.screen.reply, QStringLiteral(" 00 0F 10 FF"));
        QCOMPARE(f.screen.values[0], QStringLiteral("0"));
        QCOMPARE(f.screen.values[1], QStringLiteral("0"));
        QCOMPARE(f.screen.valueUpdates, (std::array<int, 2>{0, 0}));
        QCOMPARE(f.model.input(Field::StationId), QStringLiteral("1"));
        QCOMPARE(f.screen.rewritten.count(Field::CurrentAddress), size_t(0));
        QCOMPARE(f.screen.light, Light::Green);
        QCOMPARE(f.screen.eventCount.toInt(), 1);
    }

    // A reply to a device command: its first byte is the replying address,
    // shown in both address fields without CRC check.
    void addressReply()
    {
        // Sent while the port read closed (light red), the port open again
        // when the reply comes.
        ModelFixture f(kOpenPort);
        f.link.openPort = 0;
        f.model.readAddress();
        QCOMPARE(f.screen.light, Light::Red);
        f.link.openNow(1);
        f.feed(QByteArray::fromHex("0A 25 02 00 0A 00"));
        QCOMPARE(f.screen.rewritten[Field::CurrentAddress], QStringLiteral("10"));
        QCOMPARE(f.screen.rewritten[Field::StationId], QStringLiteral("10"));
        QCOMPARE(f.model.input(Field::StationId), QStringLiteral("10"));
        QCOMPARE(f.screen.values[0], QStringLiteral("0"));
        QCOMPARE(f.screen.light, Light::Green);
    }

    // With the echo option, an adapter's copy of the request ahead of the
    // reply is dropped before the receive threshold sees anything: the window
    // shows, decodes and counts as if no echo had come. A register write's
    // reply is itself a copy: the second copy is the reply.
    void echoDroppedBeforeTheThreshold_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("pieces");
        QTest::addColumn<QString>("shown");
        QTest::newRow("echo, then the reply") << "measure" << "01 03 00 00 00 02 C4 0B|02 03 04 0A 02 01 F4 6B 3C"
                                              << " 02 03 04 0A 02 01 F4 6B 3C";
        QTest::newRow("echo and reply in one piece")
            << "measure" << "01 03 00 00 00 02 C4 0B 02 03 04 0A 02 01 F4 6B 3C" << " 02 03 04 0A 02 01 F4 6B 3C";
        QTest::newRow("echo byte by byte") << "measure" << "01|03|00|00|00|02|C4|0B 02 03 04 0A 02 01 F4 6B 3C"
                                           << " 02 03 04 0A 02 01 F4 6B 3C";
        QTest::newRow("06: two copies") << "calibrate" << "FA 06 0A 00 FF B0 DF DD|FA 06 0A 00 FF B0 DF DD"
                                        << " FA 06 0A 00 FF B0 DF DD";
    }

    void echoDroppedBeforeTheThreshold()
    {
        QFETCH(QString, command);
        QFETCH(QString, pieces);
        QFETCH(QString, shown);
        ModelFixture f(kOpenPort);
        f.model.master()->setEchoSuppression(true);
        if (command == QLatin1String("measure"))
            f.model.measureOnce();
        else
            f.model.writeCalibration(0);
        const QString events = f.screen.eventCount;
        for (const QString &piece : pieces.split(QLatin1Char('|'))) {
            f.feed(QByteArray::fromHex(piece.toLatin1()));
            if (f.screen.reply.isEmpty())
                QCOMPARE(f.screen.eventCount, events); // the echo raised nothing
        }
        QCOMPARE(f.screen.reply, shown);
        QCOMPARE(f.screen.eventCount.toInt(), events.toInt() + 1);
        QCOMPARE(f.screen.light, Light::Green);
        if (command == QLatin1String("measure")) {
            QCOMPARE(f.screen.values, (std::array<QString, 2>{QStringLiteral("25.62"), QStringLiteral("5.00")}));
        } else {
            QCOMPARE(f.model.input(Field::CurrentAddress), QStringLiteral("250"));
        }
    }
};

QTEST_GUILESS_MAIN(TstReply)
#include "tst_reply.moc"
