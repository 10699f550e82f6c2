#include "core/Frame.h"

#include "core/Crc.h"

namespace modbus {

QString hexByte(std::uint8_t byte)
{
    static const char digits[] = "0123456789ABCDEF";
    const char text[2] = {digits[byte >> 4], digits[byte & 0x0F]};
    return QString::fromLatin1(text, 2);
}

QByteArray buildFrame(const std::array<std::uint8_t, 6> &head)
{
    QByteArray frame(8, '\0');
    for (int i = 0; i < 6; ++i)
        frame[i] = static_cast<char>(head[static_cast<size_t>(i)]);
    const std::uint16_t crc = crc16(QByteArrayView(frame).first(6));
    frame[6] = static_cast<char>(crc & 0xFF);
    frame[7] = static_cast<char>(crc >> 8);
    return frame;
}

namespace {

// Each byte as two hex digits with a space after it (request) or before it
// (reply), written straight into the text: no string a byte.
QString spacedHex(const QByteArray &bytes, bool spaceFirst)
{
    static const char16_t digits[] = u"0123456789ABCDEF";
    QString text(bytes.size() * 3, Qt::Uninitialized);
    QChar *out = text.data();
    for (const char b : bytes) {
        const auto byte = static_cast<std::uint8_t>(b);
        if (spaceFirst)
            *out++ = QLatin1Char(' ');
        *out++ = QChar(digits[byte >> 4]);
        *out++ = QChar(digits[byte & 0x0F]);
        if (!spaceFirst)
            *out++ = QLatin1Char(' ');
    }
    return text;
}

} // namespace

QString hexText(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex(' ').toUpper());
}

QString requestText(const QByteArray &frame)
{
    return spacedHex(frame, false);
}

QString replyText(const QByteArray &data)
{
    return spacedHex(data, true);
}

} // namespace modbus
