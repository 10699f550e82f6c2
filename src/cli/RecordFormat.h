#pragma once

#include "cli/CommandLine.h"
#include "cli/Record.h"

#include <QString>

// The lines the command line prints for a record.
namespace recordformat {

// "correct", "crc-error", "exception", "other-sender", "incomplete", "no-reply".
QString resultName(Exchange::Result result);

// The values as the window shows them: "25.62 °C  4.50 %" for a reading, the
// address for a device command. Empty when there is nothing to show.
QString text(const Record &record);

QString csvHeader(bool measurement);
// ISO time (UTC), the values, the raw registers, the result and its words.
QString csvLine(const Record &record);
QString jsonLine(const Record &record);

} // namespace recordformat
