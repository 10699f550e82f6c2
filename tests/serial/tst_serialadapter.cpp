// The receive bookkeeping on its own, and the real serial adapter on a
// pseudo-terminal whose far end the test plays.

#include "Pty.h"

#include "serial/ReceiveBuffer.h"
#include "serial/SerialAdapter.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

namespace {

// Every OnComm of an adapter, with the CommEvent it carried.
class EventLog
{
public:
    explicit EventLog(SerialAdapter &adapter)
    {
        QObject::connect(&adapter, &CommControl::OnComm, &m_context,
                         [this, &adapter] { kinds << adapter.commEvent(); });
    }
    QList<int> kinds;

private:
    QObject m_context;
};

// Delivers what is already posted, queued OnComm calls among them, so that
// "no event" can be checked without waiting for one.
void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

// Adds what the far end can read now to what it read before. QTRY_COMPARE
// evaluates its expression once more after the wait, so it must not consume.
const QByteArray &readInto(QByteArray &farEnd, Pty &pty)
{
    farEnd += pty.readAvailable();
    return farEnd;
}

// Makes COM<port> name the slave side of the pty.
void mapPort(int port, const Pty &pty)
{
    qputenv(QByteArray("HYGROBENCH_COM") + QByteArray::number(port), pty.slavePath().toLocal8Bit());
}

} // namespace

class TestSerialAdapter : public QObject
{
    Q_OBJECT

private slots:
    // ReceiveBuffer, no device.
    void bufferEventOnceThresholdReached();
    void bufferThresholdZeroNeverDue();
    void bufferThresholdSetOnFullBuffer();
    void bufferTakenOrDiscardedBeforeEvent();
    void bufferTakeAllKeepsOrder();

    // SerialAdapter without a device.
    void writesAcceptedWhileClosed();
    void openFailsForMissingDevice();

    // SerialAdapter on a pty.
    void openCloseReopen();
    void outputReachesFarEndInOrder();
    void outputOnTheLineBeforeEventLoopRuns();
    void settingsApplied_data();
    void settingsApplied();
    void settingsChangedWhileOpen();
    void eventOnlyAtThreshold();
    void eventWithBytesOneAtATime();
    void eventNeverInsideTheCall();
    void inputTakesEverything();
    void discardDropsBufferedBytes();
    void discardDropsBytesNotYetRead();
    void thresholdZeroMeansNoEvents();
    void farEndClosesWhileOpen();
    void discardRacingArrivalsKeepsLine();

private:
    // A pty with COM<port> mapped to it, or a skipped test.
    std::unique_ptr<Pty> makePty(int port);
    bool openOn(SerialAdapter &adapter, int port, int rate = 9600);
};

std::unique_ptr<Pty> TestSerialAdapter::makePty(int port)
{
    auto pty = std::make_unique<Pty>();
    if (pty->isValid())
        mapPort(port, *pty);
    return pty;
}

#define REQUIRE_PTY(pty)                                                                            \
    if (!(pty)->isValid())                                                                          \
        QSKIP("no pseudo-terminal can be made here");

bool TestSerialAdapter::openOn(SerialAdapter &adapter, int port, int rate)
{
    return adapter.setCommPort(port) && adapter.setSettings(commSettingsText(rate))
        && adapter.setPortOpen(true);
}

// --- ReceiveBuffer ---

void TestSerialAdapter::bufferEventOnceThresholdReached()
{
    const QByteArray reply = QByteArray::fromHex("0203040A0201F4B7E4");
    ReceiveBuffer buffer;
    QVERIFY(buffer.setThreshold(9));
    QVERIFY(!buffer.takeEvent()); // nothing buffered yet
    for (int i = 0; i < 8; ++i) {
        buffer.append(reply.mid(i, 1));
        QVERIFY(!buffer.eventDue());
        QVERIFY(!buffer.takeEvent());
    }
    buffer.append(reply.right(1));
    QVERIFY(buffer.eventDue());
    QVERIFY(buffer.takeEvent());
    QVERIFY(!buffer.takeEvent()); // once per arrival, not again for the same bytes
    buffer.append(QByteArrayView());
    QVERIFY(!buffer.takeEvent()); // an empty chunk is no arrival
    buffer.append(QByteArray::fromHex("00"));
    QVERIFY(buffer.takeEvent()); // still at or above the threshold: due again
    QCOMPARE(buffer.size(), 10);
    QCOMPARE(buffer.takeAll(), reply + QByteArray::fromHex("00"));
}

