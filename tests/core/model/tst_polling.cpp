// Timed polling on the WindowModel over a scripted line: the period check, the
// two counters, the tick's repair and wrap, pausing while no port is ready,
// stop and restart, and no pile of messages while a tick's message is open.
// Ticks are the polling timer's own signal, emitted by the test, except where
// the running timer is the point.

#include "MeasureFixture.h"

#include <QEventLoop>
#include <QTest>
#include <QTimer>

namespace {
const QString kPeriod = QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!");
const QString kPortClosed = QStringLiteral("打开串口出错，请确定串口是否已被占用");
const QString kAddress = QStringLiteral("你输入的设备地址格式有误!");
const QString kCount = QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-2!");
const QByteArray kFrame2 = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");
const QByteArray kFrame1 = QByteArray::fromHex("01 03 00 00 00 01 84 0A");
const QByteArray kReply2 = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");

// The polling timer fires once.
void tick(const ModelFixture &f)
{
    firePollTimer(f.model);
}

// Polling started by "循环" with the given period.
void startPolling(ModelFixture &f, const QString &period = QStringLiteral("1000"))
{
    f.set(Field::Period, period);
    f.model.startPolling();
}

// The text the data length box shows: the WindowModel's rewrite, else what
// the operator typed.
QString shownLength(const ModelFixture &f, const QString &typed)
{
    const auto it = f.screen.rewritten.find(Field::RegisterCount);
    return it == f.screen.rewritten.end() ? typed : it->second;
}
} // namespace

