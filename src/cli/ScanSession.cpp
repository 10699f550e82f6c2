/*
 * Runs a bus scan for the command line: each answer is printed as it arrives and the session ends
 * in one exit status. start() writes the CSV header and launches the scanner, whose signals,
 * connected in the constructor, drive the rest up to onFinished(). Answers go through m_output,
 * which remembers a failed write; onFound() and onFinished() both consult it. Everything else is
 * told as notes.
 */
#include "cli/ScanSession.h"

#include "cli/ExitStatus.h"
#include "cli/Rows.h"
#include "cli/Words.h"
#include "core/Decode.h"
#include "core/ModbusMaster.h"
#include "core/Numbers.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace cli {

namespace {

// Negative means not measured and gives an empty text; 12345 gives "12.345".
QString roundTripText(qint64 us)
{
    return us < 0 ? QString() : QString::number(us / 1000.0, 'f', 3);
}

// Register 0 as the temperature it holds; empty for none or an error reading.
std::optional<double> temperatureOf(const Scanner::Result &r)
{
    // What an address read returns is not a temperature, so its registers are not decoded as one.
    // The emptiness test guards the index below.
    if (r.addressRead || r.result != Exchange::Correct || r.registers.isEmpty())
        return std::nullopt;
    return reply::registerValue(r.registers[0], 0.0);
}

QString probeName(const Scanner::Result &r)
{
    return r.addressRead ? QStringLiteral("address-read") : QStringLiteral("register-read");
}

} // namespace

ScanSession::ScanSession(ModbusMaster *master, const Invocation &run, const LinkSettings &line, QObject *parent)
    : QObject(parent)
    , m_scanner(master)
    , m_run(run)
    , m_line(line)
{
    m_scanner.setProbeTimeout(run.probeTimeoutMs);
    connect(&m_scanner, &Scanner::found, this, &ScanSession::onFound);
    connect(&m_scanner, &Scanner::rateStarted, this, &ScanSession::onRateStarted);
    connect(&m_scanner, &Scanner::progress, this, &ScanSession::onProgress);
    connect(&m_scanner, &Scanner::finished, this, &ScanSession::onFinished);
}

void ScanSession::start()
{
    // The header is written before the scan starts, so an output that cannot be written ends the
    // session without a probe. finished is then emitted from inside start(): receivers must be
    // connected before the call.
    if (m_run.format == Format::Csv
        && !m_output.result(csvLine({QStringLiteral("rate"), QStringLiteral("address"), QStringLiteral("probe"),
                                     QStringLiteral("result"), QStringLiteral("exception_code"),
                                     QStringLiteral("register0"), QStringLiteral("temperature"),
                                     QStringLiteral("round_trip_ms")}))) {
        Output::note(m_output.failure());
        emit finished(exitstatus::OutputFailed);
        return;
    }
    if (!m_scanner.start(m_line, Scanner::ratesFrom(m_line.baud, m_run.scanRates), m_run.addresses,
                         m_run.wholeBus ? Scanner::Sweep::WholeBus : Scanner::Sweep::UntilLoneSensor)) {
        // When the scanner does not start, the session ends here; otherwise finished waits for
        // onFinished().
        Output::note(words::fromProgram(words::say(u"the scan could not start.", u"无法开始搜索。")));
        emit finished(exitstatus::PortFailure);
    }
}

// Emits nothing itself: the closing note and the exit status come from onFinished(). Without a
// running scan it does nothing.
void ScanSession::stop()
{
    if (m_scanner.isRunning())
        m_scanner.cancel();
}

void ScanSession::onRateStarted(qint32 baud, int addresses)
{
    const int waitMs = m_scanner.probeTimeoutAt(baud, m_line.device);
    // baud 0 stands for a device server that keeps its own rate, and 0 addresses for the question
    // to a lone sensor. The baud is tested first, so the server's wording wins if both are 0.
    if (baud == 0)
        Output::note(words::say(u"scanning at the device server's own rate (--rates does not apply): addresses %1 "
                                u"(%2 ms a probe)",
                                u"以设备服务器自身的波特率搜索（--rates 不适用）：%1 个地址（每次 %2 毫秒）")
                         .arg(addresses)
                         .arg(waitMs));
    else if (addresses == 0)
        Output::note(words::say(u"asking for a lone sensor at %1 baud (%2 ms a probe)",
                                u"正在以 %1 波特寻找单个传感器（每次 %2 毫秒）")
                         .arg(baud)
                         .arg(waitMs));
    else
        Output::note(words::say(u"scanning at %1 baud: addresses %2 (%3 ms a probe)",
                                u"正在以 %1 波特搜索：%2 个地址（每次 %3 毫秒）")
                         .arg(baud)
                         .arg(addresses)
                         .arg(waitMs));
}

void ScanSession::onProgress(int done, int total)
{
    if (m_run.verbose)
        Output::note(QStringLiteral("%1/%2").arg(done).arg(total));
}

