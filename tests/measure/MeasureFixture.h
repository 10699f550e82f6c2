#pragma once

#include "WindowFixture.h"

#include <QPalette>
#include <QPlainTextEdit>

// Helpers shared by the measurement and reply tests.

// comm.set naming COM1: start-up opens that port and sets CommReady.
inline const QByteArray kOpenPort = QByteArrayLiteral("1,9600\r\n");

// The text txtState shows for received bytes: a space before each byte.
inline QString replyTextOf(const QByteArray &data)
{
    return data.isEmpty() ? QString() : QLatin1Char(' ') + QString::fromLatin1(data.toHex(' ').toUpper());
}

inline void setReplyBox(const WindowFixture &f, const QString &text)
{
    f.find<QPlainTextEdit>("txtState")->setPlainText(text);
}

inline QColor textColour(const WindowFixture &f, const char *name)
{
    return f.edit(name)->palette().color(QPalette::Text);
}