void TestSerialAdapter::bufferThresholdZeroNeverDue()
{
    ReceiveBuffer buffer;
    QCOMPARE(buffer.threshold(), 0);
    buffer.append(QByteArray::fromHex("010304"));
    QVERIFY(!buffer.takeEvent());
    QVERIFY(buffer.setThreshold(0));
    QVERIFY(!buffer.takeEvent());
    QVERIFY(!buffer.setThreshold(-1));
    QCOMPARE(buffer.threshold(), 0);
}

void TestSerialAdapter::bufferThresholdSetOnFullBuffer()
{
    ReceiveBuffer buffer;
    buffer.append(QByteArray::fromHex("01030400010002"));
    QVERIFY(buffer.setThreshold(7));
    QVERIFY(buffer.takeEvent());
    QVERIFY(buffer.setThreshold(8)); // raised above what is buffered
    QVERIFY(!buffer.takeEvent());
    QVERIFY(buffer.setThreshold(6)); // lowered again: due
    QVERIFY(buffer.takeEvent());
}

void TestSerialAdapter::bufferTakenOrDiscardedBeforeEvent()
{
    ReceiveBuffer buffer;
    QVERIFY(buffer.setThreshold(2));
    buffer.append("\xFA\x06");
    QVERIFY(buffer.eventDue());
    buffer.discard();
    QVERIFY(!buffer.takeEvent());
    QCOMPARE(buffer.size(), 0);

    buffer.append("\xFA\x06");
    QCOMPARE(buffer.takeAll(), QByteArray("\xFA\x06"));
    QVERIFY(!buffer.takeEvent());
}

void TestSerialAdapter::bufferTakeAllKeepsOrder()
{
    ReceiveBuffer buffer;
    buffer.append("\x01\x03");
    buffer.append("\x04");
    buffer.append(QByteArray::fromHex("0A0201F4"));
    QCOMPARE(buffer.takeAll(), QByteArray::fromHex("0103040A0201F4"));
    QCOMPARE(buffer.size(), 0);
    QCOMPARE(buffer.takeAll(), QByteArray());
}

// --- SerialAdapter without a device ---

void TestSerialAdapter::writesAcceptedWhileClosed()
{
    SerialAdapter adapter;
    QVERIFY(!adapter.portOpen());
    QVERIFY(adapter.setCommPort(4));
    QCOMPARE(adapter.commPort(), 4);
    QVERIFY(adapter.setInputMode(1));
    QVERIFY(adapter.setInputLen(0));
    QVERIFY(adapter.setInBufferCount(0));
    QVERIFY(adapter.setOutBufferCount(0));
    QVERIFY(adapter.setSThreshold(0));
    QVERIFY(adapter.setRThreshold(1));
    QCOMPARE(adapter.rThreshold(), 1);
    QVERIFY(adapter.setSettings(QStringLiteral("19200,N,8,1")));
    QVERIFY(adapter.setPortOpen(false));
    QCOMPARE(adapter.inBufferCount(), 0);
    QCOMPARE(adapter.input(), QByteArray());

    QVERIFY(!adapter.output(QByteArray::fromHex("010300000002C40B")));
    QVERIFY(!adapter.setCommPort(0));
    QVERIFY(!adapter.setCommPort(17));
    QCOMPARE(adapter.commPort(), 4);
    QVERIFY(!adapter.setSettings(QStringLiteral("19200,E,8,1")));
    QVERIFY(!adapter.setRThreshold(-1));
    QCOMPARE(adapter.rThreshold(), 1);
    QVERIFY(!adapter.portOpen());
}

