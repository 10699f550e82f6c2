// The diagnosis of each exchange under the window's model over a scripted
// line: how every request ends, what it recorded, the counts per result, and
// which readings carry their exchange's result.

#include "ModelFixture.h"

#include "core/ReadingRecorder.h"

#include <QFile>
#include <QTemporaryDir>

#include <QTest>

namespace {

const QByteArray kOpenPort = QByteArrayLiteral("1,9600\r\n");
const QByteArray kReply = QByteArray::fromHex("01 03 04 0A 02 11 94 55 D4");

} // namespace

class TstExchange : public QObject
{
    Q_OBJECT

private slots:
    void diagnosis_data();
    void diagnosis();
    void timeoutEndsAnExchangeBetweenLongTicks();
    void pureDiagnosis_data();
    void pureDiagnosis();
    void fastPollingEndsExchangesAtTheTick();
    void exceptionReplyShown_data();
    void exceptionReplyShown();
    void readingResult_data();
    void readingResult();
    void recordingAfterAMiss_data();
    void recordingAfterAMiss();
};

// Each row: the command, the reply bytes as they arrive (pieces split by |),
// what happens next ("" nothing, "next" the next request, "timeout"), then the
// exchange's result text, the reply it recorded and the late bytes.
void TstExchange::diagnosis_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QByteArray>("recorded");
    QTest::addColumn<int>("late");

    const auto row = [](const char *name, const char *command, const char *pieces, const char *then,
                        const QString &result, const char *recorded, int late = 0) {
        QTest::newRow(name) << command << pieces << then << result << QByteArray::fromHex(recorded) << late;
    };
    row("correct", "measure", "01 03 04 0A 02 11 94 55 D4", "", "正确", "01 03 04 0A 02 11 94 55 D4");
    row("correct in three pieces", "measure", "01 03 04|0A 02 11|94 55 D4", "", "正确",
        "01 03 04 0A 02 11 94 55 D4");
    row("CRC wrong", "measure", "01 03 04 0A 02 11 94 55 D5", "", "CRC错误", "01 03 04 0A 02 11 94 55 D5");
    row("exception 02", "measure", "01 83 02 C0 F1", "", "异常应答 02 非法数据地址", "01 83 02 C0 F1");
    row("another address", "measure", "02 03 04 0A 02 11 94 66 D4", "", "其他地址或功能码",
        "02 03 04 0A 02 11 94 66 D4");
    row("another function", "measure", "01 04 04 0A 02 11 94 54 63", "", "其他地址或功能码",
        "01 04 04 0A 02 11 94 54 63");
    row("cut short, ended by the next request", "measure", "01 03 04 0A 02 11", "next", "应答不完整",
        "01 03 04 0A 02 11");
    row("cut short, ended by the timeout", "measure", "01 03 04 0A", "timeout", "应答不完整", "01 03 04 0A");
    row("silent, ended by the timeout", "measure", "", "timeout", "无应答", "");
    row("silent, ended by the next request", "measure", "", "next", "无应答", "");
    row("bytes after a whole reply are late", "measure", "01 03 04 0A 02 11 94 55 D4|7E 7E", "", "正确",
        "01 03 04 0A 02 11 94 55 D4", 2);
    row("address read answered from the device's own address", "read address", "05 25 02 00 05 82 CF", "",
        "正确", "05 25 02 00 05 82 CF");
    row("exception to an address change", "change address", "01 86 03 02 61", "",
        "异常应答 03 非法数据值", "01 86 03 02 61");
    row("address change echoed", "change address", "01 06 0B 00 00 05 4B ED", "", "正确",
        "01 06 0B 00 00 05 4B ED");
}

