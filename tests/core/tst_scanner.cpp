// The scan over the simulated sensors in process: a lone sensor found by the
// address read and its confirmation, every rate and address probed in order
// otherwise, what answered found (a garbled address read included), a
// network device scanned in one pass on one connection, cancelled at any
// moment, the port left as it was.

#include "ScanText.h"
#include "SimLink.h"

#include "core/Frame.h"
#include "core/ModbusMaster.h"
#include "core/Scanner.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const LinkSettings kPort{QStringLiteral("/dev/ttyUSB0"), 9600};

// A bus, its master and a scanner; short probes where the wire time is off.
struct Bench
{
    SimLink link;
    ModbusMaster master{&link};
    Scanner scanner{&master};
    QSignalSpy finished{&scanner, &Scanner::finished};
    QSignalSpy progress{&scanner, &Scanner::progress};

    explicit Bench(int probeMs = 1) { scanner.setProbeTimeout(probeMs); }

    bool run(const QList<qint32> &rates = Scanner::defaultRates(),
             const QList<int> &addresses = Scanner::defaultAddresses(), const LinkSettings &port = kPort,
             Scanner::Sweep sweep = Scanner::Sweep::UntilLoneSensor)
    {
        return scanner.start(port, rates, addresses, sweep) && finished.wait(60000);
    }
    qsizetype sent() const { return link.heard.size() + link.unheard.size(); }
};

} // namespace

class TstScanner : public QObject
{
    Q_OBJECT

private slots:
    // All four rates by 248 probes on a bus of three sensors at 14400: the
    // address read collides and finds nobody; each is found by its address.
    void fullScanFindsEverySensor()
    {
        Bench bench;
        bench.link.setSensors({1, 7, 12});
        bench.link.setLine(14400);
        QVERIFY(bench.run());
        QCOMPARE(bench.finished.first(), (QVariantList{false, QString()}));
        QCOMPARE(scanText(bench.scanner.results()), (QStringList{"14400 1 [2500]", "14400 7 [2600]", "14400 12 [2700]"}));
        QCOMPARE(bench.progress.last(), (QVariantList{4 * 248, 4 * 248}));
        // The address read at each rate, then 1 to 247 at each; nothing was
        // heard at the other three.
        QCOMPARE(bench.link.heard.size(), 248);
        QCOMPARE(bench.link.unheard.size(), 3 * 248);
        QCOMPARE(bench.link.heard.first().toHex(' '), QByteArray("fa 25 02 00 00 01 99 fe"));
        QCOMPARE(bench.link.heard[1].toHex(' '), QByteArray("01 03 00 00 00 01 84 0a"));
        QCOMPARE(bench.link.heard.last().toHex(' '), QByteArray("f7 03 00 00 00 01 90 9c"));
        for (const Scanner::Result &r : bench.scanner.results())
            QVERIFY(r.roundTripUs >= 0);
    }

