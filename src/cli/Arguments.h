#pragma once

#include "core/LinkSettings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace cli {

enum class Command { Read, Poll, Check, Address, SetAddress, Calibrate, Ports, Scan };
enum class Format { Text, Csv, Json };

// What one run of the command line does, every value checked.
struct Invocation
{
    Command command = Command::Read;

    // The line. An empty port: the one saved in comm.set; no rate: the saved
    // one, else 9600.
    QString port;
    std::optional<qint32> rate;
    LinkSettings::Parity parity = LinkSettings::Parity::None;
    int stopBits = 1;
    int timeoutMs = 1000;
    int retries = 0;   // a request that got no whole reply goes again this many times
    bool echo = false; // the adapter hears its own request: drop that copy

    Format format = Format::Text;
    bool verbose = false;

    // read, poll, check: the sensors asked, in order, and what is read.
    QList<int> addresses{1};
    int function = 3;
    int start = 0;
    int registers = 2;
    double tempOffset = 0.0;
    double humOffset = 0.0;
    int periodMs = 1000; // poll, check
    int count = 0;       // poll: requests per sensor, 0 until interrupted; check: readings per sensor

    // check: the reference values and how far a reading may be from them.
    std::optional<double> referenceTemp;
    std::optional<double> referenceHum;
    double tolerance = 0.0;

    // scan: the rates tried, in order (addresses: 1 to 247 unless --addr
    // says), and each probe's wait when --timeout gives it (0: from the rate).
    QList<qint32> scanRates;
    int probeTimeoutMs = 0;
    bool wholeBus = false; // --all: every address at every rate, a lone sensor or not

    // set-address
    int from = 0;
    int to = 0;

    // calibrate: the sensor written and the values, in hundredths.
    int calibrationAddress = 250;
    std::optional<qint16> calibrationTemp;
    std::optional<qint16> calibrationHum;
};

struct Parsed
{
    enum Kind {
        Run,     // invocation holds what to do
        Help,    // print text on stdout, exit 0
        Version, // likewise
        Refused, // text says why (without the program's name)
    };
    Kind kind = Refused;
    Invocation invocation;
    QString text;
};

// The arguments, the program's name first. Help anywhere on the line wins over
// everything else, errors included; nothing here opens a port.
Parsed parseArguments(const QStringList &arguments);

// How the parser reads a number an option takes: optional sign and digits
// only, within [low, high]. Empty otherwise (3.5, 0x10, 1e3, overflow).
std::optional<qint64> readInteger(const QString &text, qint64 low, qint64 high);

// An address list as mbpoll takes it: "1,2,5-9"; each address 1 to 247 or
// 250, none twice. Empty, with the reason in *error, when it is not one.
std::optional<QList<int>> readAddressList(const QString &text, QString *error);

} // namespace cli
