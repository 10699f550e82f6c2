#pragma once

#include "cli/Arguments.h"
#include "core/LinkSettings.h"

#include <QString>

#include <optional>

namespace cli {

// The line to open: --port (a device, or COM1 to COM16 through the port map,
// with the window's mapping from ports.set; another COMn is the platform's
// own name) and --rate, else what the window saved in comm.set (else 9600),
// with the parity and stop bits asked. Empty, with the reason in *error, when
// no port is given or saved. Reads the window's settings files where the
// window reads them, and makes no file or folder.
std::optional<LinkSettings> chooseLine(const Invocation &run, const QString &exeDir, QString *error);

} // namespace cli