void TstExchange::diagnosis()
{
    QFETCH(QString, command);
    QFETCH(QString, pieces);
    QFETCH(QString, then);
    QFETCH(QString, result);
    QFETCH(QByteArray, recorded);
    QFETCH(int, late);

    ModelFixture f(kOpenPort);
    f.model.master()->setResponseTimeout(50);
    QList<Exchange> ended;
    QObject::connect(f.model.master(), &ModbusMaster::exchangeFinished, &f.model,
                     [&](const Exchange &e) { ended << e; });

    QByteArray request;
    if (command == QLatin1String("measure")) {
        f.model.measureOnce();
        request = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");
    } else if (command == QLatin1String("read address")) {
        f.model.readAddress();
        request = QByteArray::fromHex("FA 25 02 00 00 01 99 FE");
    } else {
        f.set(Field::NewAddress, QStringLiteral("5"));
        f.model.changeAddress();
        request = QByteArray::fromHex("01 06 0B 00 00 05 4B ED");
    }
    QCOMPARE(f.link.written, QList<QByteArray>{request});

    for (const QByteArray &piece : chunks(pieces))
        f.feed(piece);
    if (then == QLatin1String("next"))
        f.model.measureOnce();
    else if (then == QLatin1String("timeout"))
        QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 2000);

    QCOMPARE(ended.size(), 1);
    const Exchange &e = ended.first();
    QCOMPARE(e.request, request);
    QCOMPARE(e.reply, recorded);
    QCOMPARE(exchange::resultText(e.result, e.exceptionCode), result);
    QCOMPARE(e.roundTripUs >= 0, !recorded.isEmpty());
    QVERIFY(e.sentAtMs > 0);
    QCOMPARE(f.model.master()->lateByteCount(), qint64(late));
    QCOMPARE(f.model.master()->resultCounts()[size_t(e.result)], qint64(1));
    qint64 total = 0;
    for (const qint64 n : f.model.master()->resultCounts())
        total += n;
    QCOMPARE(total, qint64(1));
}

// Polling every 60 s: a silent sensor's exchange ends at the response
// timeout, long before the next tick, and the tick's own exchange is new.
void TstExchange::timeoutEndsAnExchangeBetweenLongTicks()
{
    ModelFixture f(kOpenPort);
    QList<Exchange> ended;
    QObject::connect(f.model.master(), &ModbusMaster::exchangeFinished, &f.model,
                     [&](const Exchange &e) { ended << e; });
    f.set(Field::Period, QStringLiteral("60000"));
    f.model.startPolling();
    f.model.measureOnce(); // stands for the first tick
    QTest::qWait(700);
    QVERIFY(ended.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), 1, 1500);
    QCOMPARE(ended.first().result, Exchange::NoReply);
    QVERIFY(f.pollTimer()->isActive());

    // A reply after the exchange ended is late and decodes nothing.
    f.feed(kReply);
    QCOMPARE(f.model.master()->lateByteCount(), qint64(kReply.size()));
    QCOMPARE(ended.size(), 1);
}

// Polling faster than the timeout: each tick ends the exchange before it, and
// once polling stops the timeout ends the last one.
void TstExchange::fastPollingEndsExchangesAtTheTick()
{
    ModelFixture f(kOpenPort);
    f.model.master()->setResponseTimeout(300);
    QList<Exchange> ended;
    QObject::connect(f.model.master(), &ModbusMaster::exchangeFinished, &f.model,
                     [&](const Exchange &e) { ended << e; });
    f.set(Field::Period, QStringLiteral("50"));
    f.model.startPolling();
    QTRY_VERIFY_WITH_TIMEOUT(f.link.written.size() >= 3, 2000);
    f.model.stopPolling();
    const int sent = int(f.link.written.size());
    QCOMPARE(ended.size(), sent - 1);
    QTRY_COMPARE_WITH_TIMEOUT(ended.size(), sent, 1000);
    for (const Exchange &e : ended)
        QCOMPARE(e.result, Exchange::NoReply);
}

