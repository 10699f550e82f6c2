// Round trip of one measurement query against the simulated sensor, for the
// real window over the WindowModel and the real serial link and, in the same
// run, for libmodbus as the reference master reading the same two holding
// registers over the same pty link at 9600 8N1. Blocks of queries alternate
// between the two masters so that the drift of a busy machine hits both alike;
// the first query of every block is a warm-up and is left out of the figures.
//
// Window side, per query: the value boxes are blanked first (so that every
// reply really changes them and the paint that follows belongs to it), then
//   t0      just before the click on "单次" (comDoOnce), sent as its press and
//           its release, each stamped once handled (the release runs the query),
//   t_out   right after SerialLink::write (write and flush) has returned,
//           stamped by the link given to the WindowModel, which overrides write(),
//   t_rx    when the WindowModel's reply handler starts (see kRxStampNote),
//   t_set   right after the reply handler has put the values in the boxes and
//           turned the light green,
//   t_paint when the repaint that drew both value boxes is over (painted and
//           flushed to the window system: what the technician sees).
// libmodbus side: the time around modbus_read_registers(ctx, 0, 2, regs).
// The simulator's log (CLOCK_MONOTONIC, like every stamp here) splits each
// round trip into the request leg, the simulator's own time and the reply leg.
//
// The headline figures start at the same event for both masters: the
// simulator's first read of the request (its "rx" event). libmodbus's own
// write cannot be stamped without interposing libc, so this arrival stands for
// "the request left" on both sides; t_out -> t_set and click -> t_set (window),
// call -> return (libmodbus) are reported beside it.
//
// Usage: bench_roundtrip --sim PATH [--quick] [--count N] [--block B] [--json FILE]
// --quick is --count 50 --block 25; an explicit --count / --block wins.
// It reports figures; it exits non-zero only when it could not run.

#include "RecordingSink.h"
#include "SimProcess.h"

#include "core/WindowModel.h"
#include "core/PortMap.h"
#include "serial/SerialLink.h"
#include "ui/MainWindow.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <modbus.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kBaud = 9600;
constexpr int kMaxFailures = 5;       // more than this: the run is not usable
constexpr int kReplyWaitMs = 1000;    // per query, both masters
constexpr int kPaintWaitMs = 200;
// The simulator's readings without drift, as registers and as the boxes show them.
constexpr std::uint16_t kTempRegister = 2500;
constexpr std::uint16_t kHumRegister = 4500;
const char *const kTempText = "25.00";
const char *const kHumText = "45.00";
// The request both masters send: address 1, function 3, registers 0 and 1.
// The simulator's log writes it as kRequestHex.
const char *const kRequestHex = "01 03 00 00 00 02 C4 0B";
const QByteArray kRequest = QByteArray::fromHex(kRequestHex); // fromHex skips the spaces

qint64 nowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

// ---------------------------------------------------------------------------
// Figures

struct Summary
{
    std::size_t n = 0;
    double median = 0, p90 = 0, p99 = 0, mean = 0, min = 0, max = 0;
};

// Nearest-rank percentiles; the median of an even count is the mean of the middle two.
Summary summarise(std::vector<double> v)
{
    Summary s;
    s.n = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    auto rank = [&v](double p) {
        const auto k = static_cast<std::size_t>(std::ceil(p * double(v.size())));
        return v[std::min(v.size() - 1, k > 0 ? k - 1 : 0)];
    };
    const std::size_t mid = v.size() / 2;
    s.median = v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
    s.p90 = rank(0.90);
    s.p99 = rank(0.99);
    double sum = 0;
    for (double x : v)
        sum += x;
    s.mean = sum / double(v.size());
    s.min = v.front();
    s.max = v.back();
    return s;
}

// n is the count of measured queries; with none the figures are null.
QJsonObject unitJson(const Summary &s, const QString &unit)
{
    auto figure = [&s](double x) { return s.n ? QJsonValue(x) : QJsonValue(); };
    return {{"median_" + unit, figure(s.median)}, {"p90_" + unit, figure(s.p90)},
            {"p99_" + unit, figure(s.p99)},       {"mean_" + unit, figure(s.mean)},
            {"min_" + unit, figure(s.min)},       {"max_" + unit, figure(s.max)},
            {"n", qint64(s.n)}};
}

