/*
 * Settles which device to open and at what rate, taking each from the command line first and the
 * saved settings second.
 */
#include "cli/LineChoice.h"

#include "cli/Words.h"
#include "core/PortMap.h"
#include "core/SettingsFiles.h"

namespace cli {

std::optional<LinkSettings> chooseLine(const Invocation &run, const QString &exeDir, QString *error)
{
    const SettingsFiles settings = SettingsFiles::forReading(exeDir);
    std::optional<commset::Values> saved;
    if (run.port.isEmpty() || !run.rate)
        saved = settings.readCommSet();
    // Past this check an empty --port implies a saved port from 1 to kPortCount, which the
    // dereference of saved below relies on.
    if (run.port.isEmpty() && (!saved || saved->port < 1 || saved->port > PortMap::kPortCount)) {
        *error = words::say(u"No port given (--port) and none saved in comm.set.",
                            u"未指定端口（--port），comm.set 中也没有保存。");
        return std::nullopt;
    }
    // COMn opens what the window's mapping names (HYGROBENCH_COMn still wins);
    // any other --port is the device itself.
    const int number = run.port.isEmpty() ? saved->port : PortMap::numberOf(run.port);
    LinkSettings line;
    // Zero means a name with no place in the map, opened as given.
    if (number) {
        PortMap ports;
        ports.setMapping(settings.readPortOptions().devices);
        line.device = ports.device(number);
    } else {
        line.device = run.port;
    }
    // With neither rate, baud keeps the default of LinkSettings.
    if (run.rate)
        line.baud = *run.rate;
    else if (saved && saved->rate > 0)
        line.baud = saved->rate;
    line.parity = run.parity;
    line.stopBits = run.stopBits;
    return line;
}

} // namespace cli
