#pragma once

#include "core/Message.h"

class QWidget;

// Where the window's messages go. The real sink shows a modal box with an OK
// button; tests record them instead.
class MessageSink
{
public:
    virtual ~MessageSink() = default;
    // Returns once the operator has acknowledged the message.
    virtual void show(QWidget *parent, const Message &message) = 0;
};

class MessageBoxSink : public MessageSink
{
public:
    void show(QWidget *parent, const Message &message) override;
};
