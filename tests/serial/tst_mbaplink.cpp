// Modbus TCP through a gateway (mbtcp://): the MBAP frame on the wire, the
// reply handed to the master as the sensor's RTU frame, pymodbus's TCP server
// with several units, and scripted gateways for what pymodbus does not do (a
// reply to another transaction, a connection closed mid-reply); the scan
// through a gateway.

#include "ScanText.h"
#include "TcpPeers.h"

#include "core/Crc.h"
#include "core/Frame.h"
#include "core/ModbusMaster.h"
#include "core/Scanner.h"
#include "net/QtNetSocket.h"
#include "serial/AnyLink.h"
#include "serial/MbapLink.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// A gateway on the loopback that answers each request as its script says.
class ScriptedGateway : public QObject
{
public:
    // Each readyRead of a client runs answer(), so the gateway works only while the test's event
    // loop turns; it shares the test's thread and cannot reply during a blocking call.
    explicit ScriptedGateway(const QString &script)
        : m_script(script)
    {
        // Port 0 lets the system choose a free port; device() reads the number back, so it is
        // right only once this call has succeeded.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *client = m_server.nextPendingConnection();
            connect(client, &QTcpSocket::readyRead, this, [this, client] { answer(client); });
        });
    }
    QString device() const { return QStringLiteral("mbtcp://127.0.0.1:%1").arg(m_server.serverPort()); }
    // Bytes received and not yet cleared. answer() reads the transaction id from the front, so the
    // test must clear this after each exchange, or the next reply would carry the first request's
    // id.
    QByteArray request;

private:
    // Collects bytes until a whole read request is there: 7 bytes of MBAP header and 5 of PDU make
    // 12. TCP may deliver fewer at a time, and such a call leaves them in request for the next
    // one.
    void answer(QTcpSocket *client)
    {
        request += client->readAll();
        if (request.size() < 12)
            return;
        const QByteArray head = request.left(2);
        const QByteArray unit = request.mid(6, 1);
        // The request's id plus one, as two bytes: 00 01 gives 2, padded to "0002", then 00 02.
        // Without the padding fromHex would yield a single byte and shift the whole frame; the
        // mask wraps FFFF to 0000.
        const QByteArray wrongId = QByteArray::fromHex(QByteArray::number(
            ((quint8(head[0]) << 8 | quint8(head[1])) + 1) & 0xFFFF, 16).rightJustified(4, '0'));
        // All of a good reply but its transaction id: protocol 0, then length 7 for unit,
        // function, byte count and four data bytes. The registers are 0x000A and 0x0014, the "10
        // 20" the test expects.
        const QByteArray reading = QByteArray::fromHex("0000 0007") + unit + QByteArray::fromHex("03 04 000A 0014");
        if (m_script == "correct")
            client->write(head + reading);
        else if (m_script == "twice")
            client->write(head + reading + head + reading);
        else if (m_script == "wrong-id")
            client->write(wrongId + reading);
        else if (m_script == "exception")
            client->write(head + QByteArray::fromHex("0000 0003") + unit + QByteArray::fromHex("83 0B"));
        else if (m_script == "split") {
            // Five of 13 bytes go first, which cuts the length field in half, so the receiver
            // cannot tell the frame's size until the rest comes.
            client->write(head + reading.left(3));
            client->flush();
            // With client as the context, the timer does nothing if the socket is gone before the
            // 30 ms are over.
            QTimer::singleShot(30, client, [client, reading] { client->write(reading.mid(3)); });
        } else if (m_script == "close-mid-reply") {
            // Nine bytes: the full header, function and byte count, but none of the four data
            // bytes announced.
            client->write(head + reading.left(7));
            client->flush();
            // Closes after pending bytes are written, so the link sees the partial reply and then
            // the end of the connection.
            client->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    const QString m_script;
};

// Appends the CRC low byte first, the order of an RTU frame, to build the reply the link should
// hand over.
QByteArray withCrc(QByteArray bytes)
{
    const std::uint16_t crc = modbus::crc16(bytes);
    bytes.append(char(crc & 0xFF));
    bytes.append(char(crc >> 8));
    return bytes;
}

// Joins the values with spaces, {10, 20} to "10 20"; no registers give an empty text, which the
// rows without a reading expect.
QString registersText(const QList<int> &registers)
{
    QStringList out;
    for (const int r : registers)
        out << QString::number(r);
    return out.join(QLatin1Char(' '));
}

} // namespace

