// The real serial link on a pseudo-terminal whose far end the test plays,
// and the WindowModel over that link, where the line splits a reply into
// pieces.

#include "Pty.h"

#include "core/WindowModel.h"
#include "core/PortMap.h"
#include "serial/SerialLink.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <memory>

namespace {

// Port number n of the default port map at `baud`.
LinkSettings settingsOf(int n, qint32 baud)
{
    return LinkSettings{portDeviceName(n), baud};
}

const QByteArray kReadRequest = QByteArray::fromHex("010300000002C40B");

// Everything a link delivered: the bytes, in the chunks they came in, and
// the reasons of its line losses.
class Arrivals
{
public:
    explicit Arrivals(Link &link)
    {
        QObject::connect(&link, &Link::bytesArrived, &m_context, [this](const QByteArray &chunk) {
            bytes += chunk;
            chunks << chunk;
        });
        QObject::connect(&link, &Link::lineLost, &m_context, [this](const QString &reason) { losses << reason; });
    }
    QByteArray bytes;
    QList<QByteArray> chunks;
    QStringList losses;

private:
    QObject m_context;
};

// Delivers what is already posted, queued signals among them, so that "no
// event" can be checked without waiting for one.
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
    qputenv(QByteArray(QByteArray("HYGROBENCH_COM") + QByteArray::number(port)), pty.slavePath().toLocal8Bit());
}

// A WindowModel over the real link, its comm.set in a directory of its own.
struct LineModel
{
    QTemporaryDir dir;
    SerialLink link;
    WindowModel model{&link, dir.filePath(QStringLiteral("comm.set"))};
    QStringList messages;
    qint32 events = 0;
    Light light = Light::Red;

    explicit LineModel(const QByteArray &commSet)
    {
        QFile file(dir.filePath(QStringLiteral("comm.set")));
        if (!file.open(QIODevice::WriteOnly) || file.write(commSet) != commSet.size())
            qFatal("cannot write comm.set");
        file.close();
        QObject::connect(&model, &WindowModel::messageRaised, &model,
                         [this](const Message &m) { messages << m.text; });
        QObject::connect(&model, &WindowModel::eventCountChanged, &model, [this](qint32 n) { events = n; });
        QObject::connect(&model, &WindowModel::lightChanged, &model, [this](Light l) { light = l; });
    }
};

} // namespace

class TestSerialLink : public QObject
{
    Q_OBJECT

private slots:

    // SerialLink without a device.
    void closedLinkRefusesWrites();
    void openRefusedForMissingDevice();

    // SerialLink on a pty.
    void openRefusedWhileInUse();

    void openCloseReopen();
    void writeReachesFarEndInOrder();
    void writeOnTheLineBeforeEventLoopRuns();
    void settingsApplied_data();
    void settingsApplied();
    void bytesArriveInOrder();
    void bytesNeverArriveInsideACall();
    void discardDropsBytesNotYetRead();
    void farEndClosesWhileOpen();
    void discardRacingArrivalsKeepsLine();
    void noiseFloodWithDiscardsKeepsLine();
    void hangUpWithNodePresentIsLost_data();
    void hangUpWithNodePresentIsLost();
    void fullOutputBufferIsBusyNotLost();

    // The WindowModel over SerialLink on a pty.
    void replyHandledOnlyWhenComplete_data();
    void replyHandledOnlyWhenComplete();
    void savedRateReachesLine();

private:
    // A pty with COM<port> mapped to it (check isValid()).
    std::unique_ptr<Pty> makePty(int port);
};

std::unique_ptr<Pty> TestSerialLink::makePty(int port)
{
    auto pty = std::make_unique<Pty>();
    if (pty->isValid())
        mapPort(port, *pty);
    return pty;
}

#define REQUIRE_PTY(pty)                                                                            \
    if (!(pty)->isValid())                                                                          \
        QSKIP("no pseudo-terminal can be made here");

// --- SerialLink without a device ---

