#pragma once

#include "core/CommSettings.h"

#include <QString>

#include <optional>

// The port and rate the WindowModel starts with: the window's port number n
// ("COMn"), and, for a device path given on the command line, the device
// that number stands for.
struct PortChoice
{
    int number = 0;
    int rate = 0;
    QString device; // empty: the window's mapping of COMn
};

// --port and --rate as given (empty when not given) over the saved settings.
// A path takes port number 1. Empty, with the reason in *error, when neither
// names a port or COMn is outside COM1 to COM16.
std::optional<PortChoice> choosePort(const QString &port, const QString &rate,
                                     const std::optional<commset::Values> &saved, QString *error);
