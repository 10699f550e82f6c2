// The reply handler on the real window: counting events, the reply text, the
// decoding of measurement replies into the two value boxes, and the address
// of a reply to a configuration command.

#include "../measure/MeasureFixture.h"

#include <QTest>

#include <limits>

namespace {
// Sentinel texts no decoded reading can produce, so a box the handler left alone can be told from
// one it wrote.
const QString kKeep0 = QStringLiteral("keep 0");
const QString kKeep1 = QStringLiteral("keep 1");

// A window that has sent a measurement query for `count` registers, with
// sentinel texts in both value boxes.
struct MeasureWindow : WindowFixture
{
    // The register count goes in before the click, since the click sends the query for it. The
    // sentinels are set after the click, so whatever the boxes hold later comes from the reply. A
    // reply is 5 + 2 × count bytes long: 9 for two registers, 7 for one.
    explicit MeasureWindow(int count = 2) : WindowFixture(kOpenPort)
    {
        setText("txtDataLength", QString::number(count));
        click("comDoOnce");
        setText("txtValue_0", kKeep0);
        setText("txtValue_1", kKeep1);
    }
};
} // namespace

// The tests put bytes into the fake port and look at the window afterwards. feed() delivers bytes
// as the line would, so the receive event depends on the threshold; raise() triggers an event
// directly, whatever the buffer holds. Which way a reply is handled depends on CmdMode, which a
// sent query sets to 1 and some tests set by hand.
class TstReply : public QObject
{
    Q_OBJECT

private slots:
    // A register is a count of hundredths. Values up to 20000 are positive; larger ones have 65536
    // subtracted. The offset is then added and the sum is shown with two decimals. 65535 is no
    // value but an error mark.
    void measurement_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("tAdj");
        QTest::addColumn<QString>("hAdj");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("value0");
        QTest::addColumn<QString>("value1");
        // One for the receive event, one more for each register holding 65535 in a reply whose CRC
        // matches, or one more for a CRC that does not match.
        QTest::addColumn<int>("counted"); // rise of EventCount
        QTest::addColumn<bool>("green");
        auto row = [](const char *name, int count, const char *start, const char *tAdj, const char *hAdj,
                      const char *reply, const QString &v0, const QString &v1, int counted = 1,
                      bool green = true) {
            QTest::newRow(name) << count << start << tAdj << hAdj << QByteArray::fromHex(reply) << v0
                                << v1 << counted << green;
        };
        // 0x0A02 = 2562 gives 25.62, and 0x01F4 = 500 gives 5.00 - 0.5 = 4.50.
        row("02 03 04 0A 02 01 F4 6B 3C", 2, "0", "0", "-0.5", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "4.50");
        row("0 and 0", 2, "0", "0", "0", "01 03 04 00 00 00 00 FA 33", "0.00", "0.00");
        // Both sides of the sign limit: 0x4E20 = 20000 is 200.00, while 0x4E21 = 20001 becomes
        // 20001 - 65536 = -45535, shown as -455.35.
        row("20000 and 20001", 2, "0", "0", "0", "01 03 04 4E 20 4E 21 19 69", "200.00", "-455.35");
        row("65534", 2, "0", "0", "0", "01 03 04 FF FE 00 00 AB D7", "-0.02", "0.00");
        // Shown as a bare "0" and not as -0.01, which the subtraction would give.
        row("65535 counts once more", 2, "0", "0", "0", "01 03 04 FF FF 00 00 FA 17", "0", "0.00", 2);
        // The offsets of 0.5 are not added to an error reading. Counted is 1 for the event and 2
        // for the registers.
        row("65535 twice", 2, "0", "0.5", "0.5", "01 03 04 FF FF FF FF FB A7", "0", "0", 3);
        // 0xFF38 = 65336 is -200, so -2.00 + 0.5 = -1.50.
        row("FF 38 with offset 0.5", 2, "0", "0.5", "0", "01 03 04 FF 38 FF FE 8B 9A", "-1.50", "-0.02");
        row("FF FE with humidity offset 1", 2, "0", "0", "1", "01 03 04 FF 38 FF FE 8B 9A", "-2.00", "0.98");
        // The double nearest to 1.005 lies slightly below it, so printing it with two decimals
        // would give 1.00. The box must show the rounding of the decimal number, 1.01.
        row("offset 1.005 on 0", 2, "0", "1.005", "0", "01 03 04 00 00 00 00 FA 33", "1.01", "0.00");
        row("offsets 1e1 and +.25", 2, "0", "1e1", "+.25", "02 03 04 0A 02 01 F4 6B 3C", "35.62", "5.25");
        // With one register only the first box is written.
        row("count 1: 01 03 02 0A 02 3F 25", 1, "0", "0", "0", "01 03 02 0A 02 3F 25", "25.62", kKeep1);
        // A start of zero or more does not move the values to other boxes: the first register
        // still goes to the first box. Text that is no number, as in "start abc", acts the same
        // way.
        row("start 1", 2, "1", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start 2", 2, "2", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start 3", 2, "3", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start 1.7", 2, "1.7", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start abc", 2, "abc", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        row("start -1", 2, "-1", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, kKeep1);
        // -0.5 counts as negative; it is not rounded to 0 first.
        row("start -0.5", 2, "-0.5", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, kKeep1);
        // 1e19 is beyond the signed 64-bit range in either direction, so the sign has to be judged
        // without an overflowing conversion.
        row("start -1e19", 2, "-1e19", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, kKeep1);
        row("start 1e19", 2, "1e19", "0", "0", "02 03 04 0A 02 01 F4 6B 3C", "25.62", "5.00");
        // No box is written, yet the error reading is still counted.
        row("start -1 with 65535", 2, "-1", "0", "0", "01 03 04 FF FF 00 00 FA 17", kKeep0, kKeep1, 2);
        // An offset that is not a number holds back its own box only; the other value is still
        // shown.
        row("temperature offset abc", 2, "0", "abc", "0", "02 03 04 0A 02 01 F4 6B 3C", kKeep0, "5.00");
        row("humidity offset empty", 2, "0", "0", "", "02 03 04 0A 02 01 F4 6B 3C", "25.62", kKeep1);
        // An error reading needs no offset, so the first box gets its 0 although the offset is
        // invalid. The second register is a normal value and its box stays as it was.
        row("offset abc, reading 65535", 2, "0", "abc", "abc", "01 03 04 FF FF 00 00 FA 17", "0", kKeep1, 2);
        // The CRC is checked over the expected 9 bytes. The tenth byte appears in the reply text
        // but does not spoil the decoding.
        row("one byte beyond the reply", 2, "0", "0", "0", "02 03 04 0A 02 01 F4 6B 3C 55", "25.62", "5.00");
        // A reply whose CRC does not match is shown and counted, never decoded.
        row("bad CRC 6B 3D", 2, "0", "0", "0", "02 03 04 0A 02 01 F4 6B 3D", kKeep0, kKeep1, 2, false);
        row("bit flipped in a value", 2, "0", "0", "0", "02 03 04 0A 02 01 F5 6B 3C", kKeep0, kKeep1, 2, false);
        // Counted is 2 and not 3: with a wrong CRC the 65535 is not looked at.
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

        MeasureWindow f(count);
        // Set after the query went out, because the handler reads the start and the offsets when
        // the reply arrives, not when the query is sent.
        f.setText("txtStartID", start);
        f.setText("txtTAdj", tAdj);
        f.setText("txtHAdj", hAdj);
        const int before = f.window->EventCount;

        f.comm.feed(reply);

        QCOMPARE(f.text("txtState"), replyTextOf(reply));
        QCOMPARE(f.text("txtValue_0"), value0);
        QCOMPARE(f.text("txtValue_1"), value1);
        QCOMPARE(f.window->EventCount, before + counted);
        QCOMPARE(f.text("lblErrCounter"), QString::number(before + counted));
        QCOMPARE(f.window->light(), green ? FrmMain::Light::Green : FrmMain::Light::Yellow);
        QCOMPARE(f.comm.inBufferCount(), 0);
        QCOMPARE(f.window->CmdMode, std::int16_t(1)); // kept for a further reply
        QVERIFY(f.sink.messages.isEmpty());
    }