void TestSerialAdapter::openFailsForMissingDevice()
{
    qputenv("HYGROBENCH_COM9", "/nonexistent/ttyHygroBench");
    SerialAdapter adapter;
    EventLog events(adapter);
    QVERIFY(adapter.setCommPort(9));
    QVERIFY(!adapter.setPortOpen(true));
    bool ok = false;
    QVERIFY(!adapter.portOpen(&ok));
    QVERIFY(ok);
    QVERIFY(!adapter.lastError().isEmpty());
    deliverPosted();
    QCOMPARE(events.kinds, QList<int>()); // a failed open is its result, not an event
}

// --- SerialAdapter on a pty ---

void TestSerialAdapter::openCloseReopen()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));
    QVERIFY(adapter.portOpen());
    QVERIFY(!adapter.setPortOpen(true)); // already open
    QVERIFY(!adapter.setCommPort(6));    // not while open
    QCOMPARE(adapter.commPort(), 5);
    QVERIFY(adapter.portOpen());

    QVERIFY(adapter.setPortOpen(false));
    QVERIFY(!adapter.portOpen());
    QVERIFY(adapter.setPortOpen(false)); // closing a closed port is fine

    QVERIFY2(adapter.setPortOpen(true), qPrintable(adapter.lastError()));
    QVERIFY(adapter.portOpen());
    QVERIFY(pty->write("\x5A"));
    QTRY_COMPARE(adapter.inBufferCount(), 1);
    QVERIFY(adapter.output("\xA5"));
    QByteArray farEnd;
    QTRY_COMPARE(readInto(farEnd, *pty), QByteArray("\xA5"));
}

void TestSerialAdapter::outputReachesFarEndInOrder()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));

    const QByteArray read = QByteArray::fromHex("010300000002C40B");
    const QByteArray address = QByteArray::fromHex("FA25020000012441");
    QVERIFY(adapter.output(read));
    QVERIFY(adapter.output(address));
    QVERIFY(adapter.output(read));
    QByteArray farEnd;
    QTRY_COMPARE(readInto(farEnd, *pty), read + address + read);
}

// A polling tick writes its request and returns to an event loop that may
// repaint first; the request must already be on the line by then.
void TestSerialAdapter::outputOnTheLineBeforeEventLoopRuns()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));

    const QByteArray read = QByteArray::fromHex("010300000002C40B");
    QVERIFY(adapter.output(read));
    QCOMPARE(pty->readBlocking(read.size(), 2000), read);
}

void TestSerialAdapter::settingsApplied_data()
{
    QTest::addColumn<int>("rate");
    for (int rate : {4800, 9600, 14400, 19200})
        QTest::newRow(qPrintable(commSettingsText(rate))) << rate;
}

void TestSerialAdapter::settingsApplied()
{
    QFETCH(int, rate);
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    QVERIFY2(openOn(adapter, 5, rate), qPrintable(adapter.lastError()));

    QCOMPARE(pty->baudRate(), rate);
    termios tio{};
    QVERIFY(pty->attributes(&tio));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
}

void TestSerialAdapter::settingsChangedWhileOpen()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    QVERIFY2(openOn(adapter, 5, 9600), qPrintable(adapter.lastError()));
    QCOMPARE(pty->baudRate(), 9600);
    QVERIFY(adapter.setSettings(QStringLiteral("19200,N,8,1")));
    QCOMPARE(pty->baudRate(), 19200);
    QVERIFY(!adapter.setSettings(QStringLiteral("fast")));
    QCOMPARE(pty->baudRate(), 19200);

    // The rate set while open is also the one of the next opening.
    QVERIFY(adapter.setPortOpen(false));
    QVERIFY(adapter.setPortOpen(true));
    QCOMPARE(pty->baudRate(), 19200);
}

