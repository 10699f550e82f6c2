// Reading and changing the sensor's bus address on the WindowModel, against a
// scripted serial line.

#include "DeviceState.h"

namespace {
// Shown when the current address is not a number, and also when it passes the other checks but its
// floor does not fit a byte, such as 256 or -1.
const QString kCurrentMalformed = QStringLiteral("你输入的原设备地址格式有误!");
const QString kTargetMalformed = QStringLiteral("你输入的目标设备地址格式有误!");
// The wording for an address that floors to zero, on either side. It differs from kRange only by
// the missing closing "!", and texts are compared whole, so a test can tell which of the two
// checks refused.
const QString kRangeNoBang = QStringLiteral("请指定正确的设备地址，正确值范围为1-35");
const QString kSameAddress = QStringLiteral("目标地址与当前地址相同，操作无效!");
const QString kRange = QStringLiteral("请指定正确的设备地址，正确值范围为1-35!");
} // namespace

// Each test first leaves a stale measurement exchange or other known values behind, then runs one
// command and checks the frame, the screen and the reply awaited next. Without those leftovers, a
// command that forgot to replace the request text, the reply box or the light could still pass.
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
        // Without settings, start-up opens no port; the closed-port helper opens one itself for
        // the stale exchange and drops it again.
        ModelFixture f(open ? openPortSettings : QByteArray());
        if (open)
            withStaleReply(f);
        else
            withStaleReplyOnClosedPort(f);
        QCOMPARE(f.link.isOpen(), open);
        // Marked only after the stale exchange, whose measurement wrote a frame of its own; an
        // earlier mark would make verifySent() see two frames.
        const LineMark from = markLine(f);

        f.model.readAddress();

        // The CRC bytes 99 FE close the frame.
        if (open) {
            verifySent(f, from, QByteArray::fromHex("FA 25 02 00 00 01 99 FE"));
            verifyRepliedAtSixBytes(f);
        } else {
            verifyShownOnly(f, from, QStringLiteral("FA 25 02 00 00 01 99 FE "));
        }
    }

    // The first reply byte lands in both address fields once six bytes wait.
    void replyFillsBothAddressFields_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("address");
        // Seven bytes: the sixth and seventh arrive together in the second feed, still as one
        // receive event.
        QTest::newRow("05 25 02 00 05 82 CF") << QByteArray::fromHex("05 25 02 00 05 82 CF") << "5";
        QTest::newRow("0A 25 02 00 0A 00") << QByteArray::fromHex("0A 25 02 00 0A 00") << "10";
        // The address is the first byte, FF = 255, and not the value at the end, 23 = 35.
        QTest::newRow("FF 06 0B 00 00 23") << QByteArray::fromHex("FF 06 0B 00 00 23") << "255";
    }
    void replyFillsBothAddressFields()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, address);
        ModelFixture f(openPortSettings);
        // A value that none of the replies carries, so an overwrite of the new address would show.
        f.set(Field::NewAddress, QStringLiteral("7"));
        f.model.readAddress();

        f.feed(reply.left(5));
        QCOMPARE(f.model.input(Field::CurrentAddress), QStringLiteral("1")); // below the threshold: no event
        QCOMPARE(f.screen.eventCount, QStringLiteral("0"));
        f.feed(reply.mid(5));

        QCOMPARE(f.screen.eventCount, QStringLiteral("1"));
        QCOMPARE(f.model.input(Field::CurrentAddress), address);
        QCOMPARE(f.model.input(Field::StationId), address);
        QCOMPARE(f.screen.rewritten[Field::CurrentAddress], address);
        QCOMPARE(f.screen.rewritten[Field::StationId], address);
        QCOMPARE(f.model.input(Field::NewAddress), QStringLiteral("7"));
        QVERIFY(!f.screen.rewritten.count(Field::NewAddress));
        QCOMPARE(f.screen.reply, QLatin1Char(' ') + QString::fromLatin1(reply.toHex(' ').toUpper()));
        QCOMPARE(f.screen.light, Light::Green);
    }

    // Each refusal shows exactly its message and changes nothing at all.
    void changeRefused_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("message");
        // Taken together, the rows fix the order of the checks: current is a number, target is a
        // number, the two differ, neither is zero, target is within 1-35, and last, current fits a
        // byte. Where a pair breaks several rules, the earliest one picks the message.
        QTest::newRow("1 -> 1 (defaults)") << "1" << "1" << kSameAddress;
        // Both floor to 2, so they count as the same address although the texts differ.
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
        // The floor is -1, so this is a range error; cutting the fraction off would give 0 and the
        // message without "!".
        QTest::newRow("5 -> -0.5") << "5" << "-0.5" << kRange;
        QTest::newRow("-1 -> -1") << "-1" << "-1" << kSameAddress;
        QTest::newRow("1e300 -> 1e300") << "1e300" << "1e300" << kSameAddress;
        // Too large for a byte, yet still compared as different numbers, so the target's range
        // check refuses it.
        QTest::newRow("1e300 -> 1e301") << "1e300" << "1e301" << kRange;
    }
    void changeRefused()
    {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QString, message);
        ModelFixture f(openPortSettings);
        afterEarlierExchange(f);
        f.set(Field::CurrentAddress, current);
        f.set(Field::NewAddress, target);
        // Taken after the fields are set, so the typed text is part of the comparison: a refusal
        // must not rewrite even "2.9" as "2".
        const QStringList before = deviceState(f);

        f.model.changeAddress();

        verifyOnlyMessage(f, message);
        verifyLeftAlone(f, before);
    }

    // The first byte is the floored current address, the sixth the floored target, and the last
    // two the CRC: "35.7" gives 35 = 23 hex. Only the target is held to 1-35; the current address
    // may be anything from 1 to 255, as 200 (C8) and 255.9 (FF) show.
    void changeSent_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QByteArray>("frame");
        QTest::newRow("01 06 0B 00 00 02 0A 2F") << "1" << "2" << QByteArray::fromHex("01 06 0B 00 00 02 0A 2F");
        QTest::newRow("01 06 0B 00 00 23 CA 37") << "1" << "35.7" << QByteArray::fromHex("01 06 0B 00 00 23 CA 37");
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
        ModelFixture f(openPortSettings);
        withStaleReply(f);
        f.set(Field::CurrentAddress, current);
        f.set(Field::NewAddress, target);
        const LineMark from = markLine(f);

        f.model.changeAddress();

        verifySent(f, from, frame);
        // Eight bytes, each shown as two hex digits and a space: 8 * 3 = 24.
        QCOMPARE(f.screen.request.size(), 24);
        // The fields change only when the sensor answers.
        QCOMPARE(f.model.input(Field::CurrentAddress), current);
        QCOMPARE(f.model.input(Field::NewAddress), target);
        QVERIFY(!f.screen.rewritten.count(Field::CurrentAddress));
        QVERIFY(!f.screen.rewritten.count(Field::NewAddress));
        // Comes last because the reply it feeds replaces the current address with 12, which would
        // spoil the field checks above.
        verifyRepliedAtSixBytes(f);
    }

    // The current address keeps its default 1, since the stale reply is no address reply; hence
    // the leading 01 in the expected text.
    void changeOnClosedPortShowsTheRequestOnly()
    {
        ModelFixture f;
        withStaleReplyOnClosedPort(f);
        QVERIFY(!f.link.isOpen());
        f.set(Field::NewAddress, QStringLiteral("35.7"));
        const LineMark from = markLine(f);

        f.model.changeAddress();

        verifyShownOnly(f, from, QStringLiteral("01 06 0B 00 00 23 CA 37 "));
    }
};

// Runs under a QCoreApplication, so no display is needed. The .moc include that follows supplies
// the meta-object code for a Q_OBJECT class declared in a .cpp.
QTEST_GUILESS_MAIN(TstAddress)
#include "tst_address.moc"
