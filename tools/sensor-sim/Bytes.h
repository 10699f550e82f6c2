#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sim {

using Bytes = std::vector<std::uint8_t>;

// CRC-16/MODBUS of the first n bytes.
std::uint16_t crcOf(const Bytes &bytes, std::size_t n);
// Appends the CRC of everything before it, low-order byte first.
void appendCrc(Bytes &bytes);
// True when the last two bytes are the CRC of the ones before them.
bool crcOk(const Bytes &bytes);
// "01 03 00 00": uppercase pairs separated by single spaces.
std::string hexText(const Bytes &bytes);

} // namespace sim