void TestSerialAdapter::eventOnlyAtThreshold()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    EventLog events(adapter);
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));
    QVERIFY(adapter.setRThreshold(9));

    const QByteArray reply = QByteArray::fromHex("0203040A0201F4B7E4");
    QVERIFY(pty->write(reply.left(8)));
    QTRY_COMPARE(adapter.inBufferCount(), 8);
    deliverPosted();
    QCOMPARE(events.kinds, QList<int>());

    QVERIFY(pty->write(reply.right(1)));
    QTRY_COMPARE(events.kinds, QList<int>{CommControl::EvReceive});
    QCOMPARE(adapter.input(), reply);
}

void TestSerialAdapter::eventWithBytesOneAtATime()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    EventLog events(adapter);
    QByteArray taken;
    // Take the bytes in the handler, as the window does.
    connect(&adapter, &CommControl::OnComm, this, [&] {
        taken += adapter.input();
        adapter.setInBufferCount(0);
    });
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));
    QVERIFY(adapter.setRThreshold(7));

    const QByteArray reply = QByteArray::fromHex("010302099A3FE2");
    for (int i = 0; i < reply.size() - 1; ++i) {
        QVERIFY(pty->write(reply.mid(i, 1)));
        QTRY_COMPARE(adapter.inBufferCount(), i + 1); // arrived as a piece of its own
        deliverPosted();
        QCOMPARE(events.kinds, QList<int>());
    }
    QVERIFY(pty->write(reply.right(1)));
    QTRY_COMPARE(events.kinds, QList<int>{CommControl::EvReceive});
    QCOMPARE(taken, reply);
    QCOMPARE(adapter.inBufferCount(), 0);

    // One byte more stays below the threshold: still one event in all.
    QVERIFY(pty->write("\x01"));
    QTRY_COMPARE(adapter.inBufferCount(), 1);
    deliverPosted();
    QCOMPARE(events.kinds.size(), 1);
}

void TestSerialAdapter::eventNeverInsideTheCall()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    EventLog events(adapter);
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));

    // A threshold set on a buffer that already holds enough.
    QVERIFY(pty->write(QByteArray::fromHex("FA0602000001")));
    QTRY_COMPARE(adapter.inBufferCount(), 6);
    QVERIFY(adapter.setRThreshold(6));
    QCOMPARE(events.kinds, QList<int>());
    QTRY_COMPARE(events.kinds, QList<int>{CommControl::EvReceive});
    QVERIFY(adapter.setInBufferCount(0));

    // Bytes waiting in the driver while a request is written.
    events.kinds.clear();
    QVERIFY(adapter.setRThreshold(1));
    QVERIFY(pty->write("\x01"));
    QVERIFY(adapter.output(QByteArray::fromHex("010300000002C40B")));
    QCOMPARE(events.kinds, QList<int>());
    QTRY_COMPARE(events.kinds, QList<int>{CommControl::EvReceive});
}

void TestSerialAdapter::inputTakesEverything()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));

    QByteArray sent;
    for (int i = 0; i < 600; ++i)
        sent += char(i % 251);
    QVERIFY(pty->write(sent.left(100)));
    QVERIFY(pty->write(sent.mid(100)));
    QTRY_COMPARE(adapter.inBufferCount(), int(sent.size()));
    QCOMPARE(adapter.input(), sent);
    QCOMPARE(adapter.inBufferCount(), 0);
    QCOMPARE(adapter.input(), QByteArray());
}

void TestSerialAdapter::discardDropsBufferedBytes()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));

    QVERIFY(pty->write(QByteArray::fromHex("0203040A02")));
    QTRY_COMPARE(adapter.inBufferCount(), 5);
    QVERIFY(adapter.setInBufferCount(0));
    QCOMPARE(adapter.inBufferCount(), 0);
    QCOMPARE(adapter.input(), QByteArray());
    QVERIFY(!adapter.setInBufferCount(3)); // only 0 means something
}

void TestSerialAdapter::discardDropsBytesNotYetRead()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    EventLog events(adapter);
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));
    QVERIFY(adapter.setRThreshold(1));

    // A late reply reaches the driver just before the next request discards.
    QVERIFY(pty->write(QByteArray::fromHex("0203040A0201F4B7E4")));
    QVERIFY(adapter.setInBufferCount(0));
    // The line keeps its order, so once a later byte is in, the late reply
    // would be in before it had it not been dropped.
    QVERIFY(pty->write("\x7E"));
    QTRY_COMPARE(adapter.inBufferCount(), 1);
    deliverPosted();
    QCOMPARE(events.kinds, QList<int>{CommControl::EvReceive});
    QCOMPARE(adapter.input(), QByteArray("\x7E"));
}

