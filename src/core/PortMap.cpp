/*
 * Turns a port name into its number, and a number into the device to open. Each lookup uses the
 * environment copied at construction and the mapping as it stands, so a changed mapping shows in
 * the next call.
 */
#include "core/PortMap.h"

#include "core/Numbers.h"

PortMap::PortMap(const QProcessEnvironment &env)
    : m_env(env)
{
}

void PortMap::setDevice(int n, const QString &device)
{
    if (device.isEmpty())
        m_mapped.remove(n);
    else
        m_mapped.insert(n, device);
}

void PortMap::setMapping(const QMap<int, QString> &mapping)
{
    m_mapped.clear();
    // Going through setDevice() leaves out entries with an empty device, so a mapping found later
    // is never empty.
    for (auto it = mapping.constBegin(); it != mapping.constEnd(); ++it)
        setDevice(it.key(), it.value());
}

int PortMap::numberOf(const QString &name)
{
    // "COM" in any case and ASCII digits, a line end after them allowed (as
    // a pattern's $ allows it): read by hand, as every command-line run asks.
    const QStringView text = name.endsWith(QLatin1Char('\n')) ? QStringView(name).chopped(1) : QStringView(name);
    if (!text.startsWith(QLatin1String("COM"), Qt::CaseInsensitive) || !numbers::allDigits(text.sliced(3)))
        return 0;
    // toInt() gives 0 on overflow, so a huge number is refused just as COM0 is; leading zeros
    // pass, COM007 giving 7.
    const int n = text.sliced(3).toInt();
    return n >= 1 && n <= kPortCount ? n : 0;
}

QString PortMap::device(int n) const
{
#ifndef Q_OS_WIN
    const QString fromEnv = m_env.value(QStringLiteral("HYGROBENCH_COM%1").arg(n));
    if (!fromEnv.isEmpty())
        return fromEnv;
#endif
    const auto mapped = m_mapped.constFind(n);
    if (mapped != m_mapped.constEnd())
        return *mapped;
    return portDeviceName(n, m_env);
}

QString portDeviceName(int n, const QProcessEnvironment &env)
{
#ifdef Q_OS_WIN
    Q_UNUSED(env);
    return QStringLiteral("COM%1").arg(n);
#else
    const QString mapped = env.value(QStringLiteral("HYGROBENCH_COM%1").arg(n));
    if (!mapped.isEmpty())
        return mapped;
    // Numbering here starts at 0, so COM4 gives /dev/ttyS3; n must be at least 1.
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}
