#pragma once

#include <QtGlobal>

#include <chrono>

// The two clocks an exchange is timed with, read straight from the standard
// library: they run for every request and reply, where Qt's timer classes
// add calls of their own around the same system clocks.
namespace timing {

// A monotonic time in nanoseconds, for durations and deadlines only.
inline qint64 monotonicNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline qint64 monotonicMs()
{
    return monotonicNs() / 1000000;
}

// The wall clock: ms since the epoch (1970-01-01 UTC).
inline qint64 wallMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace timing