QJsonObject msJson(const Summary &s)
{
    return unitJson(s, QStringLiteral("ms"));
}

// Figures kept in microseconds, under keys that say so.
QJsonObject usJson(const Summary &s)
{
    return unitJson(s, QStringLiteral("us"));
}

// ---------------------------------------------------------------------------
// The simulator's log (tests/tools/SimProcess.h runs the simulator).

// One line event of the simulator's log, in ns of CLOCK_MONOTONIC.
struct LineEvent
{
    qint64 first = 0, last = 0;
    bool request = false; // rx: the bytes are kRequest
};

struct SimLog
{
    std::vector<LineEvent> rx, tx;
};

SimLog readSimLog(const SimProcess &sim)
{
    SimLog log;
    for (const QJsonObject &o : sim.events()) {
        const QString ev = o.value("ev").toString();
        if (ev != "rx" && ev != "tx")
            continue;
        const LineEvent e{qint64(std::llround(o.value("t").toDouble() * 1e9)),
                          qint64(std::llround(o.value("t_end").toDouble() * 1e9)),
                          ev == "rx" && o.value("hex").toString() == QLatin1String(kRequestHex)};
        (ev == "rx" ? log.rx : log.tx).push_back(e);
    }
    return log;
}

// ---------------------------------------------------------------------------
// One query of either master.

enum class Master { Window, Libmodbus };

struct Sample
{
    Master master = Master::Window;
    bool warmup = false;
    bool ok = false;
    qint64 t0 = 0, rx = 0, set = 0, paint = 0; // libmodbus: set is the return
    qint64 pressed = 0, clicked = 0; // the window: press handled, release (and the handler) returned
    qint64 out = 0; // the window: the link's write() returned with the request written and flushed
    int outputs = 0; // the window: write() calls during the query (one is expected)
    // From the simulator's log, when the query's request and reply are found in it.
    bool legs = false;
    qint64 simRead = 0, simReadEnd = 0, simWrite = 0, simWriteEnd = 0;
};

// Once armed, waits for the next paint event of each value box and stamps
// the moment that repaint is over: a call queued at the last box's paint
// event runs after the repaint manager has painted the window and flushed it
// to the window system (under xcb: the image sent to the X server).
class PaintWatch : public QObject
{
public:
    std::vector<QObject *> boxes;
    std::vector<qint64> stamps; // per box, 0 until its paint event
    qint64 flushed = 0;         // 0 until the repaint with all of them is over
    bool armed = false;
    std::function<void()> onAllPainted;

    void arm()
    {
        stamps.assign(boxes.size(), 0);
        flushed = 0;
        armed = true;
    }
    bool allPainted() const { return flushed != 0; }
    qint64 last() const { return flushed; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint) {
            const auto it = std::find(boxes.begin(), boxes.end(), watched);
            if (it != boxes.end() && stamps[std::size_t(it - boxes.begin())] == 0) {
                stamps[std::size_t(it - boxes.begin())] = nowNs();
                if (std::all_of(stamps.begin(), stamps.end(), [](qint64 t) { return t != 0; })) {
                    armed = false;
                    QMetaObject::invokeMethod(this, [this] {
                        flushed = nowNs();
                        if (onAllPainted)
                            onAllPainted();
                    }, Qt::QueuedConnection);
                }
            }
        }
        return false;
    }
};

// The real link, stamping the moment the request has left it: right after
// SerialLink::write has written and flushed it. Nothing else is changed.
class StampingLink : public SerialLink
{
public:
    std::function<void(const QByteArray &, bool, qint64)> onOutput;

    bool write(const QByteArray &bytes) override
    {
        const bool ok = SerialLink::write(bytes);
        const qint64 t = nowNs();
        if (onOutput)
            onOutput(bytes, ok, t);
        return ok;
    }
};

const char *const kRxStampNote =
    "t_rx = the start of the WindowModel's reply handler (its first signal, the event count), stamped by a"
    " slot connected before the window's: after the queued receive event, so t_set - t_rx is the reply"
    " handler with the window's slots, without the queued hop (the simulator's log gives the full reply"
    " leg below)";

