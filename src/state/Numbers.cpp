/*
 * Converts between text, doubles and integers without shared state. readNumber() checks the text
 * against its own grammar before strtod sees it; floorToInt() and roundHalfEven() pass their
 * result through toInt(), which refuses what does not fit; formatFixed2() rounds on decimal
 * digits, not on the binary value. Input that cannot be converted gives nullopt, or a null string
 * from formatFixed2().
 */
#include "state/Numbers.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace numbers {

std::optional<double> readNumber(const QString &text)
{
    const QByteArray bytes = text.toLatin1();
    if (bytes.size() != text.size()) // non-Latin-1 characters
        return std::nullopt;
    const char *s = bytes.constData();
    const int n = bytes.size();
    int i = 0;
    while (i < n && s[i] == ' ')
        ++i;
    const int start = i;
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    int digits = 0;
    while (i < n && s[i] >= '0' && s[i] <= '9') {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++digits;
        }
    }
    // Digits on both sides of the point count together: "5." and ".5" pass, "." and "+" do not.
    if (digits == 0)
        return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        int expDigits = 0;
        while (i < n && s[i] >= '0' && s[i] <= '9') {
            ++i;
            ++expDigits;
        }
        // "1e" is refused here; strtod alone would read the 1 and stop.
        if (expDigits == 0)
            return std::nullopt;
    }
    const int end = i;
    while (i < n && s[i] == ' ')
        ++i;
    if (i != n)
        return std::nullopt;

    // The grammar above is a subset of what strtod reads in the C locale.
    const std::string number(s + start, static_cast<size_t>(end - start));
    errno = 0;
    char *stop = nullptr;
    const double value = std::strtod(number.c_str(), &stop);
    // Should the locale use another decimal point, strtod stops early at the '.', and the text is
    // refused rather than read as its integer part.
    if (stop != number.c_str() + number.size() || !std::isfinite(value))
        return std::nullopt;
    if (errno == ERANGE && std::fabs(value) > 1.0) // overflow; underflow reads as 0-ish
        return std::nullopt;
    return value;
}

namespace {
// The range is checked before the cast because casting a double that does not fit is undefined
// behaviour. The lower bound itself, -2^63, fits.
std::optional<long long> toInt(double integral)
{
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(integral) || integral >= 9223372036854775808.0
        || integral < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<long long>(integral);
}
} // namespace

// Rounds towards minus infinity: -2.5 gives -3, where a plain cast would give -2.
std::optional<long long> floorToInt(double value)
{
    return toInt(std::floor(value));
}

std::optional<long long> roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double diff = value - lower;
    double result = lower;
    // Exact halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4. For -2.5, lower is -3,
    // which is odd, so the result is -2.
    if (diff > 0.5)
        result = lower + 1;
    else if (diff == 0.5)
        result = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1;
    return toInt(result);
}

QString formatFixed2(double value)
{
    if (!std::isfinite(value))
        return QString();
    // 15 significant digits: d.dddddddddddddde[+-]XX
    char buf[64];
    // Rounding to 15 digits first removes binary noise: 1.005 is stored slightly below that, but
    // prints as 1.00500000000000e+00 and so ends as 1.01. The sign is left out until the end, so
    // negative values round by the same digits.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    const char *e = std::strchr(buf, 'e');
    const int exponent = std::atoi(e + 1);
    std::string mantissa;
    for (const char *p = buf; p < e; ++p)
        if (*p != '.')
            mantissa.push_back(*p);
    // mantissa holds 15 digits; the first stands for 10^exponent.
    // Build the digits of the integer part and of the first three decimals.
    // value = 0.d1d2... * 10^(exponent+1)
    const int pointPos = exponent + 1; // digits before the decimal point
    std::string digits; // all digits, with an implied decimal point after pointPos
    int pos = pointPos;
    // Values below 1 get leading zeros so that one integer digit exists: 0.05 has exponent -2 and
    // pos -1, so two zeros go in front, giving "005..." with pos 1.
    if (pos <= 0) {
        digits.assign(static_cast<size_t>(1 - pos), '0');
        digits += mantissa;
        pos = 1;
    } else {
        digits = mantissa;
        // Large values have fewer digits than places: 1e20 has pos 21, so its 15 digits are padded
        // with zeros to 24.
        if (static_cast<int>(digits.size()) < pos + 3)
            digits.append(static_cast<size_t>(pos + 3 - static_cast<int>(digits.size())), '0');
    }
    if (static_cast<int>(digits.size()) < pos + 3)
        digits.append(static_cast<size_t>(pos + 3 - static_cast<int>(digits.size())), '0');
    // keep pos + 2 digits, round on the next one (half away from zero: >= 5)
    std::string kept = digits.substr(0, static_cast<size_t>(pos + 2));
    const bool roundUp = digits[static_cast<size_t>(pos + 2)] >= '5';
    if (roundUp) {
        // The carry runs left through the nines. For 9.995, kept is "999" and the next digit 5, so
        // it becomes "000"; the 1 put in front makes "1000" with pos 2, which reads 10.00.
        int k = static_cast<int>(kept.size()) - 1;
        while (k >= 0) {
            if (kept[static_cast<size_t>(k)] == '9') {
                kept[static_cast<size_t>(k)] = '0';
                --k;
            } else {
                ++kept[static_cast<size_t>(k)];
                break;
            }
        }
        if (k < 0) {
            kept.insert(kept.begin(), '1');
            ++pos;
        }
    }
    std::string intPart = kept.substr(0, static_cast<size_t>(pos));
    const std::string fracPart = kept.substr(static_cast<size_t>(pos), 2);
    const size_t nz = intPart.find_first_not_of('0');
    intPart = nz == std::string::npos ? "0" : intPart.substr(nz);
    // Tested after rounding, so -0.004 gives "0.00" and not "-0.00".
    const bool zero = intPart == "0" && fracPart == "00";
    std::string out;
    if (value < 0 && !zero)
        out.push_back('-');
    out += intPart;
    out.push_back('.');
    out += fracPart;
    return QString::fromLatin1(out.c_str());
}

} // namespace numbers
