#pragma once

#include <QString>

#include <optional>

// How the window reads the numbers an operator types. A number is optional
// spaces, an optional sign, digits with an optional decimal point (at least one
// digit), an optional exponent, and optional trailing spaces; the decimal
// point is always '.', whatever the locale. Anything else, and anything beyond
// the range of a double, is not a number; a number too small for a double
// reads as zero. The same reading serves the numeric test and the conversion,
// so they can never disagree.
namespace numbers {

std::optional<double> readNumber(const QString &text);
// True when text is one or more ASCII digits and nothing else.
bool allDigits(QStringView text);
inline bool isNumber(const QString &text) { return readNumber(text).has_value(); }

// Floor to an integer; empty when the result does not fit a 64-bit integer.
std::optional<long long> floorToInt(double value);
// Round to the nearest integer, halves to the even neighbour; empty when the
// result does not fit a 64-bit integer.
std::optional<long long> roundHalfEven(double value);

// The display format "#0.00": at least one digit before the point, exactly two
// after it, halves away from zero. Rounding is decided on the value written
// with 15 significant digits, so 1.005 (stored just below 1.005) shows 1.01.
// A value that rounds to zero shows "0.00", without a sign.
QString formatFixed2(double value);
// The same rounding as a whole number of hundredths: what formatFixed2 shows
// without its point. Empty when the value is not finite or the result does
// not fit a 64-bit integer.
std::optional<long long> hundredths(double value);
// A whole number of hundredths in the same format, "-0.05" for -5, into
// `out` (room for kHundredthsChars); returns its length. formatFixed2 writes
// every value that fits 64 bits in hundredths this way.
constexpr int kHundredthsChars = 24;
int writeHundredths(long long hundredths, char *out);

} // namespace numbers