    // A lone sensor at any rate and address: the address read at each rate,
    // the line's rate first, and at the sensor's the confirmation; the scan
    // ends there, the lone sensor marked.
    void loneSensorEndsTheScan_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("ratesBefore"); // tried before it, from 9600 on
        const QList<std::pair<int, int>> rates{{9600, 0}, {4800, 1}, {14400, 2}, {19200, 3}};
        for (const auto &[rate, before] : rates) {
            for (const int address : {1, 23, 247})
                QTest::addRow("%d at %d", address, rate) << rate << address << before;
        }
    }
    void loneSensorEndsTheScan()
    {
        QFETCH(int, rate);
        QFETCH(int, address);
        QFETCH(int, ratesBefore);
        Bench bench;
        bench.link.setSensors({address});
        bench.link.setLine(rate);
        QVERIFY(bench.run(Scanner::ratesFrom(9600)));
        QCOMPARE(bench.finished.first(), (QVariantList{false, QString()}));
        const QString at = QString::number(rate);
        const QString a = QString::number(address);
        QCOMPARE(scanText(bench.scanner.results()), (QStringList{at + " 250:" + a + " []", at + " " + a + " [2500]"}));
        QVERIFY(!bench.scanner.results().first().lone);
        QVERIFY(bench.scanner.results().last().lone);
        QCOMPARE(bench.link.heard.size(), 2);
        QCOMPARE(bench.link.heard[1], modbus::buildFrame({std::uint8_t(address), 0x03, 0x00, 0x00, 0x00, 0x01}));
        QCOMPARE(bench.link.unheard.size(), ratesBefore);
        QCOMPARE(bench.progress.last(), (QVariantList{ratesBefore + 2, ratesBefore + 2}));
    }

    // What is not a lone sensor for certain goes on by address: several
    // sensors (the address read garbled), a second answer after the first
    // (bytes past a whole reply), and any sweep of the whole bus.
    void notALoneSensorGoesOn_data()
    {
        QTest::addColumn<QList<int>>("sensors");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("wholeBus");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("three sensors") << QList<int>{8, 9, 10} << QString() << false
                                       << QStringList{"19200 8 [2500]", "19200 9 [2600]", "19200 10 [2700]"};
        QTest::newRow("a second answer") << QList<int>{9} << "junk-trail:7" << false
                                         << QStringList{"19200 250:9 []", "19200 9 [2500]"};
        QTest::newRow("the whole bus asked") << QList<int>{9} << QString() << true
                                             << QStringList{"19200 250:9 []", "19200 9 [2500]"};
    }
    void notALoneSensorGoesOn()
    {
        QFETCH(QList<int>, sensors);
        QFETCH(QString, fault);
        QFETCH(bool, wholeBus);
        QFETCH(QStringList, found);
        Bench bench;
        bench.link.setSensors(sensors);
        bench.link.setLine(19200);
        if (!fault.isEmpty())
            QVERIFY(bench.link.addFault(fault));
        QVERIFY(bench.run(Scanner::defaultRates(), {8, 9, 10}, kPort,
                          wholeBus ? Scanner::Sweep::WholeBus : Scanner::Sweep::UntilLoneSensor));
        QCOMPARE(bench.finished.first(), (QVariantList{false, QString()}));
        QCOMPARE(scanText(bench.scanner.results()), found);
        for (const Scanner::Result &r : bench.scanner.results())
            QVERIFY(!r.lone);
        // Every address at every rate, and the address read at each.
        QCOMPARE(bench.sent(), 4 * (3 + 1));
        QCOMPARE(bench.progress.last(), (QVariantList{4 * 4, 4 * 4}));
    }

    // A device server sets the rate itself: one pass, on the connection it
    // has (or one made for the scan), with the network's probe wait.
    void networkDeviceInOnePass_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<bool>("open");
        QTest::newRow("tcp, open") << "tcp://127.0.0.1:4001" << true;
        QTest::newRow("tcp, closed") << "tcp://127.0.0.1:4001" << false;
        QTest::newRow("mbtcp, open") << "mbtcp://127.0.0.1" << true;
    }
    void networkDeviceInOnePass()
    {
        QFETCH(QString, device);
        QFETCH(bool, open);
        Bench bench(0);
        bench.link.setSensors({2, 5});
        bench.link.setLine(0);
        const LinkSettings port{device, 19200};
        if (open)
            QVERIFY(bench.link.open(port));
        int opens = 0;
        QList<int> waits;
        QObject::connect(&bench.master, &ModbusMaster::requestSent, &bench.scanner,
                         [&] { waits << bench.master.responseTimeout(); });
        QObject::connect(&bench.scanner, &Scanner::rateStarted, &bench.scanner, [&](qint32 baud, int addresses) {
            ++opens;
            QCOMPARE(baud, 0);
            QCOMPARE(addresses, 6);
            QVERIFY(bench.link.isOpen());
        });
        QVERIFY(bench.run(Scanner::defaultRates(), {1, 2, 3, 4, 5, 6}, port));
        QCOMPARE(bench.finished.first(), (QVariantList{false, QString()}));
        QCOMPARE(opens, 1);
        QCOMPARE(scanText(bench.scanner.results()), (QStringList{"0 2 [2500]", "0 5 [2600]"}));
        QCOMPARE(bench.link.heard.size(), 1 + 6);
        QCOMPARE(waits, QList<int>(7, Scanner::kNetworkProbeTimeoutMs));
        QCOMPARE(bench.link.isOpen(), open);
        QCOMPARE(bench.scanner.probeTimeoutAt(4800, device), Scanner::kNetworkProbeTimeoutMs);
    }

    void ratesFromTheChosenOne_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<qint32>>("rates");
        QTest::addColumn<QList<qint32>>("order");
        QTest::newRow("14400") << 14400 << Scanner::defaultRates() << QList<qint32>{14400, 4800, 9600, 19200};
        QTest::newRow("4800") << 4800 << Scanner::defaultRates() << QList<qint32>{4800, 9600, 14400, 19200};
        QTest::newRow("not among them") << 9600 << QList<qint32>{19200, 4800} << QList<qint32>{19200, 4800};
    }
    void ratesFromTheChosenOne()
    {
        QFETCH(int, first);
        QFETCH(QList<qint32>, rates);
        QFETCH(QList<qint32>, order);
        QCOMPARE(Scanner::ratesFrom(first, rates), order);
    }

    // A lone sensor answers the address read too; an exception is an answer.
    void addressReadAndExceptionsAreFound_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("none") << QString() << QStringList{"19200 250:9 []", "19200 9 [2500]"};
        QTest::newRow("exception:4") << "exception:4"
                                     << QStringList{"19200 250:9 [] exception 4", "19200 9 [] exception 4"};
        QTest::newRow("bad-crc") << "bad-crc" << QStringList{};
        QTest::newRow("silent") << "silent" << QStringList{};
    }
    void addressReadAndExceptionsAreFound()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, found);
        Bench bench;
        bench.link.setSensors({9});
        bench.link.setLine(19200);
        if (!fault.isEmpty())
            QVERIFY(bench.link.addFault(fault));
        QVERIFY(bench.run(Scanner::defaultRates(), {8, 9, 10}));
        QCOMPARE(scanText(bench.scanner.results()), found);
    }

    // With the wire time on and the timeouts the scanner works out, a sensor
    // is found at the slowest rate and at the fastest, and only at its own.
    void probeTimeoutsCoverTheWireTime_data()
    {
        QTest::addColumn<int>("rate");
        QTest::newRow("4800") << 4800;
        QTest::newRow("19200") << 19200;
    }
    void probeTimeoutsCoverTheWireTime()
    {
        QFETCH(int, rate);
        Bench bench(0);
        bench.link.setSensors({5});
        bench.link.setLine(rate);
        bench.link.setWireTime(true);
        QVERIFY(bench.run(Scanner::defaultRates(), {4, 5}));
        const QString at = QString::number(rate);
        QCOMPARE(scanText(bench.scanner.results()), (QStringList{at + " 250:5 []", at + " 5 [2500]"}));
        // No probe waits less than its request, reply and silences take.
        for (const qint32 baud : Scanner::defaultRates())
            QVERIFY(Scanner::probeTimeoutMs(baud) > (8 + 7 + 7) * 11 * 1000 / baud);
    }

    void leavesThePortAsItWas_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("cancel");
        QTest::newRow("open, to the end") << true << false;
        QTest::newRow("closed, to the end") << false << false;
        QTest::newRow("open, cancelled") << true << true;
        QTest::newRow("closed, cancelled") << false << true;
    }
    void leavesThePortAsItWas()
    {
        QFETCH(bool, open);
        QFETCH(bool, cancel);
        Bench bench;
        LinkSettings port = kPort;
        port.baud = 19200;
        port.parity = LinkSettings::Parity::Even;
        if (open)
            QVERIFY(bench.link.open(port));
        bench.master.setResponseTimeout(1234);
        if (cancel) {
            QObject::connect(&bench.scanner, &Scanner::progress, &bench.scanner, [&](int done) {
                if (done == 100)
                    bench.scanner.cancel();
            });
        }
        QVERIFY(bench.run(Scanner::defaultRates(), Scanner::defaultAddresses(), port, Scanner::Sweep::WholeBus));
        QCOMPARE(bench.finished.first().first().toBool(), cancel);
        QCOMPARE(bench.link.isOpen(), open);
        if (open)
            QCOMPARE(bench.link.opened, port);
        QCOMPARE(bench.master.responseTimeout(), 1234);
        QCOMPARE(bench.progress.size(), cancel ? 100 : 4 * 248);
    }

    // Cancelled at any moment: before the first probe, when a rate starts,
    // between probes, or while a probe waits; no request after it.
    void cancelAtAnyMoment_data()
    {
        QTest::addColumn<QString>("when");
        QTest::newRow("at once") << "at once";
        QTest::newRow("when 14400 starts") << "rate";
        QTest::newRow("when found") << "found";
        QTest::newRow("during a probe") << "probe";
    }
    void cancelAtAnyMoment()
    {
        QFETCH(QString, when);
        Bench bench(when == "probe" ? 500 : 1);
        bench.link.setSensors({3});
        bench.link.setLine(9600);
        bench.link.setDevice(kPort.device);
        QVERIFY(bench.scanner.start(kPort, Scanner::defaultRates(), Scanner::defaultAddresses(),
                                    Scanner::Sweep::WholeBus));
        if (when == "at once")
            bench.scanner.cancel();
        QObject::connect(&bench.scanner, &Scanner::rateStarted, &bench.scanner, [&](qint32 baud, int) {
            if (when == "rate" && baud == 14400)
                bench.scanner.cancel();
        });
        QObject::connect(&bench.scanner, &Scanner::found, &bench.scanner, [&] {
            if (when == "found")
                bench.scanner.cancel();
        });
        if (when == "probe") {
            QTRY_COMPARE(bench.link.heard.size() + bench.link.unheard.size(), 1); // the first probe waits 500 ms
            bench.scanner.cancel();
        }
        QVERIFY(bench.finished.wait(5000));
        QVERIFY(!bench.scanner.isRunning());
        QCOMPARE(bench.finished.first(), (QVariantList{true, QString()}));
        const qsizetype sent = bench.link.heard.size() + bench.link.unheard.size();
        QTest::qWait(30);
        QCOMPARE(bench.link.heard.size() + bench.link.unheard.size(), sent);
        QCOMPARE(bench.finished.size(), 1);
        QVERIFY(!bench.link.isOpen());
        QCOMPARE(bench.scanner.results().size(), when == "found" ? 1 : when == "rate" ? 2 : 0);
        QCOMPARE(sent, when == "at once" ? 0 : when == "rate" ? 2 * 248 : when == "found" ? 248 + 1 : 1);
    }

    // A line lost mid-scan ends it with the reason; a port that will not open
    // at a rate ends it too.
    void lostLineEndsTheScan()
    {
        Bench bench;
        bench.link.setLine(9600);
        QObject::connect(&bench.scanner, &Scanner::rateStarted, &bench.scanner, [&](qint32 baud, int) {
            if (baud == 9600)
                bench.link.addFault(QStringLiteral("close-line"), true);
        });
        QVERIFY(bench.run());
        QCOMPARE(bench.finished.first(), (QVariantList{false, QStringLiteral("Input/output error")}));
        QCOMPARE(bench.link.heard.size(), 1); // the address read at 9600 took the line with it

        Bench refused;
        refused.link.setDevice(QStringLiteral("/dev/ttyUSB1"));
        QVERIFY(refused.run());
        QCOMPARE(refused.finished.first(), (QVariantList{false, QStringLiteral("No such file or directory")}));
    }

    void refusesWhatItCannotScan()
    {
        Bench bench;
        QVERIFY(!bench.scanner.start(kPort, {}, {1}));
        QVERIFY(!bench.scanner.start(kPort, {9600}, {}));
        QVERIFY(!bench.scanner.start(kPort, {9600}, {0}));
        QVERIFY(!bench.scanner.start(kPort, {9600}, {248}));
        QVERIFY(!bench.scanner.start(kPort, {0}, {1}));
        QVERIFY(bench.link.open(kPort));
        QVERIFY(bench.master.send(QByteArray::fromHex("01 03 00 00 00 01 84 0A")));
        QVERIFY(!bench.scanner.start(kPort)); // the master is busy
        QVERIFY(!bench.scanner.isRunning());
    }
};

QTEST_GUILESS_MAIN(TstScanner)
#include "tst_scanner.moc"
