#pragma once

#include "cli/Session.h"

#include <QBasicTimer>
#include <QList>

#include <array>
#include <map>

namespace cli {

// read, poll and check: rounds of one measurement request to each sensor of
// the address list. read makes one round; poll and check one every period,
// the first at once. A round still running when the period comes round
// delays the next, which then starts as soon as it ends (an overrun); the
// timeout is the master's, whatever the period. Periods that pass with the
// program held up (a write to stdout that blocks while its reader does not
// read) are rounds missed, counted as overruns too.
class MeasureSession : public Session
{
    Q_OBJECT

public:
    MeasureSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent = nullptr);

    void start() override;

private:
    // What check keeps of one sensor's readings.
    struct Tally
    {
        int readings = 0;
        bool answered = false; // anything came back
        qint64 lastMs = 0;     // the last reading's time
        QList<Row> failed;
        std::optional<qint64> tempMin, tempMax, humMin, humMax; // hundredths
    };

    void timerEvent(QTimerEvent *event) override;
    void startRound();
    void onTick();
    void exchangeEnded(const Exchange &exchange) override;
    int conclude(int endStatus) override;
    void tally(const Row &row);
    Verdict verdictOf(int address, const Tally &tally) const;
    void writeVerdict(const Verdict &verdict);

    // The period's ticks: a basic timer, told by timerEvent() without a
    // signal in between, as it fires for every round of a poll.
    QBasicTimer m_ticks;
    qint64 m_startMs = 0;     // the first round's start (monotonic)
    qint64 m_periodsSeen = 0; // periods accounted for by the ticks so far
    const qint64 m_rounds; // rounds to run; 0: until stopped
    qint64 m_roundsStarted = 0;
    QList<QByteArray> m_frames; // the request of each address, in their order
    int m_roundLeft = 0;      // requests of the running round not yet ended
    bool m_tickWaiting = false; // the period came while the round ran
    qint64 m_requests = 0;
    qint64 m_overruns = 0;
    std::array<qint64, kOutcomeCount> m_outcomes{};
    QList<qint64> m_roundTripsUs;
    int m_worst = 0;
    std::map<int, Tally> m_tallies; // check
    CheckReference m_reference;     // check
};

} // namespace cli
