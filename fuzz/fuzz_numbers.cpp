// Fuzzes the reading of typed numbers, the two roundings and the "#0.00"
// format against independent references: a regular expression for the
// grammar, strtod for the value, nearbyint for ties-to-even, printf's "%.2f"
// and decimal arithmetic for the display.
//
// Input: byte 0 chooses the check; the rest is the text, or eight bytes of a
// double, or integers for a decimal tie.

#include "core/Numbers.h"

#include <QString>

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>

namespace {

void fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "fuzz_numbers: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string describe(double v)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    return buf;
}

// Spaces, sign, digits with an optional point (one digit at least), exponent,
// spaces: the grammar that the window documents for its number boxes.
const std::regex &grammar()
{
    static const std::regex re(R"(^ *([+-]?([0-9]+\.?[0-9]*|\.[0-9]+)([eE][+-]?[0-9]+)?) *$)");
    return re;
}

void checkText(const QString &text)
{
    const std::optional<double> got = numbers::readNumber(text);
    if (numbers::isNumber(text) != got.has_value())
        fail("isNumber disagrees with readNumber", text.toStdString());

    std::optional<double> expected;
    bool ascii = true;
    for (const QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (text.size() > 300)
        return; // libstdc++'s regex recurses per character; keep its stack small
    std::smatch m;
    const std::string s = ascii ? text.toStdString() : std::string();
    if (ascii && std::regex_match(s, m, grammar())) {
        const std::string number = m[1].str();
        const double v = std::strtod(number.c_str(), nullptr);
        if (std::isfinite(v))
            expected = v;
    }
    if (got.has_value() != expected.has_value())
        fail(got ? "accepted a text outside the grammar" : "refused a number", s);
    // Compare bit for bit, so that -0 and 0 are told apart as strtod does.
    if (got && std::memcmp(&*got, &*expected, sizeof(double)) != 0)
        fail("value differs from strtod", s + " -> " + describe(*got));
}

// A finite double written with 17 significant digits reads back exactly, with
// or without the spaces and sign that the grammar allows.
void checkRoundTrip(double v)
{
    if (!std::isfinite(v))
        return;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", v);
    for (const std::string &text : {std::string(buf), "  " + std::string(buf) + " ",
                                    !std::signbit(v) ? "+" + std::string(buf) : std::string(buf)}) {
        const std::optional<double> back = numbers::readNumber(QString::fromStdString(text));
        if (!back || std::memcmp(&*back, &v, sizeof v) != 0)
            fail("round trip lost the value", text);
    }
}

constexpr long double TwoTo63 = 9223372036854775808.0L;

bool fitsInt64(long double integral)
{
    return integral >= -TwoTo63 && integral < TwoTo63;
}

void checkRoundings(double v)
{
    const std::optional<long long> f = numbers::floorToInt(v);
    const long double fl = std::floor(static_cast<long double>(v));
    if (!std::isfinite(v) || !fitsInt64(fl)) {
        if (f)
            fail("floor of an unrepresentable value", describe(v));
    } else if (!f || static_cast<long double>(*f) != fl) {
        fail("floor wrong", describe(v));
    }

    // nearbyint rounds in the current mode, which is to nearest, ties to even.
    const std::optional<long long> r = numbers::roundHalfEven(v);
    const long double nearest = std::nearbyint(static_cast<long double>(v));
    if (!std::isfinite(v) || !fitsInt64(nearest)) {
        if (r)
            fail("rounding of an unrepresentable value", describe(v));
    } else if (!r || static_cast<long double>(*r) != nearest) {
        fail("half-even rounding wrong", describe(v));
    }
}

const std::regex &displayShape()
{
    static const std::regex re(R"(^-?(0|[1-9][0-9]*)\.[0-9]{2}$)");
    return re;
}

void checkFormat(double v)
{
    const QString out = numbers::formatFixed2(v);
    if (!std::isfinite(v))
        return; // no display text is defined for these
    const std::string s = out.toStdString();
    if (!std::regex_match(s, displayShape()))
        fail("not of the shape #0.00", describe(v) + " -> " + s);
    if (s == "-0.00")
        fail("negative zero shown", describe(v));
    if (s[0] == '-' && !(v < 0))
        fail("minus sign on a value that is not negative", describe(v) + " -> " + s);
    if (std::fabs(v) >= 1e12)
        return; // the 15 significant digits leave too few decimals to compare
    // Away from a tie in the third decimal (further than the 15-digit
    // rounding can move the value), the exact binary value decides, and
    // printf gives the same digits (with "-0.00" meaning "0.00").
    const long double cents = std::fabs(static_cast<long double>(v)) * 100.0L;
    const long double frac = cents - std::floor(cents);
    const long double margin = cents * 1e-14L + 1e-9L;
    if (std::fabs(frac - 0.5L) > margin) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.2f", v);
        std::string ref = buf;
        if (ref == "-0.00")
            ref = "0.00";
        if (ref != s)
            fail("display differs from %.2f", describe(v) + " -> " + s + " vs " + ref);
    }
}

// A decimal tie in the third decimal, such as 1.005 or -2.675, written to the
// box as its nearest double, shows rounded away from zero: 1.01, -2.68.
void checkDecimalTie(std::uint32_t integral, std::uint8_t cents, bool negative)
{
    integral %= 1000000000u; // 9 + 3 digits: well inside 15 significant digits
    cents %= 100;
    char text[64];
    std::snprintf(text, sizeof text, "%s%u.%02u5", negative ? "-" : "", integral, cents);
    const double v = std::strtod(text, nullptr);
    const unsigned long long up = integral * 100ull + cents + 1;
    char expected[64];
    std::snprintf(expected, sizeof expected, "%s%llu.%02llu", negative ? "-" : "", up / 100,
                  up % 100);
    const std::string got = numbers::formatFixed2(v).toStdString();
    if (got != expected)
        fail("decimal tie not rounded away from zero", std::string(text) + " -> " + got);
}

double doubleFrom(const std::uint8_t *data, size_t size)
{
    std::uint8_t bytes[sizeof(double)] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    double v;
    std::memcpy(&v, bytes, sizeof v);
    return v;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    std::fesetround(FE_TONEAREST);
    const std::uint8_t choice = data[0] % 4;
    ++data;
    --size;
    switch (choice) {
    case 0: { // a typed text, as Latin-1 so every byte is one character
        const QString text = QString::fromLatin1(reinterpret_cast<const char *>(data),
                                                 static_cast<qsizetype>(size));
        checkText(text);
        if (const std::optional<double> v = numbers::readNumber(text)) {
            checkRoundings(*v);
            checkFormat(*v);
        }
        break;
    }
    case 1: { // the same, as UTF-8, which brings in characters beyond Latin-1
        checkText(QString::fromUtf8(reinterpret_cast<const char *>(data),
                                    static_cast<qsizetype>(size)));
        break;
    }
    case 2: { // any double, by its bits
        const double v = doubleFrom(data, size);
        checkRoundTrip(v);
        checkRoundings(v);
        checkFormat(v);
        break;
    }
    default: { // a decimal tie
        std::uint8_t bytes[6] = {};
        std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
        std::uint32_t integral;
        std::memcpy(&integral, bytes, sizeof integral);
        checkDecimalTie(integral, bytes[4], (bytes[5] & 1) != 0);
        break;
    }
    }
    return 0;
}
