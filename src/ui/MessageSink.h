#pragma once

#include "core/Message.h"

#include <QString>

class QWidget;

// Where the window's messages and file questions go. The real sink shows a
// modal box with an OK button and the file dialog; tests record and script
// them instead.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    // Returns once the operator has acknowledged the message.
    virtual void show(QWidget *parent, const Message &message) = 0;
    // The file the operator chose to save into, starting at suggested; empty
    // when cancelled. A file that will be appended to is not asked about as
    // one to be replaced.
    enum SaveMode { Replace, Append };
    virtual QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                                   const QString &filter, SaveMode mode = Replace)
    {
        Q_UNUSED(parent) Q_UNUSED(title) Q_UNUSED(filter) Q_UNUSED(mode)
        return suggested;
    }
};

class MessageBoxSink : public MessageSink
{
public:
    void show(QWidget *parent, const Message &message) override;
    QString chooseSaveFile(QWidget *parent, const QString &title, const QString &suggested,
                           const QString &filter, SaveMode mode = Replace) override;
};