void TestSerialLink::closedLinkRefusesWrites()
{
    SerialLink link;
    Arrivals seen(link);
    QVERIFY(!link.isOpen());
    QVERIFY(!link.write(kReadRequest));
    link.discardInput(); // harmless while closed
    link.close();
    QVERIFY(!link.isOpen());

    // A rate that is no rate is refused, however present the device.
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    QVERIFY(!link.open(settingsOf(5, 0)));
    QVERIFY(!link.open(settingsOf(5, -9600)));
    QVERIFY(!link.isOpen());
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));
    deliverPosted();
    QVERIFY(seen.losses.isEmpty());
    QCOMPARE(pty->readAvailable(), QByteArray()); // nothing was written
}

// Standard error names the device that is not there.
void TestSerialLink::openRefusedForMissingDevice()
{
    qputenv("HYGROBENCH_COM9", "/nonexistent/ttyHygroBench");
    SerialLink link;
    Arrivals seen(link);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^hygrobench: cannot open /nonexistent/ttyHygroBench: .+")));
    QVERIFY(!link.open(settingsOf(9, 9600)));
    QVERIFY(!link.isOpen());
    QVERIFY(!link.errorString().isEmpty());
    deliverPosted();
    QVERIFY(seen.losses.isEmpty()); // a refused open is its result, not a loss
}

// --- SerialLink on a pty ---

// A port another link holds: the reason names the holder from its lock, this
// test program (the process table's name is at most 15 bytes), and says so
// on standard error; once the holder closes, the port opens.
void TestSerialLink::openRefusedWhileInUse()
{
    const QFileInfo lockFolder(QStringLiteral("/run/lock"));
    if (!lockFolder.isDir() || !lockFolder.isWritable())
        QSKIP("no lock folder QSerialPort can write");
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink holder;
    QVERIFY2(holder.open(settingsOf(5, 9600)), qPrintable(holder.errorString()));
    const QString device = portDeviceName(5);
    const QString self = QFileInfo(QCoreApplication::applicationFilePath()).fileName().left(15);
    const QString reason = QStringLiteral("The port is in use by %1 (process %2)")
                               .arg(self)
                               .arg(QCoreApplication::applicationPid());
    SerialLink second;
    QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("hygrobench: cannot open %1: %2").arg(device, reason)));
    QVERIFY(!second.open(settingsOf(5, 9600)));
    QCOMPARE(second.errorString(), reason);
    holder.close();
    QVERIFY2(second.open(settingsOf(5, 9600)), qPrintable(second.errorString()));
}

void TestSerialLink::openCloseReopen()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));
    QVERIFY(link.isOpen());
    QVERIFY(!link.open(settingsOf(5, 9600))); // already open
    QVERIFY(!link.open(settingsOf(6, 9600))); // nor another port while open
    QVERIFY(link.isOpen());
    QVERIFY(pty->write("\x5A")); // still the line of COM5
    QTRY_COMPARE(seen.bytes, QByteArray("\x5A"));

    link.close();
    QVERIFY(!link.isOpen());
    link.close(); // closing a closed link is fine
    QVERIFY(!link.isOpen());

    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));
    QVERIFY(link.isOpen());
    QVERIFY(pty->write("\x5B"));
    QTRY_COMPARE(seen.bytes, QByteArray("\x5A\x5B"));
    QVERIFY(link.write("\xA5"));
    QByteArray farEnd;
    QTRY_COMPARE(readInto(farEnd, *pty), QByteArray("\xA5"));
    QVERIFY(seen.losses.isEmpty());
}

void TestSerialLink::writeReachesFarEndInOrder()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));

    const QByteArray address = QByteArray::fromHex("FA25020000012441");
    QVERIFY(link.write(kReadRequest));
    QVERIFY(link.write(address));
    QVERIFY(link.write(kReadRequest));
    QByteArray farEnd;
    QTRY_COMPARE(readInto(farEnd, *pty), kReadRequest + address + kReadRequest);
}

// A polling tick writes its request and returns to an event loop that may
// repaint first; the request must already be on the line by then.
void TestSerialLink::writeOnTheLineBeforeEventLoopRuns()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));

    QVERIFY(link.write(kReadRequest));
    QCOMPARE(pty->readBlocking(kReadRequest.size(), 2000), kReadRequest);
}

void TestSerialLink::settingsApplied_data()
{
    QTest::addColumn<int>("rate");
    for (int rate : {4800, 9600, 14400, 19200})
        QTest::newRow(qPrintable(QStringLiteral("%1 8N1").arg(rate))) << rate;
}

