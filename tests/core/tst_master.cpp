// The Modbus master over the scripted line: how each exchange ends and what
// it carries, a new request that cuts the open one, late bytes, a reply held
// after a missed one and the second answer that marks it, the echo step, and
// a response timeout that no int can break.

#include "FakeLink.h"

#include "core/Crc.h"
#include "core/Frame.h"
#include "core/ModbusMaster.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

const QByteArray kRead2 = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");
const QByteArray kReply2 = QByteArray::fromHex("01 03 04 0A 02 11 94 55 D4");
const QByteArray kRead1 = QByteArray::fromHex("01 03 00 00 00 01 84 0A");
const QByteArray kReply1 = QByteArray::fromHex("01 03 02 0A 02 3F 25");

// A master on an open scripted line, with every exchange it ends, every
// byte it passes on and the order of what it told.
struct Bench
{
    FakeLink link;
    ModbusMaster master{&link};
    QList<Exchange> ended;
    QByteArray received;
    QStringList told; // "sent <hex>", "ended <result>", "late <n>", "received <n>"

    Bench()
    {
        link.openNow(1);
        QObject::connect(&master, &ModbusMaster::exchangeFinished, &master, [this](const Exchange &e) {
            ended << e;
            told << QStringLiteral("ended ") + exchange::resultText(e.result, e.exceptionCode);
        });
        QObject::connect(&master, &ModbusMaster::requestSent, &master, [this](const QByteArray &r) {
            told << QStringLiteral("sent ") + QString::fromLatin1(r.toHex(' '));
        });
        QObject::connect(&master, &ModbusMaster::received, &master, [this](const QByteArray &b) {
            received += b;
            told << QStringLiteral("received %1").arg(b.size());
        });
        QObject::connect(&master, &ModbusMaster::lateBytesArrived, &master,
                         [this](int n) { told << QStringLiteral("late %1").arg(n); });
        QObject::connect(&master, &ModbusMaster::replyHeld, &master, [this] { told << QStringLiteral("held"); });
    }
    void feed(const QString &pieces)
    {
        for (const QByteArray &piece : chunks(pieces))
            link.feed(piece);
    }
};

} // namespace

class TstMaster : public QObject
{
    Q_OBJECT

private slots:
    void replies_data();
    void replies();
    void roundTrip();
    void cutEndsTheOpenExchangeAfterTheWrite();
    void heldAfterAMiss_data();
    void heldAfterAMiss();
    void heldEndsWithTheLine();
    void lateReplyThatCameHoldsNothing();
    void closedLinkOpensNoExchange();
    void lateBytesAndSecondAnswers();
    void counts();
    void timeoutForAnyInt_data();
    void timeoutForAnyInt();
    void hugeTimeoutNeverFires();
    void timeoutCountsFromEachRequest();
    void idleTimerWakesNothing();
    void replyKeepsNoLargeBuffer();
    void arraysReusedUnlessKept();
};

