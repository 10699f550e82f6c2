// sensor-sim: a temperature-and-humidity sensor answering Modbus RTU on a
// pseudo-terminal or a tty, with faults to switch on for tests and soaks.

#include "Options.h"
#include "Simulator.h"

#include <cstdio>

int main(int argc, char **argv)
{
    sim::Options options;
    std::string error;
    if (!sim::parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error)) {
        if (!error.empty())
            std::fprintf(stderr, "sensor-sim: %s\n", error.c_str());
        std::fputs(sim::kUsage, stderr);
        return error.empty() ? 0 : 2;
    }
    sim::Simulator simulator(options);
    return simulator.run();
}
