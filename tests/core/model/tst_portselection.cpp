// Picking a port and saving the serial settings, on the WindowModel: each run
// closes and reopens the port, failed steps are skipped, and only the save
// writes comm.set and confirms.

#include "ModelFixture.h"

#include "CommSetFiles.h"

#include <QDir>
#include <QTest>

#include <cerrno>

namespace {

QString shown(const Message &m)
{
    const char *icons[] = {"no icon", "warning"};
    return QStringLiteral("%1 | %2 | %3").arg(QLatin1String(icons[m.icon]), m.title, m.text);
}

QStringList shown(const ModelFixture &f)
{
    QStringList list;
    for (const Message &m : f.messages)
        list << shown(m);
    return list;
}

const QString saved = QStringLiteral("no icon | 系统提示 | 串口设置保存成功");
const QString inUse = QStringLiteral("warning | 系统信息 | 所选的串行端口已被其他设备所使用!");

// The calls on the line when a command closes an open port and reopens at rate.
QStringList reopen(int port, int rate, bool closes = true)
{
    QStringList calls{QStringLiteral("open %1 %2").arg(port).arg(rate)};
    if (closes)
        calls.prepend(QStringLiteral("close"));
    return calls;
}

// The line went away and a query found the port closed, which clears ready
// (polling ticks pass without a query); only the command that follows can
// set it again.
void clearReadyByQuery(ModelFixture &f)
{
    if (f.link.isOpen())
        f.link.loseLine();
    f.model.measureOnce();
    if (tickRunsQuery(f.model))
        qFatal("the query left the WindowModel ready");
    f.messages.clear();
}

// The reopened port's receive side is ready: one byte raises the receive event.
void verifyReceivesFromOneByte(ModelFixture &f)
{
    const int events = f.screen.eventCount.toInt();
    f.feed(QByteArray::fromHex("01"));
    QCOMPARE(f.screen.eventCount.toInt(), events + 1);
}

} // namespace

class TestPortSelection : public QObject
{
    Q_OBJECT

private slots:
    void pickPort_data();
    void pickPort();
    void rateTakesEffectOnSave();
    void save_data();
    void save();
    void saveWithoutPort_data();
    void saveWithoutPort();
    void portStaysOpen_data();
    void portStaysOpen();
    void saveCannotWrite();
};

void TestPortSelection::pickPort_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("lineLost"); // the port closed and ready cleared before the pick
    QTest::addColumn<int>("opened");
    QTest::newRow("COM3") << 2 << false << false << 3;
    QTest::newRow("COM4 again") << 3 << false << false << 4;
    QTest::newRow("COM5, absent") << 4 << false << false << 0;
    QTest::newRow("COM2, held by another program") << 1 << true << false << 0;
    QTest::newRow("COM3 after the line was lost") << 2 << false << true << 3;
}

void TestPortSelection::pickPort()
{
    QFETCH(int, index);
    QFETCH(bool, busy);
    QFETCH(bool, lineLost);
    QFETCH(int, opened);
    ModelFixture f("4,19200\r\n");
    QCOMPARE(f.link.openPort, 4);
    if (busy)
        f.link.busyPorts << index + 1;
    if (lineLost)
        clearReadyByQuery(f);
    const int from = f.link.mark();

    f.model.selectPort(index);

    QCOMPARE(f.link.since(from), reopen(index + 1, 19200, !lineLost));
    QCOMPARE(f.link.openPort, opened);
    if (opened)
        QCOMPARE(f.link.openRate, 19200);
    QCOMPARE(f.model.portNumber(), index + 1);
    QCOMPARE(f.link.lastOpenRate(), 19200);
    QCOMPARE(f.commSet(), QByteArray("4,19200\r\n"));
    QCOMPARE(shown(f), QStringList());
    if (opened)
        verifyReceivesFromOneByte(f);
    QVERIFY(tickRunsQuery(f.model)); // ready, also when the port did not open
}

// Selecting a port keeps the rate in force; the rate chosen in the list takes
// effect, and is saved, with the save.
void TestPortSelection::rateTakesEffectOnSave()
{
    ModelFixture f("4,19200\r\n");
    int from = f.link.mark();
    f.model.selectPort(2);
    QCOMPARE(f.link.since(from), reopen(3, 19200));
    QCOMPARE(f.link.openRate, 19200);

    from = f.link.mark();
    f.model.saveSettings(2, 1); // 9600
    QCOMPARE(f.link.since(from), reopen(3, 9600));
    QCOMPARE(f.link.openRate, 9600);
    QCOMPARE(f.link.lastOpenRate(), 9600);
    QCOMPARE(f.commSet(), QByteArray("3,9600\r\n"));
}

void TestPortSelection::save_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("port");    // position picked in the port list, -1: as start-up left it
    QTest::addColumn<int>("rate");    // position picked in the rate list, -1: as start-up left it
    QTest::addColumn<int>("busy");    // port held by another program, 0: none
    QTest::addColumn<bool>("closes"); // a port is open when the save starts
    QTest::addColumn<int>("opened");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("COM2 and 9600") << QByteArray("4,19200\r\n") << 1 << 1 << 0 << true << 2 << QByteArray("2,9600\r\n");
    // 2400 is not in the rate list, so start-up leaves it without a selection.
    QTest::newRow("no rate selected") << QByteArray("2,2400\r\n") << -1 << -1 << 0 << true << 2 << QByteArray("2,4800\r\n");
    QTest::newRow("COM5, absent") << QByteArray("4,19200\r\n") << 4 << -1 << 0 << false << 0 << QByteArray("5,19200\r\n");
    QTest::newRow("COM3, held by another program") << QByteArray("4,19200\r\n") << 2 << 2 << 3 << false << 0
                                                   << QByteArray("3,14400\r\n");
}

