// The trend breaks its line where no reading was taken for more than a few
// periods: where the breaks fall, and the pieces drawn after a scan in the
// middle of polling.

#include "core/Reading.h"
#include "ui/TrendWindow.h"

#include <QDateTime>
#include <QTest>

class TstTrendGap : public QObject
{
    Q_OBJECT

private slots:
    void breaksWhereReadingsStop_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::addColumn<QList<int>>("breaks");
        QTest::newRow("steady") << QList<qint64>{0, 1000, 2000, 3000} << QList<int>{};
        QTest::newRow("a late reading") << QList<qint64>{0, 1000, 2000, 3500, 4500} << QList<int>{};
        QTest::newRow("a scan") << QList<qint64>{0, 1000, 2000, 82000, 83000} << QList<int>{3};
        QTest::newRow("just past 3 periods") << QList<qint64>{0, 100, 200, 501, 601} << QList<int>{3};
        QTest::newRow("3 periods") << QList<qint64>{0, 100, 200, 500, 600} << QList<int>{};
        QTest::newRow("the newest after a pause") << QList<qint64>{0, 50, 100, 9000} << QList<int>{3};
        QTest::newRow("one reading between two gaps")
            << QList<qint64>{0, 1000, 2000, 60000, 120000, 121000} << QList<int>{3, 4};
        QTest::newRow("a slower period from here on") << QList<qint64>{0, 1000, 2000, 12000, 22000, 32000}
                                                      << QList<int>{3};
        QTest::newRow("two readings") << QList<qint64>{0, 60000} << QList<int>{};
    }
    void breaksWhereReadingsStop()
    {
        QFETCH(QList<qint64>, times);
        QFETCH(QList<int>, breaks);
        QCOMPARE(TrendWindow::lineBreaks(times), breaks);
    }

    // Polling at 200 ms, 80 s of scan without readings, polling again: two
    // pieces; a pause, a third; the span moving on drops the oldest.
    void scanDuringPollingLeavesAGap()
    {
        TrendWindow trend;
        trend.show();
        QVERIFY(QTest::qWaitForWindowExposed(&trend));
        const qint64 start = QDateTime::currentMSecsSinceEpoch() - 600'000;
        Reading r;
        r.temperature = 25.0;
        r.humidity = 45.0;
        // Readings at 200 ms from `from`, and the trend drawn now (as it is
        // when shown).
        const auto poll = [&](qint64 from) {
            for (int i = 0; i < 50; ++i) {
                r.timeMs = start + from + i * 200;
                trend.addReading(r);
            }
            trend.hide();
            trend.show();
            return trend.lineCount();
        };
        QCOMPARE(poll(0), 1);
        QCOMPARE(poll(90'000), 2);
        QCOMPARE(poll(200'000), 3);
        QCOMPARE(poll(610'000), 3); // the first piece beyond the 10 minutes shown
        QCOMPARE(poll(1'500'000), 1);
    }
};

QTEST_MAIN(TstTrendGap)
#include "tst_trendgap.moc"
