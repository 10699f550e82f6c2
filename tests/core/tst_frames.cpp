// CRC-16/MODBUS, the request frames and the hexadecimal texts. The CRC is
// checked against the published check value and against whole frames quoted
// elsewhere (a read request common to Modbus RTU examples, pymodbus's RTU
// framer tests); the request frames against the sensor's documentation.

#include "core/Crc.h"
#include "core/Frame.h"

#include <QTest>

#include <array>

class TstFrames : public QObject
{
    Q_OBJECT

private slots:
    void crcCheckValue()
    {
        QCOMPARE(modbus::crc16(QByteArrayView("123456789")), std::uint16_t(0x4B37));
        QCOMPARE(modbus::crc16(QByteArrayView()), std::uint16_t(0xFFFF)); // the initial value
    }

    // A whole frame ends with the CRC of the bytes before it, low-order byte
    // first; over the whole frame the CRC comes out 0.
    void crcOfWholeFrames_data()
    {
        QTest::addColumn<QByteArray>("frame");
        for (const char *hex : {"11 03 00 6B 00 03 76 87", "11 03 06 AE 41 56 52 43 40 49 AD",
                                "02 01 01 00 51 CC", "01 01 03 01 00 0A ED 89"})
            QTest::newRow(hex) << QByteArray::fromHex(hex);
    }
    void crcOfWholeFrames()
    {
        QFETCH(QByteArray, frame);
        const auto low = std::uint8_t(frame.at(frame.size() - 2));
        const auto high = std::uint8_t(frame.at(frame.size() - 1));
        // A view that stops before the CRC bytes, which stay in memory behind it.
        QCOMPARE(modbus::crc16(QByteArrayView(frame).chopped(2)), std::uint16_t(high << 8 | low));
        QCOMPARE(modbus::crc16(frame), std::uint16_t(0));
    }

    void wholeFrames_data()
    {
        QTest::addColumn<QByteArray>("expected");
        for (const char *hex : {// measurement requests
                                "01 03 00 00 00 02 C4 0B", "02 03 00 00 00 02 C4 38",
                                "01 03 00 00 00 01 84 0A",
                                // address read and change
                                "FA 25 02 00 00 01 99 FE", "01 06 0B 00 00 02 0A 2F",
                                "01 06 0B 00 00 23 CA 37", "C8 06 0B 00 00 05 5A 74",
                                "01 06 0B 00 00 0F CB EA",
                                // calibration writes
                                "FA 06 0A 00 FF B0 DF DD", "FA 06 0A 02 00 C8 3F CF",
                                "FA 06 0A 00 01 F4 9F 8E", "FA 06 0A 02 FC 18 7F 53",
                                "FA 06 0A 00 FF FF 9E 29", "FA 06 0A 00 00 01 5E 59"})
            QTest::newRow(hex) << QByteArray::fromHex(hex);
    }
    void wholeFrames()
    {
        QFETCH(QByteArray, expected);
        std::array<std::uint8_t, 6> head{};
        for (size_t i = 0; i < head.size(); ++i)
            head[i] = static_cast<std::uint8_t>(expected[int(i)]);
        QCOMPARE(modbus::buildFrame(head), expected);
    }

    // The check of a reply: the CRC over its first `length` bytes.
    void validCrc_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("valid");
        const QByteArray reply = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");
        QTest::newRow("02 03 04 0A 02 01 F4 6B 3C") << reply << 9 << true;
        QTest::newRow("one byte more than awaited") << reply + '\0' << 9 << true;
        QTest::newRow("CRC bytes swapped") << QByteArray::fromHex("02 03 04 0A 02 01 F4 3C 6B") << 9 << false;
        QTest::newRow("one data bit flipped") << QByteArray::fromHex("02 03 04 0A 03 01 F4 6B 3C") << 9 << false;
        QTest::newRow("last byte missing") << reply.left(8) << 9 << false;
        QTest::newRow("01 03 02 0A 02 3F 25") << QByteArray::fromHex("01 03 02 0A 02 3F 25") << 7 << true;
        QTest::newRow("length 2") << QByteArray::fromHex("FF FF") << 2 << false;
    }
    void validCrc()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, length);
        QFETCH(bool, valid);
        QCOMPARE(modbus::hasValidCrc(data, length), valid);
    }

    void hexByte_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("9") << 9 << "09";
        QTest::newRow("10") << 10 << "0A";
        QTest::newRow("15") << 15 << "0F";
        QTest::newRow("16") << 16 << "10";
        QTest::newRow("171") << 171 << "AB";
        QTest::newRow("255") << 255 << "FF";
    }
    void hexByte()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(modbus::hexByte(static_cast<std::uint8_t>(byte)), text);
    }

    void requestText()
    {
        const QString text = modbus::requestText(QByteArray::fromHex("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(text, QStringLiteral("01 03 00 00 00 02 C4 0B "));
        QCOMPARE(text.size(), 24);
    }

    void replyText_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<QString>("text");
        QTest::newRow("02 03 04 0A 02 01 F4")
            << QByteArray::fromHex("02 03 04 0A 02 01 F4") << " 02 03 04 0A 02 01 F4";
        QTest::newRow("00 0F 10 FF") << QByteArray::fromHex("00 0F 10 FF") << " 00 0F 10 FF";
        QTest::newRow("nothing") << QByteArray() << "";
    }
    void replyText()
    {
        QFETCH(QByteArray, data);
        QFETCH(QString, text);
        QCOMPARE(modbus::replyText(data), text);
    }
};

QTEST_GUILESS_MAIN(TstFrames)
#include "tst_frames.moc"
