// The simulated sensors in process against the core's diagnosis: the
// simulator's faults, several addresses, the collision at 250 and the rate
// check, each exchange in milliseconds. Expected frames are written out by
// hand (CRCs from an independent CRC-16/MODBUS).

#include "SimLink.h"

#include "core/Exchange.h"
#include "core/ModbusMaster.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kQuery = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");
const QByteArray kReply = QByteArray::fromHex("01 03 04 09 C4 11 94 B5 AD"); // 25.00, 45.00

struct Outcome
{
    Exchange::Result result = Exchange::NoReply;
    QByteArray reply;
    std::uint8_t code = 0;
    qint64 elapsedUs = 0;
};

// One exchange as a master runs it: the request, then every byte until the
// reply settles it or the timeout ends it, diagnosed by the core.
Outcome exchangeOn(SimLink &link, const QByteArray &request, int timeoutMs)
{
    Outcome out;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    const QMetaObject::Connection bytes =
        QObject::connect(&link, &Link::bytesArrived, &loop, [&](const QByteArray &data) {
            out.reply += data;
            if (exchange::isSettled(request, out.reply))
                loop.quit();
        });
    QElapsedTimer clock;
    clock.start();
    link.discardInput();
    if (!link.write(request))
        return out;
    timeout.start(timeoutMs);
    loop.exec();
    out.elapsedUs = clock.nsecsElapsed() / 1000;
    QObject::disconnect(bytes);
    out.result = exchange::diagnose(request, out.reply, &out.code);
    return out;
}

LinkSettings at(qint32 baud)
{
    return LinkSettings{QStringLiteral("/dev/ttyUSB0"), baud};
}

} // namespace

class TstSimLink : public QObject
{
    Q_OBJECT

private slots:
    void faultTable_data();
    void faultTable();
    void masterOverTheSimulatedLine_data();
    void masterOverTheSimulatedLine();
    void repliesComeFromTheEventLoop();
    void wireTimeTakesACharacterPerByte();
    void lostLineIsToldOnce();
    void addressChangeAfterTheReply();
    void opensOnlyItsDevice();
};

// Each row: the sensors' addresses, the rate they listen at, the rate the
// master opens, the fault, the wire time, the request, then the result, the
// bytes that came and the exception code.
void TstSimLink::faultTable_data()
{
    QTest::addColumn<QList<int>>("sensors");
    QTest::addColumn<int>("busRate");
    QTest::addColumn<int>("openRate");
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("wire");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("code");

    const QList<int> one{1};
    const QList<int> three{1, 7, 12};
    const QByteArray addressRead = QByteArray::fromHex("FA 25 02 00 00 01 99 FE");
    auto row = [&](const char *name, const QList<int> &sensors, int busRate, int openRate,
                   const char *fault, bool wire, const QByteArray &request, Exchange::Result result,
                   const char *reply, int code = 0) {
        QTest::newRow(name) << sensors << busRate << openRate << QString::fromLatin1(fault) << wire
                            << request << int(result) << QByteArray::fromHex(reply) << code;
    };
    row("correct", one, 9600, 9600, "", false, kQuery, Exchange::Correct, "01 03 04 09 C4 11 94 B5 AD");
    row("correct on the wire", one, 9600, 9600, "", true, kQuery, Exchange::Correct,
        "01 03 04 09 C4 11 94 B5 AD");
    row("split:3:5", one, 9600, 9600, "split:3:5", false, kQuery, Exchange::Correct,
        "01 03 04 09 C4 11 94 B5 AD");
    row("error-reading", one, 9600, 9600, "error-reading", false, kQuery, Exchange::Correct,
        "01 03 04 FF FF FF FF FB A7");
    row("silent", one, 9600, 9600, "silent", false, kQuery, Exchange::NoReply, "");
    row("delay:80 past the timeout", one, 9600, 9600, "delay:80", false, kQuery, Exchange::NoReply, "");
    row("bad-crc", one, 9600, 9600, "bad-crc", false, kQuery, Exchange::CrcError,
        "01 03 04 09 C4 11 94 B5 52");
    row("short", one, 9600, 9600, "short", false, kQuery, Exchange::Incomplete, "01 03 04 09 C4 11");
    row("wrong-address", one, 9600, 9600, "wrong-address", false, kQuery, Exchange::OtherSender,
        "02 03 04 09 C4 11 94 86 AD");
    row("exception:4", one, 9600, 9600, "exception:4", false, kQuery, Exchange::Exception,
        "01 83 04 40 F3", 4);
    // Without echo suppression the request's own copy is taken for the reply:
    // its first 9 bytes, 8 of them the echo, are a CRC error.
    row("echo", one, 9600, 9600, "echo", false, kQuery, Exchange::CrcError,
        "01 03 00 00 00 02 C4 0B 01 03 04 09 C4 11 94 B5 AD");
    row("address 7 of three", three, 9600, 9600, "", false, QByteArray::fromHex("07 03 00 00 00 02 C4 6D"),
        Exchange::Correct, "07 03 04 0A 28 11 F8 12 31");
    row("nobody at 9", three, 9600, 9600, "", false, QByteArray::fromHex("09 03 00 00 00 02 C5 43"),
        Exchange::NoReply, "");
    row("one sensor at 250", one, 9600, 9600, "", false, addressRead, Exchange::Correct,
        "01 25 02 00 01 72 CC");
    // Three at once: the wired-AND of 01.., 07.. and 0C 25 02 00 0C 9E C8.
    row("garbled 250", three, 9600, 9600, "", false, addressRead, Exchange::CrcError,
        "00 25 02 00 00 12 C8");
    row("opened at 19200, bus at 9600", one, 9600, 19200, "", false, kQuery, Exchange::NoReply, "");
    row("opened at 9600, bus at 14400", one, 14400, 9600, "", false, kQuery, Exchange::NoReply, "");
    row("14400 on the wire", one, 14400, 14400, "", true, kQuery, Exchange::Correct,
        "01 03 04 09 C4 11 94 B5 AD");
}