void TestSerialAdapter::thresholdZeroMeansNoEvents()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    EventLog events(adapter);
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));
    QVERIFY(adapter.setRThreshold(0));

    QVERIFY(pty->write(QByteArray::fromHex("0103")));
    QTRY_COMPARE(adapter.inBufferCount(), 2);
    QVERIFY(pty->write(QByteArray::fromHex("04000100")));
    QTRY_COMPARE(adapter.inBufferCount(), 6);
    deliverPosted();
    QCOMPARE(events.kinds, QList<int>());
}

void TestSerialAdapter::farEndClosesWhileOpen()
{
    auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    EventLog events(adapter);
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));
    QVERIFY(adapter.setRThreshold(1));

    pty->closeMaster();
    QTRY_COMPARE(events.kinds.size(), 1);
    QVERIFY(events.kinds.first() != CommControl::EvReceive);
    bool ok = false;
    QVERIFY(!adapter.portOpen(&ok));
    QVERIFY(ok);

    // A second of event loop: a port left open would report a read error
    // hundreds of thousands of times in it.
    const int errorsAtLoss = adapter.portErrorCount();
    QTest::qWait(1000);
    QCOMPARE(events.kinds.size(), 1);
    QVERIFY2(adapter.portErrorCount() <= 3,
             qPrintable(QStringLiteral("%1 port errors").arg(adapter.portErrorCount())));
    QCOMPARE(adapter.portErrorCount(), errorsAtLoss);

    // The operator picks the port again once the device is back.
    QVERIFY(adapter.setPortOpen(false));
    pty = makePty(5);
    REQUIRE_PTY(pty);
    QVERIFY2(adapter.setPortOpen(true), qPrintable(adapter.lastError()));
    QVERIFY(adapter.portOpen());
    QVERIFY(adapter.output(QByteArray::fromHex("010300000002C40B")));
    QByteArray farEnd;
    QTRY_COMPARE(readInto(farEnd, *pty), QByteArray::fromHex("010300000002C40B"));
    QVERIFY(pty->write(QByteArray::fromHex("02")));
    QTRY_COMPARE(events.kinds, (QList<int>{events.kinds.first(), CommControl::EvReceive}));
    QCOMPARE(adapter.input(), QByteArray::fromHex("02"));

    QVERIFY(adapter.setPortOpen(false));
    QVERIFY(!adapter.portOpen());
}

// Input is discarded while bytes wait on the line, as when noise or an echo
// follows a reply: the event loop dispatches the queued reply handler, whose
// discard empties the driver, before the read notification it saw in the same
// pass, whose read then finds nothing. The line is present: it must stay open
// and raise no event.
void TestSerialAdapter::discardRacingArrivalsKeepsLine()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialAdapter adapter;
    EventLog events(adapter);
    QVERIFY2(openOn(adapter, 5), qPrintable(adapter.lastError()));
    QVERIFY(adapter.setRThreshold(0));

    for (int round = 0; round < 20; ++round) {
        QVERIFY(pty->write("\x55\xAA"));
        QTest::qSleep(2); // the bytes reach the driver; nothing has read them
        QMetaObject::invokeMethod(&adapter, [&] { adapter.setInBufferCount(0); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
    deliverPosted();
    QCOMPARE(events.kinds, QList<int>());
    QVERIFY(adapter.portOpen());

    // Still a working line.
    QVERIFY(adapter.setRThreshold(2));
    QVERIFY(pty->write(QByteArray::fromHex("0102")));
    QTRY_COMPARE(events.kinds, QList<int>{CommControl::EvReceive});
}

QTEST_GUILESS_MAIN(TestSerialAdapter)
#include "tst_serialadapter.moc"
