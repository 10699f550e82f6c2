// The commands and options of hygrobench-cli. The arguments are parsed twice:
// once with every command's options to find the command wherever it stands,
// then with the common options and that command's own, so --help shows them
// and an option of another command is an error.

#include "cli/CommandLine.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>

namespace {

// Turns the argument list into an Invocation or an error message, driven by tables: kCommands
// names the commands, and fieldsOf says which field options each one takes. parseCommandLine feeds
// one Options object to two parsers through addOptions, then uses the same option objects to look
// the values up. findCommand and fieldsOf hand out pointers into these tables and addOptions
// compares them by address, so the entries must stay in place while parsing runs. Only timeout,
// format, rate and count have their values checked here; the field options travel on as text.
struct CommandInfo
{
    const char *name;
    Command command;
    const char *summary; // one line, for the program's help
    const char *details; // more for the command's own help, or empty
};

// The order of the rows is the order in the program's help. A new command that takes field options
// also needs a branch in fieldsOf, or the second pass refuses those options as unknown.
const CommandInfo kCommands[] = {
    {"read", Command::Read, "One measurement: prints temperature and humidity as the window shows them.", ""},
    {"poll", Command::Poll, "Polls with the window's timer, one line per reading.",
     "Runs until --count requests or Ctrl+C, then prints a summary on stderr: polls, replies,\n"
     "each result, median and p99 round trip."},
    {"address", Command::Address, "Reads the sensor's address (function 0x25 at address 250) and prints it.", ""},
    {"set-address", Command::SetAddress, "Changes the sensor's address from --from to --to.", ""},
    {"calibrate", Command::Calibrate,
     "Writes the temperature (--temp) and/or humidity (--hum) calibration at address 250.", ""},
};

// An option that fills one of the WindowModel's fields.
struct FieldOption
{
    QCommandLineOption option;
    Field field;
};

// An option declared without a default, such as --rate, reads as an empty text when it is not
// given. --timeout and --format carry theirs, so leaving them out passes the same checks as typing
// the default.
struct Options
{
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("The serial device, a path such as /dev/ttyUSB0 or COM1 to COM16 as the "
                                           "window maps them. Default: the port saved in comm.set."),
                            QStringLiteral("device")};
    QCommandLineOption rate{QStringLiteral("rate"),
                            QStringLiteral("4800, 9600, 14400 or 19200 baud. Default: the rate saved in comm.set, "
                                           "else 9600."),
                            QStringLiteral("baud")};
    QCommandLineOption timeout{QStringLiteral("timeout"),
                               QStringLiteral("How long to wait for a whole reply (default 1000)."),
                               QStringLiteral("ms"), QStringLiteral("1000")};
    QCommandLineOption format{QStringLiteral("format"), QStringLiteral("text (default), csv or json."),
                              QStringLiteral("format"), QStringLiteral("text")};
    QCommandLineOption verbose{QStringLiteral("verbose"),
                               QStringLiteral("Print each request and reply on stderr as the window shows them.")};
    QCommandLineOption count{QStringLiteral("count"), QStringLiteral("Stop after n requests."),
                             QStringLiteral("n")};

    // fieldsOf returns pointers to these elements, so the vector must not grow or be reassigned
    // once they have been handed out.
    std::vector<FieldOption> measurement{
        {{QStringLiteral("addr"), QStringLiteral("Device address of the measurement (default 1)."),
          QStringLiteral("address")},
         Field::StationId},
        {{QStringLiteral("function"), QStringLiteral("Function code, 3 or 4 (default 3)."), QStringLiteral("code")},
         Field::FunctionCode},
        {{QStringLiteral("start"), QStringLiteral("First register (default 0)."), QStringLiteral("register")},
         Field::StartRegister},
        {{QStringLiteral("registers"), QStringLiteral("How many registers, 1 or 2 (default 2)."),
          QStringLiteral("n")},
         Field::RegisterCount},
        {{QStringLiteral("temp-offset"), QStringLiteral("Added to the shown temperature (default 0)."),
          QStringLiteral("value")},
         Field::TempOffset},
        {{QStringLiteral("hum-offset"), QStringLiteral("Added to the shown humidity (default 0)."),
          QStringLiteral("value")},
         Field::HumOffset},
    };
    FieldOption period{{QStringLiteral("period"), QStringLiteral("Polling period, 50 to 60000 (default 1000)."),
                        QStringLiteral("ms")},
                       Field::Period};
    FieldOption from{{QStringLiteral("from"), QStringLiteral("The sensor's present address."),
                      QStringLiteral("address")},
                     Field::CurrentAddress};
    FieldOption to{{QStringLiteral("to"), QStringLiteral("Its new address, 1 to 35."), QStringLiteral("address")},
                   Field::NewAddress};
    FieldOption temp{{QStringLiteral("temp"), QStringLiteral("Temperature calibration in hundredths of a degree."),
                      QStringLiteral("value")},
                     Field::TempCalibration};
    FieldOption hum{{QStringLiteral("hum"), QStringLiteral("Humidity calibration in hundredths of a percent."),
                     QStringLiteral("value")},
                    Field::HumCalibration};

