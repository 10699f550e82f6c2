// Writing the two calibration values (the "设置" buttons) on the WindowModel,
// against a scripted serial line.

#include "DeviceState.h"

// Index 0 is the temperature value and index 1 the humidity value. The tests cover how a typed
// number becomes the 16-bit value in the frame, which numbers are refused, and that the answer is
// handled like the one to an address command.
class TstCalibration : public QObject
{
    Q_OBJECT

private slots:
    // The fourth byte is 00 for temperature and 02 for humidity; the next two hold the value, high
    // byte first. A negative number is sent with 65536 added: -80 gives 65456 = FF B0, and -65535
    // gives 1.
    void written_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("frame");
        const auto row = [](int index, const char *value, const char *hex) {
            QTest::addRow("%s %s: %s", index ? "humidity" : "temperature", value, hex)
                << index << QString::fromLatin1(value) << QByteArray::fromHex(hex);
        };
        row(0, "-80", "FA 06 0A 00 FF B0 DF DD");
        row(1, "200", "FA 06 0A 02 00 C8 3F CF");
        row(0, "500", "FA 06 0A 00 01 F4 9F 8E");
        row(1, "500", "FA 06 0A 02 01 F4 3E 4E");
        row(0, "-500", "FA 06 0A 00 FE 0C DF FC");
        row(1, "-1000", "FA 06 0A 02 FC 18 7F 53");
        row(0, "65535", "FA 06 0A 00 FF FF 9E 29");
        row(0, "-1", "FA 06 0A 00 FF FF 9E 29");
        row(1, "-1", "FA 06 0A 02 FF FF 3F E9");
        row(0, "-65535", "FA 06 0A 00 00 01 5E 59");
        row(0, "2000", "FA 06 0A 00 07 D0 9C 35");
        // Halves round to the even neighbour: 12.5 gives 12 (0C), while 13.5 gives 14 (0E).
        row(0, "12.5", "FA 06 0A 00 00 0C 9F 9C");
        row(0, "13.5", "FA 06 0A 00 00 0E 1E 5D");
        row(1, "13.5", "FA 06 0A 02 00 0E BF 9D");
        row(0, "0.5", "FA 06 0A 00 00 00 9F 99");
        // Negative zero is not shifted; adding 65536 would leave the 16-bit range.
        row(1, "-0", "FA 06 0A 02 00 00 3E 59");
        // Its nearest 32-bit value is 65535 itself.
        row(0, "65535.001", "FA 06 0A 00 FF FF 9E 29");
        // 65535.49609375 after the shift: rounds down to 65535.
        row(0, "-0.50390625", "FA 06 0A 00 FF FF 9E 29");
    }
    void written()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        QFETCH(QByteArray, frame);
        ModelFixture f(openPortSettings);
        QVERIFY(f.link.isOpen());
        withStaleReply(f);
        f.set(index ? Field::HumCalibration : Field::TempCalibration, value);
        const LineMark from = markLine(f);

        f.model.writeCalibration(index);

        verifySent(f, from, frame);
        verifyRepliedAtSixBytes(f);
    }

    // Refused values show the one message and leave everything as it was.
    void refused_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("value");
        // The range is tested before rounding, so 65535.3 fails although it would round to 65535.
        // A small negative fails once shifted: -0.3 becomes about 65535.7 and rounds to 65536. For
        // -0.501953125 the shifted 65535.498046875 lies midway between two 32-bit floats, becomes
        // 65535.5 and rounds to 65536 too.
        for (const char *value : {"65536", "-65536", "65535.3", "-65535.3", "-0.3", "-0.501953125",
                                  "abc", "", "1e39", "-1e39", "1e400"})
            QTest::newRow(value) << 0 << QString::fromLatin1(value);
        QTest::newRow("humidity -0.3") << 1 << QStringLiteral("-0.3");
        QTest::newRow("humidity 65536") << 1 << QStringLiteral("65536");
    }
    void refused()
    {
        QFETCH(int, index);
        QFETCH(QString, value);
        ModelFixture f(openPortSettings);
        afterEarlierExchange(f);
        f.set(index ? Field::HumCalibration : Field::TempCalibration, value);
        // Taken after the bad value is set, so the check also proves that the typed text stays.
        const QStringList before = deviceState(f);

        f.model.writeCalibration(index);

        verifyOnlyMessage(f, QStringLiteral("你输入的值有误!"));
        verifyLeftAlone(f, before);
    }

    void closedPortShowsTheRequestOnly()
    {
        ModelFixture f;
        withStaleReplyOnClosedPort(f);
        QVERIFY(!f.link.isOpen());
        const LineMark from = markLine(f);

        // 200 is 00 C8 in the frame.
        f.model.writeCalibration(1); // default 200

        verifyShownOnly(f, from, QStringLiteral("FA 06 0A 02 00 C8 3F CF "));
    }

    // The sensor's answer is read as an address answer.
    void replyFillsBothAddressFields()
    {
        ModelFixture f(openPortSettings);
        // Sending the command is what makes a six-byte device reply the one awaited.
        f.model.writeCalibration(0);
        // Only the leading 05 reaches the address fields; the value FF B0 is not read as an
        // address.
        f.feed(QByteArray::fromHex("05 06 0A 00 FF B0"));
        QCOMPARE(f.model.input(Field::CurrentAddress), QStringLiteral("5"));
        QCOMPARE(f.model.input(Field::StationId), QStringLiteral("5"));
        QCOMPARE(f.screen.rewritten[Field::CurrentAddress], QStringLiteral("5"));
        QCOMPARE(f.screen.rewritten[Field::StationId], QStringLiteral("5"));
    }
};

QTEST_GUILESS_MAIN(TstCalibration)
#include "tst_calibration.moc"
