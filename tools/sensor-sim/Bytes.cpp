/*
 * Computes, appends and checks the two-byte CRC that ends a frame, and prints frames as hex;
 * appendCrc() and crcOk() share crcOf() and the low-byte-first order.
 */
#include "Bytes.h"

#include "core/Crc.h"

#include <QByteArray>

namespace sim {

std::uint16_t crcOf(const Bytes &bytes, std::size_t n)
{
    // Wraps the vector's memory without copying it, so data must not outlive bytes.
    const QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes.data()),
                                                    static_cast<int>(n));
    return modbus::crc16(data);
}

void appendCrc(Bytes &bytes)
{
    const std::uint16_t crc = crcOf(bytes, bytes.size());
    bytes.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
}

bool crcOk(const Bytes &bytes)
{
    // A CRC needs at least one byte before it; below two bytes, size() - 2 would wrap around.
    if (bytes.size() < 3)
        return false;
    const std::uint16_t crc = crcOf(bytes, bytes.size() - 2);
    return bytes[bytes.size() - 2] == (crc & 0xFF) && bytes[bytes.size() - 1] == (crc >> 8);
}

std::string hexText(const Bytes &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 3);
    for (const std::uint8_t b : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[b >> 4];
        text += digits[b & 0x0F];
    }
    return text;
}

} // namespace sim
