#include "core/Decode.h"

#include "core/Numbers.h"

#include <cstdint>

namespace reply {

long long firstBoxIndex(const QString &startText)
{
    const std::optional<double> start = numbers::readNumber(startText);
    if (!start)
        return 0;
    const std::optional<long long> s = numbers::floorToInt(*start);
    if (!s) // beyond 64 bits: a huge start takes box 0, a hugely negative one none
        return *start < 0 ? -2000002 : 0;
    if (*s == 0)
        return 0;
    // Clamp so that the arithmetic below cannot overflow; any such start
    // gives a box index that no box has.
    if (*s < -1000000)
        return -2000002;
    const long long index = *s > 1000000 ? 2 : (*s - 1) * 2;
    return index > 1 ? 0 : index;
}

std::optional<double> registerValue(int v, std::optional<double> offset)
{
    if (v == 0xFFFF || !offset)
        return std::nullopt;
    return *offset + registerHundredths(v) / 100.0;
}

QString shownText(const std::optional<double> &value)
{
    return value ? numbers::formatFixed2(*value) : QStringLiteral("0");
}

std::vector<BoxUpdate> decodeMeasurement(const QByteArray &data, int replyLen,
                                         const QString &startText, const QString &tempOffset,
                                         const QString &humidityOffset)
{
    std::vector<BoxUpdate> updates;
    const std::optional<double> offsets[2] = {numbers::readNumber(tempOffset),
                                              numbers::readNumber(humidityOffset)};
    long long box = firstBoxIndex(startText);
    std::uint8_t high = 0;
    std::uint8_t low = 0;
    for (int p = 3; p <= replyLen - 3; p += 2) {
        if (p < data.size())
            high = static_cast<std::uint8_t>(data[p]);
        if (p + 1 < data.size())
            low = static_cast<std::uint8_t>(data[p + 1]);
        const int v = high * 256 + low;
        const bool odd = (box % 2) != 0;
        const std::optional<double> value = registerValue(v, offsets[odd ? 1 : 0]);
        const bool error = v == 0xFFFF;
        // An error reading shows "0"; an offset that is no number leaves the box.
        updates.push_back({box, v, error, error || value ? std::optional<QString>(shownText(value)) : std::nullopt, value});
        ++box;
    }
    return updates;
}

} // namespace reply
