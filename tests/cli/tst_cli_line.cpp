// The command line's options as values: what is refused before any port
// opens, and the line settings the accepted ones give.

#include "cli/Arguments.h"
#include "cli/LineChoice.h"

#include <QTest>

using cli::Command;
using cli::Parsed;

// Lets a test table hold a parity in a column, for lineSettings.
Q_DECLARE_METATYPE(LinkSettings::Parity)

namespace {

// Puts the program's name first, since parseArguments takes the whole command line with the name
// as its first item.
Parsed parse(const QStringList &args)
{
    return cli::parseArguments(QStringList{QStringLiteral("hygrobench-cli")} + args);
}

} // namespace

// Each test runs once for every row its _data partner adds. The tests work on parsed values and
// chosen settings alone, so no serial port is needed.
class TstCliLine : public QObject
{
    Q_OBJECT

private slots:
    void integers_data();
    void integers();
    void addressLists_data();
    void addressLists();
    void lineSettings_data();
    void lineSettings();
    void calibrationRange_data();
    void calibrationRange();
    void helpWinsAnywhere_data();
    void helpWinsAnywhere();
};

// The accepted range starts at 0, so -1 can stand for a refusal without hiding an accepted value.
void TstCliLine::integers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("expected"); // -1: refused
    QTest::newRow("3") << "3" << qint64(3);
    QTest::newRow("+4") << "+4" << qint64(4);
    QTest::newRow("3.5") << "3.5" << qint64(-1);
    QTest::newRow("3.0") << "3.0" << qint64(-1);
    QTest::newRow("1e3") << "1e3" << qint64(-1);
    QTest::newRow("0x10") << "0x10" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow(" 3") << " 3" << qint64(-1);
    // In many pattern dialects "$" also matches before a final line end; this row and the next
    // require that the text hold nothing but the number.
    QTest::newRow("a line end after the digits") << "1000\n" << qint64(-1);
    QTest::newRow("a line end before the digits") << "\n1000" << qint64(-1);
    // Fits an int but lies above the limit of 60000, while the next row does not fit 64 bits at
    // all. Both must end in a refusal, not in a wrapped value.
    QTest::newRow("top of an int") << "2147483647" << qint64(-1);
    QTest::newRow("beyond 64 bits") << "99999999999999999999" << qint64(-1);
    QTest::newRow("60000") << "60000" << qint64(60000);
    QTest::newRow("60001") << "60001" << qint64(-1);
    QTest::newRow("-0") << "-0" << qint64(0);
    QTest::newRow("-1") << "-1" << qint64(-1);
    QTest::newRow("a sign alone") << "+" << qint64(-1);
    QTest::newRow("two signs") << "+-4" << qint64(-1);
    // These count as digits in Unicode, and QChar::isDigit accepts them; here only ASCII digits
    // may pass.
    QTest::newRow("full-width digits") << "６０" << qint64(-1);
    // The limit is on digits written, leading zeros included: the same 60000 passes with 18 and is
    // refused with 19. Any 18 digits fit a qint64.
    QTest::newRow("18 digits, leading zeros") << "000000000000060000" << qint64(60000);
    QTest::newRow("19 digits") << "0000000000000060000" << qint64(-1);
}

// Within 0..60000.
void TstCliLine::integers()
{
    QFETCH(QString, text);
    QFETCH(qint64, expected);
    QCOMPARE(cli::readInteger(text, 0, 60000).value_or(-1), expected);
}

// An accepted list always holds at least one address, so an empty list can mean refused.
void TstCliLine::addressLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<int>>("expected"); // empty: refused
    QTest::newRow("1") << "1" << QList<int>{1};
    QTest::newRow("1,2,5-9") << "1,2,5-9" << QList<int>{1, 2, 5, 6, 7, 8, 9};
    QTest::newRow("order kept") << "9,3-4" << QList<int>{9, 3, 4};
    // Inside a range 248 and 249 are passed over, though 248 given alone is refused below.
    QTest::newRow("245-250 skips 248, 249") << "245-250" << QList<int>{245, 246, 247, 250};
    QTest::newRow("250") << "250" << QList<int>{250};
    QTest::newRow("0") << "0" << QList<int>{};
    QTest::newRow("248") << "248" << QList<int>{};
    QTest::newRow("251") << "251" << QList<int>{};
    QTest::newRow("twice") << "1,1" << QList<int>{};
    // Address 3 is in both ranges; a repeat is refused however it arises, not merged.
    QTest::newRow("overlapping ranges") << "1-3,3-4" << QList<int>{};
    QTest::newRow("backwards") << "5-3" << QList<int>{};
    QTest::newRow("empty item") << "1,,2" << QList<int>{};
    QTest::newRow("open range") << "5-" << QList<int>{};
    QTest::newRow("negative") << "-1" << QList<int>{};
    QTest::newRow("fraction") << "1.5" << QList<int>{};
}

