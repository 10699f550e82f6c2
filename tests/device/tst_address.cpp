// Reading and changing the sensor's bus address on the real window, against a
// scripted serial control and a message recorder.

#include "DeviceState.h"

namespace {
// The texts are compared character for character, so a row also shows which check refused the
// input. The two range messages differ only in the final exclamation mark: the one without it
// answers a zero address, the one with it a target below zero or above 35.
const QString kCurrentMalformed = QStringLiteral("你输入的原设备地址格式有误!");
const QString kTargetMalformed = QStringLiteral("你输入的目标设备地址格式有误!");
const QString kRangeNoBang = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
const QString kSameAddress = QStringLiteral("目标地址与当前地址相同，操作无效!");
const QString kRange = QStringLiteral("请指定正确的设备地址，正确值范围为1-35!");
} // namespace

// Qt Test runs each slot once per row of the slot with the same name plus _data. Every run builds
// its own WindowFixture, so no row sees fields, log entries or messages left by another.
class TstAddress : public QObject
{
    Q_OBJECT

private slots:
    void readAddress_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("port open") << true;
        QTest::newRow("port closed") << false;
    }
    void readAddress()
    {
        QFETCH(bool, open);
        WindowFixture f(open ? openPortSettings : QByteArray());
        // Confirms that the settings gave the port state this row needs; otherwise the branch
        // below would test the wrong case.
        QCOMPARE(f.comm.openedPort != 0, open);
        withStaleReply(f);
        // Taken after the set-up, so the comparison covers only the operations that the click
        // causes.
        const int logStart = f.comm.log.size();

        f.click("cmdReadAdd");

        // These are the last two bytes of the request below, HiByte going out before LoByte.
        QCOMPARE(f.window->HiByte, std::uint8_t(0x99));
        QCOMPARE(f.window->LoByte, std::uint8_t(0xFE));
        if (open)
            verifySent(f, logStart, QByteArray::fromHex("FA 25 02 00 00 01 99 FE"));
        else
            verifyShownOnly(f, logStart, QStringLiteral("FA 25 02 00 00 01 99 FE "));
    }

    // The first reply byte lands in both address fields once six bytes wait.
    void replyFillsBothAddressFields_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("address");
        // The expected address is the first reply byte in decimal, so 0A gives 10 and FF gives
        // 255, which is shown although a change accepts only targets from 1 to 35.
        QTest::newRow("05 25 02 00 05 82 CF") << QByteArray::fromHex("05 25 02 00 05 82 CF") << "5";
        QTest::newRow("0A 25 02 00 0A 00") << QByteArray::fromHex("0A 25 02 00 0A 00") << "10";
        QTest::newRow("FF 06 0B 00 00 23") << QByteArray::fromHex("FF 06 0B 00 00 23") << "255";
    }
    void replyFillsBothAddressFields()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, address);
        WindowFixture f(openPortSettings);
        // 7 differs from the default 1 and from every address in the rows, so a stray write to the
        // target field would show.
        f.setText("txtSetID_1", QStringLiteral("7"));
        f.click("cmdReadAdd");

        f.comm.feed(reply.left(5));
        QCOMPARE(f.text("txtSetID_0"), QStringLiteral("1")); // below the threshold: no event
        // The remaining one or two bytes bring the total to six or seven, which reaches the
        // threshold of 6 set by the request.
        f.comm.feed(reply.mid(5));

        QCOMPARE(f.text("txtSetID_0"), address);
        QCOMPARE(f.text("txtStationID"), address);
        QCOMPARE(f.text("txtSetID_1"), QStringLiteral("7"));
        QCOMPARE(f.text("txtState"), QLatin1Char(' ') + QString::fromLatin1(reply.toHex(' ').toUpper()));
        QCOMPARE(lightName(f.window->light()), QStringLiteral("green"));
    }

    // Each refusal shows exactly its message and changes nothing at all.
    void changeRefused_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        QTest::newRow("1 -> 1 (defaults)") << "1" << "1" << kSameAddress;
        // Both sides are rounded down before they are compared, so 2.9 and 2.1 are both 2.
        QTest::newRow("2.9 -> 2.1") << "2.9" << "2.1" << kSameAddress;
        QTest::newRow("36 -> 36") << "36" << "36" << kSameAddress; // equality is checked before the range
        QTest::newRow("abc -> xyz") << "abc" << "xyz" << kCurrentMalformed;
        QTest::newRow("abc -> 0") << "abc" << "0" << kCurrentMalformed;
        QTest::newRow("empty -> 5") << "" << "5" << kCurrentMalformed;
        QTest::newRow("0 -> xyz") << "0" << "xyz" << kTargetMalformed; // both number tests come first
        QTest::newRow("1 -> empty") << "1" << "" << kTargetMalformed;
        QTest::newRow("1 -> 0.4") << "1" << "0.4" << kRangeNoBang;
        QTest::newRow("0.5 -> 5") << "0.5" << "5" << kRangeNoBang;
        QTest::newRow("0 -> 36") << "0" << "36" << kRangeNoBang; // zero is checked before the range
        QTest::newRow("1 -> 36") << "1" << "36" << kRange;
        QTest::newRow("300 -> 36") << "300" << "36" << kRange; // the range comes before the byte check
        // Addresses that pass the checks but do not fit a byte.
        QTest::newRow("-1 -> 5") << "-1" << "5" << kCurrentMalformed;
        QTest::newRow("-0.5 -> 5") << "-0.5" << "5" << kCurrentMalformed; // floor -1
        QTest::newRow("256 -> 5") << "256" << "5" << kCurrentMalformed;
        QTest::newRow("1e300 -> 5") << "1e300" << "5" << kCurrentMalformed;
        QTest::newRow("5 -> -1") << "5" << "-1" << kRange;
        // Rounding down gives -1, hence the range message; cutting off the fraction would give 0
        // and the message for zero.
        QTest::newRow("5 -> -0.5") << "5" << "-0.5" << kRange;
        QTest::newRow("-1 -> -1") << "-1" << "-1" << kSameAddress;
        QTest::newRow("1e300 -> 1e300") << "1e300" << "1e300" << kSameAddress;
        QTest::newRow("1e300 -> 1e301") << "1e300" << "1e301" << kRange;
    }
    void changeRefused()
    {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QString, message);
        WindowFixture f(openPortSettings);
        // Must come before the fields are set, because its reply writes 9 into txtSetID_0 and
        // would replace the row's current address.
        afterEarlierExchange(f);
        f.setText("txtSetID_0", current);
        f.setText("txtSetID_1", target);
        const QStringList before = deviceState(f);

        f.click("cmdChangeID");

        verifyOnlyMessage(f.sink, message);
        QCOMPARE(deviceState(f), before);
    }

    void changeSent_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("frame");
        // The first byte is the current address and the sixth the target, both rounded down: 35.7
        // is sent as 23 hex.
        QTest::newRow("01 06 0B 00 00 02 0A 2F") << "1" << "2" << QByteArray::fromHex("01 06 0B 00 00 02 0A 2F");
        QTest::newRow("01 06 0B 00 00 23 CA 37") << "1" << "35.7" << QByteArray::fromHex("01 06 0B 00 00 23 CA 37");
        // The current address may exceed 35 as long as it fits a byte, so 200 goes out as C8; the
        // limit of 35 holds for the target.
        QTest::newRow("C8 06 0B 00 00 05 5A 74") << "200" << "5" << QByteArray::fromHex("C8 06 0B 00 00 05 5A 74");
        QTest::newRow("01 06 0B 00 00 0F CB EA") << "1" << "15" << QByteArray::fromHex("01 06 0B 00 00 0F CB EA");
        QTest::newRow("FF 06 0B 00 00 23 DF E9") << "255.9" << "35" << QByteArray::fromHex("FF 06 0B 00 00 23 DF E9");
        QTest::newRow("02 06 0B 00 00 01 4A 1D") << "2.9" << "1.99" << QByteArray::fromHex("02 06 0B 00 00 01 4A 1D");
    }
    void changeSent()
    {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QByteArray, frame);
        WindowFixture f(openPortSettings);
        withStaleReply(f);
        f.setText("txtSetID_0", current);
        f.setText("txtSetID_1", target);
        const int logStart = f.comm.log.size();

        f.click("cmdChangeID");

        verifySent(f, logStart, frame);
        // Eight bytes, each shown as two hex digits and a space, make 24 characters.
        QCOMPARE(f.text("txtCommand").size(), 24);
        // The fields change only when the sensor answers.
        QCOMPARE(f.text("txtSetID_0"), current);
        QCOMPARE(f.text("txtSetID_1"), target);
    }

    void changeOnClosedPortShowsTheRequestOnly()
    {
        WindowFixture f;
        QCOMPARE(f.comm.openedPort, 0);
        withStaleReply(f);
        // The current address keeps its default of 1, so the request matches the 1 to 35.7 row
        // sent on the open port.
        f.setText("txtSetID_1", QStringLiteral("35.7"));
        const int logStart = f.comm.log.size();

        f.click("cmdChangeID");

        verifyShownOnly(f, logStart, QStringLiteral("01 06 0B 00 00 23 CA 37 "));
    }
};

// The fixture's window needs a QApplication, which this main creates because Qt Widgets is in use.
// The moc include below it is needed because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TstAddress)
#include "tst_address.moc"
