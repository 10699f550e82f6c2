#pragma once

#include "core/Exchange.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>

class Link;

// A Modbus RTU master on one link: one request at a time, each ending as one
// Exchange with exactly one result.
//
// An exchange opens when send() has put its request on the line and ends
//   - when the link hands over a reply to no request of ours (foreignReply:
//     a Modbus TCP transaction id not the request's), TransactionMismatch;
//   - when the bytes that came settle it: as many as a whole reply to the
//     request has (exchange::replyLength: 5 + 2N for functions 3 and 4, 8 for
//     6, 7 for the sensor's 0x25) or a whole exception reply (5 bytes);
//   - at the response timeout after the request;
//   - when the face sends the next request, which cuts it short, or calls
//     endOpenExchange().
// The round trip runs from just before the request's write to the arrival of
// the reply's last byte.
// Bytes are taken in the pieces the link delivers: the piece that settles an
// exchange belongs to it whole; pieces that come while no exchange is open
// (after it ended, a second answer, noise before any request) are late:
// counted, reported by lateBytesArrived(), never credited to a later request.
//
// Replies carry no request number: only the address and the line's timing
// tie a reply to its request. Once a request to an address has gone without
// a whole reply, the late reply may still come and be taken for the next
// request's to that address. So a reply settling an exchange with such an
// address is held: the line is free (replyHeld()), and the exchange becomes
// final once the line has stayed quiet from the reply until the next request
// goes out, or for one more response timeout. A second whole answer from the
// address in that time (a correct reply or an exception) makes it
// Exchange::TwoAnswers, without registers, its reply both answers. Other
// replies are final at once, and so are the address's once the late reply
// has come while no exchange was open.
//
// The master neither discards the link's input nor opens or closes it: the
// face does that through link(), when its own rules say so.
class ModbusMaster : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultResponseTimeoutMs = 1000; // the common masters' default
    // The timeout is kept within these bounds whatever int it is given.
    static constexpr int kMinResponseTimeoutMs = 1;
    static constexpr int kMaxResponseTimeoutMs = 24 * 60 * 60 * 1000;

    // link must outlive the master.
    explicit ModbusMaster(Link *link, QObject *parent = nullptr);
    ~ModbusMaster() override;

    Link *link() const { return m_link; }

    // How long an exchange waits for its whole reply, from its request. Any
    // int is taken: it is clamped to kMinResponseTimeoutMs..
    // kMaxResponseTimeoutMs (a face refuses what it does not offer; this only
    // keeps the master sound). Applies from the next request on.
    void setResponseTimeout(int ms);
    int responseTimeout() const { return m_timeoutMs; }

    // For adapters that hear their own transmission: when on, an exact copy
    // of the request at the start of what comes back is dropped before
    // anything looks at it (the diagnosis, received()). Bytes are held while
    // they match the request so far; the first byte that does not match
    // releases them all as reply. A reply that is itself a copy of its request
    // (a register write, function 6) is then taken as the second copy. A
    // partial copy still held when the exchange ends is its reply (so the
    // exchange is Incomplete) but is not passed to received(). Off unless set;
    // applies from the next request on.
    void setEchoSuppression(bool on) { m_echoSuppression = on; }
    bool echoSuppression() const { return m_echoSuppression; }

    // Writes a whole request frame (CRC included) now; it opens its exchange
    // and requestSent() follows. An exchange still open is cut short, and a
    // held one becomes final: its exchangeFinished() comes after the write.
    // False when the link refused the write (closed, or the write failed):
    // no exchange is opened and an open or held one is left as it is.
    bool send(const QByteArray &request);

    // An exchange is open: its request went out and it has not yet ended.
    bool isBusy() const { return m_open; }
    // An exchange settled by its reply waits for the line's quiet.
    bool isHolding() const { return m_holding; }
    // The open exchange's request; empty while none is open.
    QByteArray openRequest() const { return m_open ? m_current.exchange.request : QByteArray(); }
    // Ends the open exchange now, as a timeout would, and makes a held one
    // final as it stands; nothing when there is neither.
    void endOpenExchange();

    // Exchanges ended with each result, and late bytes, since construction.
    const std::array<qint64, Exchange::kResultCount> &resultCounts() const { return m_resultCounts; }
    qint64 lateByteCount() const { return m_lateBytes; }