class Bench
{
public:
    StampingLink link;
    std::optional<WindowModel> model;
    RecordingSink sink;
    PaintWatch paints;
    std::optional<MainWindow> window;
    QPushButton *button = nullptr;
    QLineEdit *box[2] = {nullptr, nullptr};

    // The query in flight on the window side.
    Sample *current = nullptr;
    QEventLoop *loop = nullptr;

    // Before the window exists: the handler's first signal reaches this slot
    // ahead of the window's. Only the reply handler counts an event during a
    // query that went out.
    void connectRxStamp()
    {
        QObject::connect(&*model, &WindowModel::eventCountChanged, &link, [this] {
            if (current && current->out != 0 && current->rx == 0)
                current->rx = nowNs();
        });
    }

    // t_out: the first write() of the query, when it wrote kRequest.
    void connectOutputStamp()
    {
        link.onOutput = [this](const QByteArray &bytes, bool written, qint64 t) {
            if (!current)
                return;
            if (++current->outputs == 1 && written && bytes == kRequest)
                current->out = t;
        };
    }

    // After the window's own connection: the green light is the reply
    // handler's last step, after the values.
    void connectSetStamp()
    {
        QObject::connect(&*model, &WindowModel::lightChanged, &link, [this](Light light) {
            if (!current || current->set != 0 || current->rx == 0 || light != Light::Green)
                return;
            current->set = nowNs();
            current->ok = box[0]->text() == QLatin1String(kTempText)
                && box[1]->text() == QLatin1String(kHumText);
            paints.arm();
        });
        paints.onAllPainted = [this] {
            if (current)
                current->paint = paints.last();
            if (loop)
                loop->quit();
        };
    }

    // Blanks the boxes and lets their repaint pass, so that the next reply
    // changes them again.
    void blankBoxes()
    {
        paints.arm();
        box[0]->setText(QString());
        box[1]->setText(QString());
        QElapsedTimer clock;
        clock.start();
        while (!paints.allPainted() && clock.elapsed() < kPaintWaitMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        paints.armed = false;
        QCoreApplication::processEvents();
    }

    void windowQuery(Sample &s)
    {
        blankBoxes();
        current = &s;
        QEventLoop wait;
        loop = &wait;
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &wait, &QEventLoop::quit);

        // QTest::mouseClick on a widget is exactly this press and release;
        // sending them one by one lets the click's own cost be stamped.
        s.t0 = nowNs();
        QTest::mousePress(button, Qt::LeftButton);
        s.pressed = nowNs();
        QTest::mouseRelease(button, Qt::LeftButton);
        s.clicked = nowNs();
        guard.start(kReplyWaitMs);
        if (s.paint == 0)
            wait.exec();
        if (s.set != 0 && s.paint == 0) {
            // The values were set but the paint is late: give it a little longer.
            guard.start(kPaintWaitMs);
            wait.exec();
        }
        paints.armed = false;
        loop = nullptr;
        current = nullptr;
        // One request, the expected one, written and flushed by the link.
        s.ok = s.ok && s.outputs == 1 && s.out != 0;
    }
};

bool libmodbusBlock(const QString &link, int queries, std::vector<Sample> &out)
{
    modbus_t *ctx = modbus_new_rtu(QFile::encodeName(link).constData(), kBaud, 'N', 8, 1);
    if (!ctx) {
        std::fprintf(stderr, "libmodbus: modbus_new_rtu failed: %s\n", modbus_strerror(errno));
        return false;
    }
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, kReplyWaitMs / 1000, (kReplyWaitMs % 1000) * 1000);
    if (modbus_connect(ctx) == -1) {
        std::fprintf(stderr, "libmodbus: cannot connect to %s: %s\n", qPrintable(link),
                     modbus_strerror(errno));
        modbus_free(ctx);
        return false;
    }
    for (int i = 0; i < queries; ++i) {
        Sample s;
        s.master = Master::Libmodbus;
        s.warmup = i == 0;
        std::uint16_t regs[2] = {0, 0};
        s.t0 = nowNs();
        const int rc = modbus_read_registers(ctx, 0, 2, regs);
        s.set = nowNs();
        s.ok = rc == 2 && regs[0] == kTempRegister && regs[1] == kHumRegister;
        if (rc != 2)
            std::fprintf(stderr, "libmodbus: query failed: %s\n", modbus_strerror(errno));
        out.push_back(s);
    }
    modbus_close(ctx);
    modbus_free(ctx);
    return true;
}

