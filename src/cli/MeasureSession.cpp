/*
 * Runs rounds of one measurement request per address and turns the exchanges into reported rows
 * or, for check, into a verdict per sensor. start() sends the first round; a later one begins from
 * a timer tick when the previous round is done, or from exchangeEnded() when a tick came while it
 * ran. m_roundLeft ties the two together: it counts down the exchanges of the running round. Once
 * the rounds are used up the session winds down, and conclude() writes the verdicts or the poll's
 * summary and picks the exit status.
 */
#include "cli/MeasureSession.h"

#include "cli/ExitStatus.h"
#include "cli/Words.h"
#include "core/Frame.h"
#include "core/ModbusMaster.h"
#include "core/Numbers.h"
#include "core/Timing.h"

#include <QDateTime>
#include <QTimerEvent>

#include <algorithm>
#include <cstdlib>

namespace cli {

namespace {

QByteArray measurementFrame(int address, const Invocation &run)
{
    // The start register goes high byte first, so 258 is sent as 0x01, 0x02. The register count
    // has a fixed zero high byte and must fit in one byte.
    return modbus::buildFrame({static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(run.function),
                               static_cast<std::uint8_t>(run.start >> 8), static_cast<std::uint8_t>(run.start & 0xFF),
                               0x00, static_cast<std::uint8_t>(run.registers)});
}

void widen(std::optional<qint64> &low, std::optional<qint64> &high, qint64 value)
{
    low = low ? std::min(*low, value) : value;
    high = high ? std::max(*high, value) : value;
}

} // namespace

MeasureSession::MeasureSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent)
    : Session(master, run, device, parent)
    , m_rounds(run.command == Command::Read ? 1 : run.count)
{
    // Every round asks the same: the frames are built once.
    for (int address : run.addresses)
        m_frames << measurementFrame(address, run);
    // The references and the tolerance as shown, where a reading is compared
    // with them (the options hold them within a register's span).
    const auto hundredths = [](const std::optional<double> &value) {
        // An absent reference stays absent, which makes verdictOf() skip that quantity.
        return value ? numbers::hundredths(*value) : std::nullopt;
    };
    m_reference.temperature = hundredths(run.referenceTemp);
    m_reference.humidity = hundredths(run.referenceHum);
    m_reference.tolerance = numbers::hundredths(run.tolerance).value_or(0);
}

void MeasureSession::start()
{
    if (m_run.command != Command::Read)
        m_ticks.start(m_run.periodMs, Qt::PreciseTimer, this);
    // onTick() counts periods from this moment, not from the previous tick, so small delays do not
    // add up.
    m_startMs = timing::monotonicMs();
    startRound();
}

void MeasureSession::startRound()
{
    if (stopping() || (m_rounds > 0 && m_roundsStarted >= m_rounds)) {
        windDown(0);
        return;
    }
    ++m_roundsStarted;
    // Set before the first send(), so that an exchange ending inside the loop would find the full
    // count.
    m_roundLeft = static_cast<int>(m_frames.size());
    for (const QByteArray &frame : m_frames)
        send(frame);
}

void MeasureSession::timerEvent(QTimerEvent *event)
{
    // Without the call to the base class, this override would swallow the ticks of its timers.
    if (event->timerId() == m_ticks.timerId())
        onTick();
    else
        Session::timerEvent(event);
}

void MeasureSession::onTick()
{
    // A timer held up for several periods fires once: the periods it passed
    // over had no round.
    const qint64 due = (timing::monotonicMs() - m_startMs) / m_run.periodMs;
    // With a period of 1000 ms and one period seen, a tick at 4100 ms gives due 4 and passed 3:
    // one round now and two overruns. The minimum of 1 covers a tick that fires early, at 999 ms
    // say, when due is still 0.
    const qint64 passed = std::max<qint64>(1, due - m_periodsSeen);
    m_periodsSeen += passed;
    m_overruns += passed - 1;
    // One flag stands for however many ticks arrive during a round, so a single late round follows
    // them.
    if (m_roundLeft > 0)
        m_tickWaiting = true;
    else
        startRound();
}