// Each row: the request, the bytes as they arrive (pieces split by |), the
// echo option, the result, the reply the exchange kept, its registers and
// what received() passed on ("" for the reply). An exchange that the bytes do
// not settle is ended by its timeout.
void TstMaster::replies_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<bool>("echo");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<QByteArray>("passed");

    const auto row = [](const char *name, const QByteArray &request, const char *pieces, bool echo,
                        const QString &result, const char *reply, const QList<int> &registers = {},
                        const char *passed = nullptr) {
        QTest::newRow(name) << request << pieces << echo << result << QByteArray::fromHex(reply) << registers
                            << (passed ? QByteArray::fromHex(passed) : QByteArray::fromHex(reply));
    };
    const QByteArray write6 = QByteArray::fromHex("01 06 0B 00 00 05 4B ED");
    const QByteArray addressRead = QByteArray::fromHex("FA 25 02 00 00 01 99 FE");

    row("01 03 04 0A 02 11 94 55 D4: correct", kRead2, "01 03 04 0A 02 11 94 55 D4", false, "正确",
        "01 03 04 0A 02 11 94 55 D4", {2562, 4500});
    row("in three pieces", kRead2, "01 03 04|0A 02 11|94 55 D4", false, "正确", "01 03 04 0A 02 11 94 55 D4",
        {2562, 4500});
    row("01 03 02 0A 02 3F 25: one register", kRead1, "01 03 02 0A 02 3F 25", false, "正确", "01 03 02 0A 02 3F 25",
        {2562});
    row("01 04 04 FF FF FF FF FA 10: input registers, error readings",
        QByteArray::fromHex("01 04 00 00 00 02 71 CB"), "01 04 04 FF FF FF FF FA 10", false, "正确",
        "01 04 04 FF FF FF FF FA 10", {65535, 65535});
    row("CRC wrong", kRead2, "01 03 04 0A 02 11 94 55 D5", false, "CRC错误", "01 03 04 0A 02 11 94 55 D5");
    row("01 83 02 C0 F1: exception 02", kRead2, "01 83 02 C0 F1", false, "异常应答 02 非法数据地址",
        "01 83 02 C0 F1");
    row("exception 0B by number", kRead2, "01 83 0B 00 F7", false, "异常应答 0B", "01 83 0B 00 F7");
    row("another address: registers all the same", kRead2, "02 03 04 0A 02 11 94 66 D4", false,
        "其他地址或功能码", "02 03 04 0A 02 11 94 66 D4", {2562, 4500});
    row("another function: no registers", kRead2, "01 04 04 0A 02 11 94 54 63", false, "其他地址或功能码",
        "01 04 04 0A 02 11 94 54 63");
    row("cut short, ended by the timeout", kRead2, "01 03 04 0A", false, "应答不完整", "01 03 04 0A");
    row("silent", kRead2, "", false, "无应答", "");
    row("FA 25: address read answered from address 5", addressRead, "05 25 02 00 05 82 CF", false, "正确",
        "05 25 02 00 05 82 CF");
    row("06 echoed: correct", write6, "01 06 0B 00 00 05 4B ED", false, "正确", "01 06 0B 00 00 05 4B ED");
    row("06 refused: 01 86 03 02 61", write6, "01 86 03 02 61", false, "异常应答 03 非法数据值", "01 86 03 02 61");

    // The echo step.
    row("echo, then the reply", kRead2, "01 03 00 00 00 02 C4 0B|01 03 04 0A 02 11 94 55 D4", true, "正确",
        "01 03 04 0A 02 11 94 55 D4", {2562, 4500});
    row("echo and reply in one piece", kRead2, "01 03 00 00 00 02 C4 0B 01 03 04 0A 02 11 94 55 D4", true, "正确",
        "01 03 04 0A 02 11 94 55 D4", {2562, 4500});
    row("echo byte by byte", kRead2, "01|03|00|00|00|02|C4|0B|01 03 04 0A 02 11 94 55 D4", true, "正确",
        "01 03 04 0A 02 11 94 55 D4", {2562, 4500});
    row("echo option on, no echo: the held 01 03 are the reply's", kRead2, "01 03|04 0A 02 11 94 55 D4", true,
        "正确", "01 03 04 0A 02 11 94 55 D4", {2562, 4500});
    row("echo, then an exception", kRead2, "01 03 00 00 00 02 C4 0B 01 83 02 C0 F1", true,
        "异常应答 02 非法数据地址", "01 83 02 C0 F1");
    row("echo only: no reply", kRead2, "01 03 00 00 00 02 C4 0B", true, "无应答", "");
    row("part of an echo: the exchange's reply, passed on to no one", kRead2, "01 03 00 00", true, "应答不完整",
        "01 03 00 00", {}, "");
    row("06: echo, then the copy that is the reply", write6, "01 06 0B 00 00 05 4B ED|01 06 0B 00 00 05 4B ED",
        true, "正确", "01 06 0B 00 00 05 4B ED");
    row("06: one copy with the option on is the echo", write6, "01 06 0B 00 00 05 4B ED", true, "无应答", "");
    row("echo without the option: 9 bytes, a wrong CRC", kRead2, "01 03 00 00 00 02 C4 0B 01", false, "CRC错误",
        "01 03 00 00 00 02 C4 0B 01");
}

