/*
 * Builds the three lines that close a polling run from the count of each result and the list of
 * round trips.
 */
#include "cli/PollSummary.h"

#include "cli/RecordFormat.h"

namespace {

QString milliseconds(qint64 us)
{
    return QStringLiteral("%1 ms").arg(us / 1000.0, 0, 'f', 3);
}

} // namespace

QStringList pollSummary(qint64 polls, const std::array<qint64, Exchange::kResultCount> &results,
                        const QList<qint64> &roundTripsUs)
{
    qint64 exchanges = 0;
    QStringList counts;
    // The index is both the place in results and the Exchange::Result it stands for, so a result
    // is listed even at zero.
    for (int r = 0; r < Exchange::kResultCount; ++r) {
        exchanges += results[static_cast<size_t>(r)];
        counts << QStringLiteral("%1 %2").arg(recordformat::resultName(static_cast<Exchange::Result>(r)))
                      .arg(results[static_cast<size_t>(r)]);
    }
    // Anything but NoReply counts as a reply, a CRC error included.
    const qint64 replies = exchanges - results[Exchange::NoReply];
    const QString trips = roundTripsUs.isEmpty()
        ? QStringLiteral("round trip: no reply")
        : QStringLiteral("round trip: median %1, p99 %2")
              .arg(milliseconds(exchange::quantile(roundTripsUs, 0.5)),
                   milliseconds(exchange::quantile(roundTripsUs, 0.99)));
    return {QStringLiteral("%1 polls, %2 replies").arg(polls).arg(replies), counts.join(QStringLiteral(", ")), trips};
}
