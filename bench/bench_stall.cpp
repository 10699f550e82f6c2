// Timer2's ticks around a stall of the UI thread. The real window and its
// WindowModel poll a scripted line; one tick, or a queued call after it, keeps
// the thread busy. The figures show whether the ticks after the stall come one
// period apart or in a burst of catch-up ticks, and how far the ticks of a
// precise and of a coarse timer stray from the period; last, where the first
// tick of a long period falls.
//
// Usage: bench_stall [period_ms=50] [stall_ms=300] [ticks=60]

#include "FakeLink.h"
#include "RecordingSink.h"

#include "core/WindowModel.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

enum class Stall { InTick, Queued };

void busyFor(qint64 ms)
{
    QElapsedTimer busy;
    busy.start();
    while (busy.elapsed() < ms) {
    }
}

// Stamps every request the WindowModel writes: one per tick that ran the query.
class StampingLink : public FakeLink
{
public:
    QElapsedTimer clock;
    std::vector<double> stampsMs;
    int stallAt = 0;     // the tick (1-based) that stalls
    int stallMs = 0;
    Stall stall = Stall::InTick;
    int ticks = 0;       // the run ends after this many ticks

    bool write(const QByteArray &bytes) override
    {
        stampsMs.push_back(clock.nsecsElapsed() / 1e6);
        const int n = static_cast<int>(stampsMs.size());
        if (n == stallAt) {
            if (stall == Stall::InTick)
                busyFor(stallMs);
            else
                QTimer::singleShot(0, qApp, [ms = stallMs] { busyFor(ms); });
        }
        if (n == ticks)
            QCoreApplication::quit();
        return FakeLink::write(bytes);
    }
};

struct Run
{
    const char *name;
    Qt::TimerType type;
    Stall stall;
};

struct Figures
{
    double mean = 0, minimum = 0, maximum = 0, p99 = 0;
};

// Deviations of the intervals from the period, in ms.
Figures deviations(const std::vector<double> &intervals, double period)
{
    Figures f;
    if (intervals.empty())
        return f;
    std::vector<double> dev;
    for (double i : intervals)
        dev.push_back(i - period);
    std::sort(dev.begin(), dev.end());
    double sum = 0;
    for (double d : dev)
        sum += d;
    f.mean = sum / dev.size();
    f.minimum = dev.front();
    f.maximum = dev.back();
    f.p99 = dev[std::min(dev.size() - 1, static_cast<size_t>(std::ceil(0.99 * dev.size())) - 1)];
    return f;
}

void measure(const Run &run, int period, int stallMs, int ticks)
{
    QTemporaryDir dir;
    QFile commSet(dir.filePath(QStringLiteral("comm.set")));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("4,9600\r\n") != 8)
        qFatal("cannot write comm.set");
    commSet.close();

    StampingLink link;
    WindowModel model(&link, dir.filePath(QStringLiteral("comm.set")));
    RecordingSink sink;
    MainWindow window(&model, &sink);
    model.start(); // opens COM4 of the fake, so the ticks send
    model.findChild<QTimer *>(QStringLiteral("Timer2"))->setTimerType(run.type);
    window.findChild<QLineEdit *>(QStringLiteral("txtTimerSet"))->setText(QString::number(period));

    const int stallAt = ticks / 3;
    link.stallAt = stallAt;
    link.stallMs = stallMs;
    link.stall = run.stall;
    link.ticks = ticks;
    link.clock.start();
    model.startPolling();
    QCoreApplication::exec();
    model.stopPolling();

    const std::vector<double> &t = link.stampsMs;
    if (static_cast<int>(t.size()) < ticks || !sink.messages.isEmpty()) {
        std::printf("%s: only %zu ticks sent, %lld messages\n", run.name, t.size(),
                    static_cast<long long>(sink.messages.size()));
        return;
    }
    // Interval k runs from tick k to tick k + 1 (0-based ticks); the stalled
    // tick is tick stallAt - 1, and the stall ends inside the interval after it.
    std::vector<double> steady;
    for (int k = 0; k + 1 < stallAt; ++k)
        steady.push_back(t[k + 1] - t[k]);
    const double across = t[stallAt] - t[stallAt - 1];
    std::vector<double> after;
    int burst = 0;
    for (int k = stallAt; k + 1 < ticks; ++k) {
        after.push_back(t[k + 1] - t[k]);
        if (after.back() < period / 2.0)
            ++burst;
    }
    const Figures s = deviations(steady, period);
    const Figures a = deviations(after, period);
    std::printf("%s\n", run.name);
    std::printf("  before the stall: %zu intervals, deviation mean %+.3f min %+.3f max %+.3f p99 %+.3f ms\n",
                steady.size(), s.mean, s.minimum, s.maximum, s.p99);
    std::printf("  across the stall: %.3f ms (the stall lasted %d; the overdue tick follows it)\n", across, stallMs);
    std::printf("  after the stall:  %zu intervals, deviation mean %+.3f min %+.3f max %+.3f p99 %+.3f ms;"
                " shorter than half a period: %d\n",
                after.size(), a.mean, a.minimum, a.maximum, a.p99, burst);
    std::printf("  first intervals after it (ms):");
    for (size_t k = 0; k < std::min<size_t>(after.size(), 8); ++k)
        std::printf(" %.2f", after[k]);
    std::printf("\n");
}

// Where the first tick of a long period is due, right after "循环": a coarse
// timer of 20 s and more is rounded to whole seconds.
void longPeriod(Qt::TimerType type, const char *name, int period)
{
    QTemporaryDir dir;
    FakeLink link;
    WindowModel model(&link, dir.filePath(QStringLiteral("comm.set")));
    RecordingSink sink;
    MainWindow window(&model, &sink);
    auto *timer = model.findChild<QTimer *>(QStringLiteral("Timer2"));
    timer->setTimerType(type);
    window.findChild<QLineEdit *>(QStringLiteral("txtTimerSet"))->setText(QString::number(period));
    model.startPolling();
    std::printf("%s at %d ms: first tick due in %d ms\n", name, period, timer->remainingTime());
    model.stopPolling();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int period = argc > 1 ? std::atoi(argv[1]) : 50;
    const int stallMs = argc > 2 ? std::atoi(argv[2]) : 300;
    const int ticks = argc > 3 ? std::atoi(argv[3]) : 60;
    if (period < 50 || period > 60000 || stallMs < 0 || ticks < 9) {
        std::fprintf(stderr, "usage: bench_stall [period_ms 50..60000] [stall_ms >= 0] [ticks >= 9]\n");
        return 2;
    }
    std::printf("Timer2 at %d ms, one stall of %d ms at tick %d of %d\n", period, stallMs, ticks / 3, ticks);
    const Run runs[] = {
        {"precise timer (as built), stall inside a tick", Qt::PreciseTimer, Stall::InTick},
        {"precise timer (as built), stall in a queued call", Qt::PreciseTimer, Stall::Queued},
        {"coarse timer (for comparison), stall inside a tick", Qt::CoarseTimer, Stall::InTick},
    };
    for (const Run &run : runs)
        measure(run, period, stallMs, ticks);
    for (int longMs : {20500, 59999}) {
        longPeriod(Qt::PreciseTimer, "precise timer (as built)", longMs);
        longPeriod(Qt::CoarseTimer, "coarse timer (for comparison)", longMs);
    }
    return 0;
}
