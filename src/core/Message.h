#pragma once

#include <QString>

// What one message to the operator says. A face shows it and returns once it
// has been acknowledged (the window: a modal box with an OK button).
struct Message
{
    enum Icon { NoIcon, Warning };
    Icon icon = NoIcon;
    QString title;
    QString text;
};
