#include "core/PortOptions.h"

#include "core/FileGuard.h"
#include "core/PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>

namespace portoptions {

namespace {

// "COMn" with n from 1 to 16 written as format() writes it; 0 otherwise.
int portOfKey(const QByteArray &key)
{
    if (!key.startsWith("COM") || key.size() < 4 || key.size() > 5 || key[3] == '0')
        return 0;
    int n = 0;
    for (qsizetype i = 3; i < key.size(); ++i) {
        if (key[i] < '0' || key[i] > '9')
            return 0;
        n = n * 10 + (key[i] - '0');
    }
    return n <= PortMap::kPortCount ? n : 0;
}

// The first code point of text that a device may not hold; empty when none.
// A lone surrogate counts as one (it has no UTF-8 form).
std::optional<char32_t> refusedCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            return c;
        default:
            break;
        }
    }
    return std::nullopt;
}

// The text of bytes when they are valid UTF-8; empty otherwise.
std::optional<QString> fromStrictUtf8(const QByteArray &bytes)
{
    QString text = QString::fromUtf8(bytes);
    if (text.toUtf8() != bytes)
        return std::nullopt;
    return text;
}

} // namespace

QString deviceRefusal(const QString &device)
{
    if (device.isEmpty())
        return QStringLiteral("设备名为空");
    if (const std::optional<char32_t> c = refusedCharacter(device)) {
        return QStringLiteral("设备名含有字符 U+%1，控制字符、格式字符和行分隔符不能用于设备名")
            .arg(QString::number(quint32(*c), 16).toUpper().rightJustified(4, QLatin1Char('0')));
    }
    if (device.trimmed() != device)
        return QStringLiteral("设备名首尾不能有空白");
    if (device.toUtf8().size() > kMaxDeviceBytes)
        return QStringLiteral("设备名长于 %1 字节").arg(kMaxDeviceBytes);
    return {};
}

bool isValidDevice(const QString &device)
{
    return deviceRefusal(device).isEmpty();
}

Options parse(const QByteArray &content)
{
    Options options;
    QByteArray text = content;
    if (text.startsWith("\xEF\xBB\xBF"))
        text.remove(0, 3);
    // LF, CR LF and CR each end a line; the empty lines between CR and LF are skipped.
    text.replace('\r', '\n');
    const QList<QByteArray> lines = text.split('\n');
    for (const QByteArray &line : lines) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const int equals = int(line.indexOf('='));
        if (equals <= 0)
            continue;
        const QByteArray key = line.left(equals).trimmed();
        const std::optional<QString> decoded = fromStrictUtf8(line.mid(equals + 1));
        if (!decoded)
            continue;
        const QString value = decoded->trimmed();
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
    // One byte beyond the limit tells a file over it, which is refused whole.
    const QByteArray content = file.read(kMaxFileBytes + 1);
    if (content.size() > kMaxFileBytes)
        return std::nullopt;
    return parse(content);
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
