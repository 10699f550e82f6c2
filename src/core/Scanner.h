#pragma once

#include "core/Exchange.h"
#include "core/LinkSettings.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class ModbusMaster;

// A search for a sensor whose address or rate is unknown, over a master's
// link. Each probe is one request with a short timeout worked out from the
// wire time (probeTimeoutMs): the address read at 250, or a read of register
// 0 (function 3) at an address.
//
// Sweep::UntilLoneSensor first sends the address read at each rate in turn.
// A clean answer is confirmed by a register read at the address it names; with
// no other answer on the line meanwhile it is a lone sensor, and the scan
// stops there. Otherwise (nobody, a garbled answer from several sensors, a
// second answer) every address is probed at every rate. Sweep::WholeBus
// probes at each rate the address read and then every address.
//
// A network device (tcp://, mbtcp://) has its rate set at the server: one
// connection from start to end, one pass (results carry baud 0), and the
// network's probe wait. One request at a time; every answer is reported as
// it comes. Cancellable at any moment; the port is then left as it was
// before (open at its settings, or closed), and so it is at the end.
class Scanner : public QObject
{
    Q_OBJECT

public:
    enum class Sweep { UntilLoneSensor, WholeBus };

    // What answered: at which rate (0: a network device's own) and address,
    // its reading (register 0 from the register read; empty for the address
    // read or an exception) and its round trip.
    struct Result
    {
        qint32 baud = 0;
        int address = 0;
        bool addressRead = false; // the answer to the address read at 250
        bool lone = false;        // the confirmed lone sensor; the scan ends with it
        Exchange::Result result = Exchange::Correct; // Correct, or Exception (someone is there)
        std::uint8_t exceptionCode = 0;
        QList<int> registers;
        qint64 roundTripUs = -1;
        QByteArray reply;
    };

    // The sensor's rates, the one list both faces offer.
    static QList<qint32> defaultRates() { return {4800, 9600, 14400, 19200}; }
    static QList<int> defaultAddresses();
    // `rates` in their order, `first` moved to the front when it is one of them.
    static QList<qint32> ratesFrom(qint32 first, QList<qint32> rates = defaultRates());

    // A device reached over the network ("scheme://..."), whose rate the
    // scan cannot set.
    static bool isNetworkDevice(const QString &device);

    // The wait for one probe's reply at `baud`: the request (8 bytes), the
    // longest reply of a probe (7 bytes) and the silence after each (3.5
    // characters), 11 bits a character, plus kProbeMarginMs for the sensor's
    // turnaround and a USB adapter's latency (16 ms a direction by default),
    // rounded up: 101 ms at 4800 baud, 76 at 9600, 67 at 14400, 63 at 19200.
    // Over the network kNetworkProbeTimeoutMs: the network and the server's
    // gathering of the serial reply into a packet come on top of the slowest
    // rate's 101 ms.
    static constexpr int kProbeMarginMs = 50;
    static constexpr int kNetworkProbeTimeoutMs = 300;
    static int probeTimeoutMs(qint32 baud, bool network = false);

    // The master must outlive the scanner; it sends nothing else meanwhile.
    explicit Scanner(ModbusMaster *master, QObject *parent = nullptr);
    ~Scanner() override;

    // Instead of probeTimeoutMs, this many ms a probe (0: back to it); for
    // a line with a known latency, or a simulated one.
    void setProbeTimeout(int ms) { m_fixedTimeoutMs = ms; }
    // The wait a probe at `baud` on `device` gets: the fixed one when set,
    // else probeTimeoutMs.
    int probeTimeoutAt(qint32 baud, const QString &device) const
    {
        return m_fixedTimeoutMs > 0 ? m_fixedTimeoutMs : probeTimeoutMs(baud, isNetworkDevice(device));
    }

    // Starts the scan on the device of `current`, which is how the port is
    // now (open at these settings or closed, as link()->isOpen() says) and
    // how it is left. The rates are tried in the order given (a network
    // device: current.baud alone). False, with nothing done, while a scan
    // runs, while the master has an exchange open, or with no rate or no
    // address (1 to 247).
    bool start(const LinkSettings &current, const QList<qint32> &rates = defaultRates(),
               const QList<int> &addresses = defaultAddresses(), Sweep sweep = Sweep::UntilLoneSensor);
    // Stops now: no further request, the port as it was; finished() follows
    // from the event loop.
    void cancel();
    bool isRunning() const { return m_running; }

    // Every answer so far, in the order found.
    const QList<Result> &results() const { return m_results; }

signals:
    // The probes at `baud` begin (0: a network device's own rate):
    // `addresses` of them, or with 0 the address read alone.
    void rateStarted(qint32 baud, int addresses);
    // After each probe: how many of the `total` are done.
    void progress(int done, int total);
    void found(const Scanner::Result &result);
    // The scan ended: all probes done, a lone sensor found, cancelled, or
    // stopped by `error` (the port would not open at a rate, the line was
    // lost, or the port could not be put back as it was).
    void finished(bool cancelled, const QString &error);

private:
    // One request of the plan: at m_rates[rate], the address read (address
    // 0) or a register read.
    struct Probe
    {
        int rate = 0;
        int address = 0;
        bool confirms = false; // the register read after a clean address read
    };

    void nextProbe();
    void onExchangeFinished(const Exchange &exchange);
    void onLineLost(const QString &reason);
    void onQuietEnded();
    void report(const Result &result);
    void finish(bool cancelled, QString error);
    bool openAt(qint32 baud, QString *error);

    ModbusMaster *m_master;
    int m_fixedTimeoutMs = 0;

    LinkSettings m_current;
    bool m_network = false;
    bool m_wasOpen = false;
    int m_savedTimeoutMs = 0;
    QList<qint32> m_rates;
    Sweep m_sweep = Sweep::UntilLoneSensor;
    QList<Probe> m_plan;
    bool m_running = false;
    bool m_probing = false; // our request is out
    int m_next = 0;          // the plan's next probe
    int m_openRate = -1;     // the plan rate the port is open at
    int m_done = 0;
    qint64 m_lateBytes = 0;  // of the address read and its confirmation
    Result m_candidate;      // the confirmation's answer, while the line is watched
    QTimer m_quiet;          // after the confirmation: the rest of its wait
    QList<Result> m_results;
};
