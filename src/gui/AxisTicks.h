#pragma once

#include <QList>

#include <utility>

// Where a chart's axes put their ticks: at round values, both value axes on
// one grid, and the time axis at round times of day.
namespace axisticks {

// A value axis from `low` to high(), a tick every `step`.
struct ValueScale
{
    double low = 0;
    double step = 1;
    int intervals = 1;
    double high() const { return low + intervals * step; }
};

// Two value axes on one grid: each covers its range [min, max] from a
// multiple of a round step (1, 2, 2.5 or 5 times a power of ten), and both
// have the same number of intervals (4 to 6), the one at which the worse of
// the two leaves the least of its height empty.
std::pair<ValueScale, ValueScale> sharedScales(double min1, double max1, double min2, double max2);

// The digits after the point that the labels of a scale with this step need.
int decimals(double step);

// The round step (1 s to 6 h) of time ticks over a span: the least that gives
// at most 6 intervals.
qint64 timeStep(qint64 spanMs);

// The ticks after startMs up to endMs (ms since the epoch) at whole
// multiples of stepMs in the local time, whose offset from UTC is utcOffsetS.
QList<qint64> timeTicks(qint64 startMs, qint64 endMs, qint64 stepMs, int utcOffsetS);

} // namespace axisticks