void TestPortSelection::save()
{
    QFETCH(QByteArray, start);
    QFETCH(int, port);
    QFETCH(int, rate);
    QFETCH(int, busy);
    QFETCH(bool, closes);
    QFETCH(int, opened);
    QFETCH(QByteArray, line);
    ModelFixture f(start);
    if (busy)
        f.link.busyPorts << busy;
    // Picking a port runs the selection; picking a rate does nothing yet.
    if (port >= 0)
        f.model.selectPort(port);
    const int portIndex = port >= 0 ? port : f.screen.portList;
    const int rateIndex = rate >= 0 ? rate : f.screen.rateList;
    QCOMPARE(f.link.isOpen(), closes);
    if (!closes)
        clearReadyByQuery(f);
    const int from = f.link.mark();

    f.model.saveSettings(portIndex, rateIndex);

    const int commNum = line.split(',').first().toInt();
    const int commRate = line.split(',').at(1).trimmed().toInt();
    QCOMPARE(f.link.since(from), reopen(commNum, commRate, closes));
    QCOMPARE(f.link.openPort, opened);
    if (opened)
        QCOMPARE(f.link.openRate, commRate);
    QCOMPARE(f.model.portNumber(), commNum);
    QCOMPARE(f.link.lastOpenRate(), commRate);
    QCOMPARE(f.commSet(), line);
    QCOMPARE(shown(f), QStringList{saved});
    if (opened)
        verifyReceivesFromOneByte(f);
    QVERIFY(tickRunsQuery(f.model)); // ready, also when the port did not open
}

void TestPortSelection::saveWithoutPort_data()
{
    QTest::addColumn<bool>("ready");
    QTest::newRow("not ready") << false;
    QTest::newRow("ready") << true;
}

void TestPortSelection::saveWithoutPort()
{
    QFETCH(bool, ready);
    // No comm.set: start-up selects no port.
    ModelFixture f;
    QCOMPARE(f.screen.portList, -1);
    if (ready)
        f.model.selectPort(3); // opens COM4 and readies
    else
        f.link.openNow(4);
    QCOMPARE(f.link.openPort, 4);
    QCOMPARE(tickRunsQuery(f.model), ready); // the port open: a query that runs goes out
    const int from = f.link.mark();

    f.model.saveSettings(-1, f.screen.rateList);

    QCOMPARE(f.link.since(from), QStringList{QStringLiteral("close")});
    QCOMPARE(f.link.openPort, 0);
    QCOMPARE(shown(f), QStringList{QStringLiteral("no icon | HygroBench | 请选择端口")});
    QVERIFY(!QFile::exists(f.dir.filePath(QStringLiteral("comm.set"))));
    QCOMPARE(tickRunsQuery(f.model), ready);
}

void TestPortSelection::portStaysOpen_data()
{
    QTest::addColumn<bool>("save");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("pick COM3, close fails") << false << QStringList();
    QTest::newRow("save COM3, close fails") << true << QStringList{inUse};
}

// The port cannot be closed: the port number cannot change on an open port
// (it reads back 4), nothing is opened, nothing saved, ready stays clear.
void TestPortSelection::portStaysOpen()
{
    QFETCH(bool, save);
    QFETCH(QStringList, messages);
    // COM4 held open and unclosable from before start-up, so start-up could
    // not reopen it and left the WindowModel not ready.
    ModelFixture f("4,19200\r\n", false);
    f.link.openNow(4, 19200);
    f.link.refuseClose = true;
    f.model.start();
    QVERIFY(!tickRunsQuery(f.model));
    const int from = f.link.mark();

    if (save)
        f.model.saveSettings(2, 1); // would save COM3 at 9600
    else
        f.model.selectPort(2);

    QCOMPARE(f.link.since(from), QStringList{QStringLiteral("close")});
    QCOMPARE(f.link.openPort, 4);
    QCOMPARE(shown(f), messages);
    QCOMPARE(f.commSet(), QByteArray("4,19200\r\n"));
    QCOMPARE(f.model.portNumber(), 4);
    QVERIFY(!tickRunsQuery(f.model));
}

void TestPortSelection::saveCannotWrite()
{
    ModelFixture f(QByteArray(), false);
    const QString target = makeUnreplaceableCommSet(f.dir.path(), "4,19200\r\n");
    f.model.start();
    QCOMPARE(f.link.openPort, 4); // start-up read the old line through the link
    f.model.selectPort(1);
    QCOMPARE(f.link.openPort, 2);

    f.model.saveSettings(1, f.screen.rateList);

    QCOMPARE(f.link.openPort, 2);
    QCOMPARE(f.link.openRate, 19200);
    QCOMPARE(f.messages.size(), 1);
    const Message m = f.messages.first();
    QCOMPARE(m.icon, Message::Warning);
    QCOMPARE(m.title, QStringLiteral("系统信息"));
    QVERIFY2(m.text.startsWith(QStringLiteral("串口设置保存失败")), qPrintable(m.text));
    QVERIFY2(m.text.contains(QDir::toNativeSeparators(f.dir.filePath(QStringLiteral("comm.set")))), qPrintable(m.text));
    QVERIFY2(m.text.contains(qt_error_string(ENAMETOOLONG)), qPrintable(m.text));
    QCOMPARE(f.commSet(), QByteArray("4,19200\r\n"));
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("4,19200\r\n"));
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 2);
    QVERIFY(tickRunsQuery(f.model));
}

QTEST_GUILESS_MAIN(TestPortSelection)
#include "tst_portselection.moc"
