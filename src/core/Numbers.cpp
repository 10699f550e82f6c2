#include "core/Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace numbers {

namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Decimal order of magnitude of a number that has at least one non-zero
// digit: positive for values of 1 and more. Only its sign is used, to tell an
// overflow from an underflow, so a saturating exponent is enough.
long long magnitudeOrder(const std::string &mantissa, long long exponent)
{
    const size_t point = mantissa.find('.');
    const std::string integral = mantissa.substr(0, point);
    const size_t firstIntegral = integral.find_first_not_of('0');
    if (firstIntegral != std::string::npos)
        return static_cast<long long>(integral.size() - firstIntegral) + exponent;
    const std::string fraction = point == std::string::npos ? std::string() : mantissa.substr(point + 1);
    return -static_cast<long long>(fraction.find_first_not_of('0')) + exponent;
}

std::optional<long long> toInt(double integral)
{
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (!std::isfinite(integral) || integral >= 9223372036854775808.0
        || integral < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<long long>(integral);
}

} // namespace

bool allDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), isDigit);
}

std::optional<double> readNumber(const QString &text)
{
    const int n = static_cast<int>(text.size());
    int i = 0;
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    std::string mantissa;
    bool nonZero = false;
    int digits = 0;
    auto takeDigits = [&] {
        while (i < n && isDigit(text[i])) {
            nonZero = nonZero || text[i] != QLatin1Char('0');
            mantissa.push_back(static_cast<char>(text[i].unicode()));
            ++i;
            ++digits;
        }
    };
    takeDigits();
    if (i < n && text[i] == QLatin1Char('.')) {
        mantissa.push_back('.');
        ++i;
        takeDigits();
    }
    if (digits == 0)
        return std::nullopt;
    long long exponent = 0;
    std::string exponentText;
    if (i < n && (text[i] == QLatin1Char('e') || text[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
            negativeExponent = text[i] == QLatin1Char('-');
            ++i;
        }
        int exponentDigits = 0;
        while (i < n && isDigit(text[i])) {
            if (exponent < 1000000000)
                exponent = exponent * 10 + (text[i].unicode() - '0');
            exponentText.push_back(static_cast<char>(text[i].unicode()));
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
        exponentText.insert(0, negativeExponent ? "e-" : "e");
    }
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    if (i != n)
        return std::nullopt;

    // from_chars, unlike strtod, ignores the C locale that QCoreApplication
    // sets from the environment, where the decimal separator may be a comma.
    const std::string number = (negative ? "-" : "") + mantissa + exponentText;
    double value = 0;
    const std::from_chars_result result =
        std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range && nonZero) {
        if (magnitudeOrder(mantissa, exponent) > 0)
            return std::nullopt; // beyond the range of a double
        return negative ? -0.0 : 0.0; // too small to hold: reads as zero
    }
    if (result.ec != std::errc() || result.ptr != number.data() + number.size())
        return std::nullopt;
    return value;
}

std::optional<long long> floorToInt(double value)
{
    return toInt(std::floor(value));
}

std::optional<long long> roundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double diff = value - lower;
    double result = lower;
    if (diff > 0.5)
        result = lower + 1;
    else if (diff == 0.5)
        result = std::fmod(lower, 2.0) == 0.0 ? lower : lower + 1;
    return toInt(result);
}

namespace {

// A finite value rounded to two decimals as formatFixed2 shows it: the sign,
// the integral digits (at least one) and the two decimals.
struct Fixed2
{
    bool negative = false;
    std::string integral;
    std::string fraction;
};

Fixed2 fixed2(double value)
{
    // The value as written with 15 significant digits, d.dddddddddddddde+XX;
    // the decimal point follows the C locale, so only the digits are taken.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value));
    const char *e = std::strchr(buf, 'e');
    std::string digits;
    for (const char *p = buf; p < e; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    // Align the digits so that the decimal point follows the first `point`
    // of them, with at least three decimals behind it.
    int point = std::atoi(e + 1) + 1;
    if (point < 1) {
        digits.insert(0, static_cast<size_t>(1 - point), '0');
        point = 1;
    }
    if (static_cast<int>(digits.size()) < point + 3)
        digits.append(static_cast<size_t>(point + 3 - static_cast<int>(digits.size())), '0');

    // Keep two decimals; a third of 5 or more rounds away from zero.
    std::string kept = digits.substr(0, static_cast<size_t>(point + 2));
    if (digits[static_cast<size_t>(point + 2)] >= '5') {
        int k = static_cast<int>(kept.size()) - 1;
        for (; k >= 0 && kept[static_cast<size_t>(k)] == '9'; --k)
            kept[static_cast<size_t>(k)] = '0';
        if (k >= 0) {
            ++kept[static_cast<size_t>(k)];
        } else {
            kept.insert(kept.begin(), '1');
            ++point;
        }
    }
    Fixed2 out;
    out.integral = kept.substr(0, static_cast<size_t>(point));
    out.fraction = kept.substr(static_cast<size_t>(point), 2);
    const size_t firstNonZero = out.integral.find_first_not_of('0');
    out.integral = firstNonZero == std::string::npos ? "0" : out.integral.substr(firstNonZero);
    out.negative = value < 0 && (out.integral != "0" || out.fraction != "00");
    return out;
}

// The hundredths of a rounded value, when they fit 64 bits.
std::optional<long long> hundredthsOf(const Fixed2 &fixed)
{
    const std::string digits = (fixed.negative ? "-" : "") + fixed.integral + fixed.fraction;
    long long n = 0;
    const std::from_chars_result result = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size())
        return std::nullopt;
    return n;
}

} // namespace

QString formatFixed2(double value)
{
    if (!std::isfinite(value))
        return QString();
    const Fixed2 fixed = fixed2(value);
    if (const std::optional<long long> n = hundredthsOf(fixed)) {
        char out[kHundredthsChars];
        return QString::fromLatin1(out, writeHundredths(*n, out));
    }
    const std::string out = (fixed.negative ? "-" : "") + fixed.integral + '.' + fixed.fraction;
    return QString::fromLatin1(out.c_str());
}

std::optional<long long> hundredths(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    return hundredthsOf(fixed2(value));
}

int writeHundredths(long long hundredths, char *out)
{
    // The magnitude as unsigned, so that the most negative value has one too.
    const unsigned long long magnitude = hundredths < 0 ? 0ULL - static_cast<unsigned long long>(hundredths)
                                                        : static_cast<unsigned long long>(hundredths);
    // Three digits at least ("0.05"), the point before the last two; written
    // from the end straight into `out`: every reading of a poll comes here.
    int digits = 3;
    for (unsigned long long rest = magnitude / 1000; rest > 0; rest /= 10)
        ++digits;
    const int length = digits + 1 + (hundredths < 0 ? 1 : 0);
    char *p = out + length;
    unsigned long long rest = magnitude;
    for (int place = 0; place < digits; ++place, rest /= 10) {
        if (place == 2)
            *--p = '.';
        *--p = static_cast<char>('0' + rest % 10);
    }
    if (hundredths < 0)
        *--p = '-';
    return length;
}

} // namespace numbers
