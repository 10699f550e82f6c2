#include "cli/MeasureSession.h"

#include "cli/ExitStatus.h"
#include "cli/Words.h"
#include "core/Frame.h"
#include "core/ModbusMaster.h"
#include "core/Numbers.h"

#include <algorithm>
#include <cmath>

namespace cli {

namespace {

QByteArray measurementFrame(int address, const Invocation &run)
{
    return modbus::buildFrame({static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(run.function),
                               static_cast<std::uint8_t>(run.start >> 8), static_cast<std::uint8_t>(run.start & 0xFF),
                               0x00, static_cast<std::uint8_t>(run.registers)});
}

void widen(std::optional<double> &low, std::optional<double> &high, double value)
{
    low = low ? std::min(*low, value) : value;
    high = high ? std::max(*high, value) : value;
}

} // namespace

MeasureSession::MeasureSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent)
    : Session(master, run, device, parent)
    , m_rounds(run.command == Command::Read ? 1 : run.count)
{
    m_ticks.setTimerType(Qt::PreciseTimer);
    m_ticks.setInterval(run.periodMs);
    connect(&m_ticks, &QTimer::timeout, this, &MeasureSession::onTick);
    // Every round asks the same: the frames are built once.
    for (int address : run.addresses)
        m_frames << measurementFrame(address, run);
}

void MeasureSession::start()
{
    if (m_run.command != Command::Read)
        m_ticks.start();
    startRound();
}

void MeasureSession::startRound()
{
    if (stopping() || (m_rounds > 0 && m_roundsStarted >= m_rounds)) {
        windDown(0);
        return;
    }
    ++m_roundsStarted;
    m_roundLeft = static_cast<int>(m_frames.size());
    for (const QByteArray &frame : m_frames)
        send(frame);
}

void MeasureSession::onTick()
{
    if (m_roundLeft > 0)
        m_tickWaiting = true;
    else
        startRound();
}

void MeasureSession::exchangeEnded(const Exchange &exchange)
{
    ++m_requests;
    Row row;
    row.exchange = exchange;
    row.address = static_cast<std::uint8_t>(exchange.request.at(0));
    row.registers = exchange.registers;
    row.outcome = outcomeOf(exchange.result);
    decodeValues(row, m_run.start, m_run.tempOffset, m_run.humOffset);

    ++m_outcomes[static_cast<size_t>(row.outcome)];
    if (exchange.roundTripUs >= 0)
        m_roundTripsUs << exchange.roundTripUs;
    m_worst = std::max<int>(m_worst, exitstatus::ofOutcome(row.outcome));
    if (m_run.command == Command::Check)
        tally(row);
    else
        report(row, true, m_run.addresses.size() > 1);

    if (--m_roundLeft > 0 || stopping())
        return;
    if (m_rounds > 0 && m_roundsStarted >= m_rounds) {
        windDown(0);
    } else if (m_tickWaiting) {
        m_tickWaiting = false;
        ++m_overruns;
        startRound();
    }
}

void MeasureSession::tally(const Row &row)
{
    Tally &t = m_tallies[*row.address];
    if (row.outcome != Outcome::Correct) {
        t.failed << row;
        return;
    }
    ++t.readings;
    if (row.temperature && m_run.referenceTemp)
        widen(t.tempMin, t.tempMax, *row.temperature);
    if (row.humidity && m_run.referenceHum)
        widen(t.humMin, t.humMax, *row.humidity);
}

Verdict MeasureSession::verdictOf(int address, const Tally &t) const
{
    Verdict v;
    v.address = address;
    v.readings = t.readings;
    v.asked = m_run.count;
    v.temperatureMin = t.tempMin;
    v.temperatureMax = t.tempMax;
    v.humidityMin = t.humMin;
    v.humidityMax = t.humMax;
    QStringList reasons;
    if (!t.failed.isEmpty()) {
        const Row &first = t.failed.first();
        reasons << words::say(u"%1 of %2 readings failed, the first: %3", u"%2 次读取中 %1 次失败，第一次：%3")
                       .arg(t.failed.size())
                       .arg(t.readings + t.failed.size())
                       .arg(outcomeText(first.outcome, first.exchange.exceptionCode));
    }
    if (t.readings + t.failed.size() < m_run.count)
        reasons << words::say(u"interrupted after %1 of %2 readings", u"在 %2 次读取中的第 %1 次后中断")
                       .arg(t.readings + t.failed.size())
                       .arg(m_run.count);
    // Compared in hundredths, as the sensor reports: 25.62 is within 25.00 ± 0.62.
    const auto beyond = [this, &reasons](const std::optional<double> &low, const std::optional<double> &high,
                                         const std::optional<double> &reference, const QString &english,
                                         const QString &chinese, const QString &unit) {
        if (!reference || !low)
            return;
        const double farthest = std::fabs(*low - *reference) > std::fabs(*high - *reference) ? *low : *high;
        if (std::llround(std::fabs(farthest - *reference) * 100.0) <= std::llround(m_run.tolerance * 100.0))
            return;
        reasons << (words::chinese() ? chinese : english)
                       .arg(numbers::formatFixed2(farthest) + unit,
                            numbers::formatFixed2(*reference) + QStringLiteral(" ± ")
                                + numbers::formatFixed2(m_run.tolerance) + unit);
    };
    beyond(t.tempMin, t.tempMax, m_run.referenceTemp, QStringLiteral("temperature %1 beyond %2"),
           QStringLiteral("温度 %1 超出 %2"), QStringLiteral(" °C"));
    beyond(t.humMin, t.humMax, m_run.referenceHum, QStringLiteral("humidity %1 beyond %2"),
           QStringLiteral("湿度 %1 超出 %2"), QStringLiteral(" %"));
    v.pass = reasons.isEmpty();
    v.reason = reasons.join(QStringLiteral("; "));
    return v;
}

int MeasureSession::conclude(int endStatus)
{
    m_ticks.stop();
    if (m_run.command == Command::Poll) {
        Output::notes(pollSummary(m_requests, m_outcomes, m_overruns, m_master->lateByteCount(), m_roundTripsUs));
    } else if (m_run.command == Command::Check && endStatus != exitstatus::OutputFailed) {
        bool beyond = false;
        for (int address : m_run.addresses) {
            const Verdict verdict = verdictOf(address, m_tallies[address]);
            beyond = beyond || !verdict.pass;
            switch (m_run.format) {
            case Format::Text: result(verdictText(verdict)); break;
            case Format::Csv: csvHeader(verdictCsvHeader()); result(verdictCsv(verdict)); break;
            case Format::Json: result(verdictJson(verdict)); break;
            }
        }
        if (m_output.failed())
            return exitstatus::OutputFailed;
        if (endStatus == 0 && m_worst == 0 && beyond)
            return exitstatus::CheckFailed;
    }
    return endStatus != 0 ? endStatus : m_worst;
}

} // namespace cli
