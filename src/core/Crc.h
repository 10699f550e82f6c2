#pragma once

#include <QByteArrayView>

#include <cstdint>

namespace modbus {

// CRC-16/MODBUS (reflected polynomial 0xA001, initial 0xFFFF, no final XOR).
std::uint16_t crc16(QByteArrayView bytes);

// True when the last two of the first `length` bytes are the CRC of the bytes
// before them, low-order byte first. False when there are fewer than `length`
// bytes or length is below 3.
bool hasValidCrc(QByteArrayView data, qsizetype length);

} // namespace modbus