void TstCliLine::addressLists()
{
    QFETCH(QString, text);
    QFETCH(QList<int>, expected);
    QString error;
    const std::optional<QList<int>> got = cli::readAddressList(text, &error);
    QCOMPARE(got.value_or(QList<int>()), expected);
    // The error text must be set exactly when the list is refused, and stay empty otherwise.
    QCOMPARE(error.isEmpty(), !expected.isEmpty());
}

void TstCliLine::lineSettings_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("baud");
    QTest::addColumn<LinkSettings::Parity>("parity");
    QTest::addColumn<int>("stopBits");
    const auto none = LinkSettings::Parity::None;
    QTest::newRow("a path, 8N1 at 9600") << QStringList{"read", "-p", "/dev/ttyUSB0"} << "/dev/ttyUSB0" << 9600
                                         << none << 1;
    QTest::newRow("even, two stop bits, 19200")
        << QStringList{"poll", "--port", "/dev/ttyUSB0", "--parity", "even", "--stop-bits", "2", "-b", "19200"}
        << "/dev/ttyUSB0" << 19200 << LinkSettings::Parity::Even << 2;
    QTest::newRow("odd, short") << QStringList{"address", "-p", "/dev/x", "-P", "odd", "-s", "1"} << "/dev/x" << 9600
                                << LinkSettings::Parity::Odd << 1;
    // The mapped device comes from the environment variable lineSettings sets for port 4. It sets
    // none for 17, so that name goes through as it is.
    QTest::newRow("COM4 through the port map") << QStringList{"read", "-p", "com4"} << "/dev/mapped4" << 9600 << none
                                               << 1;
    QTest::newRow("COM17: the platform's own name") << QStringList{"read", "-p", "COM17"} << "COM17" << 9600 << none
                                                    << 1;
    // The port's name as the map reads it: "COM" in any case, then digits only.
    QTest::newRow("cOm04 through the port map") << QStringList{"read", "-p", "cOm04"} << "/dev/mapped4" << 9600
                                                << none << 1;
    // One line end after the digits is tolerated and dropped; with two, in the rows below, the
    // name is no longer a COM port and stays whole.
    QTest::newRow("COM4 and a line end") << QStringList{"read", "-p", "COM4\n"} << "/dev/mapped4" << 9600 << none
                                         << 1;
    // None of these is a usable port number after "COM", so the expected device is the name
    // itself, unchanged. They cover zero, signs, spaces, trailing text, a full-width digit and a
    // number too large for an int.
    for (const char *name : {"COM", "COM0", "COM4x", "COM+4", "COM 4", "COM４", "xCOM4", "COM99999999999", "COM4\n\n"})
        QTest::addRow("%s: a device name", name) << QStringList{"read", "-p", name} << name << 9600 << none << 1;
}

void TstCliLine::lineSettings()
{
    QFETCH(QStringList, args);
    QFETCH(QString, device);
    QFETCH(int, baud);
    QFETCH(LinkSettings::Parity, parity);
    QFETCH(int, stopBits);
    // Must be set before chooseLine, which looks the port up; it stays set for the rows that
    // follow.
    qputenv("HYGROBENCH_COM4", "/dev/mapped4");
    const Parsed parsed = parse(args);
    QCOMPARE(parsed.kind, Parsed::Run);
    QString error;
    // No comm.set is read: the port is given.
    const std::optional<LinkSettings> line = cli::chooseLine(parsed.invocation, QStringLiteral("/nonexistent"), &error);
    QVERIFY2(line, qPrintable(error));
    QCOMPARE(line->device, device);
    QCOMPARE(line->baud, baud);
    // No row gives data bits, so 8 must hold whatever the parity and stop bits.
    QCOMPARE(line->dataBits, 8);
    QCOMPARE(line->parity, parity);
    QCOMPARE(line->stopBits, stopBits);
}

