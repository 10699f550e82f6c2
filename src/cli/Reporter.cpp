/*
 * Prints what a command has to say: record() chooses stream and form from the format and the
 * command, and the controller's signals, connected in the constructor, bring messages and, when
 * verbose, the request and reply texts; each path ends in writeLine().
 */
#include "cli/Reporter.h"

#include "cli/RecordFormat.h"
#include "core/WindowModel.h"

Reporter::Reporter(WindowModel *controller, Command command, Format format, bool verbose, QObject *parent)
    : QObject(parent)
    , m_command(command)
    , m_format(format)
{
    connect(controller, &WindowModel::messageRaised, this,
            [](const Message &message) { writeLine(stderr, message.text); });
    if (!verbose)
        return;
    // The window's request and reply boxes; an empty text clears a box.
    connect(controller, &WindowModel::requestTextChanged, this, [](const QString &text) {
        if (!text.isEmpty())
            writeLine(stderr, QStringLiteral("> ") + text.trimmed());
    });
    connect(controller, &WindowModel::replyTextChanged, this, [](const QString &text) {
        if (!text.isEmpty())
            writeLine(stderr, QStringLiteral("< ") + text.trimmed());
    });
}

void Reporter::record(const Record &record)
{
    if (m_format == Format::Text) {
        if (record.exchange.result != Exchange::Correct) {
            writeLine(stderr, record.exchange.resultText());
            return;
        }
        // In text, a correct answer to another command prints nothing; CSV and JSON print it
        // whatever the command.
        const bool shown = m_command == Command::Read || m_command == Command::Poll || m_command == Command::Address;
        if (shown)
            writeLine(stdout, recordformat::text(record));
        return;
    }
    // The header waits for the first record, whose measurement flag selects the columns; later
    // records do not change it.
    if (m_format == Format::Csv && !m_headerWritten) {
        writeLine(stdout, recordformat::csvHeader(record.measurement));
        m_headerWritten = true;
    }
    writeLine(stdout, m_format == Format::Csv ? recordformat::csvLine(record) : recordformat::jsonLine(record));
}

void Reporter::note(const QString &text)
{
    writeLine(stderr, text);
}

void Reporter::notes(const QStringList &lines)
{
    for (const QString &line : lines)
        writeLine(stderr, line);
}

void Reporter::writeLine(std::FILE *stream, const QString &text)
{
    // The length is counted in UTF-8 bytes, not characters: "°" takes two.
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}
