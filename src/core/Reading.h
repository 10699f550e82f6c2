#pragma once

#include <QList>

#include "core/Exchange.h"

#include <optional>

// One decoded measurement reply: for recording, the trend and the faces.
struct Reading
{
    qint64 timeMs = 0; // when the reply was decoded, ms since the epoch (UTC)
    // The two values as the window shows them after the reply, display
    // offsets included; empty where the box shows "0" without a value (an
    // error reading, 65535, or nothing decoded yet).
    std::optional<double> temperature;
    std::optional<double> humidity;
    QList<int> registers;      // the raw register values, 0 to 65535, in reply order
    bool errorReading = false; // a register of this reply read 65535
    // The result of the exchange the reply completed; empty when it completed
    // none of its own (it came late, or as a second answer).
    std::optional<Exchange::Result> result;
};
