// CRC-16/MODBUS, the request frames and the hexadecimal texts, checked against
// frames written out from the sensor's documentation and the published CRC
// check value.

#include "WindowFixture.h"

#include "modbus/Crc.h"
#include "modbus/Frame.h"

#include <QTest>

// Checks the Modbus helpers on fixed bytes, from the bare CRC up to whole frames and their display
// texts. The CRC ties them together: buildFrame appends it to six bytes, hasValidCrc compares it
// with the end of a reply, and the window's Crc16 must agree with modbus::crc16. Most tests call
// plain functions; windowCrc16 also needs a window, because that routine leaves its result in the
// window's HiByte and LoByte.
class TstFrames : public QObject
{
    Q_OBJECT

private slots:
    // The window's routine leaves the CRC's low-order byte in HiByte and its
    // high-order byte in LoByte.
    void windowCrc16_data()
    {
        QTest::addColumn<QByteArray>("data");
        // The index of the last byte covered, not a length: 8 takes in all nine characters of
        // "123456789", and -1 takes in none, which leaves the CRC's start value FFFF.
        QTest::addColumn<int>("j");
        QTest::addColumn<int>("hiByte");
        QTest::addColumn<int>("loByte");
        QTest::newRow("\"123456789\" check value 4B37") << QByteArray("123456789") << 8 << 0x37 << 0x4B;
        QTest::newRow("j = -1 covers nothing") << QByteArray("123456789") << -1 << 0xFF << 0xFF;
        // The two zero bytes at the end hold the place of the CRC; j = 5 keeps them out of the
        // sum.
        QTest::newRow("01 03 00 00 00 02 of a frame")
            << QByteArray::fromHex("01 03 00 00 00 02 00 00") << 5 << 0xC4 << 0x0B;
        QTest::newRow("02 03 00 00 00 02 of a frame")
            << QByteArray::fromHex("02 03 00 00 00 02 00 00") << 5 << 0xC4 << 0x38;
        QTest::newRow("bytes after j are not covered")
            << QByteArray::fromHex("01 03 00 00 00 01 FF FF") << 5 << 0x84 << 0x0A;
    }
    void windowCrc16()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, j);
        QFETCH(int, hiByte);
        QFETCH(int, loByte);
        WindowFixture f(QByteArray(), false);
        f.window->HiByte = 0x12; // both are replaced
        f.window->LoByte = 0x34;
        f.window->Crc16(data, j);
        QCOMPARE(int(f.window->HiByte), hiByte);
        QCOMPARE(int(f.window->LoByte), loByte);
        // Puts the two halves back in numeric order: 4B shifted up by eight, joined with 37, gives
        // 4B37.
        QCOMPARE(int(modbus::crc16(data, j)), loByte << 8 | hiByte);
    }

    void wholeFrames_data()
    {
        QTest::addColumn<QByteArray>("expected");
        // The hexadecimal text doubles as the row name, so a failure shows which frame broke.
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
        // Only the first six bytes are handed over. The last two of the expected frame must come
        // out of buildFrame, in the same order.
        std::array<std::uint8_t, 6> head{};
        for (size_t i = 0; i < head.size(); ++i)
            head[i] = static_cast<std::uint8_t>(expected[int(i)]);
        QCOMPARE(modbus::buildFrame(head), expected);
    }

    // The check of a reply: the CRC over its first `length` bytes.
    void validCrc_data()
    {
        QTest::addColumn<QByteArray>("data");
        // Counts the two CRC bytes as well, so 9 means seven bytes covered and two compared.
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("valid");
        const QByteArray reply = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");
        QTest::newRow("02 03 04 0A 02 01 F4 6B 3C") << reply << 9 << true;
        // Bytes beyond the length are ignored, so a surplus byte does not spoil a good reply.
        QTest::newRow("one byte more than awaited") << reply + '\0' << 9 << true;
        QTest::newRow("CRC bytes swapped") << QByteArray::fromHex("02 03 04 0A 02 01 F4 3C 6B") << 9 << false;
        QTest::newRow("one data bit flipped") << QByteArray::fromHex("02 03 04 0A 03 01 F4 6B 3C") << 9 << false;
        // Fewer bytes than the length asks for must give false, not a read past the end.
        QTest::newRow("last byte missing") << reply.left(8) << 9 << false;
        QTest::newRow("01 03 02 0A 02 3F 25") << QByteArray::fromHex("01 03 02 0A 02 3F 25") << 7 << true;
        // The CRC over no bytes is FFFF, so these two bytes would match by value. A length that
        // leaves nothing to cover has to be refused on its own account.
        QTest::newRow("length 2") << QByteArray::fromHex("FF FF") << 2 << false;
    }
    void validCrc()
    {
        QFETCH(QByteArray, data);
        QFETCH(int, length);
        QFETCH(bool, valid);
        QCOMPARE(modbus::hasValidCrc(data, length), valid);
    }

    void formatHex_data()
    {
        QTest::addColumn<int>("byte");
        QTest::addColumn<QString>("text");
        // Two digits in capitals, with a leading zero below 16; the spacing of the request and
        // reply texts relies on this fixed width.
        QTest::newRow("0") << 0 << "00";
        QTest::newRow("9") << 9 << "09";
        QTest::newRow("10") << 10 << "0A";
        QTest::newRow("15") << 15 << "0F";
        QTest::newRow("16") << 16 << "10";
        QTest::newRow("171") << 171 << "AB";
        QTest::newRow("255") << 255 << "FF";
    }
    void formatHex()
    {
        QFETCH(int, byte);
        QFETCH(QString, text);
        QCOMPARE(modbus::FormatHex(static_cast<std::uint8_t>(byte)), text);
    }

    void requestText()
    {
        const QString text = modbus::requestText(QByteArray::fromHex("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(text, QStringLiteral("01 03 00 00 00 02 C4 0B "));
        // Eight bytes at three characters each, the closing blank included.
        QCOMPARE(text.size(), 24);
    }

    void replyText_data()
    {
        // Here the blank stands before each byte, unlike in the request text. Texts of successive
        // pieces can thus be joined without a separator, and no data gives an empty text.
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

// windowCrc16() builds a window, so a GUI application must exist.
QTEST_MAIN(TstFrames)
#include "tst_frames.moc"