void TestSerialLink::settingsApplied()
{
    QFETCH(int, rate);
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    QVERIFY2(link.open(settingsOf(5, rate)), qPrintable(link.errorString()));

    QCOMPARE(pty->baudRate(), rate);
    termios tio{};
    QVERIFY(pty->attributes(&tio));
    QCOMPARE(tio.c_cflag & CSIZE, tcflag_t(CS8));
    QCOMPARE(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), tcflag_t(0));
}

void TestSerialLink::bytesArriveInOrder()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));

    QByteArray sent;
    for (int i = 0; i < 600; ++i)
        sent += char(i % 251);
    QVERIFY(pty->write(sent.left(100)));
    QVERIFY(pty->write(sent.mid(100)));
    QTRY_COMPARE(seen.bytes.size(), sent.size());
    QCOMPARE(seen.bytes, sent);
    for (const QByteArray &chunk : seen.chunks)
        QVERIFY(!chunk.isEmpty());
}

// Bytes waiting in the driver while a request is written come from the
// event loop afterwards, never inside the write.
void TestSerialLink::bytesNeverArriveInsideACall()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));

    QVERIFY(pty->write("\x01"));
    QTest::qSleep(20); // in the driver; nothing has read it
    QVERIFY(link.write(kReadRequest));
    QCOMPARE(seen.chunks.size(), 0);
    QTRY_COMPARE(seen.bytes, QByteArray("\x01"));
    QCOMPARE(pty->readBlocking(kReadRequest.size(), 2000), kReadRequest);
}

void TestSerialLink::discardDropsBytesNotYetRead()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));

    // A late reply reaches the driver just before the next request discards.
    QVERIFY(pty->write(QByteArray::fromHex("0203040A0201F4B7E4")));
    link.discardInput();
    // The line keeps its order, so once a later byte is in, the late reply
    // would be in before it had it not been dropped.
    QVERIFY(pty->write("\x7E"));
    QTRY_VERIFY(seen.bytes.endsWith('\x7E'));
    QCOMPARE(seen.bytes, QByteArray("\x7E"));
    deliverPosted();
    QVERIFY(seen.losses.isEmpty());
    QVERIFY(link.isOpen());
}

void TestSerialLink::farEndClosesWhileOpen()
{
    auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));

    pty->closeMaster();
    QTRY_COMPARE(seen.losses.size(), 1);
    QVERIFY(!link.isOpen());

    // A second of event loop: a port left open would report a read error
    // hundreds of thousands of times in it.
    const int errorsAtLoss = link.portErrorCount();
    QTest::qWait(1000);
    QCOMPARE(seen.losses.size(), 1);
    QVERIFY2(link.portErrorCount() <= 3,
             qPrintable(QStringLiteral("%1 port errors").arg(link.portErrorCount())));
    QCOMPARE(link.portErrorCount(), errorsAtLoss);

    // The operator picks the port again once the device is back.
    link.close();
    pty = makePty(5);
    REQUIRE_PTY(pty);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));
    QVERIFY(link.isOpen());
    QVERIFY(link.write(kReadRequest));
    QByteArray farEnd;
    QTRY_COMPARE(readInto(farEnd, *pty), kReadRequest);
    QVERIFY(pty->write(QByteArray::fromHex("02")));
    QTRY_COMPARE(seen.bytes, QByteArray::fromHex("02"));

    link.close();
    QVERIFY(!link.isOpen());
    deliverPosted();
    QCOMPARE(seen.losses.size(), 1); // closing is no loss
}

// Input is discarded while bytes wait on the line, as when noise or an echo
// follows a reply: the event loop dispatches the queued reply handler, whose
// discard empties the driver, before the read notification it saw in the same
// pass, whose read then finds nothing. The line is present: it must stay open
// and report no loss.
void TestSerialLink::discardRacingArrivalsKeepsLine()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));

    for (int round = 0; round < 20; ++round) {
        QVERIFY(pty->write("\x55\xAA"));
        QTest::qSleep(2); // the bytes reach the driver; nothing has read them
        QMetaObject::invokeMethod(&link, [&] { link.discardInput(); }, Qt::QueuedConnection);
        QCoreApplication::processEvents();
        QTest::qWait(5);
    }
    deliverPosted();
    QCOMPARE(seen.losses, QStringList());
    QVERIFY(link.isOpen());

    // Still a working line.
    QTest::qWait(50); // whatever of the rounds was not dropped has come
    seen.bytes.clear();
    QVERIFY(pty->write(QByteArray::fromHex("0102")));
    QTRY_COMPARE(seen.bytes, QByteArray::fromHex("0102"));
    QCOMPARE(seen.losses, QStringList());
}

