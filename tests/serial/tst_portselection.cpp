// Picking a port and saving the serial settings, on the real window: each
// run closes and reopens the port, failed steps are skipped, and only the
// save writes comm.set and confirms.

#include "WindowFixture.h"

#include "ui/Identity.h"

#include <QDir>
#include <QTest>

#include <cerrno>

namespace {

// The icon's value is the index into the names, so their order must follow the enum's values.
QString shown(const Message &m)
{
    const char *icons[] = {"no icon", "information", "warning", "critical"};
    return QStringLiteral("%1 | %2 | %3").arg(QLatin1String(icons[m.icon]), m.title, m.text);
}

QStringList shown(const RecordingSink &sink)
{
    QStringList list;
    for (const Message &m : sink.messages)
        list << shown(m);
    return list;
}

// Both texts have the form shown() builds: icon, title and text.
const QString saved = QStringLiteral("no icon | 系统提示 | 串口设置保存成功");
const QString inUse = QStringLiteral("warning | 系统信息 | 所选的串行端口已被其他设备所使用!");

// The handler's writes when it closes an open port and reopens at rate.
QStringList reopen(int port, int rate)
{
    // Closing comes first because the port number cannot change while a port is open. The last two
    // writes follow the opening, and a port that could not be closed never gets that far.
    return {QStringLiteral("PortOpen=false"), QStringLiteral("CommPort=%1").arg(port),
            QStringLiteral("Settings=%1,N,8,1").arg(rate), QStringLiteral("PortOpen=true"),
            QStringLiteral("RThreshold=1"), QStringLiteral("InputMode=1")};
}

} // namespace

// The tests share one pattern: build a fixture from a comm.set line, mark the log of port writes,
// act, then compare the writes since the mark along with the state, the file and the messages.
class TestPortSelection : public QObject
{
    Q_OBJECT

private slots:
    void pickPort_data();
    void pickPort();
    void rateListWaitsForSave();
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
    // Positions count from 0, so index 2 is COM3. An "opened" of 0 means that no port is open
    // afterwards.
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<int>("opened");
    QTest::newRow("COM3") << 2 << false << 3;
    // Picking the port already in use is no shortcut: it is closed and reopened too.
    QTest::newRow("COM4 again") << 3 << false << 4;
    QTest::newRow("COM5, absent") << 4 << false << 0;
    QTest::newRow("COM2, held by another program") << 1 << true << 0;
}

void TestPortSelection::pickPort()
{
    QFETCH(int, index);
    QFETCH(bool, busy);
    QFETCH(int, opened);
    WindowFixture f("4,19200\r\n");
    QCOMPARE(f.comm.openedPort, 4);
    // Marked busy only after start-up has opened COM4, so just the pick meets the held port.
    if (busy)
        f.comm.busyPorts << index + 1;
    // Cleared so that the check below proves the handler set it.
    f.window->CommReady = false;
    f.show();
    const int from = f.mark();

    QVERIFY(f.pick("Combo1", index));

    // The same writes are expected whether or not the port opens: a failed opening does not stop
    // the steps after it.
    QCOMPARE(f.since(from), reopen(index + 1, 19200));
    QCOMPARE(f.comm.openedPort, opened);
    if (opened)
        QCOMPARE(f.comm.openedSettings, QStringLiteral("19200,N,8,1"));
    // CommNum follows the pick even when the port could not be opened, and the user gets no
    // message; comm.set keeps its old line.
    QCOMPARE(int(f.window->CommNum), index + 1);
    QCOMPARE(int(f.window->CommRate), 19200);
    QVERIFY(f.window->CommReady);
    QCOMPARE(f.commSet(), QByteArray("4,19200\r\n"));
    QCOMPARE(shown(f.sink), QStringList());
}

void TestPortSelection::rateListWaitsForSave()
{
    WindowFixture f("4,19200\r\n");
    f.show();
    int from = f.mark();
    QVERIFY(f.pick("Combo2", 1)); // 9600: the rate list has no handler
    QCOMPARE(f.since(from), QStringList());

    from = f.mark();
    // The port handler reopens at the rate in force, 19200, not at the 9600 now selected in the
    // list.
    QVERIFY(f.pick("Combo1", 2));
    QCOMPARE(f.since(from), reopen(3, 19200));
    QCOMPARE(f.comm.openedSettings, QStringLiteral("19200,N,8,1"));

    from = f.mark();
    // Only now is the selected rate read, applied and written to comm.set.
    f.click("cmdCom");
    QCOMPARE(f.since(from), reopen(3, 9600));
    QCOMPARE(f.comm.openedSettings, QStringLiteral("9600,N,8,1"));
    QCOMPARE(f.commSet(), QByteArray("3,9600\r\n"));
}

