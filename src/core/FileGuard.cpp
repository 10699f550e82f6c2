#include "core/FileGuard.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <cerrno>

namespace fileguard {

namespace {
void setReason(QString *reason, const QString &text)
{
    if (reason)
        *reason = text;
}
} // namespace

QString refusal(const QString &path)
{
    // Looked at, not opened: opening a FIFO without a reader or a terminal
    // may wait for ever, and replacing a device node would break it. A link
    // to a regular file is written through (a comm.set kept elsewhere and
    // linked in goes on working); a link to nothing is refused, as writing
    // would make a file in a place nobody named.
    const QFileInfo info(path);
    if (info.isSymLink() && !info.exists())
        return QStringLiteral("Not a regular file");
    if (info.isDir())
        return qt_error_string(EISDIR);
    if (info.exists() && !info.isFile())
        return QStringLiteral("Not a regular file");
    return QString();
}

bool replace(const QString &path, const QByteArray &content, QString *reason)
{
    const QString refused = refusal(path);
    if (!refused.isEmpty()) {
        setReason(reason, refused);
        return false;
    }
    QSaveFile file(path);
    // Unbuffered, so a failed write (a full disk) is seen here and not lost
    // in QSaveFile's buffer before commit().
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        setReason(reason, file.errorString());
        return false;
    }
    if (file.write(content) != content.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        setReason(reason, file.errorString());
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (!file.commit()) {
        // A failed rename leaves QSaveFile with "Unknown error"; the system's
        // reason is still in errno.
        const int error = errno;
        setReason(reason, error != 0 ? qt_error_string(error) : file.errorString());
        return false;
    }
    return true;
}

bool openForAppend(QFile &file, const QString &path, QString *reason)
{
    const QString refused = refusal(path);
    if (!refused.isEmpty()) {
        setReason(reason, refused);
        return false;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        setReason(reason, file.errorString());
        return false;
    }
    // Something else may have taken the name between the look and the open;
    // Qt knows from the open handle whether it is a plain file.
    if (file.isSequential()) {
        file.close();
        setReason(reason, QStringLiteral("Not a regular file"));
        return false;
    }
    return true;
}

bool stillAtItsPath(const QFile &file)
{
    // The open file's size and time come from its handle, the name's from
    // a fresh look at the path: another file there differs in one of them.
    const QFileInfo atPath(file.fileName());
    return atPath.exists() && atPath.size() == file.size()
        && atPath.lastModified() == file.fileTime(QFileDevice::FileModificationTime);
}

QString cannotWriteText(const QString &path, const QString &reason)
{
    return QStringLiteral("无法写入 %1\n原因：%2").arg(QDir::toNativeSeparators(path), reason);
}

QString suggestedCsvPath(const QString &kind, const QDateTime &at)
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
        .filePath(QStringLiteral("%1-%2.csv").arg(kind, at.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

} // namespace fileguard
