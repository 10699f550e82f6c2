#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>

// The one rule for every file the tool writes: the path is a regular file,
// a link to one, or nothing yet. Anything else (a FIFO, a device node, a
// folder, a link to one of them, a link to nothing) is refused at once,
// before any open, so a write never waits in the kernel and never replaces
// what is not a plain file. A whole file is replaced atomically; a failure
// is reported with the system's reason.
namespace fileguard {

// Why path may not be written, empty when it may.
QString refusal(const QString &path);

// Replaces the file at path with content: a reader sees the old file or the
// new one, never a part (a link is written through: its target is replaced
// in its own folder). On failure the old file stays and *reason says why.
bool replace(const QString &path, const QByteArray &content, QString *reason);

// Opens path for appending (created if new), unbuffered, so a full disk
// fails the write of a line and not a later flush. False with the reason.
bool openForAppend(QFile &file, const QString &path, QString *reason);

// Whether the file open in `file` is still the one found at its name: false
// once it was removed (its folder with it) or another file took its place.
bool stillAtItsPath(const QFile &file);

// "无法写入 <path>\n原因：<reason>", the path as the platform writes it;
// what each face puts after its own words of what failed.
QString cannotWriteText(const QString &path, const QString &reason);

// <documents folder>/<kind>-<yyyyMMdd>-<HHmmss>.csv for a time, the file a
// save dialog suggests ("readings", "traffic").
QString suggestedCsvPath(const QString &kind, const QDateTime &at = QDateTime::currentDateTime());

} // namespace fileguard
