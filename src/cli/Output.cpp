#include "cli/Output.h"

#include "cli/Words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Writes the line and flushes; errno says why when it returns false.
bool writeLine(std::FILE *stream, const QString &text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\n');
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    const bool flushed = std::fflush(stream) == 0;
    return written == static_cast<size_t>(bytes.size()) && flushed;
}

} // namespace

bool Output::result(const QString &line)
{
    if (m_failed)
        return false;
    if (writeLine(stdout, line))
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
    writeLine(stderr, line);
}

void Output::notes(const QStringList &lines)
{
    for (const QString &line : lines)
        note(line);
}

} // namespace cli
