#pragma once

#include <cstdio>
#include <string>

namespace sim {

// The machine-readable log: one JSON object per line, flushed per line, so a
// test or benchmark can follow it while the simulator runs.
class EventLog
{
public:
    EventLog() = default;
    ~EventLog();
    EventLog(const EventLog &) = delete;
    EventLog &operator=(const EventLog &) = delete;

    bool open(const std::string &path);

    // `rate`: the far end's rate when the sensor checks it (heard only at
    // `ownRate`), -1 when it does not.
    void received(double t, double tEnd, const std::string &hex, bool crcOk, int rate = -1,
                  int ownRate = 0);
    void sent(double t, double tEnd, const std::string &hex, const std::string &fault,
              const std::string &faultText);
    // A reply the sensor had but did not send (the fault says why).
    void withheld(double t, const std::string &fault);
    void line(double t, bool open, const std::string &path);
    // Noise switched to `rate` bytes per second; `bytes` written so far in all.
    void noise(double t, long long rate, long long bytes);

private:
    void write(const std::string &json);

    std::FILE *m_file = nullptr;
};

// CLOCK_MONOTONIC in seconds.
double monotonicNow();
// A JSON string literal for `text`.
std::string jsonString(const std::string &text);
// Seconds with microsecond precision, as the log writes them.
std::string jsonTime(double t);

} // namespace sim