void TestPortSelection::save_data()
{
    QTest::addColumn<QByteArray>("start");
    QTest::addColumn<int>("port");     // position picked in Combo1, -1: none
    QTest::addColumn<int>("rate");     // position picked in Combo2, -1: none
    QTest::addColumn<int>("busy");     // port held by another program, 0: none
    QTest::addColumn<bool>("closes"); // a port is open when the save starts
    QTest::addColumn<int>("opened");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("COM2 and 9600") << QByteArray("4,19200\r\n") << 1 << 1 << 0 << true << 2 << QByteArray("2,9600\r\n");
    // 2400 is not in the rate list, so start-up leaves it without a selection.
    QTest::newRow("no rate selected") << QByteArray("2,2400\r\n") << -1 << -1 << 0 << true << 2 << QByteArray("2,4800\r\n");
    // Picking COM5 has already closed COM4 and failed to open the new port, so nothing is open
    // when the save starts and "closes" is false.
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
    WindowFixture f(start);
    f.show();
    // Set before the picks, so the held port fails for the pick as well as for the save.
    if (busy)
        f.comm.busyPorts << busy;
    // A -1 keeps what start-up selected. With no rate selected at all, as after "2,2400", the save
    // falls back to 4800.
    if (rate >= 0)
        QVERIFY(f.pick("Combo2", rate));
    if (port >= 0)
        QVERIFY(f.pick("Combo1", port));
    // The port pick has set CommReady and logged its own writes; clearing the flag and marking
    // here leaves only what the save does.
    f.window->CommReady = false;
    const int from = f.mark();

    f.click("cmdCom");

    // The expected port and rate come from the line to be saved: "3,14400" gives 3 and 14400, with
    // the line end trimmed.
    const int commNum = line.split(',').first().toInt();
    const int commRate = line.split(',').at(1).trimmed().toInt();
    QStringList expected = reopen(commNum, commRate);
    // With no port open the save has nothing to close, so its writes begin at CommPort.
    if (!closes)
        expected.removeFirst();
    QCOMPARE(f.since(from), expected);
    QCOMPARE(f.comm.openedPort, opened);
    if (opened)
        QCOMPARE(f.comm.openedSettings, QStringLiteral("%1,N,8,1").arg(commRate));
    QCOMPARE(int(f.window->CommNum), commNum);
    QCOMPARE(int(f.window->CommRate), commRate);
    QVERIFY(f.window->CommReady);
    // The line is written and the success message shown even when the port did not open: saving
    // depends on the choice, not on the device.
    QCOMPARE(f.commSet(), line);
    QCOMPARE(shown(f.sink), QStringList{saved});
}

void TestPortSelection::saveWithoutPort_data()
{
    QTest::addColumn<bool>("ready");
    QTest::newRow("CommReady false") << false;
    QTest::newRow("CommReady true") << true;
}

void TestPortSelection::saveWithoutPort()
{
    QFETCH(bool, ready);
    // No comm.set: start-up selects no port.
    WindowFixture f;
    QCOMPARE(f.list("Combo1")->currentIndex(), -1);
    // Opened behind the window's back, to show that the save closes the port before it finds that
    // none is selected.
    f.comm.openNow(4);
    f.window->CommReady = ready;
    const int from = f.mark();

    f.click("cmdCom");

    // Closing is the only write: the save then asks for a port and stops, leaving CommReady as it
    // was and creating no comm.set.
    QCOMPARE(f.since(from), QStringList{QStringLiteral("PortOpen=false")});
    QCOMPARE(f.comm.openedPort, 0);
    QCOMPARE(shown(f.sink), QStringList{"no icon | " + identity::programName() + " | 请选择端口"});
    QCOMPARE(f.window->CommReady, ready);
    QVERIFY(!QFile::exists(f.window->settingsPath()));
}

