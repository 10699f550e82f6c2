#pragma once

#include "Bytes.h"

#include <cstdint>
#include <optional>

namespace sim {

// The address every sensor also answers at, whatever its own address.
constexpr std::uint8_t kServiceAddress = 250;

constexpr std::uint16_t kRegTemperature = 0x0000;
constexpr std::uint16_t kRegHumidity = 0x0001;
constexpr std::uint16_t kRegTempCalibration = 0x0A00;
constexpr std::uint16_t kRegHumCalibration = 0x0A02;
constexpr std::uint16_t kRegAddress = 0x0B00;

// What the sensor keeps between requests.
struct Device
{
    std::uint8_t address = 1;
    std::int16_t tempCalibration = 0; // hundredths of a degree
    std::int16_t humCalibration = 0;  // hundredths of a percent
};

// Readings before calibration, in degrees Celsius and percent.
struct Readings
{
    double temperature = 25.0;
    double humidity = 45.0;
};

enum class AnswerKind { None, Measurement, AddressRead, Write, Exception };

struct Answer
{
    AnswerKind kind = AnswerKind::None;
    Bytes reply;                              // whole frame with its CRC
    std::optional<std::uint8_t> newAddress;   // to take effect after the reply
};

// The register values served: round(value x 100) plus calibration, 16 bits.
std::uint16_t temperatureRegister(const Device &device, const Readings &readings);
std::uint16_t humidityRegister(const Device &device, const Readings &readings);

// Answers one received frame as the sensor does. Calibration writes change
// `device` at once; an address change is only returned in newAddress.
// Frames with a bad CRC or for another address get AnswerKind::None.
Answer answer(const Bytes &frame, Device &device, const Readings &readings);

// A reply `function | 0x80, code` from the given address.
Bytes exceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code);

} // namespace sim
