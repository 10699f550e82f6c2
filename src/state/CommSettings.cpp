/*
 * Reads and writes a port and a rate as one line of text, such as "3,9600". parse() gives both
 * numbers or nothing, so a caller never sees half a pair. write() sends the output of format()
 * through QSaveFile, which replaces the target only at commit; a failure before that leaves the
 * old file as it was.
 */
#include "state/CommSettings.h"

#include <QSaveFile>

#include <cerrno>
#include <limits>

namespace commset {

namespace {
bool isSeparator(char c)
{
    return c == ',' || c == ' ' || c == '\r' || c == '\n';
}
} // namespace

std::optional<Values> parse(const QByteArray &content)
{
    long long numbers[2] = {0, 0};
    int found = 0;
    int i = 0;
    const int n = content.size();
    while (found < 2) {
        // A run of separators counts as one, and line ends are separators too, so the two numbers
        // may stand on separate lines.
        while (i < n && isSeparator(content[i]))
            ++i;
        if (i >= n)
            return std::nullopt;
        bool negative = false;
        if (content[i] == '-' || content[i] == '+') {
            negative = content[i] == '-';
            ++i;
        }
        const int digitsStart = i;
        long long value = 0;
        while (i < n && content[i] >= '0' && content[i] <= '9') {
            value = value * 10 + (content[i] - '0');
            if (value > 1000000) // far beyond 16 bits; stop before it can overflow
                return std::nullopt;
            ++i;
        }
        // A lone sign or a letter where a number should start fails the whole parse.
        if (i == digitsStart)
            return std::nullopt;
        // The first number must end at a separator; after the second,
        // anything is ignored.
        if (found == 0 && i < n && !isSeparator(content[i]))
            return std::nullopt;
        // "3x,9600" has failed by now, while "3,9600abc" gives 3 and 9600.
        numbers[found++] = negative ? -value : value;
    }
    // Checked with the sign applied, so -32768 passes, while 32768 or a rate of 38400 is refused.
    for (const long long v : numbers)
        if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
            return std::nullopt;
    return Values{static_cast<std::int16_t>(numbers[0]), static_cast<std::int16_t>(numbers[1])};
}

QByteArray format(Values values)
{
    return QByteArray::number(values.port) + ',' + QByteArray::number(values.rate) + "\r\n";
}

bool write(const QString &path, Values values, QString *error)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray line = format(values);
    if (file.write(line) != line.size()) {
        if (error)
            *error = file.errorString();
        file.cancelWriting();
        return false;
    }
    // Cleared first, so an error left by an earlier call is not reported as the reason for this
    // one.
    errno = 0;
    if (!file.commit()) {
        // A failed rename leaves QSaveFile with "Unknown error"; the system's
        // reason is still in errno.
        const int reason = errno;
        if (error)
            *error = reason != 0 ? qt_error_string(reason) : file.errorString();
        return false;
    }
    return true;
}

} // namespace commset
