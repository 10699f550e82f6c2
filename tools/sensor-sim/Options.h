#pragma once

#include "Faults.h"

#include <string>
#include <vector>

namespace sim {

struct Options
{
    std::string link;       // --link: make a pty and point this symlink at it
    std::string tty;        // --tty: use this existing tty instead
    std::vector<int> addresses{1}; // --address 1,7,12: one sensor each, on one bus
    int baud = 9600;
    bool checkRate = false; // --check-rate: frames are heard only at --baud as the far end set it
    bool paced = false;     // --paced: replies a character time per byte at --baud
    std::string logPath;
    unsigned seed = 1;
    bool drift = true;
    double driftStep = 0.0; // --drift-step: seconds of drift per reading, not the clock's
    // Set points, one per sensor; a single value serves every sensor, the
    // k-th (from 0) reading it plus k, so each sensor reads its own.
    std::vector<double> temperatures{25.0};
    std::vector<double> humidities{45.0};
    std::vector<Fault> faults;
    double faultRate = 0.0;
    std::vector<Fault> faultMix;
};

// Reads the command line; on failure returns false with the reason in `error`.
bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error);

// Parses a whole decimal number or a decimal fraction; false on anything else.
bool parseInt(const std::string &text, long long &value);
bool parseDouble(const std::string &text, double &value);

// True when a reading in degrees or percent fits a 16-bit register in hundredths.
bool fitsRegister(double value);

// The set points of sensor `index` from a list as `Options` holds it.
double setPointOf(const std::vector<double> &values, std::size_t index);

extern const char *const kUsage;

} // namespace sim