void MeasureSession::exchangeEnded(const Exchange &exchange)
{
    ++m_requests;
    Row row{exchange};
    // Taken from the request, so the row has an address even when no reply came.
    row.address = static_cast<std::uint8_t>(row.exchange.request.at(0));
    row.outcome = outcomeOf(row.exchange.result);
    decodeValues(row, m_run.start, m_run.tempOffset, m_run.humOffset);

    ++m_outcomes[static_cast<size_t>(row.outcome)];
    if (row.exchange.roundTripUs >= 0)
        m_roundTripsUs << row.exchange.roundTripUs;
    m_worst = std::max<int>(m_worst, exitstatus::ofOutcome(row.outcome));
    if (m_run.command == Command::Check)
        tally(row);
    else
        report(row, true, m_run.addresses.size() > 1);

    // The decrement comes first in the test, so the count stays right while stopping too.
    if (--m_roundLeft > 0 || stopping())
        return;
    if (m_rounds > 0 && m_roundsStarted >= m_rounds) {
        // Ends the run with its last exchange instead of waiting for another tick.
        windDown(0);
    } else if (m_tickWaiting) {
        m_tickWaiting = false;
        ++m_overruns;
        startRound();
    }
}

void MeasureSession::tally(const Row &row)
{
    // The address is set by exchangeEnded() before it calls this, so the dereference holds.
    Tally &t = m_tallies[*row.address];
    t.lastMs = row.exchange.sentAtMs;
    // Once true it stays true: even a garbled reply shows that a sensor is there, and keeps its
    // verdict from being absent.
    t.answered = t.answered || row.outcome != Outcome::NoReply;
    // A row counts either as a reading or as failed, so the two together give the exchanges ended
    // for this sensor; verdictOf() relies on that sum.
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
    // A sensor with no exchange before the run ended has no time of its own and gets the present
    // one.
    v.timeMs = t.lastMs != 0 ? t.lastMs : QDateTime::currentMSecsSinceEpoch();
    v.readings = t.readings;
    v.asked = m_run.count;
    v.temperatureMin = t.tempMin;
    v.temperatureMax = t.tempMax;
    v.humidityMin = t.humMin;
    v.humidityMax = t.humMax;
    QStringList reasons;
    // The first reason gives the verdict its code, so the order of the checks below ranks them:
    // failed readings, then an interruption, then the tolerance. The reason text keeps them all.
    const auto because = [&v, &reasons](const QString &code, const QString &reason) {
        if (v.code.isEmpty())
            v.code = code;
        reasons << reason;
    };
    if (!t.failed.isEmpty()) {
        const Row &first = t.failed.first();
        because(t.answered ? outcomeName(first.outcome) : QStringLiteral("absent"),
                words::say(u"%1 of %2 readings failed, the first: %3", u"%2 次读取中 %1 次失败，第一次：%3")
                    .arg(t.failed.size())
                    .arg(t.readings + t.failed.size())
                    .arg(outcomeText(first.outcome, first.exchange.exceptionCode)));
    }
    // Failed readings count as made: 3 good and 1 failed out of 5 is interrupted after 4.
    if (t.readings + t.failed.size() < m_run.count)
        because(QStringLiteral("interrupted"),
                words::say(u"interrupted after %1 of %2 readings", u"在 %2 次读取中的第 %1 次后中断")
                    .arg(t.readings + t.failed.size())
                    .arg(m_run.count));
    // In whole hundredths, as the sensor reports and the record shows: 25.62
    // is within 25.00 ± 0.62, and no reference or tolerance is rounded away.
    const auto beyond = [this, &because](const std::optional<qint64> &low, const std::optional<qint64> &high,
                                         const std::optional<qint64> &reference, const QString &english,
                                         const QString &chinese, const QString &unit) {
        if (!reference || !low)
            return;
        // The extreme farther from the reference decides for both. With a reference of 2500, a low
        // of 2470 and a high of 2562 are 30 and 62 away, so 2562 is judged, and a tolerance of 62
        // still passes it.
        const qint64 farthest = std::abs(*low - *reference) > std::abs(*high - *reference) ? *low : *high;
        if (std::abs(farthest - *reference) <= m_reference.tolerance)
            return;
        const auto shown = [](qint64 hundredths) { return numbers::formatFixed2(static_cast<double>(hundredths) / 100.0); };
        because(QStringLiteral("beyond-tolerance"),
                (words::chinese() ? chinese : english)
                    .arg(shown(farthest) + unit,
                         shown(*reference) + QStringLiteral(" ± ") + shown(m_reference.tolerance) + unit));
    };
    beyond(t.tempMin, t.tempMax, m_reference.temperature, QStringLiteral("temperature %1 beyond %2"),
           QStringLiteral("温度 %1 超出 %2"), QStringLiteral(" °C"));
    beyond(t.humMin, t.humMax, m_reference.humidity, QStringLiteral("humidity %1 beyond %2"),
           QStringLiteral("湿度 %1 超出 %2"), QStringLiteral(" %"));
    // Absent needs a failed reading and no reply at all. A sensor that was not asked before an
    // interruption has no failed row, so it is a Fail.
    if (reasons.isEmpty())
        v.result = Verdict::Pass;
    else
        v.result = !t.failed.isEmpty() && !t.answered ? Verdict::Absent : Verdict::Fail;
    v.reason = reasons.join(QStringLiteral("; "));
    return v;
}

