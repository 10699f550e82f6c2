#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace modbus {

// Two uppercase hexadecimal digits, e.g. 10 -> "0A".
QString hexByte(std::uint8_t byte);

// The eight-byte request: six given bytes and their CRC, low-order byte first.
QByteArray buildFrame(const std::array<std::uint8_t, 6> &head);

// Request text: each byte as two hex digits followed by one space.
QString requestText(const QByteArray &frame);
// Reply text: each byte as one space followed by two hex digits.
QString replyText(const QByteArray &data);

} // namespace modbus
