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

QString requestText(const QByteArray &frame)
{
    QString text;
    text.reserve(frame.size() * 3);
    for (const char b : frame)
        text += hexByte(static_cast<std::uint8_t>(b)) + QLatin1Char(' ');
    return text;
}

QString replyText(const QByteArray &data)
{
    QString text;
    text.reserve(data.size() * 3);
    for (const char b : data)
        text += QLatin1Char(' ') + hexByte(static_cast<std::uint8_t>(b));
    return text;
}

} // namespace modbus