// Every test builds its own link, and its own far end where it needs one, so no connection or
// transaction count carries over between tests.
class TstMbapLink : public QObject
{
    Q_OBJECT

private slots:
    void devicesNamed_data()
    {
        // An empty "tcp" column marks a device that must be refused.
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("tcp");
        // A device without a port gets 502; a bare trailing slash, as in the IPv6 row, is dropped,
        // while a real path is refused.
        QTest::newRow("default port") << "mbtcp://10.0.0.5" << "tcp://10.0.0.5:502";
        QTest::newRow("port, any case") << "MBTCP://gw.local:1502" << "tcp://gw.local:1502";
        QTest::newRow("IPv6") << "mbtcp://[::1]:503/" << "tcp://[::1]:503";
        QTest::newRow("a path") << "mbtcp://10.0.0.5/x" << "";
        QTest::newRow("a user") << "mbtcp://me@10.0.0.5" << "";
        QTest::newRow("no host") << "mbtcp://:502" << "";
        QTest::newRow("a device server") << "tcp://10.0.0.5:4001" << "";
    }
    void devicesNamed()
    {
        QFETCH(QString, device);
        QFETCH(QString, tcp);
        QCOMPARE(MbapLink::tcpDevice(device), tcp);
        MbapLink link(&newQtNetSocket);
        // A refused name must fail in open() itself, before any connection is tried, and the error
        // must quote the device as it was given.
        if (tcp.isEmpty()) {
            QVERIFY(!link.open(LinkSettings{device, 9600}));
            QVERIFY(link.errorString().contains(device));
        }
    }