// Noise at 100 kB/s, each arrival answered by a discard from the event loop
// as the window model's reply handler does: the reads that the discards leave
// empty must never close a line whose device is there. An empty read leaves
// errno as it was, and QSerialPort names the error after it: EAGAIN, left by
// any non-blocking call of the event loop (the X11 connection's reads under
// xcb), makes it a ResourceError, which the discard here leaves behind.
void TestSerialLink::noiseFloodWithDiscardsKeepsLine()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 115200)), qPrintable(link.errorString()));
    QObject::connect(&link, &Link::bytesArrived, &link, [&] {
        QMetaObject::invokeMethod(
            &link,
            [&] {
                link.discardInput();
                errno = EAGAIN;
            },
            Qt::QueuedConnection);
    });

    QElapsedTimer clock;
    clock.start();
    QByteArray noise(100, '\0');
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char(i * 37 + 11);
    while (clock.elapsed() < 2000 && seen.losses.isEmpty()) {
        pty->write(noise); // about 100 bytes a millisecond
        QCoreApplication::processEvents();
        QTest::qSleep(1);
    }
    deliverPosted();
    qInfo("%lld noise bytes delivered, %d port errors", qint64(seen.bytes.size()), link.portErrorCount());
    QCOMPARE(seen.losses, QStringList());
    QVERIFY(link.isOpen());
    QVERIFY(!seen.bytes.isEmpty());
}

// The far end hangs up while the device's node is still there (here: the
// link the line was opened by points at another live pty by then, as a USB
// adapter's node outlives its hang-up for a moment): the reads that find
// nothing over and over are a lost line, reported once, and nothing spins.
// QSerialPort names an empty read after the errno it finds: a ReadError as
// the system leaves it here, a ResourceError where the event loop's own
// calls left EAGAIN behind (as under xcb), which a timer of every pass of
// the loop plays here.
void TestSerialLink::hangUpWithNodePresentIsLost_data()
{
    QTest::addColumn<bool>("eagainLeft");
    QTest::newRow("read error") << false;
    QTest::newRow("resource error") << true;
}

void TestSerialLink::hangUpWithNodePresentIsLost()
{
    QFETCH(bool, eagainLeft);
    auto first = std::make_unique<Pty>();
    Pty second;
    REQUIRE_PTY(first);
    REQUIRE_PTY(&second);
    QTemporaryDir dir;
    const QString device = dir.filePath(QStringLiteral("ttyLINK"));
    QVERIFY(QFile::link(first->slavePath(), device));
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(LinkSettings{device, 9600}), qPrintable(link.errorString()));
    QVERIFY(first->write("\x01"));
    QTRY_COMPARE(seen.bytes, QByteArray("\x01"));

    QTimer everyPass;
    everyPass.setInterval(0);
    QObject::connect(&everyPass, &QTimer::timeout, &everyPass, [] { errno = EAGAIN; });
    if (eagainLeft)
        everyPass.start();
    first->closeMaster();
    QVERIFY(QFile::remove(device));
    QVERIFY(QFile::link(second.slavePath(), device));
    QTRY_COMPARE(seen.losses.size(), 1);
    QVERIFY(!link.isOpen());
    const int errorsAtLoss = link.portErrorCount();
    QTest::qWait(300);
    QCOMPARE(seen.losses.size(), 1);
    QCOMPARE(link.portErrorCount(), errorsAtLoss);
    QVERIFY2(errorsAtLoss <= 12, qPrintable(QStringLiteral("%1 port errors").arg(errorsAtLoss)));
}

