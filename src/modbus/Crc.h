#pragma once

#include <QByteArray>

#include <cstdint>

namespace modbus {

// CRC-16/MODBUS (reflected polynomial 0xA001, initial 0xFFFF, no final XOR)
// over bytes 0 to j inclusive; j = -1 covers nothing. j must be smaller than
// the size of the data.
std::uint16_t crc16(const QByteArray &data, int j);

// True when the last two of the first `length` bytes are the CRC of the bytes
// before them, low-order byte first. False when there are fewer than `length`
// bytes or length is below 3.
bool hasValidCrc(const QByteArray &data, int length);

} // namespace modbus