void TstMaster::replies()
{
    QFETCH(QByteArray, request);
    QFETCH(QString, pieces);
    QFETCH(bool, echo);
    QFETCH(QString, result);
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, registers);
    QFETCH(QByteArray, passed);

    Bench b;
    b.master.setResponseTimeout(30);
    b.master.setEchoSuppression(echo);
    QVERIFY(b.master.send(request));
    QCOMPARE(b.link.written, QList<QByteArray>{request});
    QVERIFY(b.master.isBusy());
    b.feed(pieces);
    QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 1, 2000);

    const Exchange &e = b.ended.first();
    QCOMPARE(e.request, request);
    QCOMPARE(e.reply, reply);
    QCOMPARE(exchange::resultText(e.result, e.exceptionCode), result);
    QCOMPARE(e.registers, registers);
    // Settled by its reply, unless the timeout ended it.
    QCOMPARE(e.settled, e.result != Exchange::Incomplete && e.result != Exchange::NoReply);
    QCOMPARE(e.roundTripUs >= 0, !reply.isEmpty());
    QVERIFY(e.sentAtMs > 0);
    QCOMPARE(b.received, passed);
    QCOMPARE(b.master.lateByteCount(), qint64(0));
    QVERIFY(!b.master.isBusy());
}

// From the request's write to the reply's last byte.
void TstMaster::roundTrip()
{
    Bench b;
    QVERIFY(b.master.send(kRead2));
    QTest::qWait(20);
    b.feed(QStringLiteral("01 03 04 0A"));
    QTest::qWait(20);
    b.feed(QStringLiteral("02 11 94 55 D4"));
    QCOMPARE(b.ended.size(), 1);
    QVERIFY2(b.ended.first().roundTripUs >= 40000, qPrintable(QString::number(b.ended.first().roundTripUs)));
    QVERIFY(b.ended.first().roundTripUs < 10000000);
}

// The window's tick: the next request goes out at once, and the exchange it
// cuts short is reported after it with what it had.
void TstMaster::cutEndsTheOpenExchangeAfterTheWrite()
{
    Bench b;
    QVERIFY(b.master.send(kRead2));
    b.feed(QStringLiteral("01 03 04"));
    QVERIFY(b.master.send(kRead1));
    QCOMPARE(b.link.written, (QList<QByteArray>{kRead2, kRead1}));
    QCOMPARE(b.told, (QStringList{QStringLiteral("sent 01 03 00 00 00 02 c4 0b"), QStringLiteral("received 3"),
                                  QStringLiteral("sent 01 03 00 00 00 01 84 0a"), QStringLiteral("ended 应答不完整")}));
    QCOMPARE(b.ended.first().reply, QByteArray::fromHex("01 03 04"));
    QVERIFY(!b.ended.first().settled);
    QVERIFY(b.ended.first().roundTripUs >= 0);

    // The cut request's reply may still come: the next reply from its
    // address is held for one more timeout.
    b.master.setResponseTimeout(30);
    b.feed(QStringLiteral("01 03 02 0A 02 3F 25"));
    QVERIFY(b.master.isHolding());
    QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 2, 3000);
    QCOMPARE(b.ended.last().request, kRead1);
    QCOMPARE(b.ended.last().result, Exchange::Correct);
}