// Nobody reads the far end, so the driver's output buffer fills: a write that
// cannot be taken fails, the line stays open with no loss, and once the far
// end reads again the next request goes out whole, with no stale request
// after it.
void TestSerialLink::fullOutputBufferIsBusyNotLost()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    SerialLink link;
    Arrivals seen(link);
    QVERIFY2(link.open(settingsOf(5, 9600)), qPrintable(link.errorString()));
    int written = 0;
    while (written < 100000 && link.write(kReadRequest))
        ++written;
    QVERIFY2(written < 100000, "the output buffer never filled");
    QTest::qWait(100);
    deliverPosted();
    QCOMPARE(seen.losses, QStringList());
    QVERIFY(link.isOpen());

    QTRY_VERIFY(pty->readAvailable().isEmpty()); // the far end drains the line
    QVERIFY(link.write(kReadRequest));
    QByteArray farEnd;
    QTRY_COMPARE(readInto(farEnd, *pty), kReadRequest);
    QTest::qWait(100);
    QCOMPARE(readInto(farEnd, *pty), kReadRequest);
    QCOMPARE(seen.losses, QStringList());
}

// --- The WindowModel over SerialLink on a pty ---

void TestSerialLink::replyHandledOnlyWhenComplete_data()
{
    QTest::addColumn<QList<int>>("pieces");
    QTest::newRow("8 + 1") << QList<int>{8, 1};
    QTest::newRow("1 + 8") << QList<int>{1, 8};
    QTest::newRow("one byte at a time") << QList<int>(9, 1);
}

// The receive event comes once the awaited length is in, however the line
// splits the reply; one byte more, below that length, raises none.
void TestSerialLink::replyHandledOnlyWhenComplete()
{
    QFETCH(QList<int>, pieces);
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    LineModel c("5,9600\r\n");
    Arrivals seen(c.link);
    QSignalSpy decoded(&c.model, &WindowModel::valueDecoded);
    c.model.start();
    QVERIFY2(c.link.isOpen(), qPrintable(c.link.errorString()));

    c.model.measureOnce();
    QCOMPARE(pty->readBlocking(kReadRequest.size(), 2000), kReadRequest);

    const QByteArray reply = QByteArray::fromHex("0203040A0201F46B3C");
    qsizetype at = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        QVERIFY(pty->write(reply.mid(at, pieces[i])));
        at += pieces[i];
        if (i == pieces.size() - 1)
            break;
        QTRY_COMPARE(seen.bytes.size(), at); // arrived as a piece of its own
        deliverPosted();
        QCOMPARE(c.events, 0);
        QCOMPARE(decoded.size(), 0);
    }
    QTRY_COMPARE(c.events, 1);
    QCOMPARE(seen.bytes, reply);
    QCOMPARE(decoded.size(), 2);
    QCOMPARE(decoded.at(0), (QList<QVariant>{0, QStringLiteral("25.62")}));
    QCOMPARE(decoded.at(1), (QList<QVariant>{1, QStringLiteral("5.00")}));
    QCOMPARE(c.light, Light::Green);

    QVERIFY(pty->write("\x01"));
    QTRY_COMPARE(seen.bytes.size(), reply.size() + 1);
    deliverPosted();
    QCOMPARE(c.events, 1);
    QCOMPARE(decoded.size(), 2);
    QVERIFY(c.messages.isEmpty());
}

// Saving another rate closes the line and opens it at that rate, which stays
// the line's rate at the next opening.
void TestSerialLink::savedRateReachesLine()
{
    const auto pty = makePty(5);
    REQUIRE_PTY(pty);
    LineModel c("5,9600\r\n");
    c.model.start();
    QVERIFY2(c.link.isOpen(), qPrintable(c.link.errorString()));
    QCOMPARE(pty->baudRate(), 9600);

    c.model.saveSettings(4, 3); // COM5, 19200
    QCOMPARE(c.messages, QStringList{QStringLiteral("串口设置保存成功")});
    QVERIFY(c.link.isOpen());
    QCOMPARE(pty->baudRate(), 19200);

    c.model.selectPort(4);
    QVERIFY(c.link.isOpen());
    QCOMPARE(pty->baudRate(), 19200);
}

QTEST_GUILESS_MAIN(TestSerialLink)
#include "tst_seriallink.moc"
