#pragma once

#include "core/Scanner.h"

#include <QStringList>

// What a scan found, one line a result: "14400 7 [2600]", "19200 250:9 []"
// for the address read's answer, " exception 4" after an exception.
inline QStringList scanText(const QList<Scanner::Result> &results)
{
    QStringList out;
    for (const Scanner::Result &r : results) {
        QStringList regs;
        for (int v : r.registers)
            regs << QString::number(v);
        out << QStringLiteral("%1 %2%3 [%4]%5")
                   .arg(r.baud)
                   .arg(r.addressRead ? QStringLiteral("250:") : QString())
                   .arg(r.address)
                   .arg(regs.join(QLatin1Char(' ')))
                   .arg(r.result == Exchange::Exception ? QStringLiteral(" exception %1").arg(r.exceptionCode)
                                                        : QString());
    }
    return out;
}
