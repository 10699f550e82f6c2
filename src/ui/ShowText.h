#pragma once

#include <QLineEdit>
#include <QString>

// Puts text in a box unless it already shows it: polling writes the same
// request and, often, the same values at every tick, and a fresh setText
// lays the line out and repaints the box again for nothing.
inline void showText(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

