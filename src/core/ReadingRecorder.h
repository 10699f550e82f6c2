#pragma once

#include "core/Reading.h"

#include <QFile>
#include <QObject>
#include <QString>

#include <optional>

// Appends each reading of a request (a reply that completed its exchange as
// correct or from another sender) to a CSV file as one line, and a line
// without values, marked 两个应答, for two answers to one request; flushed at
// once, so a killed program loses at most the line being written. UTF-8,
// with a header line when the file is new. Only a regular file or a new one
// is recorded into. The first failure to write, or the file found removed
// or replaced, stops the recording and is reported once. A reading decoded
// while its exchange is held waits until that is final: written with the
// result then, or dropped for the second answer's marked line; written with
// the result as it stands when the recording stops first.
class ReadingRecorder : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Starts recording into path (appending to what it holds). False with
    // the reason in *error when the file cannot be opened or written.
    bool start(const QString &path, QString *error);
    void stop();
    bool isRecording() const { return m_file.isOpen(); }
    QString path() const { return m_file.fileName(); }

    void record(const Reading &reading);
    // The master's word on the exchanges: a reply held after a missed one is
    // decoded before its exchange is final, so its reading waits for that.
    void replyHeld(const Exchange &exchange);
    void exchangeEnded(const Exchange &exchange);

    // The CSV line of a reading, without its line end.
    static QByteArray csvLine(const Reading &reading);
    static QByteArray csvHeader();

signals:
    // Writing failed; the recording has stopped.
    void failed(const QString &path, const QString &reason);

private:
    bool append(const QByteArray &line);
    void fail();

    QFile m_file;
    QString m_reason; // why the last append failed
    // A held reply's exchange, not yet final: its result as it stands, and
    // its reading.
    std::optional<Exchange::Result> m_held;
    std::optional<Reading> m_waiting;

};
