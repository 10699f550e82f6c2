// The command line's queue over the scripted line: a line that takes nothing
// while it stays open (nobody drains its far end) is a busy line, not a lost
// one, and the request waits and goes again; after a missed reply only a
// request to the same address waits, and --retries sends it again.

#include "FakeLink.h"

#include "cli/Arguments.h"
#include "cli/ExitStatus.h"
#include "cli/MeasureSession.h"
#include "core/ModbusMaster.h"

#include <QSignalSpy>
#include <QTest>

#include <cstdint>
#include <optional>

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

    // Each row: the arguments (every sensor silent), the addresses written
    // when the first miss is told, and all the addresses written.
    void afterAMiss_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QList<int>>("atFirstMiss");
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("another address goes at once") << QStringList{QStringLiteral("-a"), QStringLiteral("2,3")}
                                                      << QList<int>{2, 3} << QList<int>{2, 3};
        QTest::newRow("the same address waits, then goes again")
            << QStringList{QStringLiteral("-a"), QStringLiteral("2"), QStringLiteral("--retries"), QStringLiteral("2")}
            << QList<int>{2} << QList<int>{2, 2, 2};
        QTest::newRow("250 waits for every address")
            << QStringList{QStringLiteral("-a"), QStringLiteral("2,250")} << QList<int>{2} << QList<int>{2, 250};
    }

    void afterAMiss()
    {
        QFETCH(QStringList, args);
        QFETCH(QList<int>, atFirstMiss);
        QFETCH(QList<int>, written);
        const cli::Parsed parsed = cli::parseArguments(
            QStringList{QStringLiteral("hygrobench-cli"), QStringLiteral("read"), QStringLiteral("--port"),
                        QStringLiteral("/dev/ttyS3"), QStringLiteral("--timeout"), QStringLiteral("10")}
            + args);
        QCOMPARE(parsed.kind, cli::Parsed::Run);
        FakeLink link;
        link.openNow(4);
        ModbusMaster master(&link);
        master.setResponseTimeout(parsed.invocation.timeoutMs);
        cli::MeasureSession session(&master, parsed.invocation, QStringLiteral("/dev/ttyS3"));
        const auto addresses = [&link] {
            QList<int> list;
            for (const QByteArray &frame : link.written)
                list << static_cast<std::uint8_t>(frame.at(0));
            return list;
        };
        // Told after the session's own handler, which sends what may go now.
        std::optional<QList<int>> seen;
        QObject::connect(&master, &ModbusMaster::exchangeFinished, &master, [&] {
            if (!seen)
                seen = addresses();
        });
        QSignalSpy finished(&session, &cli::Session::finished);
        session.start();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 2000);
        QCOMPARE(finished[0][0].toInt(), int(cli::exitstatus::NoAnswer));
        QCOMPARE(seen, std::optional<QList<int>>(atFirstMiss));
        QCOMPARE(addresses(), written);
    }
};

QTEST_GUILESS_MAIN(TstCliBusy)
#include "tst_cli_busy.moc"
