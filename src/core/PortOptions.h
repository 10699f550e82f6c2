#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <optional>

// How the user's port list reaches the line, kept per user in ports.set
// beside comm.set: the device each entry COMn (n from 1 to 16) opens, and
// whether an adapter's echo of each request is dropped. One "key=value" a
// line in UTF-8, for example
//
//     # HygroBench port options
//     COM4=/dev/ttyUSB0
//     COM7=tcp://192.168.1.20:4001
//     echo=on
//
// Lines end at LF, CR LF or CR. Lines of another key (a port is spelled
// COMn, n from 1 to 16 without a leading zero), a device that is not valid
// UTF-8 or that isValidDevice() refuses are skipped when read, so a file
// from a later version still reads and no line is used changed; the last
// line of a key wins. A file over kMaxFileBytes is refused whole: it is not
// read, not a part of it.
namespace portoptions {

struct Options
{
    QMap<int, QString> devices; // COMn -> device; absent: the platform's own
    bool echoSuppression = false;

    bool operator==(const Options &other) const
    {
        return devices == other.devices && echoSuppression == other.echoSuppression;
    }
    bool operator!=(const Options &other) const { return !(*this == other); }
};

constexpr qint64 kMaxFileBytes = 1024 * 1024;
// The longest device a line holds, in UTF-8: a path's limit on Linux. The
// sixteen longest devices stay well inside kMaxFileBytes.
constexpr qsizetype kMaxDeviceBytes = 4096;

// A device that a line of the file can hold and that shows as what it opens:
// not empty, no space at either end, at most kMaxDeviceBytes, and no control
// character (a line end would split the line), format character (U+202E
// shows a name reversed, U+200B hides in it) or line or paragraph separator.
bool isValidDevice(const QString &device);
// Why a line cannot hold `device`, for the operator (the first character it
// may not hold named by its code point); empty when it can.
QString deviceRefusal(const QString &device);

Options parse(const QByteArray &content);
// The entries in port order; a device that is not valid is left out.
QByteArray format(const Options &options);

// ports.set in the folder of commSetPath (the comm.set that "保存设置"
// writes); empty when that is empty (nowhere to save).
QString pathBeside(const QString &commSetPath);

// Empty when the file is missing, not a regular file (after following
// links), unreadable or over kMaxFileBytes.
std::optional<Options> read(const QString &path);
// Replaced atomically through the file guard; false with the reason.
bool write(const QString &path, const Options &options, QString *error);

} // namespace portoptions
