#pragma once

#include "ModelFixture.h"

// Helpers shared by the measurement and reply tests.

// comm.set naming COM1: start-up opens that port and the WindowModel is ready.
inline const QByteArray kOpenPort = QByteArrayLiteral("1,9600\r\n");

// The title of the WindowModel's plain messages.
inline const QString kProgramName = QStringLiteral("HygroBench");

// The text the reply box shows for received bytes: a space before each byte.
inline QString replyTextOf(const QByteArray &data)
{
    return data.isEmpty() ? QString() : QLatin1Char(' ') + QString::fromLatin1(data.toHex(' ').toUpper());
}

// The log entry of a frame written to the fake line.
inline QString writeEntry(const QByteArray &frame)
{
    return QStringLiteral("write ") + QString::fromLatin1(frame.toHex(' ').toUpper());
}
