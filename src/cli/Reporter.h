#pragma once

#include "cli/CommandLine.h"
#include "cli/Record.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdio>

class WindowModel;

// What the command line prints. Results go to stdout, one line each, flushed
// at once: in text the values of a correct answer, in CSV and JSON a line for
// every request. The WindowModel's messages, the diagnosis of a failed request
// in text, notes and the summary go to stderr.
class Reporter : public QObject
{
    Q_OBJECT

public:
    Reporter(WindowModel *controller, Command command, Format format, bool verbose, QObject *parent = nullptr);

    void record(const Record &record);
    void note(const QString &text);
    void notes(const QStringList &lines);

    static void writeLine(std::FILE *stream, const QString &text);

private:
    Command m_command;
    Format m_format;
    bool m_headerWritten = false;
};
