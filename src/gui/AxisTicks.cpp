/*
 * Chooses round steps for two value ranges and a time range. Both value scales get the same number
 * of intervals, so their grid lines can coincide. Time ticks are laid on multiples of the step in
 * local time, then shifted back by the UTC offset.
 */
#include "gui/AxisTicks.h"

#include <algorithm>
#include <cmath>

namespace axisticks {

namespace {

constexpr double kEpsilon = 1e-9;

// The least round step with which `intervals` steps from a multiple of it cover [min, max].
ValueScale scaleFor(double min, double max, int intervals)
{
    // A flat or reversed range becomes one unit high, as log10 needs a positive argument.
    if (!(max > min))
        max = min + 1;
    static const double mantissas[] = {1, 2, 2.5, 5};
    // Steps grow from a decade below the even share: 0 to 10 in 5 intervals passes 1, which
    // reaches only 5, and takes 2.
    for (int exponent = int(std::floor(std::log10((max - min) / intervals))) - 1;; ++exponent) {
        for (const double mantissa : mantissas) {
            const double step = mantissa * std::pow(10.0, exponent);
            const double low = std::floor(min / step + kEpsilon) * step;
            if (low + intervals * step >= max - kEpsilon * step)
                return {low, step, intervals};
        }
    }
}

double emptyShare(const ValueScale &scale, double min, double max)
{
    return 1 - std::max(0.0, max - min) / (scale.high() - scale.low);
}

} // namespace

std::pair<ValueScale, ValueScale> sharedScales(double min1, double max1, double min2, double max2)
{
    std::pair<ValueScale, ValueScale> best;
    // Above the largest possible share, 1 for a flat range, so the first candidate is taken.
    double bestEmpty = 2;
    for (const int intervals : {5, 4, 6}) {
        const ValueScale first = scaleFor(min1, max1, intervals);
        const ValueScale second = scaleFor(min2, max2, intervals);
        const double empty = std::max(emptyShare(first, min1, max1), emptyShare(second, min2, max2));
        // On a tie the earlier count stays, 5 before 4 before 6.
        if (empty < bestEmpty - kEpsilon) {
            best = {first, second};
            bestEmpty = empty;
        }
    }
    return best;
}

int decimals(double step)
{
    int digits = 0;
    // Counts tenfold shifts until the step is whole: 0.25 gives 2. The tolerance absorbs rounding
    // error.
    for (double scaled = step; digits < 6 && std::abs(scaled - std::round(scaled)) > 1e-6 * scaled; scaled *= 10)
        ++digits;
    return digits;
}

qint64 timeStep(qint64 spanMs)
{
    static const qint64 steps[] = {1'000,     2'000,     5'000,     10'000,    15'000,     30'000,
                                   60'000,    120'000,   300'000,   600'000,   900'000,    1'800'000,
                                   3'600'000, 7'200'000, 10'800'000, 21'600'000};
    for (const qint64 step : steps) {
        // At most six steps span the range, until it exceeds 36 hours: 10 minutes gives 2-minute
        // steps.
        if (spanMs <= 6 * step)
            return step;
    }
    return steps[std::size(steps) - 1];
}

QList<qint64> timeTicks(qint64 startMs, qint64 endMs, qint64 stepMs, int utcOffsetS)
{
    QList<qint64> ticks;
    if (stepMs <= 0 || endMs <= startMs)
        return ticks;
    const qint64 offset = qint64(utcOffsetS) * 1000;
    const qint64 local = startMs + offset;
    const qint64 below = local / stepMs - (local % stepMs < 0 ? 1 : 0); // rounded down, also before 1970
    // A tick exactly at the start is left out, one at the end is kept.
    for (qint64 tick = (below + 1) * stepMs; tick <= endMs + offset; tick += stepMs)
        ticks << tick - offset;
    return ticks;
}

} // namespace axisticks
