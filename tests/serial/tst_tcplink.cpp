// RTU frames over TCP on the loopback: the simulator behind socat, pymodbus's
// TCP server with its RTU framer, and the ways a connection fails (refused,
// never made, lost), each told once as a lost line. Through AnyLink, the link
// the faces make, except where TcpLink's own settings are tried.

#include "Pty.h"
#include "SimProcess.h"
#include "TcpPeers.h"

#include "net/QtNetSocket.h"
#include "serial/AnyLink.h"
#include "serial/TcpLink.h"

#include <QSignalSpy>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>

namespace {

const QByteArray kQuery = QByteArray::fromHex("01 03 00 00 00 02 C4 0B");

// Opens the link until a connection is made (the server may still be
// starting): on the loopback a refusal comes within milliseconds, so an
// attempt not lost within 300 ms has connected. False after ten seconds.
bool connectSoon(Link &link, quint16 port)
{
    QSignalSpy lost(&link, &Link::lineLost);
    for (int attempt = 0; attempt < 30; ++attempt) {
        if (!link.open(LinkSettings{tcpDevice(port), 9600}))
            return false;
        if (!lost.wait(300))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Writes the request and gathers what comes back until `size` bytes are in.
QByteArray exchange(Link &link, const QByteArray &request, int size)
{
    QByteArray reply;
    const QMetaObject::Connection c =
        QObject::connect(&link, &Link::bytesArrived, [&reply](const QByteArray &b) { reply += b; });
    if (link.write(request))
        (void)QTest::qWaitFor([&] { return reply.size() >= size; }, 5000);
    QObject::disconnect(c);
    return reply;
}

// After a loss: told once, closed, and quiet (no second report, no bytes).
void checkLostOnce(Link &link, QSignalSpy &lost)
{
    QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 5000);
    QVERIFY(!link.isOpen());
    QVERIFY(!link.write(kQuery));
    QTest::qWait(200);
    QCOMPARE(lost.count(), 1);
    QVERIFY(!lost.first().first().toString().isEmpty());
}

} // namespace

class TstTcpLink : public QObject
{
    Q_OBJECT

private slots:
    void deviceNames_data()
    {
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::newRow("tcp://127.0.0.1:4001") << true << "127.0.0.1" << 4001;
        QTest::newRow("TCP://moxa.local:502") << true << "moxa.local" << 502;
        QTest::newRow("tcp://[::1]:502") << true << "::1" << 502;
        QTest::newRow("tcp://10.0.0.5:502/") << true << "10.0.0.5" << 502;
        QTest::newRow("tcp://127.0.0.1") << false << "" << 0;
        QTest::newRow("tcp://127.0.0.1:0") << false << "" << 0;
        QTest::newRow("tcp://127.0.0.1:65536") << false << "" << 0;
        QTest::newRow("tcp://127.0.0.1:50a") << false << "" << 0;
        QTest::newRow("tcp://:502") << false << "" << 0;
        QTest::newRow("tcp://host:502/path") << false << "" << 0;
        QTest::newRow("tcp://user@host:502") << false << "" << 0;
        QTest::newRow("/dev/ttyUSB0") << false << "" << 0;
        QTest::newRow("COM4") << false << "" << 0;
    }
    void deviceNames()
    {
        QFETCH(bool, valid);
        QFETCH(QString, host);
        QFETCH(int, port);
        const QString device = QString::fromLatin1(QTest::currentDataTag());
        QString gotHost;
        quint16 gotPort = 0;
        QCOMPARE(TcpLink::parseDevice(device, &gotHost, &gotPort), valid);
        if (valid)
            QCOMPARE(std::make_pair(gotHost, int(gotPort)), std::make_pair(host, port));
        // Refused at once, with a reason, when it is no device server address.
        TcpLink link(&newQtNetSocket);
        if (TcpLink::isTcpDevice(device) && !valid) {
            QVERIFY(!link.open(LinkSettings{device, 9600}));
            QVERIFY(link.errorString().contains(device));
        }
    }

    // Nobody listens: open() has started the attempt; the refusal is a lost
    // line, told once; the next open tries again.
    void refusedConnectionIsALostLine()
    {
        AnyLink link(&newQtNetSocket);
        QSignalSpy lost(&link, &Link::lineLost);
        const quint16 port = freePort();
        for (int round = 0; round < 2; ++round) {
            lost.clear();
            QVERIFY(link.open(LinkSettings{tcpDevice(port), 9600}));
            QVERIFY(link.isOpen());
            checkLostOnce(link, lost);
            QVERIFY2(link.errorString().contains(QString::number(port)), qPrintable(link.errorString()));
        }
    }