    // Every register the loop visits turns its box's text black, also when
    // the offset is not a number; a box that no register reaches keeps its
    // colour.
    void boxColour_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("tAdj");
        QTest::addColumn<bool>("black0");
        QTest::addColumn<bool>("black1");
        QTest::newRow("two registers") << 2 << "0" << "0" << true << true;
        // The first box keeps its old text because of the offset, but its colour changes all the
        // same.
        QTest::newRow("one register, offset abc") << 1 << "0" << "abc" << true << false;
        QTest::newRow("start -1") << 2 << "-1" << "0" << false << false;
    }
    void boxColour()
    {
        QFETCH(int, count);
        QFETCH(QString, start);
        QFETCH(QString, tAdj);
        QFETCH(bool, black0);
        QFETCH(bool, black1);
        MeasureWindow f(count);
        f.setText("txtStartID", start);
        f.setText("txtTAdj", tAdj);
        for (const char *name : {"txtValue_0", "txtValue_1"}) {
            QPalette palette = f.edit(name)->palette();
            // Red first, so that a black text afterwards can only come from the handler.
            palette.setColor(QPalette::Text, Qt::red);
            f.edit(name)->setPalette(palette);
        }
        // The reply has to fit the register count: 7 bytes would never reach the threshold of a
        // query for two registers.
        f.comm.feed(count == 1 ? QByteArray::fromHex("01 03 02 0A 02 3F 25")
                               : QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C"));
        QCOMPARE(textColour(f, "txtValue_0"), black0 ? QColor(Qt::black) : QColor(Qt::red));
        QCOMPARE(textColour(f, "txtValue_1"), black1 ? QColor(Qt::black) : QColor(Qt::red));
    }

    // The receive event comes once the threshold is reached, however the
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
        const QByteArray reply = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");
        MeasureWindow f;
        int at = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            if (i == pieces.size() - 1) {
                // Checked just before the last piece, when 8 bytes at most have arrived (as in "8
                // + 1"), one short of the threshold.
                QCOMPARE(f.window->EventCount, 0); // nothing handled before the last piece
                QCOMPARE(f.text("txtState"), QString());
            }
            f.comm.feed(reply.mid(at, pieces[i]));
            at += pieces[i];
        }
        QCOMPARE(f.window->EventCount, 1);
        QCOMPARE(f.text("txtState"), replyTextOf(reply));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("25.62"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("5.00"));
    }

    // A receive event that finds fewer bytes than awaited: the CRC cannot be
    // checked, so it is treated like a corrupted reply.
    void shortReply()
    {
        MeasureWindow f;
        // Put straight into the buffer, since feeding 8 bytes would not raise the event at a
        // threshold of 9.
        f.comm.buffer = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B");
        f.comm.raise(CommControl::EvReceive);
        QCOMPARE(f.text("txtState"), QStringLiteral(" 02 03 04 0A 02 01 F4 6B"));
        QCOMPARE(f.text("txtValue_0"), kKeep0);
        QCOMPARE(f.text("txtValue_1"), kKeep1);
        // One for the event and one for the failed check, as for a wrong CRC.
        QCOMPARE(f.window->EventCount, 2);
        QCOMPARE(f.window->light(), FrmMain::Light::Yellow);
    }

    // A further receive event for the same request is decoded the same way.
    void secondReplyForTheSameRequest()
    {
        MeasureWindow f;
        f.comm.feed(QByteArray::fromHex("01 03 04 00 00 00 00 FA 33"));
        f.comm.feed(QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C"));
        // The second reply replaces the text of the first; it is not appended.
        QCOMPARE(f.text("txtState"), QStringLiteral(" 02 03 04 0A 02 01 F4 6B 3C"));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("25.62"));
        QCOMPARE(f.window->EventCount, 2);
    }

    // Line errors and other events are counted and change nothing else.
    void otherEvent_data()
    {
        QTest::addColumn<int>("event");
        QTest::newRow("frame error") << int(CommControl::EvFrame);
        QTest::newRow("overrun") << int(CommControl::EvOverrun);
        QTest::newRow("device lost") << int(CommControl::EvDeviceLost);
    }
    void otherEvent()
    {
        QFETCH(int, event);
        MeasureWindow f;
        setReplyBox(f, QStringLiteral(" AA"));
        // A complete, correct reply waits in the buffer, so only the kind of event can be what
        // keeps it from being read and decoded.
        f.comm.buffer = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");
        f.comm.raise(event);
        QCOMPARE(f.window->EventCount, 1);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.text("txtState"), QStringLiteral(" AA"));
        QCOMPARE(f.text("txtValue_0"), kKeep0);
        QCOMPARE(f.window->light(), FrmMain::Light::Yellow);
        QCOMPARE(f.comm.inBufferCount(), 9); // the bytes were not taken
    }

    // A receive event with nothing to read is counted and changes nothing else.
    void emptyReceiveEvent()
    {
        MeasureWindow f;
        setReplyBox(f, QStringLiteral(" AA"));
        f.comm.raise(CommControl::EvReceive);
        // Just the event: an empty buffer is not a failed CRC, which would make it 2 as in
        // shortReply().
        QCOMPARE(f.window->EventCount, 1);
        QCOMPARE(f.text("txtState"), QStringLiteral(" AA"));
        QCOMPARE(f.text("txtValue_0"), kKeep0);
        QCOMPARE(f.window->light(), FrmMain::Light::Yellow);
    }

    // CmdMode 0 (nothing sent since start) and any other value: shown, light
    // green, nothing decoded.
    void notDecoded_data()
    {
        QTest::addColumn<int>("cmdMode");
        QTest::newRow("CmdMode 0") << 0;
        QTest::newRow("CmdMode 2") << 2;
    }
    void notDecoded()
    {
        QFETCH(int, cmdMode);
        // The plain fixture, without a query: the value boxes still hold their initial "0" and not
        // the sentinels.
        WindowFixture f(kOpenPort);
        f.window->CmdMode = std::int16_t(cmdMode);
        f.comm.feed(QByteArray::fromHex("00 0F 10 FF"));
        QCOMPARE(f.text("txtState"), QStringLiteral(" 00 0F 10 FF"));
        // Three characters a byte, a space and two digits with leading zeros: 4 × 3 = 12.
        QCOMPARE(f.text("txtState").size(), 12);
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("0"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("0"));
        // The first byte, 00, must not be taken as an address here; that happens with CmdMode 5.
        QCOMPARE(f.text("txtStationID"), QStringLiteral("1"));
        QCOMPARE(f.window->light(), FrmMain::Light::Green);
        QCOMPARE(f.window->EventCount, 1);
    }

    // CmdMode 5: the first byte is the replying address, shown in both fields
    // without CRC check.
    void addressReply()
    {
        WindowFixture f(kOpenPort);
        f.window->CmdMode = 5;
        f.comm.feed(QByteArray::fromHex("0A 25 02 00 0A 00"));
        // 0x0A is shown in decimal, as 10.
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("10"));
        QCOMPARE(f.text("txtStationID"), QStringLiteral("10"));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("0"));
        QCOMPARE(f.window->light(), FrmMain::Light::Green);
    }

    // EventCount stops at its largest value instead of wrapping.
    void eventCountSaturates()
    {
        MeasureWindow f;
        const std::int32_t max = std::numeric_limits<std::int32_t>::max();
        // One below the limit: the event itself reaches it, and the two error readings would pass
        // it. Decoding goes on regardless, so both boxes still get their "0".
        f.window->EventCount = max - 1;
        f.comm.feed(QByteArray::fromHex("01 03 04 FF FF FF FF FB A7")); // +1 event, +2 readings
        QCOMPARE(f.window->EventCount, max);
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2147483647"));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("0"));
        QCOMPARE(f.text("txtValue_1"), QStringLiteral("0"));
        // Another event at the limit leaves the count where it is.
        f.comm.raise(CommControl::EvFrame);
        QCOMPARE(f.window->EventCount, max);
    }
};

QTEST_MAIN(TstReply)
#include "tst_reply.moc"