// Finds each query's request and reply in the simulator's log: the first
// request read after t0, and the first reply written after it, both within
// the query.
void attachLegs(std::vector<Sample> &samples, const SimLog &log)
{
    std::size_t r = 0, t = 0;
    for (Sample &s : samples) {
        while (r < log.rx.size() && (log.rx[r].first < s.t0 || !log.rx[r].request))
            ++r;
        if (r == log.rx.size())
            break;
        while (t < log.tx.size() && log.tx[t].first < log.rx[r].last)
            ++t;
        if (t == log.tx.size())
            break;
        if (!s.ok || log.rx[r].first > s.set || log.tx[t].last > s.set)
            continue;
        s.legs = true;
        s.simRead = log.rx[r].first;
        s.simReadEnd = log.rx[r].last;
        s.simWrite = log.tx[t].first;
        s.simWriteEnd = log.tx[t].last;
    }
}

struct Options
{
    QString sim;
    int count = 1000;
    int block = 100;
    QString json;
};

int usage()
{
    std::fprintf(stderr, "usage: bench_roundtrip --sim PATH [--quick] [--count N>=1] [--block B>=1] [--json FILE]\n"
                         "  --quick: --count 50 --block 25 (an explicit --count / --block wins)\n");
    return 2;
}

std::vector<double> pick(const std::vector<Sample> &all, Master m, double (*f)(const Sample &),
                         bool needLegs = false, bool needPaint = false)
{
    std::vector<double> v;
    for (const Sample &s : all)
        if (s.master == m && !s.warmup && s.ok && (!needLegs || s.legs) && (!needPaint || s.paint))
            v.push_back(f(s));
    return v;
}

