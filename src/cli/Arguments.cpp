// The commands and options of hygrobench-cli. The arguments are parsed with
// every option first, to find the command wherever it stands and any help
// option anywhere; then with the common options and that command's own, so
// that its help shows only those and an option of another command is refused.

#include "cli/Arguments.h"

#include "cli/Words.h"
#include "core/Numbers.h"
#include "core/Scanner.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <vector>

namespace cli {

namespace {

// The largest magnitude a reading, reference, tolerance or offset may have:
// the span of a 16-bit register in hundredths.
constexpr double kSpan = 655.35;

// One bit per command, so that a row of the option table can name several commands in one mask and
// a test for one command is a single AND. A new command needs its own bit, and a place in the
// combined masks below whose options it should take.
enum Takes : unsigned {
    kRead = 1u << 0,
    kPoll = 1u << 1,
    kCheck = 1u << 2,
    kAddress = 1u << 3,
    kSetAddress = 1u << 4,
    kCalibrate = 1u << 5,
    kPorts = 1u << 6,
    kScan = 1u << 7,
    kMeasure = kRead | kPoll | kCheck,
    // Everything but ports, which opens no device and so takes none of the device options.
    // parseArguments() tests this mask to decide whether readLine() runs.
    kLine = kMeasure | kAddress | kSetAddress | kCalibrate | kScan,
    kAll = kLine | kPorts,
};

// A command's row: the word typed, the value the rest of the program switches on, and the bit that
// selects its options. The bit and the Command must belong together, since options are registered
// by the one and read by the other.
struct CommandInfo
{
    const char *name;
    Command command;
    unsigned bit;
    // The text up to the first newline is the summary in the general help; the whole text heads
    // the command's own help. The first line must therefore make sense by itself, in both
    // languages.
    const char16_t *english;
    const char16_t *chinese;
};

// The order here is the order of the list in the general help. findCommand() takes the first row
// whose name matches, so names must differ.
const CommandInfo kCommands[] = {
    {"read", Command::Read, kRead, u"Reads each sensor of --addr once: temperature and humidity.",
     u"读取 --addr 中每个传感器一次：温度和湿度。"},
    {"poll", Command::Poll, kPoll,
     u"Reads each sensor of --addr every --period ms, until --count or Ctrl+C.\n"
     u"The first request goes at once; an exchange that outlasts the period delays the next (an overrun).\n"
     u"At the end a summary on stderr: requests, replies, each result, overruns, late bytes, round trips.",
     u"每 --period 毫秒读取 --addr 中每个传感器一次，直到 --count 次或 Ctrl+C。\n"
     u"第一个请求立即发出；交换超过周期时推迟下一个请求（计为超期）。\n"
     u"结束时在标准错误输出汇总：请求、应答、各结果、超期、迟到字节、往返时间。"},
    {"check", Command::Check, kCheck,
     u"Checks each sensor of --addr: --count readings against --temp and/or --hum.\n"
     u"A sensor passes when every reading is correct and within --tolerance; one line per sensor.",
     u"检验 --addr 中每个传感器：读取 --count 次，与 --temp 和/或 --hum 比较。\n"
     u"每次读数都正确且在 --tolerance 以内为合格；每个传感器一行。"},
    {"address", Command::Address, kAddress,
     u"Asks the sensor on the line for its address (function 0x25 at address 250).",
     u"询问线上传感器的地址（地址 250 的功能码 0x25）。"},
    {"set-address", Command::SetAddress, kSetAddress,
     u"Changes the sensor's address from --from to --to and reads it at --to.\n"
     u"First --to is asked: when anything answers there, nothing is written (status 2).\n"
     u"The sensor's echo of the write must repeat the new address.",
     u"将传感器地址由 --from 改为 --to，然后在 --to 读取一次。\n"
     u"先询问 --to：该地址有任何应答时不写入（状态 2）。\n传感器对写入的回显必须与新地址一致。"},
    {"calibrate", Command::Calibrate, kCalibrate,
     u"Writes the temperature (--temp) and/or humidity (--hum) calibration.\n"
     u"To sensor --addr (250: every sensor on the line); each echo must repeat the value.\n"
     u"The sensor is read before and after; a garbled reply to a write means several sensors may have taken it.",
     u"写入温度（--temp）和/或湿度（--hum）校准值。\n"
     u"写入传感器 --addr（250：线上所有传感器）；每个回显必须与写入值一致。\n"
     u"写入前后各读取一次；写入的应答出错表示可能有多个传感器接受了写入。"},
    {"ports", Command::Ports, kPorts, u"Lists the serial ports of this machine.", u"列出本机的串口。"},
    {"scan", Command::Scan, kScan,
     u"Searches for sensors whose address or rate is unknown: the address read at 250 at each rate of --rates "
     u"(--rate first); a lone sensor that answers it cleanly, confirmed by a read of register 0 at its address, "
     u"ends the scan. Otherwise, or with --all, a read of register 0 at each address of --addr at each rate. "
     u"A tcp:// or mbtcp:// device makes one pass at the server's own rate.\n"
     u"Exit status 0 when something answered, 4 when nothing did.",
     u"搜索地址或波特率未知的传感器：在 --rates 的每个波特率下（--rate 优先）向 250 读取地址；只有一个传感器清楚应答、"
     u"并经其地址的寄存器 0 读取确认时，搜索到此结束。否则，或使用 --all 时，在每个波特率下读取 --addr 中每个地址的寄存器 0。"
     u"tcp:// 或 mbtcp:// 设备以服务器自身的波特率搜索一遍。\n"
     u"有应答时退出状态为 0，无应答时为 4。"},
};

// One option as one or more commands take it; the same names may stand for
// different things in different commands (--temp: a calibration or a
// reference), never twice for one command.
struct OptionInfo
{
    // The long name stands last: addOptions() uses the last name to tell whether an option was
    // already added, and the readers below ask for options by it.
    QStringList names;
    // The Takes bits of the commands this row applies to. Two rows with the same long name must
    // not share a bit, or the later one would be dropped for that command.
    unsigned takes;
    const char16_t *english;
    const char16_t *chinese;
    const char *valueName; // empty: a flag
};

// The table is built at the first call and kept. Rows that share a name must agree on whether the
// option takes a value: the first pass of parseArguments() registers just the first of them, and a
// flag mistaken for an option with a value would swallow the next word, perhaps the command
// itself.
const std::vector<OptionInfo> &optionTable()
{
    static const std::vector<OptionInfo> table{
        {{QStringLiteral("p"), QStringLiteral("port")}, kLine,
         u"The serial device: a path such as /dev/ttyUSB0, or COM1 to COM16 (as the window maps them). "
         u"Default: the port saved in comm.set.",
         u"串口设备：路径（如 /dev/ttyUSB0）或 COM1 至 COM16（与窗口的对应相同）。默认：comm.set 中保存的端口。",
         "device"},
        {{QStringLiteral("b"), QStringLiteral("rate")}, kLine & ~kScan,
         u"4800, 9600, 14400 or 19200 baud. Default: the rate saved in comm.set, else 9600.",
         u"波特率 4800、9600、14400 或 19200。默认：comm.set 中保存的波特率，否则 9600。", "baud"},
        {{QStringLiteral("b"), QStringLiteral("rate")}, kScan,
         u"The rate tried first: 4800, 9600, 14400 or 19200. Default: the rate saved in comm.set, else 9600.",
         u"最先尝试的波特率：4800、9600、14400 或 19200。默认：comm.set 中保存的波特率，否则 9600。", "baud"},
        {{QStringLiteral("P"), QStringLiteral("parity")}, kLine, u"none (default), even or odd.",
         u"校验：none（默认）、even 或 odd。", "parity"},
        {{QStringLiteral("s"), QStringLiteral("stop-bits")}, kLine, u"1 (default) or 2.", u"停止位：1（默认）或 2。",
         "n"},
        {{QStringLiteral("o"), QStringLiteral("timeout")}, kLine & ~kScan,
         u"How long to wait for a whole reply, 10 to 60000 ms (default 1000).",
         u"等待完整应答的时间，10 至 60000 毫秒（默认 1000）。", "ms"},
        {{QStringLiteral("retries")}, kLine & ~kScan,
         u"How many times a request that got no whole reply goes again, 0 to 10 (default 0).",
         u"未收到完整应答的请求重发的次数，0 至 10（默认 0）。", "n"},
        {{QStringLiteral("o"), QStringLiteral("timeout")}, kScan,
         u"How long to wait for each probe's reply, 10 to 60000 ms. Default: from the rate's wire time "
         u"(101 ms at 4800 to 63 at 19200); 300 for a tcp:// or mbtcp:// device.",
         u"每次探测等待应答的时间，10 至 60000 毫秒。默认：按波特率的线上时间（4800 时 101 毫秒至 19200 时 63 毫秒）；"
         u"tcp:// 或 mbtcp:// 设备为 300。", "ms"},
        {{QStringLiteral("rates")}, kScan, u"The rates tried, as a list such as 9600,19200 (default all four).",
         u"要尝试的波特率列表，如 9600,19200（默认全部四种）。", "list"},
        {{QStringLiteral("all")}, kScan,
         u"Probe every address at every rate, also when a lone sensor answers the address read.",
         u"在每个波特率下探测每个地址，即使地址读取只有一个传感器应答。", ""},
        {{QStringLiteral("a"), QStringLiteral("addr")}, kScan,
         u"The addresses probed, as a list such as 1,2,5-9: 1 to 247 (default 1-247).",
         u"要探测的地址列表，如 1,2,5-9：1 至 247（默认 1-247）。", "list"},
        {{QStringLiteral("echo")}, kLine,
         u"The adapter hears its own request: drop that copy before the reply.",
         u"适配器会收到自己发出的请求：先丢弃这份回显再读应答。", ""},
        {{QStringLiteral("f"), QStringLiteral("format")}, kAll, u"text (default), csv or json.",
         u"输出格式：text（默认）、csv 或 json。", "format"},
        {{QStringLiteral("v"), QStringLiteral("verbose")}, kLine & ~kScan,
         u"Print each request and reply (as hex, incomplete ones too) on stderr.",
         u"在标准错误输出每个请求和应答（十六进制，不完整的也输出）。", ""},
        {{QStringLiteral("v"), QStringLiteral("verbose")}, kScan, u"Print a count after each probe on stderr.",
         u"每次探测后在标准错误输出计数。", ""},

        {{QStringLiteral("a"), QStringLiteral("addr")}, kMeasure,
         u"The sensors, as a list such as 1,2,5-9: 1 to 247, or 250 for any (default 1).",
         u"传感器地址列表，如 1,2,5-9：1 至 247，或 250 表示任意传感器（默认 1）。", "list"},
        {{QStringLiteral("a"), QStringLiteral("addr")}, kCalibrate,
         u"The sensor written (required): 1 to 247, or 250 for every sensor on the line.",
         u"写入的传感器（必填）：1 至 247，或 250 表示线上所有传感器。", "address"},
        {{QStringLiteral("function")}, kMeasure,
         u"3 (holding registers, default) or 4 (input registers).",
         u"功能码 3（保持寄存器，默认）或 4（输入寄存器）。", "code"},
        {{QStringLiteral("start")}, kMeasure,
         u"First register, 0 to 65535 (default 0). Register 0 is the temperature, 1 the humidity.",
         u"起始寄存器，0 至 65535（默认 0）。寄存器 0 为温度，1 为湿度。", "register"},
        {{QStringLiteral("c"), QStringLiteral("registers")}, kMeasure, u"How many registers, 1 or 2 (default 2).",
         u"寄存器个数，1 或 2（默认 2）。", "n"},
        {{QStringLiteral("temp-offset")}, kMeasure, u"Added to the temperature, in °C, -655.35 to 655.35 (default 0).",
         u"温度修正值，单位 °C，-655.35 至 655.35（默认 0）。", "value"},
        {{QStringLiteral("hum-offset")}, kMeasure, u"Added to the humidity, in %, -655.35 to 655.35 (default 0).",
         u"湿度修正值，单位 %，-655.35 至 655.35（默认 0）。", "value"},
        {{QStringLiteral("l"), QStringLiteral("period")}, kPoll | kCheck,
         u"Period of the requests, 50 to 60000 ms (default 1000). An exchange that outlasts it "
         u"delays the next request, which then goes at once (an overrun).",
         u"请求周期，50 至 60000 毫秒（默认 1000）。交换超过周期时，下一个请求在其结束后立即发出（计为超期）。",
         "ms"},
        {{QStringLiteral("n"), QStringLiteral("count")}, kPoll,
         u"Stop after n requests to each sensor (default: at Ctrl+C).",
         u"向每个传感器发出 n 次请求后停止（默认：直到 Ctrl+C）。", "n"},
        {{QStringLiteral("n"), QStringLiteral("count")}, kCheck, u"Readings of each sensor, 1 to 1000 (default 3).",
         u"每个传感器的读取次数，1 至 1000（默认 3）。", "n"},
        {{QStringLiteral("temp")}, kCheck, u"Reference temperature in °C, -655.35 to 655.35.",
         u"参考温度，单位 °C，-655.35 至 655.35。", "value"},
        {{QStringLiteral("hum")}, kCheck, u"Reference humidity in %, -655.35 to 655.35.",
         u"参考湿度，单位 %，-655.35 至 655.35。", "value"},
        {{QStringLiteral("tolerance")}, kCheck,
         u"How far each reading may be from the reference, in °C and %, 0 to 655.35 (required). "
         u"Compared in hundredths, as shown.",
         u"每次读数与参考值的允许偏差，单位 °C 和 %，0 至 655.35（必填）。按显示的百分之一比较。", "value"},
        {{QStringLiteral("from")}, kSetAddress, u"The sensor's present address, 1 to 247.",
         u"传感器当前地址，1 至 247。", "address"},
        {{QStringLiteral("to")}, kSetAddress, u"Its new address, 1 to 35.", u"新地址，1 至 35。", "address"},
        {{QStringLiteral("temp")}, kCalibrate,
         u"Temperature calibration in °C, -327.68 to 327.67 (sent in hundredths, halves to even).",
         u"温度校准值，单位 °C，-327.68 至 327.67（以百分之一发送，半数取偶）。", "value"},
        {{QStringLiteral("hum")}, kCalibrate,
         u"Humidity calibration in %RH, -327.68 to 327.67 (sent in hundredths, halves to even).",
         u"湿度校准值，单位 %RH，-327.68 至 327.67（以百分之一发送，半数取偶）。", "value"},
    };
    return table;
}

// Turns a table row into Qt's option, with the help text in the language in use.
QCommandLineOption makeOption(const OptionInfo &info)
{
    // No default is handed to Qt, so value() of an option that was not given is empty. Defaults
    // come from the Invocation or from the readers, which leave a field alone when its option is
    // absent.
    return QCommandLineOption(info.names, words::say(info.english, info.chinese),
                              QString::fromLatin1(info.valueName));
}

// Made by hand because Qt's addVersionOption() would claim -v, which is --verbose here.
QCommandLineOption versionOption()
{
    return QCommandLineOption({QStringLiteral("V"), QStringLiteral("version")},
                              words::say(u"Show the version.", u"显示版本。"));
}

// The options taken by any command in `takes` (with `everyOne`, only those
// that every one of them takes), each name once.
void addOptions(QCommandLineParser &parser, unsigned takes, bool everyOne = false)
{
    // This registers --help and --help-all. The parsers here use parse(), which just records them;
    // process() would print the help and exit by itself.
    parser.addHelpOption();
    parser.addOption(versionOption());
    QStringList added;
    for (const OptionInfo &info : optionTable()) {
        // For example, --addr of kMeasure is taken for kRead, as the masks overlap. With everyOne
        // and the mask of the general help it is left out, because address, set-address and
        // calibrate are not in its mask, while --port has all those bits and stays.
        const bool taken = everyOne ? (info.takes & takes) == takes : (info.takes & takes) != 0;
        // Names repeat when the mask covers several commands: with kAll, --rate matches two rows
        // and the first one wins. Qt would refuse the second with a warning, as its names are
        // already in use.
        if (!taken || added.contains(info.names.last()))
            continue;
        added << info.names.last();
        parser.addOption(makeOption(info));
    }
}

// The text of the general help: what the program is, one line for each command, then the exit
// statuses.
QString programDescription()
{
    QString text = words::say(u"HygroBench on the command line: the temperature and humidity sensor over Modbus RTU.",
                              u"HygroBench 命令行：通过 Modbus RTU 访问温湿度传感器。")
        + QStringLiteral("\n\n") + words::say(u"Commands:", u"命令：") + QLatin1Char('\n');
    for (const CommandInfo &info : kCommands) {
        // Field 0 of the text split at newlines: poll's three lines shrink to the one about
        // --period and --count.
        const QString summary = words::say(info.english, info.chinese).section(QLatin1Char('\n'), 0, 0);
        // The negative width pads the name on the right to 12 columns; the longest, set-address,
        // has 11, so the summaries line up.
        text += QStringLiteral("  %1  %2\n").arg(QLatin1String(info.name), -12).arg(summary);
    }
    text += QLatin1Char('\n')
        + words::say(u"'hygrobench-cli COMMAND --help' shows a command's options.\n"
                     u"Exit status: 0 success, 2 bad usage, 3 port cannot be opened, written or was lost,\n"
                     u"4 no reply or incomplete, 5 CRC error, exception or another sender, 6 error reading (65535),\n"
                     u"7 echo mismatch, 8 check failed, 9 results could not be written,\n"
                     u"10 a write's reply garbled: several sensors may have taken it.",
                     u"'hygrobench-cli 命令 --help' 显示该命令的选项。\n"
                     u"退出状态：0 成功，2 用法错误，3 串口无法打开、写入或已断开，4 无应答或应答不完整，\n"
                     u"5 CRC错误、异常应答或其他地址或功能码，6 错误读数 (65535)，7 回显不符，8 检验不合格，\n"
                     u"9 结果无法写入，10 写入的应答出错：可能有多个传感器接受了写入。");
    return text;
}

// The match is exact and case-sensitive, with no abbreviations. The result points into the static
// table, so it stays valid; nullptr means there is no such command.
const CommandInfo *findCommand(const QString &name)
{
    for (const CommandInfo &info : kCommands) {
        if (name == QLatin1String(info.name))
            return &info;
    }
    return nullptr;
}

// A null command gives the general help. parseArguments() passes null both when no command was
// named and when the name is unknown, so a mistyped command with --help still gets the list of
// commands.
QString helpOf(const CommandInfo *command)
{
    QCommandLineParser parser;
    if (command) {
        parser.setApplicationDescription(words::say(command->english, command->chinese));
        // The command's own bit, so a name with several meanings is described as this command uses
        // it: --temp is a reference for check and a calibration for calibrate.
        addOptions(parser, command->bit);
        parser.addPositionalArgument(QString::fromLatin1(command->name), words::say(u"The command.", u"命令。"));
    } else {
        parser.setApplicationDescription(programDescription());
        // The options every command that talks to a sensor takes (scan
        // takes --rates for --rate, and --timeout as a probe's wait).
        addOptions(parser, kLine & ~kScan, true);
        parser.addPositionalArgument(QStringLiteral("command"), words::say(u"One of the commands above.",
                                                                           u"上面的命令之一。"),
                                     QStringLiteral("COMMAND"));
    }
    // One program name in every message, whatever path it was started by.
    QString text = parser.helpText();
    // Qt puts the program's first argument in the usage line, which may be a long path. value(0)
    // gives an empty string rather than failing when there is no such argument.
    const QString started = QCoreApplication::arguments().value(0);
    const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
    // The search runs backwards from the end of the first line, so a match can lie only in the
    // usage line; the same word further down is left as it is.
    const qsizetype at = text.lastIndexOf(started, lineEnd);
    // An empty search text would match anywhere and insert the name where it does not belong. When
    // the path is not found the help stays as Qt wrote it.
    if (!started.isEmpty() && at >= 0)
        text.replace(at, started.size(), QLatin1String(words::kProgram));
    return text;
}

// Wraps a message as the result of a refused command line. The invocation inside keeps its
// defaults and carries nothing of what was read.
Parsed refused(const QString &text)
{
    Parsed parsed;
    parsed.kind = Parsed::Refused;
    parsed.text = text;
    return parsed;
}

// The checks of the values, in the order of the options in the help.
class Reader
{
public:
    // The parser is kept by reference: it must already have parsed the arguments and must outlive
    // the Reader.
    explicit Reader(const QCommandLineParser &parser)
        : m_parser(parser)
    {
    }

