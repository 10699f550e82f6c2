/*
 * Plays one sensor's part in a Modbus RTU exchange: a received frame goes in, and a complete reply
 * with its CRC comes out, or nothing. answer() filters by length, CRC and address, then dispatches
 * on the function code to a register read, a register write or an address read. Nothing is sent
 * from here, and the only state changed is the calibration in the caller's Device. A new address
 * is handed back instead, so that the caller can apply it once the reply has gone out under the
 * old one.
 */
#include "Sensor.h"

#include <cmath>

namespace sim {

namespace {

constexpr std::uint8_t kIllegalFunction = 0x01;
constexpr std::uint8_t kIllegalAddress = 0x02;
constexpr std::uint8_t kIllegalValue = 0x03;

// Registers travel high byte first. The caller must have checked that at + 1 lies inside the
// frame.
std::uint16_t word(const Bytes &frame, std::size_t at)
{
    return static_cast<std::uint16_t>((frame[at] << 8) | frame[at + 1]);
}

std::uint16_t servedValue(double value, std::int16_t calibration)
{
    // Negative results go out in two's complement: -5.25 without calibration is -525, served as
    // 0xFDF3. A sum outside 16 bits wraps, as only its low 16 bits are kept.
    const long hundredths = std::lround(value * 100.0) + calibration;
    return static_cast<std::uint16_t>(hundredths & 0xFFFF);
}

Answer exception(const Device &device, std::uint8_t function, std::uint8_t code)
{
    return {AnswerKind::Exception, exceptionReply(device.address, function, code), std::nullopt};
}

Answer readRegisters(const Bytes &frame, const Device &device, const Readings &readings)
{
    const std::uint8_t function = frame[1];
    // Address, function, start, count and CRC take 1 + 1 + 2 + 2 + 2 = 8 bytes; the word() calls
    // below rely on this length.
    if (frame.size() != 8)
        return exception(device, function, kIllegalValue);
    const std::uint16_t start = word(frame, 2);
    const std::uint16_t count = word(frame, 4);
    if (count == 0 || count > 125)
        return exception(device, function, kIllegalValue);
    // The sum is computed as int, so start 0xFFFF with count 1 gives 65536 and is refused instead
    // of wrapping to 0. Passing this test also keeps `r` within the two entries of `values`.
    if (start + count > 2)
        return exception(device, function, kIllegalAddress);
    const std::uint16_t values[2] = {temperatureRegister(device, readings),
                                     humidityRegister(device, readings)};
    Bytes reply{device.address, function, static_cast<std::uint8_t>(2 * count)};
    for (std::uint16_t r = start; r < start + count; ++r) {
        reply.push_back(static_cast<std::uint8_t>(values[r] >> 8));
        reply.push_back(static_cast<std::uint8_t>(values[r] & 0xFF));
    }
    appendCrc(reply);
    return {AnswerKind::Measurement, reply, std::nullopt};
}

Answer writeRegister(const Bytes &frame, Device &device)
{
    const std::uint8_t function = frame[1];
    if (frame.size() != 8)
        return exception(device, function, kIllegalValue);
    const std::uint16_t reg = word(frame, 2);
    const std::uint16_t value = word(frame, 4);
    // Stays empty for calibration writes, which take effect at once.
    std::optional<std::uint8_t> newAddress;
    switch (reg) {
    case kRegTempCalibration:
        device.tempCalibration = static_cast<std::int16_t>(value);
        break;
    case kRegHumCalibration:
        device.humCalibration = static_cast<std::int16_t>(value);
        break;
    case kRegAddress:
        if (value < 1 || value > 247)
            return exception(device, function, kIllegalValue);
        newAddress = static_cast<std::uint8_t>(value);
        break;
    default:
        return exception(device, function, kIllegalAddress);
    }
    // The echo of the request, sent from the sensor's own (old) address.
    Bytes reply(frame.begin(), frame.begin() + 6);
    // The request may have come in at the service address, so its first byte cannot simply be
    // echoed.
    reply[0] = device.address;
    appendCrc(reply);
    return {AnswerKind::Write, reply, newAddress};
}

} // namespace

std::uint16_t temperatureRegister(const Device &device, const Readings &readings)
{
    return servedValue(readings.temperature, device.tempCalibration);
}

std::uint16_t humidityRegister(const Device &device, const Readings &readings)
{
    return servedValue(readings.humidity, device.humCalibration);
}

Bytes exceptionReply(std::uint8_t address, std::uint8_t function, std::uint8_t code)
{
    // Setting the top bit marks the reply as an exception: function 0x03 comes back as 0x83.
    Bytes reply{address, static_cast<std::uint8_t>(function | 0x80), code};
    appendCrc(reply);
    return reply;
}

Answer answer(const Bytes &frame, Device &device, const Readings &readings)
{
    // Four bytes are the least that hold an address, a function and a CRC, so frame[0] and
    // frame[1] can be read after this.
    if (frame.size() < 4 || !crcOk(frame))
        return {};
    const std::uint8_t target = frame[0];
    if (target != device.address && target != kServiceAddress)
        return {};
    switch (frame[1]) {
    case 0x03:
    case 0x04:
        return readRegisters(frame, device, readings);
    case 0x06:
        return writeRegister(frame, device);
    case 0x25: {
        // Address read: a register-read style reply carrying the own address.
        Bytes reply{device.address, 0x25, 0x02, 0x00, device.address};
        appendCrc(reply);
        return {AnswerKind::AddressRead, reply, std::nullopt};
    }
    default:
        return exception(device, frame[1], kIllegalFunction);
    }
}

} // namespace sim
