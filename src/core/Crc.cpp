#include "core/Crc.h"

#include <array>

namespace modbus {

namespace {

// The CRC of each byte value alone (reflected polynomial 0xA001), so a frame
// takes one look-up per byte instead of eight shifts: every request and reply
// goes through here.
constexpr std::array<std::uint16_t, 256> makeTable()
{
    std::array<std::uint16_t, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        std::uint16_t crc = static_cast<std::uint16_t>(value);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1u) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001u)
                             : static_cast<std::uint16_t>(crc >> 1);
        table[value] = crc;
    }
    return table;
}

constexpr std::array<std::uint16_t, 256> kTable = makeTable();

} // namespace

std::uint16_t crc16(QByteArrayView bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (const char byte : bytes)
        crc = static_cast<std::uint16_t>((crc >> 8) ^ kTable[(crc ^ static_cast<std::uint8_t>(byte)) & 0xFFu]);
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
