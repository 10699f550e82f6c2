#pragma once

#include "core/Exchange.h"
#include "core/Reading.h"

#include <QString>

#include <optional>

// One request as the command line reports it: the exchange, and what the
// WindowModel made of its reply.
struct Record
{
    Exchange exchange;
    bool measurement = false;
    std::optional<Reading> reading; // a measurement reply decoded for it
    QString address;                // a device command answered correctly: the address the window shows
};