// The pure pieces, for what the model's rows do not reach.
void TstExchange::pureDiagnosis_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("length");
    QTest::newRow("read of 1 register: 7") << QByteArray::fromHex("01 03 00 00 00 01 84 0A") << 7;
    QTest::newRow("read of 2 input registers: 9") << QByteArray::fromHex("01 04 00 00 00 02 71 CB") << 9;
    QTest::newRow("write single register: the echo's 8") << QByteArray::fromHex("FA 06 0A 00 FF B0 DF DD") << 8;
    QTest::newRow("address read: 7") << QByteArray::fromHex("FA 25 02 00 00 01 99 FE") << 7;
    QTest::newRow("unknown function: 0") << QByteArray::fromHex("01 10 00 00 00 01 00 00") << 0;
}

void TstExchange::pureDiagnosis()
{
    QFETCH(QByteArray, request);
    QFETCH(int, length);
    QCOMPARE(exchange::replyLength(request), length);
    QCOMPARE(exchange::exceptionName(0x0B), QStringLiteral("0B"));
    QCOMPARE(exchange::exceptionName(0x04), QStringLiteral("04 从站设备故障"));
    QCOMPARE(exchange::exceptionName(0x01), QStringLiteral("01 非法功能"));
}

// A whole exception reply, shorter than the reply awaited, is shown at once
// and counted like a corrupted reply; values, address fields and the light
// stay as they were.
void TstExchange::exceptionReplyShown_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("light");
    QTest::newRow("measurement: 01 83 02 C0 F1") << "measure" << QByteArray::fromHex("01 83 02 C0 F1") << true
                                                 << "yellow";
    QTest::newRow("address change: 01 86 03 02 61") << "change address" << QByteArray::fromHex("01 86 03 02 61")
                                                    << true << "green";
    QTest::newRow("wrong CRC: no exception, below the threshold")
        << "measure" << QByteArray::fromHex("01 83 02 C0 F2") << false << "yellow";
    QTest::newRow("another function's exception: below the threshold")
        << "measure" << QByteArray::fromHex("01 84 02 C2 C1") << false << "yellow";
}

void TstExchange::exceptionReplyShown()
{
    QFETCH(QString, command);
    QFETCH(QByteArray, reply);
    QFETCH(bool, shown);
    QFETCH(QString, light);

    ModelFixture f(kOpenPort);
    f.model.measureOnce();
    f.feed(kReply);
    QCOMPARE(f.screen.values, (std::array<QString, 2>{QStringLiteral("25.62"), QStringLiteral("45.00")}));
    if (command == QLatin1String("measure")) {
        f.model.measureOnce();
    } else {
        f.set(Field::NewAddress, QStringLiteral("5"));
        f.model.changeAddress();
    }
    const QString events = f.screen.eventCount;
    const std::map<Field, QString> fields = f.screen.rewritten;

    f.feed(reply);
    QCOMPARE(f.screen.reply, shown ? QLatin1Char(' ') + QString::fromLatin1(reply.toHex(' ').toUpper()) : QString());
    QCOMPARE(f.screen.eventCount.toInt(), events.toInt() + (shown ? 2 : 0));
    QCOMPARE(f.screen.values, (std::array<QString, 2>{QStringLiteral("25.62"), QStringLiteral("45.00")}));
    QCOMPARE(f.screen.rewritten, fields);
    QCOMPARE(lightName(f.screen.light), light);
}

// A reading has its exchange's result only when its reply ended that
// exchange and the exchange was final: a reply decoded after its exchange
// ended (late, or a second answer) has none, so it is never recorded as the
// answer to a request. After a missed reply the next one is not final when
// decoded; a second answer then marks its exchange, and the recording's line
// for it carries no values.
void TstExchange::readingResult_data()
{
    QTest::addColumn<bool>("missed");
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<bool>("afterTimeout");
    QTest::addColumn<QStringList>("results");
    const QString other = QStringLiteral("02 03 04 0A 02 11 94 66 D4");
    const QString reply = QString::fromLatin1(kReply.toHex(' '));
    const QString twice = reply + QLatin1Char('|') + reply;
    QTest::newRow("own reply: 正确") << false << reply << false << QStringList{QStringLiteral("正确")};
    QTest::newRow("another address: 其他地址或功能码") << false << other << false
                                                 << QStringList{QStringLiteral("其他地址或功能码")};
    QTest::newRow("a second answer: none") << false << twice << false
                                           << QStringList{QStringLiteral("正确"), QStringLiteral("none")};
    QTest::newRow("after the timeout: none") << false << reply << true << QStringList{QStringLiteral("none")};
    QTest::newRow("after a miss: not final when decoded") << true << reply << false
                                                          << QStringList{QStringLiteral("none")};
    QTest::newRow("after a miss, two answers: the second marks them") << true << twice << false
                                                                      << QStringList{QStringLiteral("none"),
                                                                                     QStringLiteral("两个应答")};
}