void ScanSession::onFound(const Scanner::Result &r)
{
    // Once a write has failed, answers that still come in are dropped.
    if (m_output.failed())
        return;
    const std::optional<double> temperature = temperatureOf(r);
    const bool exception = r.result == Exchange::Exception;
    // The raw register and the temperature are judged apart: an error reading still reports
    // register0, while its temperature stays empty. Exceptions and address reads have neither.
    const bool hasRegister = !r.addressRead && !exception && !r.registers.isEmpty();
    QString line;
    switch (m_run.format) {
    case Format::Text: {
        QString what;
        if (r.addressRead)
            what = words::say(u"answered the address read", u"应答了地址读取");
        else if (exception)
            what = words::say(u"exception %1", u"异常 %1").arg(r.exceptionCode);
        else
            what = temperature ? numbers::formatFixed2(*temperature) + QStringLiteral(" °C")
                               : words::say(u"error reading", u"错误读数");
        const QString rate = r.baud > 0 ? words::say(u"%1 baud", u"%1 波特").arg(r.baud)
                                        : words::say(u"server's rate", u"服务器波特率");
        // The last arg() fills its two places in one pass, so nothing inside `what` can be
        // mistaken for a place marker.
        line = words::say(u"%1  address %2  %3  %4 ms", u"%1  地址 %2  %3  %4 毫秒")
                   .arg(rate)
                   .arg(r.address)
                   .arg(what, roundTripText(r.roundTripUs));
        break;
    }
    case Format::Csv:
        // Fields follow the header written in start(). Whatever is not an exception is "correct",
        // an error reading included; only its empty temperature tells it apart.
        line = csvLine({r.baud > 0 ? QString::number(r.baud) : QString(), QString::number(r.address), probeName(r),
                        exception ? QStringLiteral("exception") : QStringLiteral("correct"),
                        exception ? QString::number(r.exceptionCode) : QString(),
                        hasRegister ? QString::number(r.registers[0]) : QString(),
                        temperature ? numbers::formatFixed2(*temperature) : QString(), roundTripText(r.roundTripUs)});
        break;
    case Format::Json:
        // The temperature is rounded to hundredths to match the other formats, which print two
        // decimals. A rate that is not above 0 is null, as it is empty in CSV.
        line = QString::fromUtf8(
            QJsonDocument(
                QJsonObject{
                    {QStringLiteral("rate"), r.baud > 0 ? QJsonValue(r.baud) : QJsonValue()},
                    {QStringLiteral("address"), r.address},
                    {QStringLiteral("probe"), probeName(r)},
                    {QStringLiteral("result"), exception ? QStringLiteral("exception") : QStringLiteral("correct")},
                    {QStringLiteral("exception_code"), exception ? QJsonValue(int(r.exceptionCode)) : QJsonValue()},
                    {QStringLiteral("register0"), hasRegister ? QJsonValue(r.registers[0]) : QJsonValue()},
                    {QStringLiteral("temperature"),
                     temperature ? QJsonValue(std::round(*temperature * 100.0) / 100.0) : QJsonValue()},
                    {QStringLiteral("round_trip_ms"),
                     r.roundTripUs < 0 ? QJsonValue() : QJsonValue(double(r.roundTripUs) / 1000.0)},
                })
                .toJson(QJsonDocument::Compact));
        break;
    }
    // With nowhere to write, more probes would be wasted, so the scan is cancelled. The lone
    // sensor note follows only a line that was written.
    if (!m_output.result(line))
        m_scanner.cancel();
    else if (r.lone)
        Output::note(words::say(u"a lone sensor answers at address %1; the scan stops here (--all scans the whole bus)",
                                u"线上只有一个传感器，地址 %1；搜索到此为止（--all 搜索整条总线）")
                         .arg(r.address));
}

void ScanSession::onFinished(bool cancelled, const QString &error)
{
    // Tested first because onFound() cancels the scan on a failed write: otherwise that would be
    // told as an interruption and could even end in Success.
    if (m_output.failed()) {
        Output::note(m_output.failure());
        emit finished(exitstatus::OutputFailed);
        return;
    }
    if (!error.isEmpty()) {
        Output::note(words::fromProgram(words::say(u"%1: %2", u"%1：%2").arg(m_line.device, error)));
        emit finished(exitstatus::PortFailure);
        return;
    }
    const int answered = int(m_scanner.results().size());
    if (cancelled)
        Output::note(words::say(u"scan interrupted: %1 answers so far", u"搜索已中断：已有 %1 个应答").arg(answered));
    else
        Output::note(words::say(u"scan done: %1 answers", u"搜索完成：%1 个应答").arg(answered));
    // An interrupted scan is judged like a complete one: a single answer is enough for Success.
    emit finished(answered > 0 ? exitstatus::Success : exitstatus::NoAnswer);
}

} // namespace cli
