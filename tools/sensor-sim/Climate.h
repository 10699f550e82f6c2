#pragma once

#include "Sensor.h"

#include <random>

namespace sim {

// The air around the sensor: readings that wander slowly around set points,
// pulled back towards them, so a polled display looks alive.
class Climate
{
public:
    // A step above 0 drifts as if that many seconds passed between readings,
    // whatever the clock says, so one seed gives one series of readings.
    Climate(double temperature, double humidity, bool drift, unsigned seed, double step = 0.0);

    // Sets a point and the present reading to it at once.
    void setTemperature(double celsius);
    void setHumidity(double percent);

    // The readings back at their set points, drifting from `seed` as a new
    // Climate would.
    void reseed(unsigned seed);

    // The readings at monotonic time `now` (seconds).
    Readings readingsAt(double now);
    // The readings as last served, without drifting.
    Readings peek() const { return m_current; }

private:
    double m_setTemperature;
    double m_setHumidity;
    Readings m_current;
    bool m_drift;
    double m_step;
    std::mt19937 m_rng;
    double m_lastUpdate = -1.0;
};

} // namespace sim
