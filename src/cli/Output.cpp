#include "cli/Output.h"

#include "cli/Words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Writes the line and its end, and flushes; errno says why when it returns false.
bool writeLine(std::FILE *stream, QByteArrayView utf8)
{
    errno = 0;
    const size_t written = std::fwrite(utf8.data(), 1, static_cast<size_t>(utf8.size()), stream);
    const bool ended = std::fputc('\n', stream) != EOF;
    const bool flushed = std::fflush(stream) == 0;
    return written == static_cast<size_t>(utf8.size()) && ended && flushed;
}

} // namespace

bool Output::result(const QString &line)
{
    return result(QByteArrayView(line.toUtf8()));
}

bool Output::result(QByteArrayView utf8Line)
{
    if (m_failed)
        return false;
    if (writeLine(stdout, utf8Line))
        return true;
    m_failed = true;
    m_reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write error");
    std::clearerr(stdout);
    return false;
}

QString Output::failure() const
{
    return words::fromProgram(words::say(u"cannot write the results: %1", u"无法写入结果：%1").arg(m_reason));
}

void Output::note(const QString &line)
{
    writeLine(stderr, line.toUtf8());
}

void Output::notes(const QStringList &lines)
{
    for (const QString &line : lines)
        note(line);
}

} // namespace cli
