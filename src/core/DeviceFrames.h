#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

// The first six bytes of the configuration requests, and the input checks
// that decide whether one may be sent.
namespace device {

using Head = std::array<std::uint8_t, 6>;

// Asks the sensor on the line for its address: FA 25 02 00 00 01.
Head addressRead();

// The address change request (function 6 to register 0x0B00), or the message
// that refuses the typed addresses.
struct AddressChange
{
    std::optional<Head> head;
    QString message; // set when head is empty
};
AddressChange addressChange(const QString &currentText, const QString &newText);
// The address write itself: the sensor at `current` takes `target`.
Head addressWrite(std::uint8_t current, std::uint8_t target);

// The register value of a calibration text: the text read as a 32-bit float,
// -65535 to 65535, negative values as v + 65536, rounded half to even. Empty
// when the text is not such a number or the result does not fit 16 bits.
std::optional<std::uint16_t> calibrationValue(const QString &text);

// The calibration write (function 6 to 0x0A00 + 2 * index), to address 250
// (every sensor on the line), as the window sends it, unless told another.
Head calibrationWrite(int index, std::uint16_t value, std::uint8_t address = 0xFA);

} // namespace device
