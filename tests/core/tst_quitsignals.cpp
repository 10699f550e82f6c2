// The signals that ask the program to end, turned into a Qt signal from the
// event loop; a signal ignored from the start stays ignored.

#include "core/QuitSignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

class TestQuitSignals : public QObject
{
    Q_OBJECT

private slots:
    void eachSignalAsksToQuit_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGINT") << int(SIGINT);
        QTest::newRow("SIGHUP") << int(SIGHUP);
    }
    void eachSignalAsksToQuit()
    {
        QFETCH(int, signalNumber);
        QuitSignals watcher;
        QSignalSpy asked(&watcher, &QuitSignals::quitRequested);
        QVERIFY(std::raise(signalNumber) == 0); // the process lives on
        QVERIFY(asked.isEmpty());               // nothing inside the handler
        QTRY_COMPARE(asked.size(), 1);
        QCOMPARE(asked.first().at(0).toInt(), signalNumber);
        // Used once: the next one would end the program as the system does.
        QVERIFY(std::signal(signalNumber, SIG_DFL) == SIG_DFL);
    }

    // A job started in the background inherits SIGINT ignored; it must not
    // start quitting on the terminal's Ctrl+C.
    void ignoredSignalStaysIgnored()
    {
        const auto before = std::signal(SIGINT, SIG_IGN);
        {
            QuitSignals watcher;
            QSignalSpy asked(&watcher, &QuitSignals::quitRequested);
            QVERIFY(std::raise(SIGINT) == 0);
            QTest::qWait(50);
            QVERIFY(asked.isEmpty());
        }
        QVERIFY(std::signal(SIGINT, before) == SIG_IGN);
    }
};

QTEST_GUILESS_MAIN(TestQuitSignals)
#include "tst_quitsignals.moc"
