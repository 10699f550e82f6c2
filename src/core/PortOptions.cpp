#include "core/PortOptions.h"

#include "core/FileGuard.h"
#include "core/PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace portoptions {

namespace {

constexpr qint64 kMaxFileBytes = 64 * 1024;

// "COMn" with n from 1 to 16 written as format() writes it; 0 otherwise.
int portOfKey(const QByteArray &key)
{
    if (!key.startsWith("COM") || key.size() < 4 || key.size() > 5 || key[3] == '0')
        return 0;
    bool ok = false;
    const int n = key.mid(3).toInt(&ok);
    return ok && n >= 1 && n <= PortMap::kPortCount ? n : 0;
}

} // namespace

bool isValidDevice(const QString &device)
{
    if (device.isEmpty() || device.trimmed() != device)
        return false;
    for (const QChar c : device) {
        if (c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

Options parse(const QByteArray &content)
{
    Options options;
    QByteArray text = content;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    const QList<QByteArray> lines = text.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const QString value = QString::fromUtf8(line.mid(equals + 1)).trimmed();
        if (key == "echo") {
            if (value == QLatin1String("on"))
                options.echoSuppression = true;
            else if (value == QLatin1String("off"))
                options.echoSuppression = false;
        } else if (const int n = portOfKey(key)) {
            if (value.isEmpty())
                options.devices.remove(n);
            else if (isValidDevice(value))
                options.devices.insert(n, value);
        }
    }
    return options;
}

QByteArray format(const Options &options)
{
    QByteArray out = "# HygroBench port options\n";
    for (auto it = options.devices.constBegin(); it != options.devices.constEnd(); ++it) {
        if (it.key() >= 1 && it.key() <= PortMap::kPortCount && isValidDevice(it.value()))
            out += "COM" + QByteArray::number(it.key()) + '=' + it.value().toUtf8() + '\n';
    }
    out += options.echoSuppression ? "echo=on\n" : "echo=off\n";
    return out;
}

QString pathBeside(const QString &commSetPath)
{
    if (commSetPath.isEmpty())
        return {};
    return QFileInfo(commSetPath).dir().filePath(QStringLiteral("ports.set"));
}

std::optional<Options> read(const QString &path)
{
    // Only a regular file: a FIFO or a terminal at that name would block start-up.
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.read(kMaxFileBytes));
}

bool write(const QString &path, const Options &options, QString *error)
{
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No settings folder");
        return false;
    }
    return fileguard::replace(path, format(options), error);
}

} // namespace portoptions