class TstPolling : public QObject
{
    Q_OBJECT

private slots:
    void period_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("interval"); // 0: refused
        QTest::newRow("1000") << "1000" << 1000;
        QTest::newRow("50") << "50" << 50;
        QTest::newRow("60000") << "60000" << 60000;
        QTest::newRow("50.5") << "50.5" << 50;
        QTest::newRow("60000.5") << "60000.5" << 60000;
        QTest::newRow("60000.7") << "60000.7" << 60001;
        QTest::newRow("6e4") << "6e4" << 60000;
        QTest::newRow("49.9") << "49.9" << 0;
        QTest::newRow("60001") << "60001" << 0;
        QTest::newRow("-1000") << "-1000" << 0;
        QTest::newRow("abc") << "abc" << 0;
        QTest::newRow("empty") << "" << 0;
    }
    void period()
    {
        QFETCH(QString, text);
        QFETCH(int, interval);
        // Both counters above 1 first, from an earlier polling that was stopped.
        ModelFixture f(kOpenPort);
        startPolling(f);
        tick(f);
        tick(f);
        f.feed(kReply2);
        f.model.stopPolling();
        QCOMPARE(f.screen.cycleCount, QStringLiteral("3"));
        QCOMPARE(f.screen.eventCount, QStringLiteral("2"));
        const int written = int(f.link.written.size());

        startPolling(f, text);

        QCOMPARE(f.screen.cycleCount, QStringLiteral("1"));
        QCOMPARE(f.screen.eventCount, QStringLiteral("1"));
        QCOMPARE(f.screen.eventCount.toInt(), 1);
        QCOMPARE(f.link.written.size(), written); // the first query waits for the first tick
        if (interval == 0) {
            QCOMPARE(f.texts(), QStringList{kPeriod});
            QCOMPARE(f.messages[0].icon, Message::NoIcon);
            QCOMPARE(f.messages[0].title, kProgramName);
            QVERIFY(!f.pollTimer()->isActive());
        } else {
            QVERIFY(f.messages.isEmpty());
            QVERIFY(f.pollTimer()->isActive());
            QCOMPARE(f.pollTimer()->interval(), interval);
            QCOMPARE(f.pollTimer()->timerType(), Qt::PreciseTimer);
        }
    }

    void rejectedPeriodWhilePolling()
    {
        ModelFixture f(kOpenPort);
        startPolling(f);
        tick(f);
        tick(f);
        QCOMPARE(f.screen.cycleCount, QStringLiteral("3"));

        startPolling(f, QStringLiteral("60001"));

        QCOMPARE(f.texts(), QStringList{kPeriod});
        QVERIFY(f.pollTimer()->isActive());
        QCOMPARE(f.pollTimer()->interval(), 1000);
        QCOMPARE(f.screen.cycleCount, QStringLiteral("1"));
        QCOMPARE(f.screen.eventCount, QStringLiteral("1"));
    }

    // Every answered tick raises both counters together.
    void ticksCountAndSend()
    {
        ModelFixture f(kOpenPort);
        startPolling(f);
        for (int n = 2; n <= 4; ++n) {
            tick(f);
            QCOMPARE(f.link.written.size(), n - 1);
            QCOMPARE(f.link.written.last(), kFrame2);
            f.feed(kReply2);
            QCOMPARE(f.screen.cycleCount, QString::number(n));
            QCOMPARE(f.screen.eventCount, QString::number(n));
        }
        QCOMPARE(f.screen.values[0], QStringLiteral("25.62"));
        QCOMPARE(f.screen.light, Light::Green);
    }

    // The cycle counter is reached by ticks: polling starts it at 1 and each
    // tick with a port ready adds one.
    void counterWrap_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("after");
        QTest::newRow("65534") << 65534 << true << "65535";
        QTest::newRow("65535") << 65535 << true << "65536";
        QTest::newRow("65536") << 65536 << true << "1";
        QTest::newRow("65536, no port ready") << 65536 << false << "0";
        QTest::newRow("65535, no port ready") << 65535 << false << "65535";
    }
    void counterWrap()
    {
        QFETCH(int, before);
        QFETCH(bool, ready);
        QFETCH(QString, after);
        ModelFixture f(kOpenPort);
        startPolling(f);
        for (int n = 1; n < before; ++n)
            tick(f);
        QCOMPARE(f.screen.cycleCount.toLongLong(), before);
        if (!ready) {
            f.link.openPort = 0;
            f.model.measureOnce(); // finds the port closed: no longer ready
            QCOMPARE(f.texts(), QStringList{kPortClosed});
        }
        const int written = int(f.link.written.size());
        const int messages = int(f.messages.size());

        tick(f);

        QCOMPARE(f.screen.cycleCount, after);
        QCOMPARE(f.link.written.size(), written + (ready ? 1 : 0));
        QCOMPARE(f.messages.size(), messages);
    }

    // A data length that is not a number becomes "1" at every tick, before
    // the query reads it; a number out of range is left to the query's check.
    void dataLengthRepair_data()
    {
        QTest::addColumn<QString>("length");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("repaired");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<QString>("message");
        QTest::newRow("x") << "x" << true << "1" << kFrame1 << QString();
        QTest::newRow("empty") << "" << true << "1" << kFrame1 << QString();
        QTest::newRow("x, no port ready") << "x" << false << "1" << QByteArray() << QString();
        QTest::newRow("2.9") << "2.9" << true << "2.9" << kFrame2 << QString();
        QTest::newRow("5") << "5" << true << "5" << QByteArray() << kCount;
    }
    void dataLengthRepair()
    {
        QFETCH(QString, length);
        QFETCH(bool, ready);
        QFETCH(QString, repaired);
        QFETCH(QByteArray, frame);
        QFETCH(QString, message);
        // Without comm.set no port is opened at start-up.
        ModelFixture f(ready ? kOpenPort : QByteArray());
        startPolling(f);
        f.set(Field::RegisterCount, length);

        tick(f);

        QCOMPARE(f.model.input(Field::RegisterCount), repaired);
        QCOMPARE(shownLength(f, length), repaired);
        QCOMPARE(f.link.written, frame.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{frame});
        if (!frame.isEmpty())
            QCOMPARE(replyTaken(f.model, f.link, measurementReply(frame[5])),
                     QStringLiteral("reading at %1").arg(2 * frame[5] + 5));
        QCOMPARE(f.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // A refused length stops the polling, as 停止 would.
        QCOMPARE(f.pollTimer()->isActive(), message.isEmpty());
    }

    // Without a port ready the ticks neither count nor send; opening a port
    // makes polling resume by itself.
    void pausedUntilAPortIsOpened()
    {
        ModelFixture f; // no comm.set: no port was opened
        startPolling(f);
        tick(f);
        tick(f);
        QVERIFY(f.link.written.isEmpty());
        QCOMPARE(f.screen.cycleCount, QStringLiteral("1"));
        QVERIFY(f.messages.isEmpty());

        f.model.selectPort(1); // COM2
        QCOMPARE(f.link.openPort, 2);
        tick(f);
        QCOMPARE(f.link.written, QList<QByteArray>{kFrame2});
        QCOMPARE(f.screen.cycleCount, QStringLiteral("2"));
    }

    // A tick that finds the port closed reports it once; the ticks after it do
    // nothing until a port is opened again.
    void portLostWhilePolling()
    {
        ModelFixture f(kOpenPort);
        startPolling(f);
        tick(f);
        f.link.openPort = 0;

        tick(f);
        QCOMPARE(f.texts(), QStringList{kPortClosed});
        QCOMPARE(f.screen.light, Light::Red);
        QCOMPARE(f.screen.cycleCount, QStringLiteral("3"));

        tick(f);
        QCOMPARE(f.texts(), QStringList{kPortClosed});
        QCOMPARE(f.screen.cycleCount, QStringLiteral("3"));
        QVERIFY(f.pollTimer()->isActive());

        f.model.selectPort(0);
        tick(f);
        QCOMPARE(f.link.written, (QList<QByteArray>{kFrame2, kFrame2}));
        QCOMPARE(f.screen.cycleCount, QStringLiteral("4"));
    }

    void stopThenStart()
    {
        ModelFixture f(kOpenPort);
        startPolling(f);
        tick(f);
        tick(f);

        f.model.stopPolling();
        QVERIFY(!f.pollTimer()->isActive());
        QCOMPARE(f.pollTimer()->interval(), 1000);
        QCOMPARE(f.screen.cycleCount, QStringLiteral("3"));
        f.feed(kReply2); // the reply to a query already sent still counts
        QCOMPARE(f.screen.eventCount, QStringLiteral("2"));
        QCOMPARE(f.screen.values[0], QStringLiteral("25.62"));

        startPolling(f);
        QVERIFY(f.pollTimer()->isActive());
        QCOMPARE(f.screen.cycleCount, QStringLiteral("1"));
        QCOMPARE(f.screen.eventCount, QStringLiteral("1"));
    }

    // A tick whose check fails stops polling and shows its message once:
    // while the message is open no further tick runs and bytes from the line
    // are still handled; after it closes no message comes back and nothing
    // is sent.
    void noStackedMessages()
    {
        ModelFixture f(kOpenPort);
        f.set(Field::StationId, QStringLiteral("abc")); // every query shows a message
        qint64 cyclesWhileOpen = -1;
        int messagesWhileOpen = 0;
        QString eventCountWhileOpen;
        bool first = true;
        f.onMessage = [&](const Message &) {
            if (!first)
                return;
            first = false;
            const qint64 cyclesAtOpen = f.screen.cycleCount.toLongLong();
            // Let the event loop run until a timer of the same period has
            // fired five times.
            QEventLoop loop;
            QTimer beat;
            beat.setTimerType(Qt::PreciseTimer);
            int beats = 0;
            QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
                if (++beats == 5)
                    loop.quit();
            });
            beat.start(f.pollTimer()->interval());
            f.link.feed(QByteArray::fromHex("01")); // its receive event comes from the loop
            loop.exec();
            cyclesWhileOpen = f.screen.cycleCount.toLongLong() - cyclesAtOpen;
            messagesWhileOpen = int(f.messages.size());
            eventCountWhileOpen = f.screen.eventCount;
        };

        startPolling(f, QStringLiteral("50"));
        QTRY_VERIFY_WITH_TIMEOUT(!first, 10000);
        QCOMPARE(messagesWhileOpen, 1);
        QCOMPARE(cyclesWhileOpen, 0);
        QCOMPARE(eventCountWhileOpen, QStringLiteral("2"));

        QCOMPARE(f.texts(), QStringList{kAddress});
        QVERIFY(!f.pollTimer()->isActive());
        QTest::qWait(10 * 50);
        QCOMPARE(f.texts(), QStringList{kAddress});
        QVERIFY(f.link.written.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstPolling)
#include "tst_polling.moc"
