#pragma once

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QString>
#include <QTextDocument>

// Puts text in a box unless it already shows it: polling writes the same
// request and, often, the same values at every tick, and a fresh setText
// lays the line out and repaints the box again for nothing.
inline void showText(QLineEdit *box, const QString &text)
{
    if (box->text() != text)
        box->setText(text);
}

// Replaces what a plain text box holds. The box's own setPlainText() and
// clear() do the same and then also work out where its cursor is to scroll
// it into view, which costs as much as laying out the text again; after a
// fresh document the cursor is at the start and the view at the top anyway.
inline void showPlainText(QPlainTextEdit *box, const QString &text)
{
    QTextDocument *document = box->document();
    if (text.isEmpty() && document->isEmpty())
        return;
    document->setPlainText(text);
}