// A request to address 1 goes unanswered, then the next one's reply comes
// whole: it may be the first one's late reply, so the exchange is held until
// the line has stayed quiet (the next request, or one more timeout). Each
// row: whether the first request went unanswered, the bytes after the second
// request (pieces split by |), what ends the hold ("next": a request to
// address 2; "quiet": the timeout), the second exchange's result, its reply,
// its registers and the late bytes counted.
void TstMaster::heldAfterAMiss_data()
{
    QTest::addColumn<bool>("missed");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<int>("late");

    const char *stale = "01 03 04 0A 02 11 94 55 D4";
    const char *fresh = "01 03 04 0B 02 11 94 54 28";
    const auto row = [](const char *name, bool missed, const QString &pieces, const char *then, const char *result,
                        const QString &reply, const QList<int> &registers, int late) {
        QTest::newRow(name) << missed << pieces << QString::fromLatin1(then) << QString::fromUtf8(result)
                            << QByteArray::fromHex(reply.toLatin1()) << registers << late;
    };
    const QString both = QStringLiteral("%1 %2").arg(QLatin1String(stale), QLatin1String(fresh));
    row("late reply, then its own: two answers", true, QStringLiteral("%1|%2").arg(QLatin1String(stale), QLatin1String(fresh)),
        "quiet", "两个应答", both, {}, 9);
    row("two answers in one piece", true, both, "quiet", "两个应答", both, {}, 0);
    row("the second answer in pieces", true, QStringLiteral("%1|01 03 04|0B 02 11 94|54 28").arg(QLatin1String(stale)),
        "quiet", "两个应答", both, {}, 9);
    row("an exception as the second answer", true, QStringLiteral("%1|01 83 02 C0 F1").arg(QLatin1String(stale)),
        "quiet", "两个应答", QStringLiteral("%1 01 83 02 C0 F1").arg(QLatin1String(stale)), {}, 5);
    row("quiet for one more timeout: correct", true, QLatin1String(stale), "quiet", "正确", QLatin1String(stale),
        {2562, 4500}, 0);
    row("quiet until the next request: correct", true, QLatin1String(stale), "next", "正确", QLatin1String(stale),
        {2562, 4500}, 0);
    row("noise after the reply is no answer", true, QStringLiteral("%1|7E 7E").arg(QLatin1String(stale)), "quiet",
        "正确", QLatin1String(stale), {2562, 4500}, 2);
    row("another address's reply is no second answer", true,
        QStringLiteral("%1|02 03 04 0A 02 11 94 66 D4").arg(QLatin1String(stale)), "quiet", "正确",
        QLatin1String(stale), {2562, 4500}, 9);
    row("a wrong CRC is no second answer", true, QStringLiteral("%1|01 03 04 0B 02 11 94 54 29").arg(QLatin1String(stale)),
        "quiet", "正确", QLatin1String(stale), {2562, 4500}, 9);
    row("no miss before: final at once, the second is late", false,
        QStringLiteral("%1|%2").arg(QLatin1String(stale), QLatin1String(fresh)), "quiet", "正确", QLatin1String(stale),
        {2562, 4500}, 9);
}

void TstMaster::heldAfterAMiss()
{
    QFETCH(bool, missed);
    QFETCH(QString, pieces);
    QFETCH(QString, then);
    QFETCH(QString, result);
    QFETCH(QByteArray, reply);
    QFETCH(QList<int>, registers);
    QFETCH(int, late);

    Bench b;
    b.master.setResponseTimeout(40);
    QVERIFY(b.master.send(kRead2));
    if (missed)
        QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 1, 2000);
    else
        b.feed(QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
    QCOMPARE(b.ended.size(), 1);
    QVERIFY(b.master.send(kRead2));
    const int told = int(b.told.size());
    b.feed(pieces);
    // Held (or final at once without a miss): the line is free either way.
    QVERIFY(!b.master.isBusy());
    if (then == QLatin1String("next")) {
        QCOMPARE(b.ended.size(), 1);
        QVERIFY(b.master.isHolding());
        const QByteArray other = QByteArray::fromHex("02 03 00 00 00 02 C4 38");
        QVERIFY(b.master.send(other));
        QCOMPARE(b.told.mid(told), (QStringList{QStringLiteral("held"), QStringLiteral("received 9"),
                                                QStringLiteral("sent 02 03 00 00 00 02 c4 38"),
                                                QStringLiteral("ended 正确")}));
        b.feed(QStringLiteral("02 03 04 0A 02 11 94 66 D4"));
        QCOMPARE(b.ended.size(), 3);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 2, 2000);
    }
    QVERIFY(!b.master.isHolding());
    const qsizetype before = b.ended.size();
    const Exchange e = b.ended.at(1);
    QCOMPARE(e.request, kRead2);
    QCOMPARE(exchange::resultText(e.result, e.exceptionCode), result);
    QCOMPARE(e.reply, reply);
    QCOMPARE(e.registers, registers);
    QVERIFY(e.settled);
    QCOMPARE(b.master.lateByteCount(), qint64(late));
    QCOMPARE(b.master.resultCounts()[size_t(Exchange::TwoAnswers)], qint64(e.result == Exchange::TwoAnswers));
    // Every byte is passed on, in order, a second answer after its mark.
    QVERIFY(b.received.contains(QByteArray::fromHex(pieces.toLatin1().replace('|', ' '))));
    if (e.result == Exchange::TwoAnswers) {
        const qsizetype marked = b.told.indexOf(QStringLiteral("ended 两个应答"));
        QVERIFY(marked > told && marked == b.told.size() - 2);
        QVERIFY(b.told.last().startsWith(QLatin1String("received ")));
    }

    // Quiet again: the address's next reply is final at once.
    QVERIFY(b.master.send(kRead2));
    b.feed(QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
    QCOMPARE(b.ended.size(), before + 1);
    QCOMPARE(b.ended.last().result, Exchange::Correct);
}

