// The measurement query ("单次") on the real window against a scripted serial
// control: input checks and their order, the conversions into frame bytes,
// the serial operations and what the window shows.

#include "MeasureFixture.h"

#include "ui/Identity.h"

#include <QTest>

namespace {
// Tests compare these texts whole, so a changed character here or in the window fails a row. Two
// of them speak of the data length: kLength answers text that does not convert to a number, kCount
// a number outside 1 to 2.
const QString kAddress = QStringLiteral("你输入的设备地址格式有误!");
const QString kFunction = QStringLiteral("你输入的功能码格式有误!");
const QString kLength = QStringLiteral("你输入的数据长度格式有误!");
const QString kStart = QStringLiteral("你输入的起始地址格式有误!");
const QString kCount = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-2!");
const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");
// Station 1, function 3, start register 0, count 2, then the CRC with its low-order byte first. An
// untouched window sends exactly this.
const QByteArray kDefaultFrame = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");
} // namespace

// Fills the window's input fields, clicks comDoOnce and compares what the scripted serial control
// recorded with what the window shows. Every test builds its own WindowFixture, so no state passes
// from one to the next. Where the serial operations matter, the log position is taken just before
// the click, which keeps earlier operations out of the comparison. Tests about refusals or a
// closed port first send a good query or plant marker values, because "left alone" can be told
// from "reset" only when there is something to lose.
class TstQuery : public QObject
{
    Q_OBJECT

private slots:
    void untouchedWindow()
    {
        WindowFixture f(kOpenPort);
        const int logStart = f.comm.log.size();
        f.click("comDoOnce");

        QCOMPARE(f.comm.written, QList<QByteArray>{kDefaultFrame});
        // The whole list is compared, so an extra, missing or reordered operation fails. The input
        // buffer is emptied and the threshold drops to 0 before it is set to the new reply length,
        // and the request goes out last, when everything is ready for the answer.
        QCOMPARE(f.comm.logSince(logStart),
                 (QStringList{"InBufferCount=0", "InputLen=0", "InputMode=1", "RThreshold=0",
                              "RThreshold=9", "Output=01 03 00 00 00 02 C4 0B"}));
        // Each byte is followed by a space, the last one too, so the text ends in a blank.
        QCOMPARE(f.text("txtCommand"), QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(f.window->CmdText, QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(f.window->HiByte, std::uint8_t(0xC4));
        QCOMPARE(f.window->LoByte, std::uint8_t(0x0B));
        // Three leading bytes, two registers of two bytes and two CRC bytes: 3 + 4 + 2 = 9. The
        // receive threshold takes the same number, so the receive event waits for a full reply.
        QCOMPARE(f.window->ReplyLen, std::int16_t(9));
        QCOMPARE(f.comm.threshold, 9);
        QCOMPARE(f.window->CmdMode, std::int16_t(1));
        QCOMPARE(f.window->light(), FrmMain::Light::Yellow);
        QVERIFY(f.sink.messages.isEmpty());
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
        // Leaves the message column empty, and fields() takes an empty message as the sign that a
        // frame is expected.
        auto sent = [](const char *name, const char *s, const char *fn, const char *st, const char *c,
                       const char *hex) {
            QTest::newRow(name) << s << fn << st << c << QString() << QByteArray::fromHex(hex);
        };
        auto refused = [](const char *name, const char *s, const char *fn, const char *st, const char *c,
                          const QString &message) {
            QTest::newRow(name) << s << fn << st << c << message << QByteArray();
        };
        sent("count 1: 01 03 00 00 00 01 84 0A", "1", "3", "0", "1", "01 03 00 00 00 01 84 0A");
        // The count is cut to a whole number, not rounded: 2.9 gives 2 and 1.999 gives 1, while
        // 0.9 gives 0 and is refused.
        sent("count 2.9: 01 03 00 00 00 02 C4 0B", "1", "3", "0", "2.9", "01 03 00 00 00 02 C4 0B");
        // Blanks around a number and an exponent are accepted; 0e5 is simply 0.
        sent("count 1.999 with spaces and exponent", " 1", "3 ", "0e5", "1.999", "01 03 00 00 00 01 84 0A");
        refused("count 3", "1", "3", "0", "3", kCount);
        refused("count 20", "1", "3", "0", "20", kCount);
        refused("count 0", "1", "3", "0", "0", kCount);
        refused("count 0.9", "1", "3", "0", "0.9", kCount);
        refused("count -5", "1", "3", "0", "-5", kCount);
        // Too large for a double, so the conversion itself fails and the answer is kLength, not
        // the range message kCount.
        refused("count 1e999", "1", "3", "0", "1e999", kLength);
        // The function code is rounded, with halves going to the even neighbour: 3.5 and 4.5 both
        // give 4, 2.5 gives 2 and -0.5 gives 0. The range 0 to 255 applies to the rounded value,
        // so 255.5 becomes 256 and is refused.
        sent("function 3.5: 01 04 ... 71 CB", "1", "3.5", "0", "2", "01 04 00 00 00 02 71 CB");
        sent("function 2.5: 01 02 ... F9 CB", "1", "2.5", "0", "2", "01 02 00 00 00 02 F9 CB");
        sent("function 4.5: 01 04 ... 71 CB", "1", "4.5", "0", "2", "01 04 00 00 00 02 71 CB");
        sent("function 255: 01 FF ... 94 1F", "1", "255", "0", "2", "01 FF 00 00 00 02 94 1F");
        sent("function -0.5 rounds to 0", "1", "-0.5", "0", "2", "01 00 00 00 00 02 80 0B");
        refused("function 300", "1", "300", "0", "2", kFunction);
        refused("function 255.5 rounds to 256", "1", "255.5", "0", "2", kFunction);
        refused("function -0.6 rounds to -1", "1", "-0.6", "0", "2", kFunction);
        // The address is cut, not rounded: 2.9 gives 2, and 255.9 still fits as 255.
        sent("address 2.9: 02 03 ... C4 38", "2.9", "3", "0", "2", "02 03 00 00 00 02 C4 38");
        sent("address 0: 00 03 ... C5 DA", "0", "3", "0", "2", "00 03 00 00 00 02 C5 DA");
        sent("address 255.9: FF 03 ... D1 D5", "255.9", "3", "0", "2", "FF 03 00 00 00 02 D1 D5");
        refused("address 300", "300", "3", "0", "2", kAddress);
        refused("address 256", "256", "3", "0", "2", kAddress);
        refused("address -1", "-1", "3", "0", "2", kAddress);
        // Cutting toward zero would turn this into a valid 0, yet it is refused. The same text as
        // a function code passes, because rounding makes it 0 there.
        refused("address -0.5", "-0.5", "3", "0", "2", kAddress);
        // The start register is cut like the address, 1.7 giving 1. It may not exceed 255, so the
        // frame's third byte stays 00 in these rows.
        sent("start 1.7: 01 03 00 01 ... 95 CB", "1", "3", "1.7", "2", "01 03 00 01 00 02 95 CB");
        sent("start 255: 01 03 00 FF ... F4 3B", "1", "3", "255", "2", "01 03 00 FF 00 02 F4 3B");
        refused("start 256", "1", "3", "256", "2", kStart);
        refused("start -1", "1", "3", "-1", "2", kStart);
        // Empty text counts as malformed, not as zero. A hexadecimal prefix and a decimal comma
        // are refused as well.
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
        // The count is checked in two steps with the start register between them: its conversion
        // comes before, its range after. A count of 5 therefore loses to a malformed start, while
        // a malformed count would win.
        refused("start malformed, count 5", "1", "3", "w", "5", kStart);
        // Conversion and range of the address are both settled before the function code is looked
        // at.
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
        WindowFixture f(kOpenPort);
        f.click("comDoOnce");
        setReplyBox(f, QStringLiteral(" 01 03"));
        // Drops the frame of the first click, so that what is found later comes from the second.
        f.comm.written.clear();
        // A marker: a refusal must empty CmdText even though the request shown in txtCommand
        // stays.
        f.window->CmdText = QStringLiteral("stale");

        f.setText("txtStationID", station);
        f.setText("txtFunID", function);
        f.setText("txtStartID", start);
        f.setText("txtDataLength", count);
        f.click("comDoOnce");

        if (!message.isEmpty()) {
            QCOMPARE(f.sink.texts(), QStringList{message});
            QCOMPARE(f.sink.messages[0].icon, Message::NoIcon);
            QCOMPARE(f.sink.messages[0].title, identity::programName());
            QVERIFY(f.comm.written.isEmpty());
            QCOMPARE(f.window->CmdText, QString());
            QCOMPARE(f.text("txtCommand"), requestTextOf(kDefaultFrame));
            QCOMPARE(f.text("txtState"), QStringLiteral(" 01 03"));
            QCOMPARE(f.window->light(), FrmMain::Light::Yellow);
            // Still the value set by the first click: a refused query does not reach the serial
            // settings.
            QCOMPARE(f.comm.threshold, 9);
            return;
        }
        // Byte 5 is the low byte of the count: 1 gives a reply of 7 bytes, 2 gives 9.
        const int replyLen = 2 * frame[5] + 5;
        QVERIFY2(f.sink.messages.isEmpty(), qPrintable(f.sink.texts().join('|')));
        QCOMPARE(f.comm.written, QList<QByteArray>{frame});
        QCOMPARE(f.text("txtCommand"), requestTextOf(frame));
        QCOMPARE(f.text("txtState"), QString());
        // QByteArray holds char, which may be signed, so C4 could read as -60. The cast to an
        // unsigned byte comes first, and int makes a failure print as a number.
        QCOMPARE(int(f.window->HiByte), int(std::uint8_t(frame[6])));
        QCOMPARE(int(f.window->LoByte), int(std::uint8_t(frame[7])));
        QCOMPARE(int(f.window->ReplyLen), replyLen);
        QCOMPARE(f.comm.threshold, replyLen);
        QCOMPARE(f.window->CmdMode, std::int16_t(1));
    }

    // With valid fields and a closed port, the query empties the reply box, turns the light red
    // and clears CommReady, but sends nothing and touches no serial setting.
    void portClosed()
    {
        WindowFixture f(kOpenPort);
        f.click("comDoOnce");
        // The first click left 1 here, so finding 5 afterwards proves that the mode was not
        // written.
        f.window->CmdMode = 5;
        setReplyBox(f, QStringLiteral(" 01 03"));
        f.comm.openedPort = 0; // the port went away
        f.comm.written.clear();
        const int logStart = f.comm.log.size();

        f.click("comDoOnce");

        QCOMPARE(f.sink.texts(), QStringList{kPortClosed});
        QCOMPARE(f.sink.messages[0].icon, Message::NoIcon);
        QCOMPARE(f.window->light(), FrmMain::Light::Red);
        QCOMPARE(f.window->CommReady, false);
        QCOMPARE(f.text("txtState"), QString());
        QCOMPARE(f.text("txtCommand"), requestTextOf(kDefaultFrame));
        QCOMPARE(f.window->CmdMode, std::int16_t(5));
        QCOMPARE(f.window->ReplyLen, std::int16_t(9));
        QCOMPARE(f.comm.logSince(logStart), QStringList()); // no serial setting touched
        QVERIFY(f.comm.written.isEmpty());
    }

    // The checks come before the port test: a malformed field on a closed
    // port shows only its own message and leaves CommReady alone.
    void checksBeforePortTest()
    {
        WindowFixture f(kOpenPort);
        f.comm.openedPort = 0;
        // A count out of range is the last of the input checks, so this row places all of them
        // ahead of the port test.
        f.setText("txtDataLength", QStringLiteral("3"));
        f.click("comDoOnce");
        QCOMPARE(f.sink.texts(), QStringList{kCount});
        // The port is closed, so a port test that had run would have cleared this, as portClosed()
        // shows.
        QCOMPARE(f.window->CommReady, true);
    }

    // From the port test on, a failing step is skipped and the rest still runs.
    void failingStepIsSkipped_data()
    {
        QTest::addColumn<QString>("refused");
        for (const char *op : {"InBufferCount", "InputLen", "InputMode", "RThreshold", "Output", "PortOpen read"})
            QTest::newRow(op) << QString::fromLatin1(op);
    }
    void failingStepIsSkipped()
    {
        QFETCH(QString, refused);
        WindowFixture f(kOpenPort);
        // Reading the port state has its own switch, while the other steps are refused by name. A
        // failed read must not end in the message for a closed port.
        if (refused == QLatin1String("PortOpen read"))
            f.comm.failPortOpenRead = true; // taken as open
        else
            f.comm.refusedOps << refused;

        f.click("comDoOnce");

        QVERIFY(f.sink.messages.isEmpty());
        // Refusing Output is the one case that loses the frame. The light, the mode and the reply
        // length still end up as after a successful send.
        QCOMPARE(f.comm.written, refused == QLatin1String("Output") ? QList<QByteArray>{}
                                                                    : QList<QByteArray>{kDefaultFrame});
        QCOMPARE(f.text("txtCommand"), requestTextOf(kDefaultFrame));
        QCOMPARE(f.window->light(), FrmMain::Light::Yellow);
        QCOMPARE(f.window->CmdMode, std::int16_t(1));
        QCOMPARE(f.window->ReplyLen, std::int16_t(9));
        QCOMPARE(f.window->CommReady, true);
    }

    // Bytes left from an earlier reply are discarded before the request goes
    // out and never reach the reply handler.
    void staleBytesAreDiscarded()
    {
        WindowFixture f(kOpenPort);
        f.comm.threshold = 0; // no event while the stale bytes wait
        // Seven bytes. Left in the buffer, they would join the first two of the next reply to make
        // nine, and the handler would get a mixed frame.
        f.comm.feed(QByteArray::fromHex("01 03 04 FF 38 FF 38"));
        f.click("comDoOnce");
        QCOMPARE(f.comm.inBufferCount(), 0);

        f.comm.feed(QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C"));
        QCOMPARE(f.text("txtState"), QStringLiteral(" 02 03 04 0A 02 01 F4 6B 3C"));
        // The first data word is 0A 02, which is 2562 in hundredths.
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("25.62"));
    }
};

// The tests build a real window, so they need the main function that creates a GUI application.
QTEST_MAIN(TstQuery)
#include "tst_query.moc"
