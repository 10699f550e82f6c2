#pragma once

#include "Bus.h"
#include "Climate.h"
#include "EventLog.h"
#include "Faults.h"
#include "Line.h"
#include "Options.h"
#include "Sensor.h"

#include <deque>
#include <optional>
#include <random>
#include <string>

namespace sim {

// The sensors on their line: finds frames by the 3.5-character silence, hears
// them (at the line's rate, if asked to check it), answers them as the bus
// does, plays the reply out piece by piece as the faults say, writes noise on
// the line when asked, and takes commands from stdin. Everything runs in one
// poll loop that sleeps until the next byte, command, signal or due write.
class Simulator
{
public:
    explicit Simulator(const Options &options);

    // Runs until `quit`, SIGTERM or SIGINT; returns the exit code.
    int run();

private:
    struct Outgoing
    {
        Plan plan;
        std::vector<std::pair<std::size_t, std::uint8_t>> newAddresses;
        std::size_t piece = 0;   // the piece being written
        std::size_t offset = 0;  // bytes of it already written
        double due = 0.0;        // when the current piece may start
        double started = -1.0;   // when the first byte went out
        Bytes written;
    };

    bool openLine(std::string &error);
    void closeLine();
    void readLine(double now);
    void endFrame(double now);
    void queueReply(const Bytes &request, const BusAnswer &answer, double now);
    void writeDue(double now);
    void setNoise(long long rate);
    void writeNoise(double now);
    void readCommands();
    void handleCommand(const std::string &command);
    // `set ...`, for the sensor `device` is and `climate` drifts.
    void handleSet(const std::vector<std::string> &w, const std::string &ok, Device &device,
                   Climate &climate);
    std::string statsJson() const;
    void say(const std::string &text);
    double nextDeadline() const;
    bool wantsToWrite(double now) const;

    Options m_options;
    Line m_line;
    EventLog m_log;
    std::vector<Device> m_devices;   // one per --address, in its order
    std::vector<Climate> m_climates; // their readings
    std::mt19937 m_rng;
    double m_silence;

    std::vector<Fault> m_faults;      // until `fault none`
    std::vector<Fault> m_onceFaults;  // for the next reply only

    Bytes m_rx;
    double m_rxFirst = 0.0;
    double m_rxLast = 0.0;
    std::deque<Outgoing> m_outgoing;

    // Random bytes at m_noiseRate per second, owed bytes kept as credit.
    std::mt19937 m_noiseRng;
    long long m_noiseRate = 0;
    double m_noiseCredit = 0.0;
    double m_noiseClock = 0.0;

    std::string m_commandBuffer;
    bool m_stdinOpen = true;
    bool m_quit = false;

    struct Counters
    {
        long long frames = 0;
        long long badCrc = 0;
        long long ignored = 0;
        long long wrongRate = 0;
        long long collisions = 0;
        long long replies = 0;
        long long exceptions = 0;
        long long withheld = 0;
        long long faulted = 0;
        long long lineCloses = 0;
        long long noiseBytes = 0;
    } m_counters;
};

} // namespace sim
