#pragma once

#include "core/Exchange.h"

#include <QList>
#include <QStringList>

#include <array>

// What a polling run printed at its end: the requests sent, the exchanges
// with a reply, each result's count and the round trips of the replies.
QStringList pollSummary(qint64 polls, const std::array<qint64, Exchange::kResultCount> &results,
                        const QList<qint64> &roundTripsUs);