void TstSimLink::faultTable()
{
    QFETCH(QList<int>, sensors);
    QFETCH(int, busRate);
    QFETCH(int, openRate);
    QFETCH(QString, fault);
    QFETCH(bool, wire);
    QFETCH(QByteArray, request);
    QFETCH(int, result);
    QFETCH(QByteArray, reply);
    QFETCH(int, code);

    SimLink link;
    link.setSensors(sensors);
    link.setLine(busRate);
    link.setWireTime(wire);
    if (!fault.isEmpty())
        QVERIFY(link.addFault(fault, true));
    QVERIFY(link.open(at(openRate)));
    // 40 ms, far below the 80 ms delay; on the wire 200 ms, far above the
    // 23.5 ms that the request, the silence and the reply take at 9600 baud.
    const Outcome out = exchangeOn(link, request, wire ? 200 : 40);
    QCOMPARE(out.reply.toHex(' '), reply.toHex(' '));
    QCOMPARE(int(out.result), result);
    QCOMPARE(int(out.code), code);
    QCOMPARE(link.heard.size() + link.unheard.size(), 1);
    QCOMPARE(link.unheard.size(), busRate == openRate ? 0 : 1);

    // A fault for once is gone with its reply.
    if (result != Exchange::NoReply) {
        const Outcome again = exchangeOn(link, request, wire ? 200 : 40);
        QVERIFY2(again.result == Exchange::Correct || request[0] == char(0xFA),
                 again.reply.toHex(' ').constData());
    }
}

// The Modbus master on the simulated line: its echo step against the
// simulator's echo fault, and bytes that come after an exchange has ended
// (the rest of an unsuppressed echo's reply, a reply past the timeout)
// counted late, never credited to it.
void TstSimLink::masterOverTheSimulatedLine_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("suppress");
    QTest::addColumn<bool>("wire");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("result");
    QTest::addColumn<QList<int>>("registers");
    QTest::addColumn<int>("late");

    const QByteArray write6 = QByteArray::fromHex("01 06 0A 00 00 64 8B F9");
    auto row = [](const char *name, const char *fault, bool suppress, bool wire, const QByteArray &request,
                  Exchange::Result result, const QList<int> &registers, int late) {
        QTest::newRow(name) << QString::fromLatin1(fault) << suppress << wire << request << int(result)
                            << registers << late;
    };
    row("echo suppressed", "echo", true, false, kQuery, Exchange::Correct, {2500, 4500}, 0);
    row("echo suppressed, on the wire", "echo", true, true, kQuery, Exchange::Correct, {2500, 4500}, 0);
    // A byte at a time, the exchange settles at 9 bytes; the reply's other 8 are late.
    row("echo not suppressed, on the wire", "echo", false, true, kQuery, Exchange::CrcError, {}, 8);
    row("write echoed, suppressed", "echo", true, true, write6, Exchange::Correct, {}, 0);
    // With the option on and no echo, a write's reply (a copy of the request)
    // is taken for the echo: nothing is left for the reply.
    row("write without an echo, suppression on", "", true, true, write6, Exchange::NoReply, {}, 0);
    row("split:3:5 on the wire", "split:3:5", false, true, kQuery, Exchange::Correct, {2500, 4500}, 0);
    row("delay:80 past the timeout", "delay:80", false, false, kQuery, Exchange::NoReply, {}, 9);
}

