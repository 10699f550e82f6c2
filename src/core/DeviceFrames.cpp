#include "core/DeviceFrames.h"

#include "core/Numbers.h"

#include <cfloat>
#include <cmath>

namespace device {

namespace {
// The floor of a typed address. Beyond 2^63 every double is already whole, so
// such a number is its own floor and still compares as the operator typed it.
double flooredAddress(double number)
{
    const std::optional<long long> whole = numbers::floorToInt(number);
    return whole ? static_cast<double>(*whole) : number;
}
} // namespace

Head addressRead()
{
    return {0xFA, 0x25, 0x02, 0x00, 0x00, 0x01};
}

AddressChange addressChange(const QString &currentText, const QString &newText)
{
    const std::optional<double> currentNumber = numbers::readNumber(currentText);
    if (!currentNumber)
        return {std::nullopt, QStringLiteral("你输入的原设备地址格式有误!")};
    const std::optional<double> newNumber = numbers::readNumber(newText);
    if (!newNumber)
        return {std::nullopt, QStringLiteral("你输入的目标设备地址格式有误!")};
    const double current = flooredAddress(*currentNumber);
    const double target = flooredAddress(*newNumber);
    if (current == 0 || target == 0)
        return {std::nullopt, QStringLiteral("请指定正确的设备地址，正确值范围为1-35")};
    if (target == current)
        return {std::nullopt, QStringLiteral("目标地址与当前地址相同，操作无效!")};
    if (target > 35)
        return {std::nullopt, QStringLiteral("请指定正确的设备地址，正确值范围为1-35!")};
    // Addresses that pass the checks above but do not fit a byte.
    if (current < 0 || current > 255)
        return {std::nullopt, QStringLiteral("你输入的原设备地址格式有误!")};
    if (target < 0)
        return {std::nullopt, QStringLiteral("请指定正确的设备地址，正确值范围为1-35!")};
    return {addressWrite(static_cast<std::uint8_t>(current), static_cast<std::uint8_t>(target)), QString()};
}

Head addressWrite(std::uint8_t current, std::uint8_t target)
{
    return {current, 0x06, 0x0B, 0x00, 0x00, target};
}

std::optional<std::uint16_t> calibrationValue(const QString &text)
{
    const std::optional<double> number = numbers::readNumber(text);
    if (!number || std::fabs(*number) > FLT_MAX)
        return std::nullopt;
    float v = static_cast<float>(*number);
    if (v > 65535.0f || v < -65535.0f)
        return std::nullopt;
    if (v < 0)
        v = v + 65536.0f;
    const std::optional<long long> n = numbers::roundHalfEven(v);
    // -0.501953125 < v < 0 would give 65536, which has no 16-bit form.
    if (!n || *n < 0 || *n > 65535)
        return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

Head calibrationWrite(int index, std::uint16_t value, std::uint8_t address)
{
    return {address, 0x06, 0x0A, static_cast<std::uint8_t>(2 * index),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value & 0xFF)};
}

} // namespace device
