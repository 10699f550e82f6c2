#include "core/Crc.h"

namespace modbus {

std::uint16_t crc16(QByteArrayView bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<std::uint8_t>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

bool hasValidCrc(QByteArrayView data, qsizetype length)
{
    if (length < 3 || data.size() < length)
        return false;
    const std::uint16_t crc = crc16(data.first(length - 2));
    return static_cast<std::uint8_t>(data[length - 2]) == (crc & 0xFF)
        && static_cast<std::uint8_t>(data[length - 1]) == (crc >> 8);
}

} // namespace modbus
