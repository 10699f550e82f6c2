#include "cli/Output.h"

#include "cli/Words.h"

#include <QVarLengthArray>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Writes the line and its end in one piece, and flushes; errno says why
// when it returns false. The streams are unbuffered (see useUnbufferedStreams),
// so a write that a signal interrupts leaves nothing behind to be flushed
// (and blocked on) at the program's end.
bool writeLine(std::FILE *stream, QByteArrayView utf8)
{
    QVarLengthArray<char, 256> line(utf8.data(), utf8.data() + utf8.size());
    line.append('\n');
    errno = 0;
    const size_t written = std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stream);
    const bool flushed = std::fflush(stream) == 0;
    return written == static_cast<size_t>(line.size()) && flushed;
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

void Output::useUnbufferedStreams()
{
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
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
