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
// Lines of another key, a port outside 1 to 16 or a device with a control
// character are skipped when read, so a file from a later version still
// reads; the last line of a key wins.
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

// A device that a line of the file can hold: not empty, no control
// character (a line end would split the line), no space at either end.
bool isValidDevice(const QString &device);

Options parse(const QByteArray &content);
// The entries in port order; a device that is not valid is left out.
QByteArray format(const Options &options);

// ports.set in the folder of commSetPath (the comm.set that "保存设置"
// writes); empty when that is empty (nowhere to save).
QString pathBeside(const QString &commSetPath);

// Empty when the file is missing, not a regular file (after following
// links) or unreadable; only its first 64 KiB are read.
std::optional<Options> read(const QString &path);
// Replaced atomically through the file guard; false with the reason.
bool write(const QString &path, const Options &options, QString *error);

} // namespace portoptions