// Values are given in °C and kept in hundredths within a signed 16-bit range, -32768 to 32767. The
// marker 99999 lies outside it, so it cannot be an accepted result.
void TstCliLine::calibrationRange_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("expected"); // 99999: refused
    QTest::newRow("-0.8 °C") << "-0.8" << -80;
    QTest::newRow("-327.68") << "-327.68" << -32768;
    QTest::newRow("327.67") << "327.67" << 32767;
    // Ties go to the even neighbour: 12.5 hundredths become 12, and 13.5 in the next row become
    // 14.
    QTest::newRow("0.125 to even") << "0.125" << 12;
    QTest::newRow("0.135 to even") << "0.135" << 14;
    QTest::newRow("0.005 to even") << "0.005" << 0;
    // The range applies after rounding: -32768.5 rounds to the even -32768 and passes, while
    // 32767.5 in the next row rounds to 32768, one too many.
    QTest::newRow("-327.685 to even") << "-327.685" << -32768;
    QTest::newRow("327.675 to even, beyond") << "327.675" << 99999;
    QTest::newRow("327.68") << "327.68" << 99999;
    QTest::newRow("-327.69") << "-327.69" << 99999;
    QTest::newRow("-80 °C is -8000 hundredths") << "-80" << -8000;
    // Read as degrees, not as a raw register value: 3276700 hundredths, far out of range.
    QTest::newRow("32767") << "32767" << 99999;
    QTest::newRow("not a number") << "abc" << 99999;
    QTest::newRow("1e300") << "1e300" << 99999;
}

void TstCliLine::calibrationRange()
{
    QFETCH(QString, value);
    QFETCH(int, expected);
    const Parsed parsed = parse({"calibrate", "-p", "/dev/x", "-a", "7", "--temp", value});
    if (expected == 99999) {
        QCOMPARE(parsed.kind, Parsed::Refused);
        // Every refusal must name the allowed range, even for text that is no number.
        QVERIFY2(parsed.text.contains(QString::fromUtf8("-327.68 to 327.67 °C")), qPrintable(parsed.text));
        return;
    }
    QCOMPARE(parsed.kind, Parsed::Run);
    QCOMPARE(int(*parsed.invocation.calibrationTemp), expected);
    QCOMPARE(parsed.invocation.calibrationAddress, 7);
}

// The kind travels as an int, so this table needs no metatype for it.
void TstCliLine::helpWinsAnywhere_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("kind");
    QTest::newRow("help after a value") << QStringList{"calibrate", "--temp", "5", "--help"} << int(Parsed::Help);
    QTest::newRow("help-all before the command") << QStringList{"--help-all", "read"} << int(Parsed::Help);
    // The request for help must win over the fault in the other arguments.
    QTest::newRow("help with an error") << QStringList{"read", "--function", "6", "-h"} << int(Parsed::Help);
    // Here "-h" is the value of --port, so it is taken as a port's name and the command runs.
    QTest::newRow("a value that looks like help") << QStringList{"read", "--port", "-h"} << int(Parsed::Run);
    QTest::newRow("-v is verbose") << QStringList{"read", "-p", "/dev/x", "-v"} << int(Parsed::Run);
    QTest::newRow("-V is the version") << QStringList{"read", "-V"} << int(Parsed::Version);
    // The --temp option goes with calibrate; another command must refuse it rather than ignore it.
    QTest::newRow("an option of another command") << QStringList{"address", "-p", "/dev/x", "--temp", "5"}
                                                  << int(Parsed::Refused);
}

void TstCliLine::helpWinsAnywhere()
{
    QFETCH(QStringList, args);
    QFETCH(int, kind);
    const Parsed parsed = parse(args);
    QCOMPARE(int(parsed.kind), kind);
    if (args.contains(QLatin1String("-v")))
        QVERIFY(parsed.invocation.verbose);
}

QTEST_GUILESS_MAIN(TstCliLine)
#include "tst_cli_line.moc"
