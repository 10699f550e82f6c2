#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <vector>

// Decoding of measurement replies: registers at byte 3 + 2k, high byte first.
namespace reply {

// Which value box takes the first register: 0 for a start of 0, 1, 2 or more
// or for a start that is not a number; 2s - 2 (no box) for a negative start s.
long long firstBoxIndex(const QString &startText);

// The value of one register v (0 to 65535) with the offset of its box:
// offset + v/100 for 0 to 20000, offset + (v - 65536)/100 for the negative
// values 20001 to 65534; empty for an error reading (65535) or an offset that
// is not a number.
std::optional<double> registerValue(int v, std::optional<double> offset);
// The reading of a register that is not an error reading, in hundredths:
// v for 0 to 20000, v - 65536 for 20001 to 65534.
inline int registerHundredths(int v)
{
    return v <= 20000 ? v : v - 65536;
}

// What a value box shows for a value of Reading: "#0.00", or "0" without one.
QString shownText(const std::optional<double> &value);

struct BoxUpdate
{
    long long box;                // may lie outside 0..1: then no box is written
    int raw;                      // the register, 0 to 65535
    bool errorReading;            // the register read 65535
    std::optional<QString> text;  // empty: the box keeps its text
    std::optional<double> value;  // the number the text shows; empty for "0" of an error reading
};

// The updates of one measurement reply of replyLen bytes; the offsets are the
// texts of the temperature (even boxes) and humidity (odd boxes) offset boxes.
// Missing bytes read as the previous register's byte (0 for the first).
std::vector<BoxUpdate> decodeMeasurement(const QByteArray &data, int replyLen,
                                         const QString &startText, const QString &tempOffset,
                                         const QString &humidityOffset);

} // namespace reply
