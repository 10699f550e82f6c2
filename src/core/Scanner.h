#pragma once

#include "core/Exchange.h"
#include "core/LinkSettings.h"

#include <QList>
#include <QObject>
#include <QString>

class ModbusMaster;

// A search for a sensor whose address or rate is unknown, over a master's
// link: at each chosen rate, the address read at 250, then a read of register
// 0 (function 3) at each chosen address, each with a short timeout worked out
// from the wire time (probeTimeoutMs). One request at a time; every answer is
// reported as it comes. Cancellable at any moment; the port is then left as
// it was before (open at its settings, or closed), and so it is at the end.
class Scanner : public QObject
{
    Q_OBJECT

public:
    // What answered: at which rate and address, its reading (register 0 from
    // the register read; empty for the address read or an exception) and its
    // round trip.
    struct Result
    {
        qint32 baud = 0;
        int address = 0;
        bool addressRead = false; // the answer to the address read at 250
        Exchange::Result result = Exchange::Correct; // Correct, or Exception (someone is there)
        std::uint8_t exceptionCode = 0;
        QList<int> registers;
        qint64 roundTripUs = -1;
        QByteArray reply;
    };

    static QList<qint32> defaultRates() { return {4800, 9600, 14400, 19200}; }
    static QList<int> defaultAddresses();

    // The wait for one probe's reply at `baud`: the request (8 bytes), the
    // longest reply of a probe (7 bytes) and the silence after each (3.5
    // characters), 11 bits a character, plus kProbeMarginMs for the sensor's
    // turnaround and a USB adapter's latency (16 ms a direction by default),
    // rounded up: 101 ms at 4800 baud, 76 at 9600, 67 at 14400, 63 at 19200.
    static constexpr int kProbeMarginMs = 50;
    static int probeTimeoutMs(qint32 baud);

    // The master must outlive the scanner; it sends nothing else meanwhile.
    explicit Scanner(ModbusMaster *master, QObject *parent = nullptr);
    ~Scanner() override;

    // Instead of probeTimeoutMs, this many ms a probe (0: back to it); for
    // a line with a known latency, or a simulated one.
    void setProbeTimeout(int ms) { m_fixedTimeoutMs = ms; }
    // The wait a probe at `baud` gets: the fixed one when set, else probeTimeoutMs(baud).
    int probeTimeoutAt(qint32 baud) const { return m_fixedTimeoutMs > 0 ? m_fixedTimeoutMs : probeTimeoutMs(baud); }

    // Starts the scan on the device of `current`, which is how the port is
    // now (open at these settings or closed, as link()->isOpen() says) and
    // how it is left. False, with nothing done, while a scan runs, while the
    // master has an exchange open, or with no rate or no address (1 to 247).
    bool start(const LinkSettings &current, const QList<qint32> &rates = defaultRates(),
               const QList<int> &addresses = defaultAddresses());
    // Stops now: no further request, the port as it was; finished() follows
    // from the event loop.
    void cancel();
    bool isRunning() const { return m_running; }

    // Every answer so far, in the order found.
    const QList<Result> &results() const { return m_results; }

signals:
    void rateStarted(qint32 baud);
    // After each probe: how many of the `total` are done.
    void progress(int done, int total);
    void found(const Scanner::Result &result);
    // The scan ended: all probes done, cancelled, or stopped by `error` (the
    // port would not open at a rate, the line was lost, or the port could not
    // be put back as it was).
    void finished(bool cancelled, const QString &error);

private:
    void nextProbe();
    void onExchangeFinished(const Exchange &exchange);
    void onLineLost(const QString &reason);
    void finish(bool cancelled, QString error);
    bool openAt(qint32 baud, QString *error);

    ModbusMaster *m_master;
    int m_fixedTimeoutMs = 0;

    LinkSettings m_current;
    bool m_wasOpen = false;
    int m_savedTimeoutMs = 0;
    QList<qint32> m_rates;
    QList<int> m_addresses;
    bool m_running = false;
    bool m_probing = false;  // our request is out
    int m_rateIndex = 0;
    int m_probeIndex = 0;    // 0: the address read; k: m_addresses[k - 1]
    int m_done = 0;
    QList<Result> m_results;
};
