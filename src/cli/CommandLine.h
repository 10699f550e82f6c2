#pragma once

#include "core/WindowModel.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

// What the command line asks for.
enum class Command { Read, Poll, Address, SetAddress, Calibrate };
enum class Format { Text, Csv, Json };

struct Invocation
{
    Command command = Command::Read;
    QString port;      // as given: a device path or COMn; empty: the saved port
    QString rate;      // as given; empty: the saved rate, else 9600
    int timeoutMs = 1000;
    Format format = Format::Text;
    bool verbose = false;
    int count = 0;     // poll: stop after this many requests; 0: at Ctrl+C
    bool writeTemperature = false; // calibrate
    bool writeHumidity = false;
    // Texts for the WindowModel's fields, typed as the operator types them:
    // its checks judge them.
    std::vector<std::pair<Field, QString>> inputs;
};

// Parses the arguments (the program's name first). --help and --version
// print and end the program. A usage error gives an empty result and the
// English message in *error.
std::optional<Invocation> parseCommandLine(const QStringList &arguments, QString *error);
