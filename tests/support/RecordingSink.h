#pragma once

#include "ui/MessageSink.h"

#include <QList>
#include <functional>

// Records the window's messages instead of showing them. onShow, when set,
// runs while the "box" is open (for example to let timer ticks pass).
class RecordingSink : public MessageSink
{
public:
    QList<Message> messages;
    std::function<void(const Message &)> onShow;

    void show(QWidget *, const Message &message) override
    {
        messages << message;
        if (onShow)
            onShow(message);
    }
    QStringList texts() const
    {
        QStringList list;
        for (const Message &m : messages)
            list << m.text;
        return list;
    }
    void clear() { messages.clear(); }
};
