#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <array>
#include <cstdint>

namespace modbus {

// Two uppercase hexadecimal digits, e.g. 10 -> "0A".
QString hexByte(std::uint8_t byte);

// The eight-byte request: six given bytes and their CRC, low-order byte first.
QByteArray buildFrame(const std::array<std::uint8_t, 6> &head);

// Bytes as the traffic table and the command line show them: two uppercase
// hex digits each, one space between, "01 03 04 0A 02"; empty for none.
QString hexText(QByteArrayView bytes);
// The same into `out`, which has room for 3 * bytes.size() chars; returns
// the length written.
qsizetype writeHexText(QByteArrayView bytes, char *out);

// The window's request text: each byte as two hex digits followed by one space.
QString requestText(const QByteArray &frame);
// The window's reply text: each byte as one space followed by two hex digits.
QString replyText(const QByteArray &data);

} // namespace modbus
