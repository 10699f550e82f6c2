// Start-up: comm.set picks the port and the rate in the two lists, and the
// selected port is opened; any file it cannot use starts with no port and
// 9600, silently.

#include "WindowFixture.h"

#include <QDir>
#include <QTest>

// Table-driven checks of what loading the window does with the contents of comm.set. Each row of
// commSet_data gives a file state and the expected list selections, window fields and fake port
// state; commSet builds a fixture from it, runs Form_Load and compares them all.
// writesOnClosedPortInOrder covers what those end states cannot show, the exact sequence of
// property writes the fake port logged.
class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    void commSet_data();
    void commSet();
    void writesOnClosedPortInOrder();
};

void TestStartup::commSet_data()
{
    QTest::addColumn<QString>("setup"); // "file", "missing" or "directory"
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("portIndex");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<QString>("rateText");
    QTest::addColumn<int>("openedPort"); // 0: none open
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("commNum");
    QTest::addColumn<int>("commRate");
    // Tells whether the file was usable, not whether a port is open: the rows for ports 5 and 16
    // expect true with openedPort 0.
    QTest::addColumn<bool>("ready");

    const auto good = [](const QByteArray &content, int port, int rateIndex, const QString &rateText,
                         int opened, int rate) {
        // The encoding keeps spaces and commas but turns the line end into %0D%0A, so row names
        // stay on one line and show how the content ends.
        QTest::newRow(content.toPercentEncoding(" ,").constData())
            << "file" << content << port - 1 << QStringLiteral("COM%1").arg(port) << rateIndex << rateText
            << opened << QStringLiteral("%1,N,8,1").arg(rate) << port << rate << true;
    };
    // Ports 1 to 4 exist on the fake.
    good("4,19200\r\n", 4, 3, "19200", 4, 19200);
    // A rate of 0 is accepted and replaced by 9600, unlike the negative rate below, which makes
    // the whole file unusable.
    good("3,0\r\n", 3, 1, "9600", 3, 9600);
    // 2400 is not in the rate list, so nothing is selected there and the text stays 19200, yet the
    // port opens with 2400,N,8,1.
    good("2,2400\r\n", 2, -1, "19200", 2, 2400);
    good("5,9600\r\n", 5, 1, "9600", 0, 9600);
    good("4,19200,7\r\n", 4, 3, "19200", 4, 19200);
    good("4,19200\r\n3,9600\r\n", 4, 3, "19200", 4, 19200);
    good("4 19200", 4, 3, "19200", 4, 19200);
    good("1,4800\r\n", 1, 0, "4800", 1, 4800);
    good("16,14400\r\n", 16, 2, "14400", 0, 14400);

    // Unusable: no port selected or opened, 9600 selected, CommReady false.
    const auto bad = [](const char *name, const QString &setup, const QByteArray &content) {
        // Index -1 goes with the text COM4: clearing the selection leaves the list's text as it
        // was, so the text alone does not tell that a port is selected.
        QTest::newRow(name) << setup << content << -1 << QStringLiteral("COM4") << 1 << QStringLiteral("9600")
                            << 0 << QStringLiteral("9600,N,8,1") << 0 << 9600 << false;
    };
    bad("missing", "missing", {});
    bad("unreadable (a directory)", "directory", {});
    bad("empty", "file", "");
    bad("4", "file", "4\r\n");
    bad("4,fast", "file", "4,fast\r\n");
    bad("COM4,19200", "file", "COM4,19200\r\n");
    bad("4,115200 (beyond 16 bits)", "file", "4,115200\r\n");
    // 40000 would fit an unsigned 16-bit number; the limit meant is the signed one, 32767.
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
    QFETCH(QString, settings);
    QFETCH(int, commNum);
    QFETCH(int, commRate);
    QFETCH(bool, ready);

    WindowFixture f(setup == QLatin1String("file") ? content : QByteArray(), false);
    // Must come before Form_Load, which would otherwise find no comm.set at all and repeat the
    // "missing" case.
    if (setup == QLatin1String("directory"))
        QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("comm.set")));
    f.window->Form_Load();

    QCOMPARE(f.list("Combo1")->currentIndex(), portIndex);
    QCOMPARE(f.list("Combo1")->currentText(), portText);
    QCOMPARE(f.list("Combo2")->currentIndex(), rateIndex);
    QCOMPARE(f.list("Combo2")->currentText(), rateText);
    QCOMPARE(f.comm.openedPort, openedPort);
    QCOMPARE(f.comm.settings, settings);
    if (openedPort) {
        QCOMPARE(f.comm.openedSettings, settings);
        QCOMPARE(f.comm.threshold, 1);
    }
    QCOMPARE(int(f.window->CommNum), commNum);
    QCOMPARE(int(f.window->CommRate), commRate);
    QCOMPARE(f.window->CommReady, ready);
    QCOMPARE(f.text("txtStationID"), QStringLiteral("1"));
    // Holds for every row, so a port that fails to open is as silent as an unusable file.
    QCOMPARE(f.sink.texts(), QStringList());
    // Counts attempts, not successes: port 5 is selected and tried once though it does not open.
    QCOMPARE(f.comm.log.count(QStringLiteral("PortOpen=true")), portIndex >= 0 ? 1 : 0);
}

void TestStartup::writesOnClosedPortInOrder()
{
    const WindowFixture f("4,19200\r\n");
    const QStringList startup{
        "CommPort=4", "InputMode=1", "InputLen=0", "InBufferCount=0", "OutBufferCount=0",
        "SThreshold=0", "RThreshold=1", "InputMode=1", "Settings=19200,N,8,1",
    };
    // Then the port selection handler, run by selecting COM4: the port is
    // still closed, so it is not closed first.
    const QStringList selection{
        "CommPort=4", "Settings=19200,N,8,1", "PortOpen=true", "RThreshold=1", "InputMode=1",
    };
    // Compares the whole log, so an added, dropped or reordered write fails, even a repeated one
    // such as the second InputMode=1.
    QCOMPARE(f.comm.log, startup + selection);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