// A missed request's late reply that came while nothing was open leaves its
// address with nothing more to come: the next reply is final at once. Noise
// and another request's frame do not stand for it.
void TstMaster::lateReplyThatCameHoldsNothing()
{
    for (const auto &[late, holds] : {std::pair{"01 03 04 0A 02 11 94 55 D4", false},
                                      std::pair{"01 03 04|0A 02 11 94 55 D4", false},
                                      std::pair{"01 83 02 C0 F1", false},
                                      std::pair{"7E 7E 7E 7E 7E 7E 7E 7E 7E", true},
                                      std::pair{"02 03 04 0A 02 11 94 66 D4", true}}) {
        Bench b;
        b.master.setResponseTimeout(20);
        QVERIFY(b.master.send(kRead2));
        QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 1, 2000);
        b.feed(QString::fromLatin1(late));
        QVERIFY(b.master.send(kRead2));
        b.feed(QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
        QVERIFY2(b.master.isHolding() == holds, late);
        QCOMPARE(b.ended.size(), holds ? 1 : 2);
    }
}

// A line that is lost ends a held exchange as it stands.
void TstMaster::heldEndsWithTheLine()
{
    Bench b;
    b.master.setResponseTimeout(20);
    QVERIFY(b.master.send(kRead2));
    QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 1, 2000);
    b.master.setResponseTimeout(60000);
    QVERIFY(b.master.send(kRead2));
    b.feed(QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
    QVERIFY(b.master.isHolding());
    b.master.endOpenExchange();
    QVERIFY(!b.master.isHolding());
    QCOMPARE(b.ended.size(), 2);
    QCOMPARE(b.ended.last().result, Exchange::Correct);
}

void TstMaster::closedLinkOpensNoExchange()
{
    Bench b;
    QVERIFY(b.master.send(kRead2));
    b.link.openPort = 0;
    QVERIFY(!b.master.send(kRead1));
    // The open exchange was not cut: nothing new went out.
    QVERIFY(b.master.isBusy());
    QCOMPARE(b.master.openRequest(), kRead2);
    QCOMPARE(b.ended.size(), 0);
    QCOMPARE(b.told, QStringList{QStringLiteral("sent 01 03 00 00 00 02 c4 0b")});
}