void printRow(const char *name, const Summary &s, const char *unit)
{
    if (s.n == 0) {
        std::printf("  %-46s     0  (no successful query)\n", name);
        return;
    }
    std::printf("  %-46s %5zu  median %8.3f  p90 %8.3f  p99 %8.3f  mean %8.3f  min %8.3f  max %8.3f %s\n",
                name, s.n, s.median, s.p90, s.p99, s.mean, s.min, s.max, unit);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    Options opt;
    bool quick = false;
    std::optional<int> count, block;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == "--quick") {
            quick = true;
            continue;
        }
        if (i + 1 >= args.size())
            return usage();
        bool ok = true;
        if (a == "--sim")
            opt.sim = args[++i];
        else if (a == "--count")
            count = args[++i].toInt(&ok);
        else if (a == "--block")
            block = args[++i].toInt(&ok);
        else if (a == "--json")
            opt.json = args[++i];
        else
            return usage();
        if (!ok)
            return usage();
    }
    if (quick) {
        opt.count = 50;
        opt.block = 25;
    }
    opt.count = count.value_or(opt.count);
    opt.block = block.value_or(opt.block);
    if (opt.sim.isEmpty() || opt.count < 1 || opt.block < 1)
        return usage();
    if (!QFileInfo(opt.sim).isExecutable()) {
        std::fprintf(stderr, "bench_roundtrip: simulator %s not found or not executable\n", qPrintable(opt.sim));
        return 1;
    }

    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_roundtrip: no temporary directory\n");
        return 1;
    }
    // Fixed values, so that every reply can be checked; the boxes are blanked
    // before each query, so each reply repaints them as a drifting one would.
    SimProcess sim(opt.sim, {"--no-drift", "--baud", QString::number(kBaud)});
    const QString link = sim.linkPath();
    if (!sim.waitReady()) {
        std::fprintf(stderr, "bench_roundtrip: the simulator did not get ready\n");
        return 1;
    }

    QFile commSet(dir.filePath("comm.set"));
    if (!commSet.open(QIODevice::WriteOnly) || commSet.write("4,9600\r\n") != 8) {
        std::fprintf(stderr, "bench_roundtrip: cannot write comm.set\n");
        return 1;
    }
    commSet.close();
    qputenv("HYGROBENCH_COM4", QFile::encodeName(link));

    Bench bench;
    bench.model.emplace(&bench.link, dir.filePath("comm.set"));
    bench.connectRxStamp();
    bench.connectOutputStamp();
    bench.window.emplace(&*bench.model, &bench.sink);
    bench.connectSetStamp();
    MainWindow &window = *bench.window;
    bench.model->start(); // selects COM4, which opens it
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        std::fprintf(stderr, "bench_roundtrip: the window was not exposed (paint stamps may be missing)\n");

    bench.button = window.findChild<QPushButton *>("comDoOnce");
    bench.box[0] = window.findChild<QLineEdit *>("txtValue_0");
    bench.box[1] = window.findChild<QLineEdit *>("txtValue_1");
    if (!bench.button || !bench.box[0] || !bench.box[1]) {
        std::fprintf(stderr, "bench_roundtrip: the window has no comDoOnce / txtValue_0 / txtValue_1\n");
        return 1;
    }
    bench.paints.boxes = {bench.box[0], bench.box[1]};
    for (QLineEdit *b : bench.box)
        b->installEventFilter(&bench.paints);
    if (!bench.link.isOpen()) {
        std::fprintf(stderr, "bench_roundtrip: start-up did not open COM4 (%s): %s\n", qPrintable(link),
                     qPrintable(bench.link.errorString()));
        return 1;
    }

    const double silenceMs = 3.5 * 11.0 * 1000.0 / kBaud;
    std::printf("Round trip of one measurement query, %d per master in blocks of %d (alternating, window first);\n"
                "the first query of each block is a warm-up and is not counted. Simulator on a pty at %d 8N1,\n"
                "frame-end silence %.3f ms (3.5 characters); a pty has no baud-rate delay.\n",
                opt.count, opt.block, kBaud, silenceMs);
    std::printf("%s\n", kRxStampNote);
    std::fflush(stdout);

    std::vector<Sample> samples;
    samples.reserve(std::size_t(opt.count * 2 + 2 * (opt.count / opt.block + 1)));
    int failures = 0;
    auto countFailures = [&samples, &failures](std::size_t from) {
        for (std::size_t i = from; i < samples.size(); ++i)
            if (!samples[i].ok)
                ++failures;
    };
    for (int done = 0; done < opt.count; done += opt.block) {
        const int queries = std::min(opt.block, opt.count - done) + 1; // + the warm-up

        std::size_t from = samples.size();
        for (int i = 0; i < queries; ++i) {
            Sample s;
            s.master = Master::Window;
            s.warmup = i == 0;
            samples.push_back(s);
            bench.windowQuery(samples.back());
        }
        countFailures(from);

        // The line is handed to libmodbus and back behind the WindowModel's
        // back: its next query finds the port open again.
        bench.link.close();
        from = samples.size();
        if (!libmodbusBlock(link, queries, samples))
            return 1;
        countFailures(from);
        if (!bench.link.open(LinkSettings{portDeviceName(4), kBaud})) {
            std::fprintf(stderr, "bench_roundtrip: the window's port would not reopen: %s\n",
                         qPrintable(bench.link.errorString()));
            return 1;
        }
        if (failures > kMaxFailures)
            break;
    }
    if (!bench.sink.messages.isEmpty())
        std::printf("the window showed %lld message(s), the first: %s\n",
                    static_cast<long long>(bench.sink.messages.size()),
                    qPrintable(bench.sink.messages.first().text));

    attachLegs(samples, readSimLog(sim));

    // The definitions, one line each. The headline pair starts for both masters
    // at the simulator's first read of the request (its log's "rx" event).
    const Summary hb = summarise(pick(samples, Master::Window, [](const Sample &s) {
        return double(s.set - s.simRead) / 1e6;
    }, true));
    const Summary lm = summarise(pick(samples, Master::Libmodbus, [](const Sample &s) {
        return double(s.set - s.simRead) / 1e6;
    }, true));
    const Summary hbFromOutput = summarise(pick(samples, Master::Window, [](const Sample &s) {
        return double(s.set - s.out) / 1e6;
    }));
    const Summary hbToPaint = summarise(pick(samples, Master::Window, [](const Sample &s) {
        return double(s.paint - s.simRead) / 1e6;
    }, true, true));
    const Summary hbFromClick = summarise(pick(samples, Master::Window, [](const Sample &s) {
        return double(s.set - s.t0) / 1e6;
    }));
    const Summary lmFromCall = summarise(pick(samples, Master::Libmodbus, [](const Sample &s) {
        return double(s.set - s.t0) / 1e6;
    }));
    const Summary processing = summarise(pick(samples, Master::Window, [](const Sample &s) {
        return double(s.set - s.rx) / 1e3;
    }));
    const Summary toPaint = summarise(pick(
        samples, Master::Window, [](const Sample &s) { return double(s.paint - s.rx) / 1e3; }, false, true));

    const char *const fromNote =
        "Both masters from the simulator's arrival of the request (its log's rx event, first byte read,"
        " CLOCK_MONOTONIC): libmodbus cannot be stamped inside its own write without interposing libc,"
        " so for it \"the request left\" is this arrival, and the window is measured from the same event.";
    std::printf("\n%s\n", fromNote);
    std::printf("\nRound trip, one line per definition (n = measured queries):\n");
    printRow("HygroBench  sim arrival -> t_set (shown)", hb, "ms");
    printRow("libmodbus   sim arrival -> call returned", lm, "ms");
    const double ratio = lm.median > 0 ? hb.median / lm.median : 0;
    std::printf("  ratio of medians HygroBench / libmodbus (from the sim arrival): %.4f\n", ratio);
    const double ratioPaint = lm.median > 0 ? hbToPaint.median / lm.median : 0;
    std::printf("  ratio of medians HygroBench to the paint / libmodbus (from the sim arrival): %.4f\n", ratioPaint);
    printRow("HygroBench  t_out -> t_set", hbFromOutput, "ms");
    printRow("HygroBench  sim arrival -> t_paint", hbToPaint, "ms");
    printRow("HygroBench  click t0 -> t_set", hbFromClick, "ms");
    printRow("libmodbus   call -> return", lmFromCall, "ms");
    std::printf("  ratio of medians click -> t_set / call -> return: %.4f\n",
                lmFromCall.median > 0 ? hbFromClick.median / lmFromCall.median : 0.0);
    printRow("HygroBench  t_rx -> t_set (reply handler)", processing, "us");
    printRow("HygroBench  t_rx -> t_paint", toPaint, "us");

    // Legs from the simulator's log: request t0 -> the simulator reads its
    // first byte (the window: also t0 -> t_out and t_out -> that read, which is
    // below zero when the simulator reads before flush() has returned); the
    // simulator's own time (last byte read -> first reply byte written: the
    // frame-end silence and its processing); reply its last byte written ->
    // values shown / the call returns.
    struct Leg
    {
        const char *key;
        const char *name;
        double (*f)(const Sample &);
        bool windowOnly = false;
        bool needPaint = false;
    };
    const Leg legs[] = {
        {"press", "click: t0 -> press handled", [](const Sample &s) { return double(s.pressed - s.t0) / 1e6; }, true},
        {"release", "click: press -> release returned",
         [](const Sample &s) { return double(s.clicked - s.pressed) / 1e6; }, true},
        {"click_to_output", "click: t0 -> request out (t_out)",
         [](const Sample &s) { return double(s.out - s.t0) / 1e6; }, true},
        {"request", "request: t0 -> simulator reads it",
         [](const Sample &s) { return double(s.simRead - s.t0) / 1e6; }},
        {"output_to_simulator", "request: t_out -> simulator reads it",
         [](const Sample &s) { return double(s.simRead - s.out) / 1e6; }, true},
        {"simulator", "simulator: last byte in -> reply out",
         [](const Sample &s) { return double(s.simWrite - s.simReadEnd) / 1e6; }},
        {"simulator_over_silence", "  of it above the 3.5-char silence",
         [](const Sample &s) { return double(s.simWrite - s.simReadEnd) / 1e6 - 3.5 * 11.0 * 1000.0 / kBaud; }},
        {"reply_to_oncomm", "reply: written -> receive event (t_rx)",
         [](const Sample &s) { return double(s.rx - s.simWriteEnd) / 1e6; }, true},
        {"reply", "reply: written -> in the boxes / returned",
         [](const Sample &s) { return double(s.set - s.simWriteEnd) / 1e6; }},
        {"reply_to_paint", "reply: written -> values painted",
         [](const Sample &s) { return double(s.paint - s.simWriteEnd) / 1e6; }, true, true},
    };
    QJsonObject legsJson;
    for (Master m : {Master::Window, Master::Libmodbus}) {
        const char *name = m == Master::Window ? "hygrobench" : "libmodbus";
        std::printf("\n%s, legs from the simulator's log, ms:\n", m == Master::Window ? "HygroBench" : "libmodbus");
        QJsonObject mj;
        for (const Leg &leg : legs) {
            if (leg.windowOnly && m != Master::Window)
                continue;
            const Summary s = summarise(pick(samples, m, leg.f, true, leg.needPaint));
            printRow(leg.name, s, "ms");
            mj.insert(QLatin1String(leg.key), msJson(s));
        }
        legsJson.insert(name, mj);
    }
    // The silence against the whole round trip, for both.
    std::printf("\nThe simulator's frame-end silence of %.3f ms is %.1f %% of HygroBench's median and %.1f %%"
                " of libmodbus's.\n",
                silenceMs, hb.median > 0 ? 100.0 * silenceMs / hb.median : 0.0,
                lm.median > 0 ? 100.0 * silenceMs / lm.median : 0.0);
    std::printf("failures: %d (values not the expected %s / %s, registers not %u / %u, no reply in %d ms, or"
                " the window's link not given exactly the one expected request; warm-ups included)\n",
                failures, kTempText, kHumText, unsigned(kTempRegister), unsigned(kHumRegister), kReplyWaitMs);
    const std::size_t windowMeasured = std::size_t(std::count_if(samples.begin(), samples.end(), [](const Sample &s) {
        return s.master == Master::Window && !s.warmup && s.ok;
    }));
    if (toPaint.n < windowMeasured)
        std::printf("paint stamps missing for %zu of %zu window queries\n", windowMeasured - toPaint.n,
                    windowMeasured);

    if (!opt.json.isEmpty()) {
        QJsonObject o{
            {"count", opt.count},
            {"block", opt.block},
            {"baud", kBaud},
            {"from", fromNote},
            {"hygrobench", msJson(hb)},
            {"libmodbus", msJson(lm)},
            {"ratio_median", ratio},
            {"ratio_paint_median", ratioPaint},
            {"platform", QGuiApplication::platformName()},
            {"hygrobench_from_output", msJson(hbFromOutput)},
            {"hygrobench_to_paint", msJson(hbToPaint)},
            {"hygrobench_from_click", msJson(hbFromClick)},
            {"libmodbus_from_call", msJson(lmFromCall)},
            {"processing_us", usJson(processing)},
            {"to_paint_us", usJson(toPaint)},
            {"rx_stamp", kRxStampNote},
            {"failures", failures},
            {"measured", QJsonObject{{"hygrobench", qint64(hb.n)}, {"libmodbus", qint64(lm.n)}}},
            {"silence_ms", silenceMs},
            {"legs_ms", legsJson},
        };
        QFile out(opt.json);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || out.write(QJsonDocument(o).toJson()) < 0) {
            std::fprintf(stderr, "bench_roundtrip: cannot write %s\n", qPrintable(opt.json));
            return 1;
        }
    }

    if (failures > kMaxFailures) {
        std::fprintf(stderr, "bench_roundtrip: %d failures: the run is not usable\n", failures);
        return 1;
    }
    if (hb.n == 0 || lm.n == 0)
        return 1;
    return 0;
}
