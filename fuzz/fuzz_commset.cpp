// Fuzzes the reading and writing of the settings line "port,rate\r\n".
//
// The content is handed over without a copy and without a terminating zero,
// so AddressSanitizer sees any read beyond the file's bytes. A regular
// expression is the reference for what the reader must take; the first four
// bytes also give two values whose written line must read back as they were.

#include "core/CommSettings.h"

#include <QByteArray>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

namespace {

void fail(const char *what, const std::string &detail)
{
    std::fprintf(stderr, "fuzz_commset: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string hex(const std::uint8_t *data, size_t size)
{
    std::string out;
    char buf[4];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(buf, sizeof buf, "%02X ", data[i]);
        out += buf;
    }
    return out;
}

// The decimal value of an optionally signed digit string, when it fits 16 bits.
std::optional<std::int16_t> int16Of(const std::string &token)
{
    size_t i = 0;
    bool negative = false;
    if (token[0] == '+' || token[0] == '-') {
        negative = token[0] == '-';
        i = 1;
    }
    while (i + 1 < token.size() && token[i] == '0')
        ++i;
    if (token.size() - i > 5)
        return std::nullopt;
    const long value = std::strtol(token.c_str() + i, nullptr, 10) * (negative ? -1 : 1);
    if (value < std::numeric_limits<std::int16_t>::min()
        || value > std::numeric_limits<std::int16_t>::max())
        return std::nullopt;
    return static_cast<std::int16_t>(value);
}

// An optional UTF-8 byte order mark, separators before the first number, the
// first number, at least one separator, the second number; whatever follows is
// ignored.
std::optional<commset::Values> reference(const std::string &content)
{
    static const std::regex line(R"(^(\xEF\xBB\xBF)?[, \r\n]*([+-]?[0-9]+)[, \r\n]+([+-]?[0-9]+))");
    std::smatch m;
    if (!std::regex_search(content, m, line))
        return std::nullopt;
    const std::optional<std::int16_t> port = int16Of(m[2].str());
    const std::optional<std::int16_t> rate = int16Of(m[3].str());
    if (!port || !rate)
        return std::nullopt;
    return commset::Values{*port, *rate};
}

void checkRoundTrip(std::int16_t port, std::int16_t rate)
{
    const QByteArray line = commset::format({port, rate});
    const std::string expected = std::to_string(port) + "," + std::to_string(rate) + "\r\n";
    if (line.toStdString() != expected)
        fail("written line", line.toStdString());
    const std::optional<commset::Values> back = commset::parse(line);
    if (!back || back->port != port || back->rate != rate)
        fail("written line does not read back", expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray content = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                       static_cast<qsizetype>(size));
    const std::optional<commset::Values> got = commset::parse(content);

    // The reference's regex recurses per character; long files only get the
    // memory checks.
    if (size <= 512) {
        const std::optional<commset::Values> expected =
            reference(std::string(reinterpret_cast<const char *>(data), size));
        if (got.has_value() != expected.has_value())
            fail(got ? "accepted a malformed line" : "refused a good line", hex(data, size));
        if (got && (got->port != expected->port || got->rate != expected->rate))
            fail("read the wrong values", hex(data, size));
    }

    if (size >= 4) {
        std::int16_t port;
        std::int16_t rate;
        std::memcpy(&port, data, sizeof port);
        std::memcpy(&rate, data + 2, sizeof rate);
        checkRoundTrip(port, rate);
    }
    return 0;
}
