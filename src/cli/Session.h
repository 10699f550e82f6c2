#pragma once

#include "cli/Arguments.h"
#include "cli/Output.h"
#include "cli/Rows.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

class ModbusMaster;
struct Exchange;

namespace cli {

// What every command that talks to sensors shares: it speaks through the
// master, one request at a time (each waits for the open exchange to end);
// after an exchange that ended without its whole reply, the next request
// waits one more response timeout, so that an answer that comes late is
// counted as late and never taken for the reply to the next request. It
// writes each exchange's row in the chosen format, tells a lost port or a
// request that could not be written, and ends once the open exchange has
// ended. The link is open before start().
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
    // An exchange of ours ended.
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
    void onRequestSent(const QByteArray &request);
    void onExchangeFinished(const Exchange &exchange);
    void onSendFailed(const QByteArray &request, const QString &reason);
    void onLineLost(const QString &reason);
    void portFailure(const QString &text);
    void writeFailure(const QString &reason);
    void sendPending();
    void finishWhenIdle();

    static constexpr int kBusyTries = 10; // a busy line is tried this many timeouts more
    int m_busyTries = 0;                  // since the last request the line took
    QList<QByteArray> m_pending; // frames not yet handed to the master
    QTimer m_quiet;              // after a reply that did not come whole

    bool m_headerWritten = false;
    bool m_stopping = false;
    bool m_done = false;
    int m_endStatus = 0;
    QString m_portFailure;
};

} // namespace cli
