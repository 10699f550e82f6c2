/*
 * Maps a port number to a device name without checking n or whether the device exists.
 */
#include "serial/PortName.h"

QString portDeviceName(int n, const QProcessEnvironment &env)
{
#ifdef Q_OS_WIN
    Q_UNUSED(env);
    return QStringLiteral("COM%1").arg(n);
#else
    const QString mapped = env.value(QStringLiteral("HYGROBENCH_COM%1").arg(n));
    // A variable set but empty counts as unset: port 1 then gives /dev/ttyS0.
    if (!mapped.isEmpty())
        return mapped;
    return QStringLiteral("/dev/ttyS%1").arg(n - 1);
#endif
}
