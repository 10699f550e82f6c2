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

// Where the spaces go between the bytes' hex digits.
enum class Spaces { After, Before, Between };

// Each byte as two hex digits, written straight into the text: no string a
// byte. A space after each byte (request), before each (reply), or between
// them. Returns the end of what was written.
template <typename Char>
Char *writeSpacedHex(QByteArrayView bytes, Spaces spaces, Char *out)
{
    static const char digits[] = "0123456789ABCDEF";
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        if (spaces == Spaces::Before || (spaces == Spaces::Between && i > 0))
            *out++ = ' ';
        *out++ = static_cast<Char>(digits[byte >> 4]);
        *out++ = static_cast<Char>(digits[byte & 0x0F]);
        if (spaces == Spaces::After)
            *out++ = ' ';
    }
    return out;
}

QString spacedHex(QByteArrayView bytes, Spaces spaces)
{
    if (spaces == Spaces::Between && bytes.isEmpty())
        return QString();
    QString text(bytes.size() * 3 - (spaces == Spaces::Between ? 1 : 0), Qt::Uninitialized);
    writeSpacedHex(bytes, spaces, reinterpret_cast<char16_t *>(text.data()));
    return text;
}

} // namespace

QString hexText(QByteArrayView bytes)
{
    return spacedHex(bytes, Spaces::Between);
}

qsizetype writeHexText(QByteArrayView bytes, char *out)
{
    return writeSpacedHex(bytes, Spaces::Between, out) - out;
}

QString requestText(const QByteArray &frame)
{
    return spacedHex(frame, Spaces::After);
}

QString replyText(const QByteArray &data)
{
    return spacedHex(data, Spaces::Before);
}

} // namespace modbus
