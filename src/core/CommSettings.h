#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// The settings file comm.set: one line "port,rate" ended by CR LF.
namespace commset {

struct Values
{
    std::int16_t port = 0;
    std::int16_t rate = 0;
};

// Takes the first two numbers of the content (after a UTF-8 byte order mark); a comma, a space or a line end
// separates them and anything after the second is ignored. Empty when there
// are fewer than two numbers or one does not fit a 16-bit signed integer.
std::optional<Values> parse(const QByteArray &content);

// Reads the file at path; empty when it is missing, not a regular file (after
// following links), unreadable or malformed.
std::optional<Values> read(const QString &path);

// "4,19200\r\n"
QByteArray format(Values values);

// Replaces the file atomically: a reader sees the old line or the new one,
// never a part. Refuses, as fileguard::replace does, anything but a regular
// file, a link to one or a new file. On failure returns false and puts the
// reason in *error.
bool write(const QString &path, Values values, QString *error);

// Which comm.set to read at start-up and which one "保存设置" replaces.
struct Paths
{
    QString read;
    QString write;
};

// Beside the executable when its folder is writable (a portable copy);
// otherwise the user's own file in userConfigDir, read from beside the
// executable (a site-wide default) until the user has a file. An empty
// userConfigDir (no home) leaves both beside the executable.
Paths locate(const QString &exeDir, const QString &userConfigDir, bool exeDirWritable, bool userFileExists);

// locate() for a program in exeDir, as this machine has it: the folder is
// writable when a file can be made there (not its permission bits: on Windows
// those do not tell whether Program Files may be written), and the user's
// folder is the configuration folder's "HygroBench", shared by every program
// of the tool. Makes the folder that saving will write into.
Paths locateFor(const QString &exeDir);

} // namespace commset
