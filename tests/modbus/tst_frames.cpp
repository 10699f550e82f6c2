// CRC-16/MODBUS and the request frames, checked against frames written out by
// hand from the sensor's documentation and the published CRC check value.

#include "modbus/Crc.h"
#include "modbus/Frame.h"
#include "device/DeviceFrames.h"

#include <QTest>

class TstFrames : public QObject
{
    Q_OBJECT

private slots:
    void checkValue()
    {
        const QByteArray digits("123456789");
        const std::uint16_t crc = modbus::crc16(digits, 8);
        QCOMPARE(crc, std::uint16_t(0x4B37));
        QCOMPARE(crc & 0xFF, 0x37); // HiByte
        QCOMPARE(crc >> 8, 0x4B);   // LoByte
        QCOMPARE(modbus::crc16(digits, -1), std::uint16_t(0xFFFF));
    }

    void wholeFrames_data()
    {
        QTest::addColumn<QByteArray>("expected");
        // Rows are named by their wire bytes.
        for (const char *hex : {"01 03 00 00 00 02 C4 0B", "02 03 00 00 00 02 C4 38",
                                "01 03 00 00 00 01 84 0A", "FA 25 02 00 00 01 99 FE",
                                "01 06 0B 00 00 02 0A 2F", "01 06 0B 00 00 23 CA 37",
                                "C8 06 0B 00 00 05 5A 74", "01 06 0B 00 00 0F CB EA",
                                "FA 06 0A 00 FF B0 DF DD", "FA 06 0A 02 00 C8 3F CF",
                                "FA 06 0A 00 01 F4 9F 8E", "FA 06 0A 02 FC 18 7F 53",
                                "FA 06 0A 00 FF FF 9E 29", "FA 06 0A 00 00 01 5E 59"})
            QTest::newRow(hex) << QByteArray::fromHex(hex);
    }
    void wholeFrames()
    {
        QFETCH(QByteArray, expected);
        std::array<std::uint8_t, 6> head{};
        for (int i = 0; i < 6; ++i)
            head[static_cast<size_t>(i)] = static_cast<std::uint8_t>(expected[i]);
        QCOMPARE(modbus::buildFrame(head), expected);
        QVERIFY(modbus::hasValidCrc(expected, 8));
    }

    void validCrcNeedsTheWholeLength()
    {
        const QByteArray reply = QByteArray::fromHex("0103040A0201F4");
        QVERIFY(!modbus::hasValidCrc(reply, 9)); // too short
        QByteArray bad = QByteArray::fromHex("01030000000 2C40C");
        QVERIFY(!modbus::hasValidCrc(bad, 8));
    }

    void formatHex_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("10") << 10 << "0A";
        QTest::newRow("15") << 15 << "0F";
        QTest::newRow("16") << 16 << "10";
        QTest::newRow("255") << 255 << "FF";
    }
    void formatHex()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(modbus::FormatHex(static_cast<std::uint8_t>(byte)), text);
    }

    void requestAndReplyTexts()
    {
        const QByteArray frame = QByteArray::fromHex("010300000002C40B");
        QCOMPARE(modbus::requestText(frame), QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(modbus::requestText(frame).size(), 24);
        QCOMPARE(modbus::replyText(QByteArray::fromHex("02030 40A0201F4")),
                 QStringLiteral(" 02 03 04 0A 02 01 F4"));
        QCOMPARE(modbus::replyText(QByteArray::fromHex("000F10FF")), QStringLiteral(" 00 0F 10 FF"));
    }
};

QTEST_APPLESS_MAIN(TstFrames)
#include "tst_frames.moc"
