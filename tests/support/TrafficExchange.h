/*
 * Builds an Exchange from hex strings, so a test can state request, reply and outcome in one call.
 */
#pragma once

#include "core/Exchange.h"

#include <QDateTime>

#include <cstdint>

// An exchange as the traffic table takes it, sent at 2026-12-31 12:00:00.005.
inline Exchange exchangeOf(const char *request, const char *reply, Exchange::Result result, qint64 roundTripUs,
                           std::uint8_t code = 0)
{
    Exchange e;
    e.request = QByteArray::fromHex(request);
    e.reply = QByteArray::fromHex(reply);
    e.result = result;
    e.roundTripUs = roundTripUs;
    e.exceptionCode = code;
    // Local time, so the epoch value varies with the machine's zone.
    e.sentAtMs = QDateTime(QDate(2026, 12, 31), QTime(12, 0, 0, 5)).toMSecsSinceEpoch();
    return e;
}
