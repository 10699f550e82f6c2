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

// The site-wide default of a program installed in exeDir. The installation's
// folders are named from the file system's root (binDir "usr/bin", siteDir
// "etc/hygrobench"): a program in <root>/usr/bin reads
// <root>/etc/hygrobench/comm.set, whatever <root> is (/, or where a package
// was unpacked). Empty when exeDir is not the installation's binDir.
QString siteDefault(const QString &exeDir, const QString &binDir, const QString &siteDir);

// An installed program (a siteDefault) saves the user's own file in
// userConfigDir, whoever runs it, root included, and reads the site default
// until the user has a file. Any other program keeps comm.set beside the
// executable when its folder is writable (a portable copy); otherwise (a
// folder the user may not write, as Program Files) it saves the user's own
// file and reads the one beside the executable until the user has a file.
// Without a userConfigDir (no home), an installed program reads the site
// default and has nowhere to save; any other keeps both beside itself.
Paths locate(const QString &exeDir, const QString &siteDefault, const QString &userConfigDir, bool exeDirWritable,
             bool userFileExists);

// locate() for a program in exeDir, as this machine has it: installed when
// exeDir is the bin folder of the layout this build installs (Linux);
// otherwise the folder is writable when a file can be made there (not its
// permission bits: on Windows those do not tell whether Program Files may be
// written). The user's folder is the configuration folder's "HygroBench",
// shared by every program of the tool. Makes the folder that saving will
// write into.
Paths locateFor(const QString &exeDir);

// The paths locateFor(exeDir) gives, found without making any file or
// folder, for a face that only reads (the command line). The folder's
// writability is judged from its permissions, which on Windows may call
// Program Files writable: the files beside the program are then read.
Paths locateForReading(const QString &exeDir);

} // namespace commset