signals:
    // A request was put on the line and opened its exchange.
    void requestSent(const QByteArray &request);
    // The open exchange's reply came whole, and the exchange is held: the
    // line is free for the next request. `exchange` as it stands, diagnosed;
    // its final result may differ.
    void replyHeld(const Exchange &exchange);
    // Every byte that came from the line, in order, after the echo step: the
    // open exchange's and late ones alike, for a face that applies rules of
    // its own to what it receives. Emitted after the exchangeFinished() or
    // lateBytesArrived() these bytes caused.
    void received(const QByteArray &bytes);
    // Every exchange ends here, once, when it is final: its request, its
    // reply bytes (after the echo step), the registers decoded from them, its
    // round trip and result. A second answer marks its exchange before its
    // bytes are passed on by received().
    void exchangeFinished(const Exchange &exchange);
    // `count` bytes came while no exchange was open.
    void lateBytesArrived(int count);
    // The link lost its device (the port is closed); once per loss.
    void lineLost(const QString &reason);

protected:
    void connectNotify(const QMetaMethod &signal) override;

private:
    // The open exchange and what the master keeps of it until it ends.
    struct Open
    {
        Exchange exchange;
        qint64 sentNs = 0;
        qint64 lastByteNs = 0;
        qint64 deadlineNs = 0; // its response timeout
        bool echoPending = false; // it may still begin with an echo
        QByteArray echoHeld;      // bytes that match the request so far
        bool foreign = false;     // ended by a reply to no request of ours
    };

    void onTimer();
    void idleTimer(qint64 nowNs);
    void renew(Open &open);
    void diagnose(Open &open, bool settled);
    void finish(const Exchange &exchange);
    void finishHeld();
    void onBytesArrived(const QByteArray &bytes);
    void settle();
    // What happens only on a line with trouble is cold: out of the way of
    // the lines every exchange runs through.
    Q_DECL_COLD_FUNCTION void onForeignReply(const QByteArray &bytes);
    bool tookLate(const QByteArray &bytes);
    Q_DECL_COLD_FUNCTION void lookForSecondAnswer(bool late);
    Q_DECL_COLD_FUNCTION void lookForLateReply(const QByteArray &bytes);
    QByteArray dropEcho(const QByteArray &bytes);

    Link *m_link;
    bool m_receivedHeard = false;    // received() has had a listener
    bool m_requestSentHeard = false; // requestSent() has had a listener
    int m_timeoutMs = kDefaultResponseTimeoutMs;
    bool m_echoSuppression = false;

    // Runs on while requests follow one another and is moved only when it
    // would fire after the open exchange's deadline, so a fast poll does not
    // pay a timer restart for each request. Once an exchange has ended it is
    // stopped if it would fall due before the next request can be expected,
    // where it would only wake the program for nothing.
    QTimer m_timeout;
    qint64 m_timerDueNs = 0;
    qint64 m_lastSentNs = -1;
    qint64 m_sendIntervalNs = 0; // between the last two requests
    Open m_current;
    bool m_open = false;

    // The held exchange, the bytes that came after its reply, and the one
    // more timeout it waits at most.
    Exchange m_held;
    QByteArray m_afterHeld;
    bool m_holding = false;
    QTimer m_quiet;
    // The addresses whose last request went without a whole reply; the last
    // such request, and the late bytes since it ended, for its late reply.
    std::array<bool, 256> m_unanswered{};
    QByteArray m_missed;
    QByteArray m_afterMissed;

    std::array<qint64, Exchange::kResultCount> m_resultCounts{};
    qint64 m_lateBytes = 0;
};
