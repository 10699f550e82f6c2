// Timed polling on the real window: the period check, the two counters, the
// tick's repair and wrap, pausing while no port is ready, stop and restart,
// and no pile of message boxes while a tick's box is open. Ticks are driven
// directly, except where the real timer is the point.

#include "MeasureFixture.h"

#include "ui/Identity.h"
#include "ui/PortList.h"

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

QTimer *timer2(const WindowFixture &f)
{
    return f.find<QTimer>("Timer2");
}

void setCounter(const WindowFixture &f, const QString &caption)
{
    f.find<QLabel>("lblCounter")->setText(caption);
}

// Polling started by a click on "循环" with the given period.
void startPolling(const WindowFixture &f, const QString &period = QStringLiteral("1000"))
{
    f.setText("txtTimerSet", period);
    f.click("cmdOneM");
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
        WindowFixture f(kOpenPort);
        setCounter(f, QStringLiteral("7"));
        f.window->EventCount = 5;

        startPolling(f, text);

        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
        QCOMPARE(f.window->EventCount, 1);
        QVERIFY(f.comm.written.isEmpty()); // the first query waits for the first tick
        if (interval == 0) {
            QCOMPARE(f.sink.texts(), QStringList{kPeriod});
            QCOMPARE(f.sink.messages[0].icon, Message::NoIcon);
            QCOMPARE(f.sink.messages[0].title, identity::programName());
            QVERIFY(!timer2(f)->isActive());
        } else {
            QVERIFY(f.sink.messages.isEmpty());
            QVERIFY(timer2(f)->isActive());
            QCOMPARE(timer2(f)->interval(), interval);
            QCOMPARE(timer2(f)->timerType(), Qt::PreciseTimer);
        }
    }

    void rejectedPeriodWhilePolling()
    {
        WindowFixture f(kOpenPort);
        startPolling(f);
        f.window->Timer2_Timer();
        f.window->Timer2_Timer();
        QCOMPARE(f.text("lblCounter"), QStringLiteral("3"));

        startPolling(f, QStringLiteral("60001"));

        QCOMPARE(f.sink.texts(), QStringList{kPeriod});
        QVERIFY(timer2(f)->isActive());
        QCOMPARE(timer2(f)->interval(), 1000);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
    }

    // Every answered tick raises both counters together.
    void ticksCountAndSend()
    {
        WindowFixture f(kOpenPort);
        startPolling(f);
        for (int tick = 2; tick <= 4; ++tick) {
            f.window->Timer2_Timer();
            QCOMPARE(f.comm.written.size(), tick - 1);
            QCOMPARE(f.comm.written.last(), kFrame2);
            f.comm.feed(kReply2);
            QCOMPARE(f.text("lblCounter"), QString::number(tick));
            QCOMPARE(f.text("lblErrCounter"), QString::number(tick));
        }
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("25.62"));
        QCOMPARE(f.window->light(), FrmMain::Light::Green);
    }

    void counterWrap_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("ready");
        QTest::addColumn<QString>("after");
        QTest::newRow("65534") << "65534" << true << "65535";
        QTest::newRow("65535") << "65535" << true << "65536";
        QTest::newRow("65536") << "65536" << true << "1";
        QTest::newRow("70000") << "70000" << true << "1";
        QTest::newRow("65536, no port ready") << "65536" << false << "0";
        QTest::newRow("65535, no port ready") << "65535" << false << "65535";
    }
    void counterWrap()
    {
        QFETCH(QString, before);
        QFETCH(bool, ready);
        QFETCH(QString, after);
        WindowFixture f(kOpenPort);
        startPolling(f);
        f.window->CommReady = ready;
        setCounter(f, before);
        f.window->Timer2_Timer();
        QCOMPARE(f.text("lblCounter"), after);
        QCOMPARE(f.comm.written.size(), ready ? 1 : 0);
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
        WindowFixture f(kOpenPort);
        startPolling(f);
        f.window->CommReady = ready;
        f.setText("txtDataLength", length);

        f.window->Timer2_Timer();

        QCOMPARE(f.text("txtDataLength"), repaired);
        QCOMPARE(f.comm.written, frame.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{frame});
        if (!frame.isEmpty())
            QCOMPARE(f.comm.threshold, 2 * frame[5] + 5);
        QCOMPARE(f.sink.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        // A refused length stops the polling, as 停止 would.
        QCOMPARE(timer2(f)->isActive(), message.isEmpty());
    }

    // Without a port ready the ticks neither count nor send; opening a port
    // makes polling resume by itself.
    void pausedUntilAPortIsOpened()
    {
        WindowFixture f; // no comm.set: no port was opened
        QCOMPARE(f.window->CommReady, false);
        startPolling(f);
        f.window->Timer2_Timer();
        f.window->Timer2_Timer();
        QVERIFY(f.comm.written.isEmpty());
        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        QVERIFY(f.sink.messages.isEmpty());

        f.find<DropDownList>("Combo1")->selectPosition(1); // COM2
        QCOMPARE(f.comm.openedPort, 2);
        f.window->Timer2_Timer();
        QCOMPARE(f.comm.written, QList<QByteArray>{kFrame2});
        QCOMPARE(f.text("lblCounter"), QStringLiteral("2"));
    }

    // A tick that finds the port closed reports it once; the ticks after it do
    // nothing until a port is opened again.
    void portLostWhilePolling()
    {
        WindowFixture f(kOpenPort);
        startPolling(f);
        f.window->Timer2_Timer();
        f.comm.openedPort = 0;

        f.window->Timer2_Timer();
        QCOMPARE(f.sink.texts(), QStringList{kPortClosed});
        QCOMPARE(f.window->light(), FrmMain::Light::Red);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("3"));

        f.window->Timer2_Timer();
        QCOMPARE(f.sink.texts(), QStringList{kPortClosed});
        QCOMPARE(f.text("lblCounter"), QStringLiteral("3"));
        QVERIFY(timer2(f)->isActive());

        f.find<DropDownList>("Combo1")->selectPosition(0);
        f.window->Timer2_Timer();
        QCOMPARE(f.comm.written, (QList<QByteArray>{kFrame2, kFrame2}));
        QCOMPARE(f.text("lblCounter"), QStringLiteral("4"));
    }

    void stopThenStart()
    {
        WindowFixture f(kOpenPort);
        startPolling(f);
        f.window->Timer2_Timer();
        f.window->Timer2_Timer();

        f.click("cmdStopOnce");
        QVERIFY(!timer2(f)->isActive());
        QCOMPARE(timer2(f)->interval(), 1000);
        QCOMPARE(f.text("lblCounter"), QStringLiteral("3"));
        f.comm.feed(kReply2); // the reply to a query already sent still counts
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("2"));
        QCOMPARE(f.text("txtValue_0"), QStringLiteral("25.62"));

        startPolling(f);
        QVERIFY(timer2(f)->isActive());
        QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
        QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
    }

    // A tick whose check fails stops polling and shows its box once: while
    // the box is open no further tick runs and a serial event is still
    // handled; after it closes no box comes back and nothing is sent.
    void noStackedMessageBoxes()
    {
        WindowFixture f(kOpenPort);
        f.setText("txtStationID", QStringLiteral("abc")); // every query shows a message
        int counterWhileOpen = 0;
        int messagesWhileOpen = 0;
        QString errCounterWhileOpen;
        bool first = true;
        f.sink.onShow = [&](const Message &) {
            if (!first)
                return;
            first = false;
            const int counterAtOpen = f.text("lblCounter").toInt();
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
            beat.start(timer2(f)->interval());
            f.comm.raise(CommControl::EvFrame);
            loop.exec();
            counterWhileOpen = f.text("lblCounter").toInt() - counterAtOpen;
            messagesWhileOpen = int(f.sink.messages.size());
            errCounterWhileOpen = f.text("lblErrCounter");
        };

        startPolling(f, QStringLiteral("50"));
        QTRY_VERIFY_WITH_TIMEOUT(!first, 10000);
        QCOMPARE(messagesWhileOpen, 1);
        QCOMPARE(counterWhileOpen, 0);
        QCOMPARE(errCounterWhileOpen, QStringLiteral("2"));

        QCOMPARE(f.sink.texts(), QStringList{kAddress});
        QVERIFY(!timer2(f)->isActive());
        QTest::qWait(10 * 50);
        QCOMPARE(f.sink.texts(), QStringList{kAddress});
        QVERIFY(f.comm.written.isEmpty());
    }
};

QTEST_MAIN(TstPolling)
#include "tst_polling.moc"
