#include "core/CommSettings.h"

#include "core/FileGuard.h"
#include "core/InstallLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <limits>

namespace commset {

namespace {
bool isSeparator(char c)
{
    return c == ',' || c == ' ' || c == '\r' || c == '\n';
}
} // namespace

std::optional<Values> parse(const QByteArray &content)
{
    long long numbers[2] = {0, 0};
    int found = 0;
    // An editor may have saved the file with a UTF-8 byte order mark.
    int i = content.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    const int n = content.size();
    while (found < 2) {
        while (i < n && isSeparator(content[i]))
            ++i;
        if (i >= n)
            return std::nullopt;
        bool negative = false;
        if (content[i] == '-' || content[i] == '+') {
            negative = content[i] == '-';
            ++i;
        }
        const int digitsStart = i;
        long long value = 0;
        while (i < n && content[i] >= '0' && content[i] <= '9') {
            value = value * 10 + (content[i] - '0');
            if (value > 1000000) // far beyond 16 bits; stop before it can overflow
                return std::nullopt;
            ++i;
        }
        if (i == digitsStart)
            return std::nullopt;
        // The first number must end at a separator; after the second,
        // anything is ignored.
        if (found == 0 && i < n && !isSeparator(content[i]))
            return std::nullopt;
        numbers[found++] = negative ? -value : value;
    }
    for (const long long v : numbers)
        if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
            return std::nullopt;
    return Values{static_cast<std::int16_t>(numbers[0]), static_cast<std::int16_t>(numbers[1])};
}

QByteArray format(Values values)
{
    return QByteArray::number(values.port) + ',' + QByteArray::number(values.rate) + "\r\n";
}

std::optional<Values> read(const QString &path)
{
    // Only a regular file: opening or reading a FIFO or a device would block
    // start-up (a FIFO without a writer, a terminal that never sends).
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.read(4096));
}

bool write(const QString &path, Values values, QString *error)
{
    // As every file the tool writes: a regular file (or a link to one,
    // written through) or a new one, replaced atomically.
    return fileguard::replace(path, format(values), error);
}

QString siteDefault(const QString &exeDir, const QString &binDir, const QString &siteDir)
{
    const QString dir = installlayout::folderBeside(exeDir, binDir, siteDir);
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/comm.set");
}

Paths locate(const QString &exeDir, const QString &siteDefault, const QString &userConfigDir, bool exeDirWritable,
             bool userFileExists)
{
    const QString own = userConfigDir.isEmpty() ? QString() : QDir(userConfigDir).filePath(QStringLiteral("comm.set"));
    if (!siteDefault.isEmpty())
        return {userFileExists && !own.isEmpty() ? own : siteDefault, own};
    const QString beside = QDir(exeDir).filePath(QStringLiteral("comm.set"));
    if (exeDirWritable || own.isEmpty())
        return {beside, beside};
    return {userFileExists ? own : beside, own};
}

namespace {

// The installed layout's site default for a program in exeDir; empty for any
// other program.
QString siteDefaultFor(const QString &exeDir)
{
#if defined(HYGROBENCH_INSTALL_BINDIR) && defined(HYGROBENCH_SITE_CONFIG_DIR)
    return siteDefault(QDir(exeDir).absolutePath(), QStringLiteral(HYGROBENCH_INSTALL_BINDIR),
                       QStringLiteral(HYGROBENCH_SITE_CONFIG_DIR));
#else
    Q_UNUSED(exeDir);
    return QString(); // no installed layout known here: the folder's writability decides
#endif
}

QString userConfigDir()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return config.isEmpty() ? QString() : QDir(config).filePath(QStringLiteral("HygroBench"));
}

bool userFileExists(const QString &userDir)
{
    return !userDir.isEmpty() && QFileInfo::exists(QDir(userDir).filePath(QStringLiteral("comm.set")));
}

} // namespace

Paths locateFor(const QString &exeDir)
{
    const QString site = siteDefaultFor(exeDir);
    bool exeDirWritable = false;
    if (site.isEmpty()) {
        QTemporaryFile trial(QDir(exeDir).filePath(QStringLiteral("comm.set.XXXXXX")));
        exeDirWritable = trial.open();
    }
    const QString userDir = userConfigDir();
    const Paths paths = locate(exeDir, site, userDir, exeDirWritable, userFileExists(userDir));
    // Saving replaces the file atomically in its folder, which must exist.
    if (!paths.write.isEmpty())
        QDir().mkpath(QFileInfo(paths.write).absolutePath());
    return paths;
}

Paths locateForReading(const QString &exeDir)
{
    const QString site = siteDefaultFor(exeDir);
    const QString userDir = userConfigDir();
    return locate(exeDir, site, userDir, site.isEmpty() && QFileInfo(exeDir).isWritable(), userFileExists(userDir));
}

} // namespace commset