    // The options of a command beyond the common ones.
    std::vector<const FieldOption *> fieldsOf(Command command) const
    {
        // This order is also the order of Invocation::inputs, whatever order the operator typed.
        // poll gets seven entries, the six of the measurement and then the period; address matches
        // no branch and gets an empty list.
        std::vector<const FieldOption *> fields;
        if (command == Command::Read || command == Command::Poll) {
            for (const FieldOption &option : measurement)
                fields.push_back(&option);
        }
        if (command == Command::Poll)
            fields.push_back(&period);
        if (command == Command::SetAddress)
            fields.insert(fields.end(), {&from, &to});
        if (command == Command::Calibrate)
            fields.insert(fields.end(), {&temp, &hum});
        return fields;
    }
};

QString programDescription()
{
    QString text = QStringLiteral("HygroBench on the command line: the temperature and humidity sensor over "
                                  "Modbus RTU.\n\nCommands:\n");
    // The field width of -12 pads each name on the right, so the summaries line up; set-address,
    // the longest name, has 11 characters.
    for (const CommandInfo &info : kCommands)
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(info.name), -12).arg(QLatin1String(info.summary));
    // The exit numbers are plain text here, so a change to the statuses has to be repeated by
    // hand.
    text += QStringLiteral("\n'hygrobench-cli COMMAND --help' shows a command's options.\n"
                           "Exit status: 0 success, 2 bad usage or a refused input, 3 port cannot be opened or "
                           "was lost,\n4 no reply or incomplete, 5 CRC error, exception reply or a reply from "
                           "another address.");
    return text;
}

// Matches the whole name, case included, and gives null for an unknown one. The result points into
// kCommands, which addOptions relies on when it compares addresses.
const CommandInfo *findCommand(const QString &name)
{
    for (const CommandInfo &info : kCommands) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// The common options, and those of `command` (all commands' when empty).
void addOptions(QCommandLineParser &parser, const Options &options, const CommandInfo *command)
{
    parser.addOptions({options.port, options.rate, options.timeout, options.format, options.verbose});
    // Holds the field options already registered in this call, recognised by address, since
    // several commands may return the same one.
    std::vector<const FieldOption *> added;
    for (const CommandInfo &info : kCommands) {
        if (command && command != &info)
            continue;
        // --count fills no WindowModel field, so fieldsOf does not return it and it is added
        // separately.
        if (info.command == Command::Poll)
            parser.addOption(options.count);
        for (const FieldOption *field : options.fieldsOf(info.command)) {
            // With no command given, read adds the six measurement options first and poll then
            // brings the same six pointers again. QCommandLineParser rejects a name it already has
            // and prints a warning, so the repeats are skipped.
            if (std::find(added.begin(), added.end(), field) != added.end())
                continue; // read and poll share the measurement's options
            added.push_back(field);
            parser.addOption(field->option);
        }
    }
}

// Leaves *value as it was on failure, so the caller's default survives. "250" is taken; "0", "-5",
// "1.5" and "3000000000", which does not fit an int, are refused.
bool readPositive(const QString &text, int *value)
{
    bool ok = false;
    const int number = text.toInt(&ok);
    if (!ok || number <= 0)
        return false;
    *value = number;
    return true;
}

} // namespace

