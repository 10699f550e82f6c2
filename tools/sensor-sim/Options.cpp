#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sim {

const char *const kUsage =
    "usage: sensor-sim (--link PATH | --tty PATH) [--address N] [--baud N] [--paced] [--log FILE]\n"
    "                  [--seed N] [--no-drift] [--drift-step S] [--temp C] [--hum P] [--fault FAULT]...\n"
    "                  [--fault-rate P --fault-mix FAULT,FAULT,...]\n";

bool parseInt(const std::string &text, long long &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    return errno == 0 && *end == '\0';
}

bool parseDouble(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool fitsRegister(double value)
{
    const double hundredths = std::round(value * 100.0);
    return hundredths >= -32768.0 && hundredths <= 65535.0;
}

bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        auto intValue = [&](long long low, long long high, long long &out) {
            std::string text;
            if (!value(text))
                return false;
            if (!parseInt(text, out) || out < low || out > high) {
                error = "bad value for " + arg + ": " + text;
                return false;
            }
            return true;
        };
        auto readingValue = [&](double &out) {
            std::string text;
            if (!value(text))
                return false;
            if (!parseDouble(text, out) || !fitsRegister(out)) {
                error = "bad value for " + arg + ": " + text;
                return false;
            }
            return true;
        };
        long long n = 0;
        std::string text;
        if (arg == "--link") {
            if (!value(options.link))
                return false;
        } else if (arg == "--tty") {
            if (!value(options.tty))
                return false;
        } else if (arg == "--address") {
            if (!intValue(1, 247, n))
                return false;
            options.address = static_cast<int>(n);
        } else if (arg == "--baud") {
            if (!intValue(50, 4000000, n))
                return false;
            options.baud = static_cast<int>(n);
        } else if (arg == "--paced") {
            options.paced = true;
        } else if (arg == "--log") {
            if (!value(options.logPath))
                return false;
        } else if (arg == "--seed") {
            if (!intValue(0, 4294967295LL, n))
                return false;
            options.seed = static_cast<unsigned>(n);
        } else if (arg == "--no-drift") {
            options.drift = false;
        } else if (arg == "--drift-step") {
            std::string text;
            if (!value(text))
                return false;
            if (!parseDouble(text, options.driftStep) || options.driftStep <= 0.0 || options.driftStep > 600.0) {
                error = "bad value for " + arg + ": " + text;
                return false;
            }
        } else if (arg == "--temp") {
            if (!readingValue(options.temperature))
                return false;
        } else if (arg == "--hum") {
            if (!readingValue(options.humidity))
                return false;
        } else if (arg == "--fault") {
            Fault fault;
            if (!value(text) || !parseFault(text, fault, error))
                return false;
            options.faults.push_back(fault);
        } else if (arg == "--fault-rate") {
            if (!value(text))
                return false;
            if (!parseDouble(text, options.faultRate) || options.faultRate < 0.0
                || options.faultRate > 1.0) {
                error = "bad value for --fault-rate: " + text;
                return false;
            }
        } else if (arg == "--fault-mix") {
            if (!value(text))
                return false;
            options.faultMix.clear();
            std::size_t from = 0;
            while (from <= text.size()) {
                const std::size_t comma = text.find(',', from);
                const std::string item = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                Fault fault;
                if (!parseFault(item, fault, error))
                    return false;
                options.faultMix.push_back(fault);
                if (comma == std::string::npos)
                    break;
                from = comma + 1;
            }
        } else if (arg == "--help" || arg == "-h") {
            error.clear();
            return false;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    if (options.link.empty() == options.tty.empty()) {
        error = "give exactly one of --link and --tty";
        return false;
    }
    if (options.faultRate > 0.0 && options.faultMix.empty()) {
        error = "--fault-rate needs --fault-mix";
        return false;
    }
    return true;
}

} // namespace sim
