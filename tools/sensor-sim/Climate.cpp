#include "Climate.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr double kPullPerSecond = 1.0 / 90.0;   // how fast a reading returns to its set point
constexpr double kTempNoise = 0.03;              // degrees per square root of a second
constexpr double kHumNoise = 0.08;               // percent per square root of a second
constexpr double kLongestStep = 600.0;           // after a long idle time, drift as for ten minutes

} // namespace

Climate::Climate(double temperature, double humidity, bool drift, unsigned seed, double step)
    : m_setTemperature(temperature)
    , m_setHumidity(humidity)
    , m_current{temperature, humidity}
    , m_drift(drift)
    , m_step(step)
    , m_rng(seed)
{
}

void Climate::setTemperature(double celsius)
{
    m_setTemperature = celsius;
    m_current.temperature = celsius;
}

void Climate::setHumidity(double percent)
{
    m_setHumidity = percent;
    m_current.humidity = percent;
}

void Climate::reseed(unsigned seed)
{
    m_rng.seed(seed);
    m_current = {m_setTemperature, m_setHumidity};
    m_lastUpdate = -1.0;
}

Readings Climate::readingsAt(double now)
{
    if (!m_drift)
        return m_current;
    if (m_lastUpdate >= 0.0) {
        const double dt = m_step > 0.0 ? m_step : std::min(std::max(now - m_lastUpdate, 0.0), kLongestStep);
        std::normal_distribution<double> noise(0.0, 1.0);
        const double pull = std::min(1.0, kPullPerSecond * dt);
        const double spread = std::sqrt(dt);
        m_current.temperature += (m_setTemperature - m_current.temperature) * pull
            + kTempNoise * spread * noise(m_rng);
        m_current.humidity += (m_setHumidity - m_current.humidity) * pull
            + kHumNoise * spread * noise(m_rng);
        if (m_setHumidity >= 0.0 && m_setHumidity <= 100.0)
            m_current.humidity = std::clamp(m_current.humidity, 0.0, 100.0);
    }
    m_lastUpdate = now;
    return m_current;
}

} // namespace sim
