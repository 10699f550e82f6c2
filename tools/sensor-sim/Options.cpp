/*
 * Turns the command line into an Options struct and refuses combinations the simulator cannot run
 * with. Arguments are read left to right, each handler writing straight into the caller's struct,
 * so after a failure the struct may be half filled. Checks that relate one option to another wait
 * until the whole line is read, which lets options come in any order. The number parsers and the
 * register range test are shared with the simulator's text commands, so both inputs accept the
 * same values.
 */
#include "Options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace sim {

const char *const kUsage =
    "usage: sensor-sim (--link PATH | --tty PATH) [--address N[,N]...] [--baud N] [--check-rate]\n"
    "                  [--paced] [--log FILE] [--seed N] [--no-drift] [--drift-step S]\n"
    "                  [--temp C[,C]...] [--hum P[,P]...] [--fault FAULT]...\n"
    "                  [--fault-rate P --fault-mix FAULT,FAULT,...]\n";

bool parseInt(const std::string &text, long long &value)
{
    // strtoll reads an empty text as 0 without setting errno, and `end` would then point at the
    // terminator, so without this test "" would pass as a number.
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(text.c_str(), &end, 10);
    // The end test refuses trailing characters, such as "12x" or "12 ", and errno refuses values
    // beyond long long. `value` has been written even when the result is false.
    return errno == 0 && *end == '\0';
}

bool parseDouble(const std::string &text, double &value)
{
    if (text.empty())
        return false;
    char *end = nullptr;
    errno = 0;
    value = std::strtod(text.c_str(), &end);
    // strtod also accepts "inf" and "nan"; isfinite keeps them away from the rounding and range
    // tests that follow.
    return errno == 0 && *end == '\0' && std::isfinite(value);
}

bool fitsRegister(double value)
{
    const double hundredths = std::round(value * 100.0);
    return hundredths >= -32768.0 && hundredths <= 65535.0;
}

// With the single value 25, sensor 2 gets 25 + 2 = 27. A longer list is indexed with at(), which
// throws when it has no entry for the sensor, so the list length must have been checked first.
double setPointOf(const std::vector<double> &values, std::size_t index)
{
    return values.size() == 1 ? values.front() + static_cast<double>(index) : values.at(index);
}

bool parseOptions(const std::vector<std::string> &args, Options &options, std::string &error)
{
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string &arg = args[i];
        // Advancing `i` here makes the loop skip the value. `arg` stays bound to the option's own
        // name, so messages built afterwards still name the option. The next argument is taken as
        // it is, even if it starts with dashes.
        auto value = [&](std::string &out) {
            if (i + 1 >= args.size()) {
                error = arg + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        // Both limits are inclusive.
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
        auto readingValues = [&](std::vector<double> &out) {
            std::string text;
            if (!value(text))
                return false;
            // Clearing first makes the given list replace the default set point, and a repeated
            // option replace the earlier one.
            out.clear();
            for (const std::string &item : splitAt(text, ',')) {
                double reading = 0.0;
                if (!parseDouble(item, reading) || !fitsRegister(reading)) {
                    error = "bad value for " + arg + ": " + text;
                    return false;
                }
                out.push_back(reading);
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
            if (!value(text))
                return false;
            // Drops the default address 1, so only the listed sensors exist.
            options.addresses.clear();
            for (const std::string &item : splitAt(text, ',')) {
                if (!parseInt(item, n) || n < 1 || n > 247) {
                    error = "bad value for --address: " + text;
                    return false;
                }
                options.addresses.push_back(static_cast<int>(n));
            }
        } else if (arg == "--check-rate") {
            options.checkRate = true;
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
            // The upper limit is the largest 32-bit unsigned value, so the cast below keeps the
            // number whole.
            if (!intValue(0, 4294967295LL, n))
                return false;
            options.seed = static_cast<unsigned>(n);
        } else if (arg == "--no-drift") {
            options.drift = false;
        } else if (arg == "--drift-step") {
            std::string text;
            if (!value(text))
                return false;
            // Zero is refused because it is the value the field holds when the option is absent.
            if (!parseDouble(text, options.driftStep) || options.driftStep <= 0.0 || options.driftStep > 600.0) {
                error = "bad value for " + arg + ": " + text;
                return false;
            }
        } else if (arg == "--temp") {
            if (!readingValues(options.temperatures))
                return false;
        } else if (arg == "--hum") {
            if (!readingValues(options.humidities))
                return false;
        } else if (arg == "--fault") {
            Fault fault;
            if (!value(text) || !parseFault(text, fault, error))
                return false;
            // Repeated --fault options add up, whereas a repeated --fault-mix starts its list
            // afresh.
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
            for (const std::string &item : splitAt(text, ',')) {
                Fault fault;
                if (!parseFault(item, fault, error))
                    return false;
                options.faultMix.push_back(fault);
            }
        } else if (arg == "--help" || arg == "-h") {
            // Returning false with an empty error lets the caller tell a request for help from a
            // bad command line.
            error.clear();
            return false;
        } else {
            error = "unknown option " + arg;
            return false;
        }
    }
    // The two are equal both when neither is given and when both are, so one comparison refuses
    // either case.
    if (options.link.empty() == options.tty.empty()) {
        error = "give exactly one of --link and --tty";
        return false;
    }
    for (const std::vector<double> *points : {&options.temperatures, &options.humidities}) {
        // This length test must come before the loop below, whose setPointOf call would throw on a
        // list that is too short.
        if (points->size() != 1 && points->size() != options.addresses.size()) {
            error = "give one --temp and --hum value, or one per address";
            return false;
        }
        // A single value grows with the sensor index, so it can fit for the first sensor and not
        // for a later one: 655 is fine for index 0, but index 1 gets 656, or 65600 hundredths,
        // which is over 65535.
        for (std::size_t i = 0; i < options.addresses.size(); ++i) {
            if (!fitsRegister(setPointOf(*points, i))) {
                error = "set point out of range for address " + std::to_string(options.addresses[i]);
                return false;
            }
        }
    }
    if (options.checkRate && options.link.empty()) {
        error = "--check-rate needs --link (a tty's far end is not ours to read)";
        return false;
    }
    // The simulator picks a random index up to the size of the mix minus one, which has no meaning
    // for an empty mix.
    if (options.faultRate > 0.0 && options.faultMix.empty()) {
        error = "--fault-rate needs --fault-mix";
        return false;
    }
    return true;
}

} // namespace sim
