// The scan over real lines: the simulator's three sensors at 14400 baud on
// its pty, which answer only when QSerialPort has set that rate; the
// simulator behind socat taking one connection, at once or 90 ms late; and
// pymodbus's TCP server with its RTU framer behind tcp://.

#include "ScanText.h"
#include "SimProcess.h"
#include "TcpPeers.h"

#include "core/ModbusMaster.h"
#include "core/Scanner.h"
#include "net/QtNetSocket.h"
#include "serial/AnyLink.h"

#include <QSignalSpy>
#include <QTest>


class TstScanLines : public QObject
{
    Q_OBJECT

private slots:
    void simulatorAtAnUnknownRate()
    {
        SimProcess sim({"--no-drift", "--address", "1,7,12", "--baud", "14400", "--check-rate"});
        QVERIFY(sim.waitReady());
        AnyLink link(&newQtNetSocket);
        ModbusMaster master(&link);
        Scanner scanner(&master);
        QSignalSpy finished(&scanner, &Scanner::finished);
        QVERIFY(scanner.start(LinkSettings{sim.linkPath(), 9600}, Scanner::defaultRates(), {1, 7, 8, 12}));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first(), (QVariantList{false, QString()}));
        QCOMPARE(scanText(scanner.results()), (QStringList{"14400 1 [2500]", "14400 7 [2600]", "14400 12 [2700]"}));
        QVERIFY(!link.isOpen());
        // The simulator read each rate as QSerialPort set it, and heard only
        // its own: the address read at each rate, then the addresses at each.
        QStringList rates;
        for (const QJsonObject &rx : sim.events("rx"))
            rates << QStringLiteral("%1%2").arg(rx.value("rate").toInt()).arg(rx.value("heard").toBool() ? "+" : "");
        QCOMPARE(rates.size(), 4 * 5);
        QCOMPARE(rates.mid(0, 4), (QStringList{"4800", "9600", "14400+", "19200"}));
        QCOMPARE(rates.mid(4, 4), QStringList(4, "4800"));
        QCOMPARE(rates.mid(8, 4), QStringList(4, "9600"));
        QCOMPARE(rates.mid(12, 4), QStringList(4, "14400+"));
        QCOMPARE(rates.mid(16, 4), QStringList(4, "19200"));
    }

    // The window's scan of its open device server: one pass on the one
    // connection socat takes, each probe waiting a network's time.
    void oneConnectionDeviceServer_data()
    {
        QTest::addColumn<QString>("delay");
        QTest::newRow("at once") << QString();
        QTest::newRow("90 ms late") << "delay:90";
    }
    void oneConnectionDeviceServer()
    {
        QFETCH(QString, delay);
        QStringList args{"--no-drift", "--address", "2,5", "--temp", "25"};
        if (!delay.isEmpty())
            args << "--fault" << delay;
        SimProcess sim(args);
        QVERIFY(sim.waitReady());
        const quint16 port = freePort();
        Peer socat;
        if (!startSocat(socat, port, sim.linkPath()))
            QSKIP("socat is not installed");
        AnyLink link(&newQtNetSocket);
        const LinkSettings server{tcpDevice(port), 9600};
        QSignalSpy lost(&link, &Link::lineLost);
        // Until socat listens: a refused connection is no connection taken.
        for (int attempt = 0; attempt < 30 && (!link.isOpen() || !lost.isEmpty()); ++attempt) {
            lost.clear();
            QVERIFY(link.open(server));
            if (!lost.wait(300))
                break;
            QTest::qWait(50);
        }
        QVERIFY(link.isOpen());
        ModbusMaster master(&link);
        Scanner scanner(&master);
        QSignalSpy finished(&scanner, &Scanner::finished);
        QVERIFY(scanner.start(server, Scanner::defaultRates(), {1, 2, 5}));
        QVERIFY(finished.wait(30000));
        QCOMPARE(finished.first(), (QVariantList{false, QString()}));
        QCOMPARE(scanText(scanner.results()), (QStringList{"0 2 [2500]", "0 5 [2600]"}));
        QVERIFY(link.isOpen());
        QVERIFY(lost.isEmpty());
    }

    void pymodbusBehindTcp()
    {
        Peer server;
        quint16 port = 0;
        const QString missing = servePymodbus(server, &port);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        AnyLink link(&newQtNetSocket);
        ModbusMaster master(&link);
        Scanner scanner(&master);
        QSignalSpy finished(&scanner, &Scanner::finished);
        // Over TCP the rate is the device server's business: one pass at its own.
        QVERIFY(scanner.start(LinkSettings{tcpDevice(port), 9600}, Scanner::defaultRates(), {1, 2, 3}));
        QVERIFY(finished.wait(60000));
        QCOMPARE(finished.first(), (QVariantList{false, QString()}));
        QCOMPARE(scanText(scanner.results()), QStringList{"0 1 [2562]"});
    }
};

QTEST_GUILESS_MAIN(TstScanLines)
#include "tst_scan_lines.moc"
