#pragma once

#include <QList>
#include <QString>

#include "core/Exchange.h"

// One decoded measurement as the window shows it: for recording, the trend
// and the command line.
struct Reading
{
    qint64 timeMs = 0;          // when the reply was decoded, ms since the epoch (UTC)
    QString temperature;        // the texts of the two value boxes after the reply
    QString humidity;
    QList<int> registers;       // the raw register values, 0 to 65535, in reply order
    Exchange::Result result = Exchange::Correct;
};
