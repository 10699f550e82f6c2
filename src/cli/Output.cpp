#include "cli/Output.h"

#include "cli/Words.h"

#include <QByteArray>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace cli {

namespace {

// Writes the line and its end in one piece; errno says why when it returns
// false. The streams are unbuffered (see useUnbufferedStreams): the piece goes
// to the system in one write, with nothing to flush, and a write that a
// signal interrupts leaves nothing behind to be flushed (and blocked on) at
// the program's end.
bool writeLine(std::FILE *stream, QByteArrayView utf8)
{
    // A reading's line fits on the stack; a longer one (a note) goes to the heap.
    char shortLine[256];
    QByteArray longLine;
    const size_t size = static_cast<size_t>(utf8.size()) + 1;
    char *line = shortLine;
    if (size > sizeof shortLine) {
        longLine.resize(static_cast<qsizetype>(size));
        line = longLine.data();
    }
    if (size > 1)
        std::memcpy(line, utf8.data(), size - 1);
    line[size - 1] = '\n';
    errno = 0;
    return std::fwrite(line, 1, size, stream) == size;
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
    fail();
    return false;
}

void Output::fail()
{
    m_failed = true;
    m_reason = errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : QStringLiteral("write error");
    std::clearerr(stdout);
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