    // Ask only for options the current command registered. Qt prints a warning when asked for a
    // name the parser does not know.
    bool isSet(const QString &name) const { return m_parser.isSet(name); }
    // When an option is given more than once, Qt returns its last value: --rate 4800 --rate 9600
    // reads as 9600.
    QString value(const QString &name) const { return m_parser.value(name); }

    // An integer option within [low, high] into *out, when given.
    bool integer(const QString &name, qint64 low, qint64 high, int *out, const QString &zhMessage = QString())
    {
        // An absent option is no error and *out keeps what it held, so the caller sets a default
        // before the call and checks isSet() itself where the option is required.
        if (!isSet(name))
            return true;
        // The limits passed must fit an int, as the number is narrowed to one below; the largest
        // used here is 0x7fffffff.
        const std::optional<qint64> number = readInteger(value(name), low, high);
        if (!number) {
            // readInteger() does not tell a malformed number from one out of range, so the message
            // names both the kind and the limits.
            fail(QStringLiteral("--%1 takes a whole number from %2 to %3.").arg(name).arg(low).arg(high),
                 zhMessage.isEmpty()
                     ? QStringLiteral("--%1 的值应为 %2 至 %3 的整数。").arg(name).arg(low).arg(high)
                     : zhMessage);
            return false;
        }
        *out = static_cast<int>(*number);
        return true;
    }