void TstSimLink::masterOverTheSimulatedLine()
{
    QFETCH(QString, fault);
    QFETCH(bool, suppress);
    QFETCH(bool, wire);
    QFETCH(QByteArray, request);
    QFETCH(int, result);
    QFETCH(QList<int>, registers);
    QFETCH(int, late);

    SimLink link;
    link.setWireTime(wire);
    if (!fault.isEmpty())
        QVERIFY(link.addFault(fault, true));
    QVERIFY(link.open(at(9600)));
    ModbusMaster master(&link);
    master.setEchoSuppression(suppress);
    master.setResponseTimeout(wire ? 200 : 40);
    QSignalSpy ended(&master, &ModbusMaster::exchangeFinished);
    QVERIFY(master.send(request));
    QVERIFY(ended.wait(1000));
    const Exchange e = ended.first().first().value<Exchange>();
    QCOMPARE(int(e.result), result);
    QCOMPARE(e.registers, registers);
    // Whatever is still on the wire comes within 100 ms.
    QTest::qWait(100);
    QCOMPARE(master.lateByteCount(), qint64(late));
    QCOMPARE(ended.size(), 1);
}

void TstSimLink::repliesComeFromTheEventLoop()
{
    SimLink link;
    QVERIFY(link.open(at(9600)));
    QSignalSpy arrived(&link, &Link::bytesArrived);
    QVERIFY(link.write(kQuery.left(3)));
    QVERIFY(link.write(kQuery.mid(3)));
    QCOMPARE(arrived.count(), 0);
    QTRY_COMPARE(arrived.count(), 1);
    QCOMPARE(arrived.at(0).at(0).toByteArray().toHex(' '), kReply.toHex(' '));
    QCOMPARE(link.heard, QList<QByteArray>{kQuery}); // both writes one frame
}

// With the wire time, the request takes its characters and the silence
// after it, and the reply arrives a byte a character: 8 + 3.5 + 9 characters
// of 11 bits at 9600 baud are 23.5 ms at least.
void TstSimLink::wireTimeTakesACharacterPerByte()
{
    SimLink link;
    link.setWireTime(true);
    QVERIFY(link.open(at(9600)));
    QSignalSpy arrived(&link, &Link::bytesArrived);
    const Outcome out = exchangeOn(link, kQuery, 1000);
    QCOMPARE(out.result, Exchange::Correct);
    QCOMPARE(arrived.count(), kReply.size());
    QVERIFY2(out.elapsedUs >= 23500, qPrintable(QString::number(out.elapsedUs)));
}

void TstSimLink::lostLineIsToldOnce()
{
    SimLink link;
    QVERIFY(link.addFault(QStringLiteral("close-line"), true));
    QVERIFY(link.open(at(9600)));
    QSignalSpy lost(&link, &Link::lineLost);
    QSignalSpy arrived(&link, &Link::bytesArrived);
    QVERIFY(link.write(kQuery));
    QTRY_COMPARE(lost.count(), 1);
    QVERIFY(!link.isOpen());
    QVERIFY(!link.write(kQuery));
    QTest::qWait(20);
    QCOMPARE(lost.count(), 1);
    QCOMPARE(arrived.count(), 0);
    // Opened again, the line answers (the fault was for once).
    QVERIFY(link.open(at(9600)));
    QCOMPARE(exchangeOn(link, kQuery, 40).result, Exchange::Correct);
}

void TstSimLink::addressChangeAfterTheReply()
{
    SimLink link;
    QVERIFY(link.open(at(9600)));
    const QByteArray change = QByteArray::fromHex("01 06 0B 00 00 02 0A 2F");
    const Outcome echoed = exchangeOn(link, change, 40);
    QCOMPARE(echoed.result, Exchange::Correct);
    QCOMPARE(echoed.reply.toHex(' '), change.toHex(' '));
    QCOMPARE(link.addresses(), QList<int>{2});
    QCOMPARE(exchangeOn(link, kQuery, 20).result, Exchange::NoReply);
    QCOMPARE(exchangeOn(link, QByteArray::fromHex("02 03 00 00 00 02 C4 38"), 40).reply.toHex(' '),
             QByteArray("02 03 04 09 c4 11 94 86 ad"));
}

void TstSimLink::opensOnlyItsDevice()
{
    SimLink link;
    link.setDevice(QStringLiteral("/dev/ttyUSB0"));
    QVERIFY(!link.open(LinkSettings{QStringLiteral("/dev/ttyUSB1"), 9600}));
    QVERIFY(!link.errorString().isEmpty());
    LinkSettings even = at(19200);
    even.parity = LinkSettings::Parity::Even;
    QVERIFY(link.open(even));
    QCOMPARE(link.opened, even);
    QVERIFY(!link.open(at(9600))); // already open
    // Even parity on a bus of 8N1 at 9600 is not heard.
    link.close();
    even.baud = 9600;
    QVERIFY(link.open(even));
    QCOMPARE(exchangeOn(link, kQuery, 20).result, Exchange::NoReply);
    QCOMPARE(link.unheard.size(), 1);
}

QTEST_GUILESS_MAIN(TstSimLink)
#include "tst_simlink.moc"
