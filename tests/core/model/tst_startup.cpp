// Start-up: comm.set picks the port and the rate in the two lists, and the
// selected port is opened; any file it cannot use starts with no port and
// 9600, silently.

#include "ModelFixture.h"

#include <QDir>
#include <QTest>

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void commSet_data();
    void commSet();
    void opensClosedPortOnceReadyToReceive();
};

void TestStartup::commSet_data()
{
    QTest::addColumn<QString>("setup"); // "file", "missing" or "directory"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("portIndex");  // selected in the port list, -1: none
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("rateIndex");  // selected in the rate list, -1: none
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<int>("openedPort"); // 0: none open
    QTest::addColumn<int>("commNum");
    QTest::addColumn<int>("commRate");
    QTest::addColumn<bool>("ready");

    const auto good = [](const QByteArray &content, int port, int rateIndex, const QString &rateText,
                         int opened, int rate) {
        QTest::newRow(content.toPercentEncoding(" ,").constData())
            << "file" << content << port - 1 << QStringLiteral("COM%1").arg(port) << rateIndex << rateText
            << opened << port << rate << true;
    };
    // Ports 1 to 4 exist on the fake.
    good("4,19200\r\n", 4, 3, "19200", 4, 19200);
    good("3,0\r\n", 3, 1, "9600", 3, 9600);
    good("2,2400\r\n", 2, -1, QString(), 2, 2400);
    good("5,9600\r\n", 5, 1, "9600", 0, 9600);
    good("4,19200,7\r\n", 4, 3, "19200", 4, 19200);
    good("4,19200\r\n3,9600\r\n", 4, 3, "19200", 4, 19200);
    good("4 19200", 4, 3, "19200", 4, 19200);
    good("1,4800\r\n", 1, 0, "4800", 1, 4800);
    good("16,14400\r\n", 16, 2, "14400", 0, 14400);

    // Unusable: no port selected or opened, 9600 selected, not ready.
    const auto bad = [](const char *name, const QString &setup, const QByteArray &content) {
        QTest::newRow(name) << setup << content << -1 << QString() << 1 << QStringLiteral("9600") << 0 << 0
                            << 9600 << false;
    };
    bad("missing", "missing", {});
    bad("unreadable (a directory)", "directory", {});
    bad("empty", "file", "");
    bad("4", "file", "4\r\n");
    bad("4,fast", "file", "4,fast\r\n");
    bad("COM4,19200", "file", "COM4,19200\r\n");
    bad("4,115200 (beyond 16 bits)", "file", "4,115200\r\n");
    bad("40000,9600 (beyond 16 bits)", "file", "40000,9600\r\n");
    bad("0,9600 (refused port)", "file", "0,9600\r\n");
    bad("17,19200 (refused port)", "file", "17,19200\r\n");
    bad("-3,9600 (refused port)", "file", "-3,9600\r\n");
    bad("4,-9600 (refused rate)", "file", "4,-9600\r\n");
}

void TestStartup::commSet()
{
    QFETCH(QString, setup);
    QFETCH(QByteArray, content);
    QFETCH(int, portIndex);
    QFETCH(QString, portText);
    QFETCH(int, rateIndex);
    QFETCH(QString, rateText);
    QFETCH(int, openedPort);
    QFETCH(int, commNum);
    QFETCH(int, commRate);
    QFETCH(bool, ready);

    ModelFixture f(setup == QLatin1String("file") ? content : QByteArray(), false);
    if (setup == QLatin1String("directory"))
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("comm.set")));
    f.model.start();

    QCOMPARE(f.screen.portList, portIndex);
    QCOMPARE(WindowModel::portNames().value(portIndex), portText);
    QCOMPARE(f.screen.rateList, rateIndex);
    QCOMPARE(WindowModel::rateNames().value(rateIndex), rateText);
    QCOMPARE(f.link.openPort, openedPort);
    if (openedPort)
        QCOMPARE(f.link.openRate, commRate);
    QCOMPARE(f.model.portNumber(), commNum);
    QCOMPARE(f.model.input(Field::StationId), QStringLiteral("1"));
    QCOMPARE(f.screen.rewritten[Field::StationId], QStringLiteral("1"));
    QCOMPARE(f.texts(), QStringList());
    // The selected port is opened once, at the saved rate; nothing else touches the line.
    const QStringList opens{QStringLiteral("open %1 %2").arg(commNum).arg(commRate)};
    QCOMPARE(f.link.log, portIndex >= 0 ? opens : QStringList());
    if (openedPort) {
        // Its receive side is ready: one byte raises the receive event.
        f.feed(QByteArray::fromHex("01"));
        QCOMPARE(f.screen.eventCount, QStringLiteral("1"));
    }
    // Polling ticks run the query once start-up has chosen a port, also one
    // that did not open.
    QCOMPARE(tickRunsQuery(f.model), ready);
    // The rate start-up chose is the one the next pick of a port opens at.
    f.model.selectPort(1);
    QCOMPARE(f.link.log.last(), QStringLiteral("open 2 %1").arg(commRate));
}

// The port is still closed at start-up, so it is not closed first: the one
// call on the line is the open at the saved rate, and the receive side then
// raises its event from the first byte, shows it and turns the light green.
void TestStartup::opensClosedPortOnceReadyToReceive()
{
    ModelFixture f("4,19200\r\n");
    QCOMPARE(f.link.log, QStringList{QStringLiteral("open 4 19200")});
    QCOMPARE(f.screen.eventCount, QStringLiteral("0"));

    f.feed(QByteArray::fromHex("7F"));

    QCOMPARE(f.screen.eventCount, QStringLiteral("1"));
    QCOMPARE(f.screen.reply, QStringLiteral(" 7F"));
    QCOMPARE(f.screen.light, Light::Green);
    QCOMPARE(f.link.log, (QStringList{QStringLiteral("open 4 19200"), QStringLiteral("discard")}));
}

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