    // Scripted gateways: the request as an MBAP frame, and each way a reply
    // can come back.
    void scriptedGateways_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("registers");
        QTest::addColumn<int>("exceptionCode");
        QTest::addColumn<bool>("lost");
        QTest::newRow("correct") << "correct" << int(Exchange::Correct) << "10 20" << 0 << false;
        QTest::newRow("in two pieces") << "split" << int(Exchange::Correct) << "10 20" << 0 << false;
        QTest::newRow("another transaction") << "wrong-id" << int(Exchange::TransactionMismatch) << "" << 0 << false;
        QTest::newRow("gateway exception") << "exception" << int(Exchange::Exception) << "" << 0x0B << false;
        // "lost" is true here alone: the master must report both an exchange without a reply and a
        // lost line.
        QTest::newRow("closed mid-reply") << "close-mid-reply" << int(Exchange::NoReply) << "" << 0 << true;
    }
    void scriptedGateways()
    {
        QFETCH(QString, script);
        QFETCH(int, result);
        QFETCH(QString, registers);
        QFETCH(int, exceptionCode);
        QFETCH(bool, lost);
        ScriptedGateway gateway(script);
        AnyLink link(&newQtNetSocket);
        ModbusMaster master(&link);
        master.setResponseTimeout(500);
        QList<Exchange> done;
        connect(&master, &ModbusMaster::exchangeFinished, this, [&](const Exchange &e) { done << e; });
        QSignalSpy lineLost(&master, &ModbusMaster::lineLost);
        QVERIFY(link.open(LinkSettings{gateway.device(), 9600}));
        // Two exchanges on one connection show that the transaction id counts up and that a bad
        // reply does not spoil the next exchange. After a lost line there is nothing to send on,
        // so the second is left out.
        for (int k = 1; k <= 2; ++k) {
            if (k == 2 && lost)
                break;
            const QByteArray request = modbus::buildFrame({23, 0x03, 0x00, 0x00, 0x00, 0x02});
            QVERIFY(master.send(request));
            // Waiting for the count to reach k runs the event loop, which the gateway needs to
            // answer.
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), k, 5000);
            const Exchange e = done.last();
            QCOMPARE(int(e.result), result);
            QCOMPARE(registersText(e.registers), registers);
            QCOMPARE(int(e.exceptionCode), exceptionCode);
            // The wire: transaction id k, protocol 0, length 6, unit 23, the PDU without CRC.
            QCOMPARE(gateway.request.toHex(' '),
                     QByteArray("00 0") + QByteArray::number(k) + " 00 00 00 06 17 03 00 00 00 02");
            gateway.request.clear();
            // The master sees an RTU frame: the MBAP header is gone and a CRC stands at the end,
            // though none crossed the wire.
            if (result == Exchange::Correct)
                QCOMPARE(e.reply, withCrc(QByteArray::fromHex("17 03 04 000A 0014")));
        }
        // The exchange may finish before the loss is signalled, hence the retrying comparison;
        // exactly one signal is expected.
        if (lost) {
            QTRY_COMPARE(lineLost.size(), 1);
            QVERIFY(lineLost.first().first().toString().contains(QLatin1String("closed the connection")));
            QVERIFY(!link.isOpen());
        }
    }

    // Two replies in one arrival: both are handed over, unless a handler
    // drops what came (as the scan does before its next probe), which
    // drops the second too.
    void discardFromAHandler()
    {
        // Without discarding, the two frames written together arrive as two signals; with it, the
        // handler's call, made while the first is being handed over, must also drop the second.
        for (const bool discard : {false, true}) {
            ScriptedGateway gateway(QStringLiteral("twice"));
            MbapLink link(&newQtNetSocket);
            QList<QByteArray> arrived;
            connect(&link, &Link::bytesArrived, this, [&](const QByteArray &b) {
                arrived << b;
                if (discard)
                    link.discardInput();
            });
            QVERIFY(link.open(LinkSettings{gateway.device(), 9600}));
            QVERIFY(link.write(modbus::buildFrame({23, 0x03, 0x00, 0x00, 0x00, 0x02})));
            QTRY_VERIFY(!arrived.isEmpty());
            // The first signal alone proves nothing about the second frame, so this leaves time
            // for it to turn up before the count is compared.
            QTest::qWait(100);
            QCOMPARE(arrived.size(), discard ? 1 : 2);
            QCOMPARE(arrived.first(), withCrc(QByteArray::fromHex("17 03 04 000A 0014")));
        }
    }

    // Nobody listening: the refusal is a lost line, told once, as for tcp://.
    void refusedIsALostLine()
    {
        MbapLink link(&newQtNetSocket);
        QSignalSpy lost(&link, &Link::lineLost);
        // open() succeeds although nobody listens: the connection is made in the background, and
        // the refusal comes later as lineLost.
        QVERIFY(link.open(LinkSettings{QStringLiteral("mbtcp://127.0.0.1:%1").arg(freePort()), 9600}));
        QVERIFY(lost.wait(5000));
        QVERIFY(lost.first().first().toString().contains(QLatin1String("refused")));
        QVERIFY(!link.isOpen());
        // Time for a wrongly repeated signal to show.
        QTest::qWait(50);
        QCOMPARE(lost.size(), 1);
    }

    // pymodbus's TCP server as a gateway with three units: each read answered
    // by its unit, another unit id not at all.
    void pymodbusUnits()
    {
        // Declared before the link, so it is destroyed after it: the server process is ended only
        // when the client side is gone, also when the test returns early.
        Peer server;
        quint16 port = 0;
        const QString missing = servePymodbus(server, &port, QStringLiteral(PYMODBUS_MBAP));
        if (!missing.isEmpty())
            QSKIP(qPrintable(missing));
        AnyLink link(&newQtNetSocket);
        ModbusMaster master(&link);
        master.setResponseTimeout(500);
        QList<Exchange> done;
        connect(&master, &ModbusMaster::exchangeFinished, this, [&](const Exchange &e) { done << e; });
        const LinkSettings gateway{QStringLiteral("mbtcp://127.0.0.1:%1").arg(port), 9600};
        QVERIFY(link.open(gateway));
        // Unit, registers 0 and 1 as text, and result. Unit 5 has no device behind the gateway,
        // and its exchange must end as NoReply.
        const QList<std::tuple<int, QString, Exchange::Result>> cases{{1, "2562 450", Exchange::Correct},
                                                                      {23, "2300 5523", Exchange::Correct},
                                                                      {247, "1999 1", Exchange::Correct},
                                                                      {5, "", Exchange::NoReply}};
        for (const auto &[unit, values, result] : cases) {
            const qsizetype before = done.size();
            QVERIFY(master.send(modbus::buildFrame({std::uint8_t(unit), 0x03, 0x00, 0x00, 0x00, 0x02})));
            QTRY_COMPARE_WITH_TIMEOUT(done.size(), before + 1, 5000);
            const Exchange e = done.last();
            QCOMPARE(int(e.result), int(result));
            QCOMPARE(registersText(e.registers), values);
            // The data bytes are taken from the reply itself, since the values were compared
            // above; this checks unit, function, byte count and CRC.
            if (result == Exchange::Correct)
                QCOMPARE(e.reply, withCrc(QByteArray(1, char(unit)) + QByteArray::fromHex("03 04")
                                          + e.reply.mid(3, 4)));
        }
        // The scan through the gateway: one pass, what the gateway reports
        // as not answering is nobody.
        Scanner scanner(&master);
        QSignalSpy scanned(&scanner, &Scanner::finished);
        // Of the five addresses tried, 2 and 100 have no unit and must be missing from the results
        // without ending the scan in an error.
        QVERIFY(scanner.start(gateway, Scanner::defaultRates(), {1, 2, 23, 100, 247}));
        QVERIFY(scanned.wait(30000));
        QCOMPARE(scanned.first(), (QVariantList{false, QString()}));
        QCOMPARE(scanText(scanner.results()), (QStringList{"0 1 [2562]", "0 23 [2300]", "0 247 [1999]"}));
        // Addresses that do not answer must not cost the connection.
        QVERIFY(link.isOpen());
    }
};

QTEST_GUILESS_MAIN(TstMbapLink)
#include "tst_mbaplink.moc"