void TestPortSelection::portStaysOpen_data()
{
    // The port cannot be closed, or whether it is open cannot be read (which
    // counts as open). Reading Combo1's selection cannot fail in Qt.
    QTest::addColumn<bool>("save");
    QTest::addColumn<bool>("refuseClose");
    QTest::addColumn<int>("commNum");
    QTest::addColumn<int>("opened");
    QTest::addColumn<QStringList>("messages");
    // Closing fails: CommPort cannot change on an open port; CommNum reads back 4.
    QTest::newRow("pick COM3, close fails") << false << true << 4 << 4 << QStringList();
    // The same failure is silent after a pick but gives a warning after a save.
    QTest::newRow("save COM3, close fails") << true << true << 4 << 4 << QStringList{inUse};
    // Reading fails: closed anyway, and never reopened.
    QTest::newRow("pick COM3, PortOpen unreadable") << false << false << 3 << 0 << QStringList();
    QTest::newRow("save COM3, PortOpen unreadable") << true << false << 3 << 0 << QStringList{inUse};
}

void TestPortSelection::portStaysOpen()
{
    QFETCH(bool, save);
    QFETCH(bool, refuseClose);
    QFETCH(int, commNum);
    QFETCH(int, opened);
    QFETCH(QStringList, messages);
    WindowFixture f("4,19200\r\n");
    f.show();
    if (save)
        QVERIFY(f.pick("Combo2", 1)); // the save would use 9600
    (refuseClose ? f.comm.refuseClose : f.comm.failPortOpenRead) = true;
    f.window->CommReady = false;
    const int from = f.mark();

    if (save) {
        // Using pick() here would run the port handler first and put its writes in the log ahead
        // of the save's.
        f.list("Combo1")->setCurrentIndex(2); // selected without running the handler
        f.click("cmdCom");
    } else {
        QVERIFY(f.pick("Combo1", 2));
    }

    const QString rate = save ? QStringLiteral("9600") : QStringLiteral("19200");
    // CommPort and Settings are still written, but the run ends there, without PortOpen=true or
    // the two writes after it, because the port counts as open.
    QCOMPARE(f.since(from), (QStringList{"PortOpen=false", "CommPort=3", "Settings=" + rate + ",N,8,1"}));
    QCOMPARE(f.comm.openedPort, opened);
    QCOMPARE(int(f.window->CommNum), commNum);
    QCOMPARE(shown(f.sink), messages);
    // An unfinished run must leave CommReady false and, for a save, the old comm.set line in
    // place.
    QVERIFY(!f.window->CommReady);
    QCOMPARE(f.commSet(), QByteArray("4,19200\r\n"));
}

void TestPortSelection::saveCannotWrite()
{
    WindowFixture f(QByteArray(), false);
    const QString target = makeUnreplaceableCommSet(f.dir.path(), "4,19200\r\n");
    // Start-up is run by hand because it reads comm.set, which had to be put in place first.
    f.window->Form_Load();
    QCOMPARE(f.comm.openedPort, 4); // start-up read the old line through the link
    f.show();
    QVERIFY(f.pick("Combo1", 1));
    f.window->CommReady = false;

    f.click("cmdCom");

    // Only the writing fails: the port is switched and ready all the same, and one warning takes
    // the place of the success message.
    QCOMPARE(f.comm.openedPort, 2);
    QVERIFY(f.window->CommReady);
    QCOMPARE(f.sink.messages.size(), 1);
    const Message m = f.sink.messages.first();
    QCOMPARE(m.icon, Message::Warning);
    QCOMPARE(m.title, QStringLiteral("系统信息"));
    // The warning must also name the settings path and give the system's own error text, so the
    // user can see what went wrong.
    QVERIFY2(m.text.startsWith(QStringLiteral("串口设置保存失败")), qPrintable(m.text));
    QVERIFY2(m.text.contains(QDir::toNativeSeparators(f.window->settingsPath())), qPrintable(m.text));
    QVERIFY2(m.text.contains(qt_error_string(ENAMETOOLONG)), qPrintable(m.text));
    QCOMPARE(f.commSet(), QByteArray("4,19200\r\n"));
    // Read directly as well, to show that the file behind the link was not emptied or partly
    // overwritten.
    QFile old(target);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("4,19200\r\n"));
    // Two entries, as expected without a save: a failed one must leave no extra file behind.
    QCOMPARE(QDir(f.dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(), 2);
}

QTEST_MAIN(TestPortSelection)
#include "tst_portselection.moc"