    // A server whose accept queue is full drops the connection request, so
    // the connect timeout ends the attempt.
    void connectTimeoutIsALostLine()
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&address), length) == 0);
        QVERIFY(::listen(fd, 0) == 0);
        QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0);
        const quint16 port = ntohs(address.sin_port);
        QTcpSocket filler; // takes the queue's one place
        filler.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(filler.waitForConnected(5000));

        TcpLink link(&newQtNetSocket);
        link.setConnectTimeout(300);
        QSignalSpy lost(&link, &Link::lineLost);
        QVERIFY(link.open(LinkSettings{tcpDevice(port), 9600}));
        QTest::qWait(100);
        QVERIFY(link.isOpen() && lost.isEmpty()); // still trying
        checkLostOnce(link, lost);
        QVERIFY2(link.errorString().contains(QLatin1String("300 ms")), qPrintable(link.errorString()));
        ::close(fd);
    }

    // A server that sends more than one read takes and then closes: every
    // byte arrives, in order, before the loss, which is told once.
    void longArrivalThenClose()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QByteArray sent;
        for (int i = 0; i < 5000; ++i)
            sent += char(i * 7);
        connect(&server, &QTcpServer::newConnection, this, [&] {
            QTcpSocket *client = server.nextPendingConnection();
            client->write(sent);
            client->disconnectFromHost();
        });
        TcpLink link(&newQtNetSocket);
        QByteArray arrived;
        connect(&link, &Link::bytesArrived, this, [&](const QByteArray &b) { arrived += b; });
        QSignalSpy lost(&link, &Link::lineLost);
        QVERIFY(link.open(LinkSettings{tcpDevice(server.serverPort()), 9600}));
        checkLostOnce(link, lost);
        QCOMPARE(arrived.size(), sent.size());
        QVERIFY(arrived == sent);
        QVERIFY2(lost.first().first().toString().contains(QLatin1String("closed the connection")),
                 qPrintable(lost.first().first().toString()));
    }

    // Arrivals a handler keeps, as the master keeps a reply, stay as they
    // came when the next one is read.
    void keptArrivalsStayAsTheyCame()
    {
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QTcpSocket *client = nullptr;
        connect(&server, &QTcpServer::newConnection, this, [&] { client = server.nextPendingConnection(); });
        TcpLink link(&newQtNetSocket);
        QList<QByteArray> kept;
        connect(&link, &Link::bytesArrived, this, [&](const QByteArray &b) { kept << b; });
        QVERIFY(link.open(LinkSettings{tcpDevice(server.serverPort()), 9600}));
        QTRY_VERIFY(client);
        const QList<QByteArray> pieces{"first", "2nd", "the third"};
        for (const QByteArray &piece : pieces) {
            const qsizetype before = kept.size();
            client->write(piece);
            client->flush();
            QTRY_COMPARE(kept.size(), before + 1);
        }
        QCOMPARE(kept, pieces);
    }

    // The simulator's pty behind socat: the same frames as on the serial
    // line; socat ending is a lost line; a new socat, a new connection.
    void simulatorBehindSocat()
    {
        SimProcess sim({"--no-drift", "--temp", "25.62", "--hum", "50", "--address", "1,7"});
        QVERIFY(sim.waitReady());
        const quint16 port = freePort();
        AnyLink link(&newQtNetSocket);
        QSignalSpy lost(&link, &Link::lineLost);
        auto socat = std::make_unique<Peer>();
        if (!startSocat(*socat, port, sim.linkPath()))
            QSKIP("socat is not installed");
        QVERIFY(connectSoon(link, port));
        lost.clear();
        QCOMPARE(exchange(link, kQuery, 9).toHex(' '), QByteArray("01 03 04 0a 02 13 88 55 7d"));
        QCOMPARE(exchange(link, QByteArray::fromHex("07 03 00 00 00 01 84 6C"), 7).toHex(' '),
                 QByteArray("07 03 02 0a 66 b6 ce"));

        socat->end();
        checkLostOnce(link, lost);

        socat = std::make_unique<Peer>();
        QVERIFY(startSocat(*socat, port, sim.linkPath()));
        QVERIFY(connectSoon(link, port));
        QCOMPARE(exchange(link, kQuery, 9).toHex(' '), QByteArray("01 03 04 0a 02 13 88 55 7d"));
        link.close();
        QVERIFY(!link.isOpen());
    }

    // Any other device is a serial line, with its settings.
    void otherDevicesOpenTheSerialLine()
    {
        Pty pty;
        if (!pty.isValid())
            QSKIP("no pseudo-terminal available");
        AnyLink link(&newQtNetSocket);
        QVERIFY(link.open(LinkSettings{pty.slavePath(), 19200}));
        QVERIFY(!link.open(LinkSettings{tcpDevice(freePort()), 9600})); // one at a time
        QCOMPARE(pty.baudRate(), 19200);
        QSignalSpy arrived(&link, &Link::bytesArrived);
        QVERIFY(link.write(kQuery));
        QCOMPARE(pty.readBlocking(8, 5000).toHex(' '), kQuery.toHex(' '));
        QVERIFY(pty.write(QByteArray::fromHex("01 83 02 C0 F1")));
        QTRY_COMPARE(arrived.count(), 1);
        link.close();
        QVERIFY(!link.isOpen());
        QVERIFY(!link.open(LinkSettings{QStringLiteral("/dev/nonexistent-hygrobench"), 9600}));
        QVERIFY(!link.errorString().isEmpty());
    }

    // pymodbus's TCP server with its RTU framer, a peer we did not write.
    void pymodbusRtuOverTcp()
    {
        Peer server;
        quint16 port = 0;
        const QString missing = servePymodbus(server, &port);
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));

        AnyLink link(&newQtNetSocket);
        QSignalSpy lost(&link, &Link::lineLost);
        QVERIFY(connectSoon(link, port));
        lost.clear();
        // Registers 0 and 1: 25.62 and 4.50.
        QCOMPARE(exchange(link, kQuery, 9).toHex(' '), QByteArray("01 03 04 0a 02 01 c2 d8 2a"));
        // Nobody at 7: nothing comes.
        QCOMPARE(exchange(link, QByteArray::fromHex("07 03 00 00 00 01 84 6C"), 1), QByteArray());
        // A request written while the connection is being made goes out once it is.
        link.close();
        QVERIFY(link.open(LinkSettings{tcpDevice(port), 9600}));
        QCOMPARE(exchange(link, kQuery, 9).toHex(' '), QByteArray("01 03 04 0a 02 01 c2 d8 2a"));

        server.end();
        checkLostOnce(link, lost);
    }
};

QTEST_GUILESS_MAIN(TstTcpLink)
#include "tst_tcplink.moc"