// Bytes after an exchange ended, whether noise or a second answer, are
// counted and passed on, never taken for an exchange.
void TstMaster::lateBytesAndSecondAnswers()
{
    Bench b;
    b.feed(QStringLiteral("7E")); // before any request
    QVERIFY(b.master.send(kRead2));
    b.feed(QStringLiteral("01 03 04 0A 02 11 94 55 D4|01 03 04 0A 02 11 94 55 D4"));
    QCOMPARE(b.ended.size(), 1);
    QCOMPARE(b.ended.first().reply, kReply2);
    QCOMPARE(b.master.lateByteCount(), qint64(10));
    QCOMPARE(b.told, (QStringList{QStringLiteral("late 1"), QStringLiteral("received 1"),
                                  QStringLiteral("sent 01 03 00 00 00 02 c4 0b"), QStringLiteral("ended 正确"),
                                  QStringLiteral("received 9"), QStringLiteral("late 9"), QStringLiteral("received 9")}));
    QCOMPARE(b.received, QByteArray::fromHex("7E") + kReply2 + kReply2);

    // A reply after the timeout is late as well.
    b.master.setResponseTimeout(20);
    QVERIFY(b.master.send(kRead2));
    QTRY_COMPARE(b.ended.size(), 2);
    b.feed(QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
    QCOMPARE(b.ended.size(), 2);
    QCOMPARE(b.master.lateByteCount(), qint64(19));
}

void TstMaster::counts()
{
    Bench b;
    b.master.setResponseTimeout(20);
    b.master.send(kRead2);
    b.feed(QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
    b.master.send(kRead2);
    b.feed(QStringLiteral("01 83 02 C0 F1"));
    b.master.send(kRead2);
    b.master.send(kRead2); // cuts the silent one
    QTRY_COMPARE(b.ended.size(), 4);
    const std::array<qint64, Exchange::kResultCount> expected{1, 0, 1, 0, 0, 2};
    QCOMPARE(b.master.resultCounts(), expected);
}

void TstMaster::timeoutForAnyInt_data()
{
    QTest::addColumn<int>("given");
    QTest::addColumn<int>("taken");
    QTest::newRow("10 ms") << 10 << 10;
    QTest::newRow("60 s") << 60000 << 60000;
    QTest::newRow("0: 1 ms") << 0 << 1;
    QTest::newRow("-1: 1 ms") << -1 << 1;
    QTest::newRow("INT_MIN: 1 ms") << std::numeric_limits<int>::min() << 1;
    QTest::newRow("INT_MAX: a day") << std::numeric_limits<int>::max() << 86400000;
}

void TstMaster::timeoutForAnyInt()
{
    QFETCH(int, given);
    QFETCH(int, taken);
    Bench b;
    b.master.setResponseTimeout(given);
    QCOMPARE(b.master.responseTimeout(), taken);
}

// The longest timeout runs without a warning and does not fire early; the
// shortest ends its exchange.
void TstMaster::hugeTimeoutNeverFires()
{
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    Bench b;
    b.master.setResponseTimeout(std::numeric_limits<int>::max());
    QVERIFY(b.master.send(kRead2));
    QTest::qWait(50);
    QVERIFY(b.master.isBusy());
    b.master.setResponseTimeout(std::numeric_limits<int>::min());
    QVERIFY(b.master.send(kRead1));
    QTRY_VERIFY_WITH_TIMEOUT(!b.master.isBusy(), 1000);
    QCOMPARE(b.ended.size(), 2);
}

// Each exchange gets its whole timeout from its own request, whatever timer
// an earlier one left running, and a shorter timeout takes effect at once.
void TstMaster::timeoutCountsFromEachRequest()
{
    Bench b;
    QElapsedTimer clock;
    qint64 endedAt = -1;
    QObject::connect(&b.master, &ModbusMaster::exchangeFinished, &b.master, [&] { endedAt = clock.elapsed(); });

    b.master.setResponseTimeout(150);
    QVERIFY(b.master.send(kRead2));
    QTest::qWait(100);
    clock.start();
    QVERIFY(b.master.send(kRead1)); // cuts the first
    QCOMPARE(b.ended.size(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 2, 2000);
    QVERIFY2(endedAt >= 150, qPrintable(QString::number(endedAt)));

    b.master.setResponseTimeout(60000);
    QVERIFY(b.master.send(kRead2));
    b.master.setResponseTimeout(30);
    QVERIFY(b.master.send(kRead1));
    QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 4, 2000);
    QCOMPARE(b.ended.last().result, Exchange::NoReply);
}

// With nothing open, a response timer that would fall due before the next
// request is expected (requests came this far apart) is stopped, not left to
// wake the program for nothing; the next request has its whole timeout.
void TstMaster::idleTimerWakesNothing()
{
    Bench b;
    auto *timer = b.master.findChild<QTimer *>();
    QVERIFY(timer);
    b.master.setResponseTimeout(100);
    QVERIFY(b.master.send(kRead2));
    b.link.feed(kReply2);
    QTest::qWait(60);
    QVERIFY(b.master.send(kRead2)); // due with the first request's deadline, within 60 ms of now
    QVERIFY(timer->isActive());
    b.link.feed(kReply2);
    QVERIFY(!timer->isActive());

    QElapsedTimer clock;
    clock.start();
    QVERIFY(b.master.send(kRead1));
    QTRY_COMPARE_WITH_TIMEOUT(b.ended.size(), 3, 2000);
    QCOMPARE(b.ended.last().result, Exchange::NoReply);
    QVERIFY2(clock.elapsed() >= 100, qPrintable(QString::number(clock.elapsed())));
}

// A reply handed over inside a large read buffer is kept as its own bytes:
// an exchange kept for a while must not hold on to the whole buffer.
void TstMaster::replyKeepsNoLargeBuffer()
{
    Bench b;
    QByteArray piece;
    piece.reserve(32768);
    piece.append(kReply2);
    QVERIFY(b.master.send(kRead2));
    b.link.feed(piece);
    QCOMPARE(b.ended.size(), 1);
    QCOMPARE(b.ended.last().reply, kReply2);
    QVERIFY2(b.ended.last().reply.capacity() < 1024, qPrintable(QString::number(b.ended.last().reply.capacity())));
}

// An exchange's reply and registers are written into the last one's arrays
// when no listener kept them, so a poll takes nothing from the heap: a short
// reply after a long one has the long one's room. An exchange a listener
// kept stays as it came.
void TstMaster::arraysReusedUnlessKept()
{
    const auto withCrc = [](QByteArray frame) {
        const std::uint16_t crc = modbus::crc16(frame);
        return frame.append(char(crc & 0xFF)).append(char(crc >> 8));
    };
    const QByteArray read100 = modbus::buildFrame({0x01, 0x03, 0x00, 0x00, 0x00, 100});
    QByteArray reply100 = QByteArray::fromHex("01 03 C8");
    for (int k = 0; k < 100; ++k)
        reply100.append(char(0)).append(char(k));
    reply100 = withCrc(reply100);
    const QByteArray otherReply = withCrc(QByteArray::fromHex("01 03 04 0B 03 12 34"));
    FakeLink link;
    link.openNow(1);
    ModbusMaster master(&link);
    QList<qsizetype> replyRoom, registerRoom;
    QList<QList<int>> values;
    QList<Exchange> kept;
    bool keep = false;
    QObject::connect(&master, &ModbusMaster::exchangeFinished, &master, [&](const Exchange &e) {
        QCOMPARE(e.result, Exchange::Correct);
        replyRoom << e.reply.capacity();
        registerRoom << e.registers.capacity();
        values << QList<int>(e.registers.cbegin(), e.registers.cend());
        if (keep)
            kept << e;
    });
    QVERIFY(master.send(read100));
    link.feed(reply100);
    for (const QByteArray &reply : {kReply2, otherReply}) {
        QVERIFY(master.send(kRead2));
        link.feed(reply);
    }
    QCOMPARE(values.size(), 3);
    QCOMPARE(values.at(0).size(), 100);
    QCOMPARE(values.at(0).last(), 99);
    QCOMPARE(values.at(1), (QList<int>{0x0A02, 0x1194}));
    QCOMPARE(values.at(2), (QList<int>{0x0B03, 0x1234}));
    QVERIFY2(replyRoom.at(2) >= reply100.size(), qPrintable(QString::number(replyRoom.at(2))));
    QVERIFY2(registerRoom.at(2) >= 100, qPrintable(QString::number(registerRoom.at(2))));

    keep = true;
    for (const QByteArray &reply : {otherReply, kReply2}) {
        QVERIFY(master.send(kRead2));
        link.feed(reply);
    }
    QCOMPARE(kept.size(), 2);
    QCOMPARE(kept.at(0).reply, otherReply);
    QCOMPARE(kept.at(0).registers, (QList<int>{0x0B03, 0x1234}));
    QCOMPARE(kept.at(1).reply, kReply2);
    QCOMPARE(kept.at(1).registers, (QList<int>{0x0A02, 0x1194}));
}

QTEST_GUILESS_MAIN(TstMaster)
#include "tst_master.moc"