void MeasureSession::writeVerdict(const Verdict &verdict)
{
    switch (m_run.format) {
    case Format::Text: result(verdictText(verdict, m_reference)); break;
    case Format::Csv: csvHeader(verdictCsvHeader()); result(verdictCsv(verdict, m_reference)); break;
    case Format::Json: result(verdictJson(verdict, m_reference)); break;
    }
}

int MeasureSession::conclude(int endStatus)
{
    m_ticks.stop();
    if (m_run.command == Command::Poll) {
        Output::notes(pollSummary(m_requests, m_outcomes, m_overruns, m_master->lateByteCount(), m_roundTripsUs));
    } else if (m_run.command == Command::Check && endStatus != exitstatus::OutputFailed) {
        CheckTotals totals;
        for (int address : m_run.addresses) {
            // An address without an exchange gets an empty tally here, so it still has a verdict.
            const Verdict verdict = verdictOf(address, m_tallies[address]);
            // The conditional selects the counter itself, and one goes up for each address, so the
            // totals add up to the address list.
            ++(verdict.result == Verdict::Pass ? totals.passed
                                               : verdict.result == Verdict::Absent ? totals.absent : totals.failed);
            writeVerdict(verdict);
        }
        // In text the port's failure is on stderr already; in CSV and JSON it
        // is a record of its own.
        if (endStatus == exitstatus::PortFailure && m_run.format != Format::Text) {
            Verdict failure;
            failure.result = Verdict::PortFailure;
            failure.timeMs = QDateTime::currentMSecsSinceEpoch();
            failure.code = QStringLiteral("port-failure");
            failure.reason = portFailureText();
            writeVerdict(failure);
        }
        switch (m_run.format) {
        case Format::Text: result(totalsText(totals)); break;
        case Format::Csv: result(totalsCsv(totals, QDateTime::currentMSecsSinceEpoch())); break;
        case Format::Json: result(totalsJson(totals, QDateTime::currentMSecsSinceEpoch())); break;
        }
        // The verdicts just written may be what failed, and that outranks the status passed in.
        if (m_output.failed())
            return exitstatus::OutputFailed;
        // One missed reply makes a finished check end with 8, not the 4 held in m_worst.
        if (endStatus == 0 && totals.passed < m_run.addresses.size())
            return exitstatus::CheckFailed;
    }
    // What ended the run wins over its exchanges: a port failure gives 3 even where m_worst is 5.
    return endStatus != 0 ? endStatus : m_worst;
}

} // namespace cli
