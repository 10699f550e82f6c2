#pragma once

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "cli/Rows.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>

class ModbusMaster;
struct Exchange;

namespace cli {

// What every command that talks to sensors shares: it speaks through the
// master, one request at a time from its own queue (each waits until no
// exchange is open). After an exchange that ended without its whole reply
// (which --retries sends again first), a request to the same address waits
// one more response timeout, so that a reply that comes late is counted as
// late and not taken for the next one's: another sensor's late reply carries
// its own address, so requests to other addresses go at once. A request to
// 250, which any sensor answers, waits for every address and makes every one
// wait. It writes each exchange's row in the chosen format, in the order of
// the requests, once the master holds the exchange final; tells a lost port
// or a request that could not be written; and ends once every exchange is
// final. The link is open before start().
class Session : public QObject
{
    Q_OBJECT

public:
    Session(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent = nullptr);

    virtual void start() = 0;
    // Ctrl+C or a signal to end: no further request; the open exchange ends
    // as it would have.
    void stop();

signals:
    void finished(int status);

protected:
    // An exchange of ours ended: the master's record of it, which the next
    // request sent (from here or from a handler) overwrites; what is kept
    // of it is a copy.
    virtual void exchangeEnded(const Exchange &exchange) = 0;
    // The last exchange has ended and nothing more will be sent: the
    // session's own last words and its status, given what ended it (0 for
    // nothing but the end of the work).
    virtual int conclude(int endStatus) = 0;

    // Puts a frame on the line once the requests before it have ended. A
    // line that takes nothing while open (busy) is tried again after each
    // timeout, kBusyTries times; the session then ends with a port failure,
    // as it does at once when the port is closed.
    void send(const QByteArray &frame);
    // Writes the row: in text, values on stdout and a failure's diagnosis on
    // stderr (each after "address: " when withAddress); in CSV and JSON, the
    // row on stdout. Ends the session when stdout fails.
    void report(const Row &row, bool valuesInText, bool withAddress);
    void result(const QString &line);
    void result(QByteArrayView utf8Line);
    void csvHeader(const QString &header);
    // No further request; ends now when nothing is open.
    void windDown(int endStatus);
    bool stopping() const { return m_stopping; }
    // Why the port failed, in the locale's words; empty while it has not.
    const QString &portFailureText() const { return m_portFailure; }

    ModbusMaster *m_master;
    const Invocation m_run;
    const QString m_device;
    Output m_output;

private:
    // A frame waiting its turn, and how many more times it may go.
    struct Pending
    {
        QByteArray frame;
        int retriesLeft = 0;
    };

    // The failures and the verbose notes are cold: out of the way of the
    // lines a poll runs through.
    Q_DECL_COLD_FUNCTION void onRequestSent(const QByteArray &request);
    void onExchangeFinished(const Exchange &exchange);
    Q_DECL_COLD_FUNCTION void onLineLost(const QString &reason);
    Q_DECL_COLD_FUNCTION void portFailure(const QString &text);
    Q_DECL_COLD_FUNCTION void writeFailure(const QString &reason);
    void sendPending();
    // Whether a frame to `address` may go now: the line is free and quiet.
    // One that must wait for the quiet starts the wait.
    bool mayGo(std::uint8_t address);
    // Hands the frame to the master, or sees to a line that took nothing.
    void transmit(Pending &&pending);
    // How long a request to `address` must still wait for the line's quiet.
    qint64 quietLeftMs(std::uint8_t address) const;
    static std::uint8_t addressOf(const QByteArray &frame) { return static_cast<std::uint8_t>(frame.at(0)); }
    void finishWhenIdle();

    static constexpr int kBusyTries = 10; // a busy line is tried this many timeouts more
    int m_busyTries = 0;                  // since the last request the line took
    QList<Pending> m_pending; // frames not yet handed to the master
    Pending m_sent;           // the last one handed over
    QTimer m_wait;            // until the next frame may go
    // Per address, when its wait after a missed reply ends (monotonic ms).
    std::array<qint64, 256> m_quietUntilMs{};

    bool m_headerWritten = false;
    bool m_stopping = false;
    bool m_done = false;
    int m_endStatus = 0;
    QString m_portFailure;
};

} // namespace cli
