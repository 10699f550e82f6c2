/*
 * Converts between a baud rate and the single line format accepted: no parity, 8 data bits, 1 stop
 * bit.
 */
#include "serial/CommControl.h"

#include <QStringList>

QString commSettingsText(int rate)
{
    return QString::number(rate) + QStringLiteral(",N,8,1");
}

int commSettingsRate(const QString &settings)
{
    const QStringList parts = settings.split(QLatin1Char(','));
    if (parts.size() != 4 || parts[1].compare(QLatin1String("N"), Qt::CaseInsensitive) != 0
        || parts[2] != QLatin1String("8") || parts[3] != QLatin1String("1"))
        return 0;
    bool ok = false;
    const int rate = parts[0].toInt(&ok);
    // Text such as "fast" clears ok, while "-9600,N,8,1" parses but is not positive; both give 0.
    return ok && rate > 0 ? rate : 0;
}