std::optional<Invocation> parseCommandLine(const QStringList &arguments, QString *error)
{
    const Options options;

    // The first pass must know which options take a value. In "--addr 5 read" it consumes 5 with
    // --addr, leaving read as the first positional word; a parser without --addr would take 5 for
    // the command.
    QCommandLineParser finder;
    // Makes "-rate" mean "--rate" instead of the four short options r, a, t and e. Both parsers
    // need the same mode, or they could split one line differently.
    finder.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    addOptions(finder, options, nullptr);
    finder.addHelpOption();
    finder.parse(arguments); // errors are reported by the second pass
    const QStringList words = finder.positionalArguments();
    // Null covers both no word at all and a word that names no command; words tells the two apart
    // further down.
    const CommandInfo *command = words.isEmpty() ? nullptr : findCommand(words.first());

    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (command) {
        const QString details = QString::fromLatin1(command->details);
        parser.setApplicationDescription(QString::fromLatin1(command->summary)
                                         + (details.isEmpty() ? QString() : QLatin1Char('\n') + details));
        // The positional argument is registered for the usage line in the help only; the parser
        // does not check that the word is there.
        parser.addPositionalArgument(QString::fromLatin1(command->name), QStringLiteral("The command."));
    } else {
        parser.setApplicationDescription(programDescription());
        parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("One of the commands above."),
                                     QStringLiteral("COMMAND"));
    }
    // Without a valid command this registers the options of all commands. "--addr 5" alone
    // therefore reaches the message about the missing command instead of failing as an unknown
    // option.
    addOptions(parser, options, command);

    // Parse errors come before help: "read --period 5 --help" is refused because --period belongs
    // to poll. parse() returns false instead of ending the program as process() would, so the
    // caller decides how to report the error.
    if (!parser.parse(arguments)) {
        *error = parser.errorText();
        return std::nullopt;
    }
    // showHelp and showVersion end the process and do not return. They stand before the command
    // checks so that both work with no command, and an unknown command with --help gets the
    // program's help.
    if (parser.isSet(help))
        parser.showHelp(0);
    if (parser.isSet(version))
        parser.showVersion();
    if (words.isEmpty()) {
        *error = QStringLiteral("No command given.");
        return std::nullopt;
    }
    if (!command) {
        *error = QStringLiteral("Unknown command '%1'.").arg(words.first());
        return std::nullopt;
    }
    // The first word is the command and no command takes another one, so "read 5" is refused at
    // the 5.
    if (words.size() > 1) {
        *error = QStringLiteral("Unexpected argument '%1'.").arg(words[1]);
        return std::nullopt;
    }

    Invocation invocation;
    invocation.command = command->command;
    invocation.port = parser.value(options.port);
    // Kept as text, like the port: an empty one tells the caller to use the saved rate, so no
    // default is filled in here.
    invocation.rate = parser.value(options.rate);
    invocation.verbose = parser.isSet(options.verbose);
    if (!readPositive(parser.value(options.timeout), &invocation.timeoutMs)) {
        *error = QStringLiteral("--timeout takes a positive number of milliseconds.");
        return std::nullopt;
    }
    const QString format = parser.value(options.format);
    if (format == QLatin1String("text")) {
        invocation.format = Format::Text;
    } else if (format == QLatin1String("csv")) {
        invocation.format = Format::Csv;
    } else if (format == QLatin1String("json")) {
        invocation.format = Format::Json;
    } else {
        *error = QStringLiteral("--format is text, csv or json.");
        return std::nullopt;
    }
    // An empty rate means the option was left out and skips the list. The message is built from
    // the same rateNames the check uses, so the two agree.
    if (!invocation.rate.isEmpty() && !WindowModel::rateNames().contains(invocation.rate)) {
        *error = QStringLiteral("--rate is one of %1.").arg(WindowModel::rateNames().join(QStringLiteral(", ")));
        return std::nullopt;
    }
    // The command is tested first because only poll registers --count, and asking the parser about
    // an option it does not know prints a warning. Without --count the field stays 0, a value that
    // cannot be typed since readPositive refuses it.
    if (invocation.command == Command::Poll && parser.isSet(options.count)
        && !readPositive(parser.value(options.count), &invocation.count)) {
        *error = QStringLiteral("--count takes a positive number.");
        return std::nullopt;
    }

    // Only options present on the line are passed on, so the model's fields keep their own values
    // for the rest. An option given twice counts with its last value: "--addr 1 --addr 2" yields
    // 2.
    for (const FieldOption *field : options.fieldsOf(invocation.command)) {
        if (parser.isSet(field->option))
            invocation.inputs.emplace_back(field->field, parser.value(field->option));
    }
    // Only the presence of both addresses is required here; their values are already in inputs,
    // unjudged.
    if (invocation.command == Command::SetAddress
        && (!parser.isSet(options.from.option) || !parser.isSet(options.to.option))) {
        *error = QStringLiteral("set-address needs --from and --to.");
        return std::nullopt;
    }
    if (invocation.command == Command::Calibrate) {
        // The flags record which of the two was given, since one alone is enough. With "--hum 50"
        // only writeHumidity is set, and inputs holds one entry.
        invocation.writeTemperature = parser.isSet(options.temp.option);
        invocation.writeHumidity = parser.isSet(options.hum.option);
        if (!invocation.writeTemperature && !invocation.writeHumidity) {
            *error = QStringLiteral("calibrate needs --temp or --hum.");
            return std::nullopt;
        }
    }
    return invocation;
}