    // A decimal number (as the window reads one) within [low, high] into
    // *out, when given.
    bool decimal(const QString &name, std::optional<double> *out, double low = -kSpan, double high = kSpan)
    {
        // As with integer(), an absent option leaves *out untouched; an empty optional then tells
        // the caller that nothing was given.
        if (!isSet(name))
            return true;
        const std::optional<double> number = numbers::readNumber(value(name));
        // Finiteness is checked before the range because a NaN compares false with both limits and
        // would pass the test below.
        if (!number || !std::isfinite(*number)) {
            fail(QStringLiteral("--%1 takes a number.").arg(name), QStringLiteral("--%1 的值应为数字。").arg(name));
            return false;
        }
        // Both limits are allowed values: 655.35 passes, 655.36 does not.
        if (*number < low || *number > high) {
            const QString lowText = numbers::formatFixed2(low);
            const QString highText = numbers::formatFixed2(high);
            fail(QStringLiteral("--%1 takes a number from %2 to %3.").arg(name, lowText, highText),
                 QStringLiteral("--%1 的值应为 %2 至 %3 的数。").arg(name, lowText, highText));
            return false;
        }
        *out = number;
        return true;
    }

    // Keeps the first message and drops later ones, so the user sees the earliest problem. A
    // reader that returns false must have called this first, since parseArguments() shows error()
    // as the whole explanation.
    void fail(const QString &english, const QString &chinese)
    {
        if (m_error.isEmpty())
            m_error = words::chinese() ? chinese : english;
    }
    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }

private:
    // Refers to the parser of the second pass, which knows just the options of the command being
    // run.
    const QCommandLineParser &m_parser;
    QString m_error;
};

// Reads the options shared by the commands that use a device, before the command's own options. It
// stops at the first bad value and leaves fields whose options are absent at their defaults.
bool readLine(Reader &in, Invocation &run)
{
    // Empty when --port was not given, which is why an explicit empty value has to be refused
    // below: the two could not be told apart afterwards.
    run.port = in.value(QStringLiteral("port"));
    if (in.isSet(QStringLiteral("port")) && run.port.isEmpty()) {
        in.fail(QStringLiteral("--port names no device."), QStringLiteral("--port 未指定设备。"));
        return false;
    }
    if (in.isSet(QStringLiteral("rate"))) {
        // The upper limit just keeps the number within a qint32 for the casts that follow; which
        // rates are accepted is decided by the scanner's list. 9601 is read here and refused
        // there.
        const std::optional<qint64> rate = readInteger(in.value(QStringLiteral("rate")), 0, 1'000'000);
        if (!rate || !Scanner::defaultRates().contains(static_cast<qint32>(*rate))) {
            in.fail(QStringLiteral("--rate is one of 4800, 9600, 14400, 19200."),
                    QStringLiteral("--rate 应为 4800、9600、14400、19200 之一。"));
            return false;
        }
        run.rate = static_cast<qint32>(*rate);
    }
    if (in.isSet(QStringLiteral("parity"))) {
        const QString parity = in.value(QStringLiteral("parity"));
        // The words are compared exactly, so "Even" is refused.
        if (parity == QLatin1String("none")) {
            run.parity = LinkSettings::Parity::None;
        } else if (parity == QLatin1String("even")) {
            run.parity = LinkSettings::Parity::Even;
        } else if (parity == QLatin1String("odd")) {
            run.parity = LinkSettings::Parity::Odd;
        } else {
            in.fail(QStringLiteral("--parity is none, even or odd."), QStringLiteral("--parity 应为 none、even 或 odd。"));
            return false;
        }
    }
    // retries is skipped for scan because that command does not register it. The timeout is read
    // for scan too; readScan() reads the same option again into probeTimeoutMs, the field meant
    // for its probes.
    if (!in.integer(QStringLiteral("stop-bits"), 1, 2, &run.stopBits)
        || !in.integer(QStringLiteral("timeout"), 10, 60000, &run.timeoutMs)
        || (run.command != Command::Scan && !in.integer(QStringLiteral("retries"), 0, 10, &run.retries)))
        return false;
    run.echo = in.isSet(QStringLiteral("echo"));
    run.verbose = in.isSet(QStringLiteral("verbose"));
    return true;
}

// --addr as a list into run.addresses, when given.
bool readAddresses(Reader &in, Invocation &run)
{
    // Without --addr the list already in run.addresses stands; readScan() relies on this and fills
    // in its default first.
    if (!in.isSet(QStringLiteral("addr")))
        return true;
    QString error;
    const std::optional<QList<int>> addresses = readAddressList(in.value(QStringLiteral("addr")), &error);
    if (!addresses) {
        // readAddressList() has already chosen the language, so the same text serves as both.
        in.fail(error, error);
        return false;
    }
    run.addresses = *addresses;
    return true;
}

// The options common to read, poll and check. It runs before readCheck(), which needs the final
// start and registers.
bool readMeasurement(Reader &in, Invocation &run)
{
    if (!readAddresses(in, run))
        return false;
    if (in.isSet(QStringLiteral("function"))) {
        // Read directly rather than through integer(), so that the English message too can say why
        // other function codes are refused.
        const std::optional<qint64> function = readInteger(in.value(QStringLiteral("function")), 3, 4);
        if (!function) {
            in.fail(QStringLiteral("--function is 3 or 4: this command only reads."),
                    QStringLiteral("你输入的功能码格式有误! 本命令只读取：功能码为 3 或 4。"));
            return false;
        }
        run.function = static_cast<int>(*function);
    }
    if (!in.integer(QStringLiteral("start"), 0, 65535, &run.start, QStringLiteral("你输入的起始地址格式有误! 范围为 0-65535。"))
        || !in.integer(QStringLiteral("registers"), 1, 2, &run.registers,
                       QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-2!")))
        return false;
    // The last register read is start + registers - 1. Start 65535 with one register ends at 65535
    // and is accepted; with two it would end at 65536 and is refused. Both values are already
    // within their ranges, so the sum cannot overflow.
    if (run.start + run.registers - 1 > 65535) {
        in.fail(QStringLiteral("--start %1 with %2 registers goes beyond register 65535.").arg(run.start).arg(run.registers),
                QStringLiteral("起始地址 %1 加 %2 个寄存器超出寄存器 65535。").arg(run.start).arg(run.registers));
        return false;
    }
    // One optional serves both offsets in turn; an offset that is not given becomes 0.
    std::optional<double> offset;
    if (!in.decimal(QStringLiteral("temp-offset"), &offset))
        return false;
    run.tempOffset = offset.value_or(0.0);
    // Needed because decimal() leaves the variable alone when its option is absent: with
    // --temp-offset 1.5 and no --hum-offset, the 1.5 would otherwise become the humidity offset as
    // well.
    offset.reset();
    if (!in.decimal(QStringLiteral("hum-offset"), &offset))
        return false;
    run.humOffset = offset.value_or(0.0);
    return true;
}

// Shared by poll and check, so both have the same limits and message.
bool readPeriod(Reader &in, Invocation &run)
{
    return in.integer(QStringLiteral("period"), 50, 60000, &run.periodMs,
                      QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
}

// Reads the options of check beyond those of a measurement. readMeasurement() must have succeeded
// before, as the last test compares the references with the registers it set.
bool readCheck(Reader &in, Invocation &run)
{
    // Set before --count is read, so a given count replaces it. The field is shared with poll,
    // which sets no such default.
    run.count = 3;
    if (!readPeriod(in, run) || !in.integer(QStringLiteral("count"), 1, 1000, &run.count)
        || !in.decimal(QStringLiteral("temp"), &run.referenceTemp) || !in.decimal(QStringLiteral("hum"), &run.referenceHum))
        return false;
    std::optional<double> tolerance;
    if (!in.decimal(QStringLiteral("tolerance"), &tolerance, 0.0, kSpan))
        return false;
    // This tests whether a reference was given, not its value: --temp 0 is a valid reference.
    if (!run.referenceTemp && !run.referenceHum) {
        in.fail(QStringLiteral("check needs --temp or --hum (or both)."), QStringLiteral("check 需要 --temp 或 --hum（或两者）。"));
        return false;
    }
    // Catches a --tolerance that was not given; decimal() has already refused one outside 0 to
    // 655.35. There is no default, so the user has to state the limit for a pass.
    if (!tolerance || *tolerance < 0) {
        in.fail(QStringLiteral("check needs --tolerance, a number of 0 or more."),
                QStringLiteral("check 需要 --tolerance，即不小于 0 的数。"));
        return false;
    }
    run.tolerance = *tolerance;
    // True when the register lies in the half-open range from start to start + registers. Start 0
    // with one register covers 0 but not 1, so --hum is refused; start 1 covers 1 but not 0, so
    // --temp is refused.
    const auto reads = [&run](int reg) { return run.start <= reg && reg < run.start + run.registers; };
    // A reference whose register is never read could not be compared with anything, so it is
    // refused before any request goes out.
    if ((run.referenceTemp && !reads(0)) || (run.referenceHum && !reads(1))) {
        in.fail(QStringLiteral("the registers read (--start, --registers) hold no value to compare with "
                               "--temp (register 0) or --hum (register 1)."),
                QStringLiteral("所读寄存器（--start、--registers）不含要比较的值：--temp 为寄存器 0，--hum 为寄存器 1。"));
        return false;
    }
    return true;
}

// A calibration in °C or %RH, sent as hundredths: rounded as the window
// rounds the hundredths typed into it (held as a 32-bit float, then half to
// even), within the register's signed range.
bool readCalibration(Reader &in, const QString &name, std::optional<qint16> *out)
{
    // Leaves *out empty when the option is absent, so the caller can tell "do not write" from a
    // calibration of 0.
    if (!in.isSet(name))
        return true;
    const std::optional<double> number = numbers::readNumber(in.value(name));
    std::optional<long long> hundredths;
    // The bound keeps the product small before it is converted, and a NaN or infinity fails it,
    // leaving hundredths empty and so refused below. For example, 0.125 becomes 12.5 and then 12,
    // while 0.375 becomes 37.5 and then 38.
    if (number && std::fabs(*number) <= kSpan)
        hundredths = numbers::roundHalfEven(static_cast<float>(*number * 100.0));
    // The range is checked after rounding, on the number that is sent: 327.674 rounds to 32767 and
    // is accepted, 327.68 gives 32768 and is refused, and -327.68 gives exactly -32768. This also
    // makes the cast to qint16 below lossless.
    if (!hundredths || *hundredths < -32768 || *hundredths > 32767) {
        const QString unit = name == QLatin1String("temp") ? QStringLiteral("°C") : QStringLiteral("%RH");
        in.fail(QStringLiteral("--%1 is a calibration from -327.68 to 327.67 %2.").arg(name, unit),
                QStringLiteral("你输入的值有误! --%1 的校准值范围为 -327.68 至 327.67 %2。").arg(name, unit));
        return false;
    }
    *out = static_cast<qint16>(*hundredths);
    return true;
}

// scan: --rates and --addr, and --timeout as each probe's wait.
bool readScan(Reader &in, Invocation &run)
{
    const QList<qint32> known = Scanner::defaultRates();
    // Without --rates the scanner's whole list is used.
    run.scanRates = known;
    if (in.isSet(QStringLiteral("rates"))) {
        // A given list replaces the default; its order is kept as typed.
        run.scanRates.clear();
        const QStringList items = in.value(QStringLiteral("rates")).split(QLatin1Char(','));
        for (const QString &item : items) {
            // Spaces around an item are allowed here, so "9600, 19200" in quotes works.
            const std::optional<qint64> rate = readInteger(item.trimmed(), 0, 1'000'000);
            // Refuses an item that is no number, a rate the scanner does not list, and a repeat,
            // which would search the same rate twice. The message quotes the whole list rather
            // than the item.
            if (!rate || !known.contains(qint32(*rate)) || run.scanRates.contains(qint32(*rate))) {
                in.fail(QStringLiteral("--rates is a list of 4800, 9600, 14400, 19200, each once; not '%1'.")
                            .arg(in.value(QStringLiteral("rates"))),
                        QStringLiteral("--rates 应为 4800、9600、14400、19200 的列表，每个一次；“%1”不是。")
                            .arg(in.value(QStringLiteral("rates"))));
                return false;
            }
            run.scanRates << qint32(*rate);
        }
    }
    run.wholeBus = in.isSet(QStringLiteral("all"));
    // Must come before readAddresses(), which changes the list only when --addr is given.
    run.addresses = Scanner::defaultAddresses();
    if (!readAddresses(in, run))
        return false;
    // readAddressList() accepts 250 because the measuring commands may use it, so scan has to
    // refuse it separately.
    if (run.addresses.contains(250)) {
        in.fail(QStringLiteral("scan probes addresses 1 to 247; the address read at 250 comes first by itself."),
                QStringLiteral("scan 探测地址 1 至 247；向 250 的地址读取总是先进行。"));
        return false;
    }
    // Goes to a field of its own, so that an absent --timeout leaves the probe wait at its default
    // whatever timeoutMs holds.
    return in.integer(QStringLiteral("timeout"), 10, 60000, &run.probeTimeoutMs);
}

// Reads the options that belong to one command, after readLine() has read the shared ones. On
// false the reason is already in the Reader.
bool readCommandOptions(Reader &in, Invocation &run)
{
    switch (run.command) {
    case Command::Read:
        return readMeasurement(in, run);
    case Command::Poll:
        // The limit is the largest value the int field holds. Without --count the field keeps the
        // Invocation's default.
        return readMeasurement(in, run) && readPeriod(in, run)
            && in.integer(QStringLiteral("count"), 1, 0x7fffffff, &run.count);
    case Command::Check:
        return readMeasurement(in, run) && readCheck(in, run);
    // These have no options beyond those already read by the caller.
    case Command::Address:
    case Command::Ports:
        return true;
    case Command::Scan:
        return readScan(in, run);
    case Command::SetAddress:
        // Checked first because integer() accepts an absent option, which would leave an address
        // at its default and let the write go ahead with it.
        if (!in.isSet(QStringLiteral("from")) || !in.isSet(QStringLiteral("to"))) {
            in.fail(QStringLiteral("set-address needs --from and --to."), QStringLiteral("set-address 需要 --from 和 --to。"));
            return false;
        }
        if (!in.integer(QStringLiteral("from"), 1, 247, &run.from, QStringLiteral("你输入的原设备地址格式有误! 范围为 1-247。"))
            || !in.integer(QStringLiteral("to"), 1, 35, &run.to, QStringLiteral("请指定正确的设备地址，正确值范围为1-35!")))
            return false;
        // Compared as numbers after both were read, so --from 05 --to 5 is caught as well.
        if (run.from == run.to) {
            in.fail(QStringLiteral("--to is the sensor's present address: nothing to change."),
                    QStringLiteral("目标地址与当前地址相同，操作无效!"));
            return false;
        }
        return true;
    case Command::Calibrate: {
        // A write to 250 reaches every sensor on the line: the address is
        // always named.
        if (!in.isSet(QStringLiteral("addr"))) {
            in.fail(QStringLiteral("calibrate needs --addr: the sensor written, or 250 for every sensor on the line."),
                    QStringLiteral("calibrate 需要 --addr：写入的传感器，或 250 表示线上所有传感器。"));
            return false;
        }
        // One address, not a list: "1,2" is refused. The range 1 to 250 also lets in 248 and 249,
        // which the next test removes.
        const std::optional<qint64> address = readInteger(in.value(QStringLiteral("addr")), 1, 250);
        if (!address || (*address > 247 && *address != 250)) {
            in.fail(QStringLiteral("--addr is 1 to 247, or 250 for every sensor on the line."),
                    QStringLiteral("你输入的设备地址格式有误! 范围为 1-247，或 250 表示线上所有传感器。"));
            return false;
        }
        run.calibrationAddress = static_cast<int>(*address);
        if (!readCalibration(in, QStringLiteral("temp"), &run.calibrationTemp)
            || !readCalibration(in, QStringLiteral("hum"), &run.calibrationHum))
            return false;
        // Tests that a value was given: --temp 0 is a calibration to write, not a missing one.
        if (!run.calibrationTemp && !run.calibrationHum) {
            in.fail(QStringLiteral("calibrate needs --temp or --hum."), QStringLiteral("calibrate 需要 --temp 或 --hum。"));
            return false;
        }
        return true;
    }
    }
    // The cases above return by themselves; this is reached only by a command value that matches
    // none of them.
    return true;
}

} // namespace

// Strict reading of a whole number, used for every integer on the command line. An empty result
// means malformed or out of range alike; both limits are allowed values.
std::optional<qint64> readInteger(const QString &text, qint64 low, qint64 high)
{
    // The whole text: an optional sign and 1 to 18 ASCII digits, nothing
    // before or after them.
    const QStringView digits = text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))
        ? QStringView(text).sliced(1)
        : QStringView(text);
    // Eighteen digits fit a qint64 whatever they are, so the conversion below cannot overflow.
    // Leading zeros count towards the 18.
    if (digits.size() > 18 || !numbers::allDigits(digits))
        return std::nullopt;
    const qint64 number = text.toLongLong();
    if (number < low || number > high)
        return std::nullopt;
    return number;
}

// Turns "1,2,5-9" into 1, 2, 5, 6, 7, 8, 9, in the order typed. The error pointer must not be
// null, and is written only on failure. An accepted list is never empty: empty text splits into
// one empty item, which is refused, and each accepted item adds at least its first address.
std::optional<QList<int>> readAddressList(const QString &text, QString *error)
{
    QList<int> addresses;
    // The gap at 248 and 249 is why a simple range check is not enough.
    const auto usable = [](qint64 a) { return (a >= 1 && a <= 247) || a == 250; };
    for (const QString &item : text.split(QLatin1Char(','))) {
        const QStringList ends = item.split(QLatin1Char('-'));
        // More than two parts, as in "1-2-3", count as no number. A minus sign is always a
        // separator here, so "-5" has an empty first end and is refused.
        const std::optional<qint64> first = ends.size() <= 2 ? readInteger(ends.first(), 1, 250) : std::nullopt;
        // A single address is a range whose two ends are the same.
        const std::optional<qint64> last = ends.size() == 2 ? readInteger(ends.last(), 1, 250) : first;
        // A reversed range such as 9-5 is refused rather than swapped or taken as empty. Only the
        // ends are tested for use here; the loop deals with what lies between.
        if (!first || !last || *first > *last || !usable(*first) || !usable(*last)) {
            *error = words::say(u"--addr takes addresses 1 to 247 or 250, as a list such as 1,2,5-9; not '%1'.",
                                u"你输入的设备地址格式有误! --addr 为 1 至 247 或 250 的地址列表，如 1,2,5-9；“%1”不是。")
                         .arg(item);
            return std::nullopt;
        }
        for (qint64 a = *first; a <= *last; ++a) {
            // A range may span the gap: 246-250 gives 246, 247 and 250.
            if (!usable(a))
                continue;
            // Overlaps count as repeats too: "1-5,3" is refused for address 3, so no sensor is
            // asked twice in a round.
            if (addresses.contains(static_cast<int>(a))) {
                *error = words::say(u"--addr names address %1 twice.", u"--addr 中地址 %1 出现了两次。").arg(a);
                return std::nullopt;
            }
            addresses << static_cast<int>(a);
        }
    }
    return addresses;
}

// Decides between help, version, refusal and run, in that order of precedence, and for a run fills
// in the invocation. The first element of the arguments must be the program name, as Qt skips it
// when parsing.
Parsed parseArguments(const QStringList &arguments)
{
    QCommandLineParser finder;
    // With every option known, Qt can tell values from the command: in "-a 5 read" the 5 belongs
    // to -a and read is the first positional argument.
    addOptions(finder, kAll);
    finder.parse(arguments); // errors are reported by the second pass
    const QStringList positional = finder.positionalArguments();
    // The command may be null from here until the test below; helpOf() accepts that, the second
    // pass does not.
    const CommandInfo *command = positional.isEmpty() ? nullptr : findCommand(positional.first());

    // Asked of the first pass, so a wrong option or an unknown command does not keep the user from
    // the help. Both help options give the same text.
    if (finder.isSet(QStringLiteral("help")) || finder.isSet(QStringLiteral("help-all"))) {
        Parsed parsed;
        parsed.kind = Parsed::Help;
        parsed.text = helpOf(command);
        return parsed;
    }
    if (finder.isSet(QStringLiteral("version"))) {
        Parsed parsed;
        parsed.kind = Parsed::Version;
        parsed.text = QStringLiteral("%1 %2\n").arg(QLatin1String(words::kProgram), QStringLiteral(HYGROBENCH_VERSION));
        return parsed;
    }
    if (positional.isEmpty())
        return refused(words::say(u"No command given.", u"未指定命令。"));
    if (!command)
        return refused(words::say(u"Unknown command '%1'.", u"未知命令“%1”。").arg(positional.first()));

    QCommandLineParser parser;
    // An option of another command is unknown to this parser, so "read --count 3" is refused by
    // the parse itself.
    addOptions(parser, command->bit);
    // The message here is Qt's own text, not one chosen through words::say().
    if (!parser.parse(arguments))
        return refused(parser.errorText());
    // The command itself is the first positional argument, so anything beyond one is left over;
    // the first extra one is named.
    if (parser.positionalArguments().size() > 1)
        return refused(words::say(u"Unexpected argument '%1'.", u"多余的参数“%1”。").arg(parser.positionalArguments()[1]));

    Parsed parsed;
    parsed.kind = Parsed::Run;
    // A reference into the result, so the readers below fill in what is returned at the end.
    Invocation &run = parsed.invocation;
    run.command = command->command;
    Reader in(parser);
    // Read here rather than in readLine() because ports takes --format too and skips that
    // function.
    if (in.isSet(QStringLiteral("format"))) {
        const QString format = in.value(QStringLiteral("format"));
        if (format == QLatin1String("text")) {
            run.format = Format::Text;
        } else if (format == QLatin1String("csv")) {
            run.format = Format::Csv;
        } else if (format == QLatin1String("json")) {
            run.format = Format::Json;
        } else {
            return refused(words::say(u"--format is text, csv or json.", u"--format 应为 text、csv 或 json。"));
        }
    }
    // The shared options come first, so an error in one of them is reported before an error in the
    // command's own.
    if ((command->bit & kLine) && !readLine(in, run))
        return refused(in.error());
    if (!readCommandOptions(in, run))
        return refused(in.error());
    return parsed;
}

} // namespace cli