void TstExchange::readingResult()
{
    QFETCH(bool, missed);
    QFETCH(QString, pieces);
    QFETCH(bool, afterTimeout);
    QFETCH(QStringList, results);

    ModelFixture f(kOpenPort);
    f.model.master()->setResponseTimeout(20);
    QStringList got;
    QObject::connect(&f.model, &WindowModel::readingDecoded, &f.model, [&](const Reading &r) {
        got << (r.result ? exchange::resultText(*r.result) : QStringLiteral("none"));
        QCOMPARE(r.registers, (QList<int>{2562, 4500}));
        if (r.result == Exchange::TwoAnswers)
            QVERIFY(ReadingRecorder::csvLine(r).endsWith(QStringLiteral(",,,,两个应答").toUtf8()));
    });
    if (missed) {
        f.model.measureOnce();
        QTRY_VERIFY(!f.model.master()->isBusy());
    }
    f.model.measureOnce();
    if (afterTimeout)
        QTRY_VERIFY(!f.model.master()->isBusy());
    for (const QByteArray &piece : chunks(pieces))
        f.feed(piece);
    QCOMPARE(got, results);
}

// The recording wired as the window wires it: a reply held after a missed
// one is recorded once its exchange is final, with its result; two answers
// leave one marked line without values. Each row: the replies after the
// second request, and the recorded lines' fields after the time.
void TstExchange::recordingAfterAMiss_data()
{
    QTest::addColumn<QString>("pieces");
    QTest::addColumn<QStringList>("lines");
    const QString reply = QString::fromLatin1(kReply.toHex(' '));
    QTest::newRow("quiet after the reply: recorded once final")
        << reply << QStringList{QStringLiteral("25.62,45.00,2562,4500,正确")};
    QTest::newRow("two answers: one line, marked, no values")
        << reply + QLatin1Char('|') + reply << QStringList{QStringLiteral(",,,,两个应答")};
}

void TstExchange::recordingAfterAMiss()
{
    QFETCH(QString, pieces);
    QFETCH(QStringList, lines);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("readings.csv"));
    ModelFixture f(kOpenPort);
    f.model.master()->setResponseTimeout(20);
    ReadingRecorder recorder;
    QObject::connect(&f.model, &WindowModel::readingDecoded, &recorder, &ReadingRecorder::record);
    QObject::connect(f.model.master(), &ModbusMaster::replyHeld, &recorder, &ReadingRecorder::replyHeld);
    QObject::connect(f.model.master(), &ModbusMaster::exchangeFinished, &recorder, &ReadingRecorder::exchangeEnded);
    QString error;
    QVERIFY2(recorder.start(path, &error), qPrintable(error));

    f.model.measureOnce();
    QTRY_VERIFY(!f.model.master()->isBusy());
    f.model.measureOnce();
    for (const QByteArray &piece : chunks(pieces))
        f.feed(piece);
    QTRY_VERIFY(!f.model.master()->isHolding());
    recorder.stop();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QStringList got = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    QVERIFY(!got.isEmpty());
    got.removeFirst(); // the header
    for (QString &line : got)
        line = line.section(QLatin1Char(','), 1);
    QCOMPARE(got, lines);
}

QTEST_GUILESS_MAIN(TstExchange)
#include "tst_exchange.moc"
