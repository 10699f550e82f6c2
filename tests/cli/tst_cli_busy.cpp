// A line that takes nothing while it stays open (nobody drains its far end)
// is a busy line, not a lost one: the request waits and goes again.

#include "FakeLink.h"

#include "cli/Arguments.h"
#include "cli/ExitStatus.h"
#include "cli/MeasureSession.h"
#include "core/ModbusMaster.h"

#include <QSignalSpy>
#include <QTest>

namespace {

const QByteArray kRead = QByteArray::fromHex("010300000002C40B");

} // namespace

class TstCliBusy : public QObject
{
    Q_OBJECT

private slots:
    void busyLine_data()
    {
        QTest::addColumn<int>("refused");
        QTest::addColumn<int>("written");
        QTest::addColumn<int>("status");
        QTest::newRow("taken again after two tries") << 2 << 1 << int(cli::exitstatus::NoAnswer);
        QTest::newRow("busy beyond every try") << 1000 << 0 << int(cli::exitstatus::PortFailure);
    }

    void busyLine()
    {
        QFETCH(int, refused);
        QFETCH(int, written);
        QFETCH(int, status);
        const cli::Parsed parsed = cli::parseArguments(
            {QStringLiteral("hygrobench-cli"), QStringLiteral("read"), QStringLiteral("--port"),
             QStringLiteral("/dev/ttyS3"), QStringLiteral("--timeout"), QStringLiteral("10")});
        QCOMPARE(parsed.kind, cli::Parsed::Run);
        FakeLink link;
        link.openNow(4);
        link.busyWrites = refused;
        ModbusMaster master(&link);
        master.setResponseTimeout(parsed.invocation.timeoutMs);
        cli::MeasureSession session(&master, parsed.invocation, QStringLiteral("/dev/ttyS3"));
        QSignalSpy finished(&session, &cli::Session::finished);
        session.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 2000);
        QCOMPARE(finished[0][0].toInt(), status);
        QCOMPARE(link.written, QList<QByteArray>(written, kRead));
        QVERIFY(link.isOpen()); // never taken for a lost line
    }
};

QTEST_GUILESS_MAIN(TstCliBusy)
#include "tst_cli_busy.moc"
