// The trend's ticks: round values on one grid for both value axes, round times.

#include "gui/AxisTicks.h"

#include <QDateTime>
#include <QTest>
#include <QTimeZone>

// Compares the tick arithmetic with tables of expected numbers. Qt Test runs each test slot once
// for every row of the slot with the same name plus _data. The scale rows give two value ranges
// and the low, step and high that each axis must get, while the time rows turn a local clock time
// into epoch milliseconds, ask for the ticks and turn those back into clock times. No row leaves
// state behind for another.
class TstAxisTicks : public QObject
{
    Q_OBJECT

private slots:
    void valueScales_data()
    {
        QTest::addColumn<QList<double>>("ranges"); // min1, max1, min2, max2
        QTest::addColumn<QList<double>>("first");  // low, step, high
        QTest::addColumn<QList<double>>("second");
        // A steady sensor: each range its padding wide.
        QTest::newRow("steady") << QList<double>{24.5, 25.5, 44, 46} << QList<double>{24.5, 0.25, 25.5}
                                << QList<double>{44, 0.5, 46};
        // Both axes come to five intervals: 22.87 to 26.31 in steps of 1 takes 22 to 27, and 39.2
        // to 58.9 in steps of 5 takes 35 to 60.
        QTest::newRow("drifting") << QList<double>{22.87, 26.31, 39.2, 58.9} << QList<double>{22, 1, 27}
                                  << QList<double>{35, 5, 60};
        QTest::newRow("below zero") << QList<double>{-12.3, -3.9, 80, 98} << QList<double>{-12.5, 2.5, -2.5}
                                    << QList<double>{80, 5, 100};
        QTest::newRow("one range far wider") << QList<double>{19.5, 20.5, 0, 100} << QList<double>{19.5, 0.25, 20.5}
                                             << QList<double>{0, 25, 100};
        // In steps of 1, -1 to 2 would fill only three intervals. The first axis has four of 0.5,
        // so the second runs on to 3 to keep the count equal.
        QTest::newRow("nothing yet") << QList<double>{-0.5, 1.5, -1, 2} << QList<double>{-0.5, 0.5, 1.5}
                                     << QList<double>{-1, 1, 3};
    }
    void valueScales()
    {
        QFETCH(QList<double>, ranges);
        QFETCH(QList<double>, first);
        QFETCH(QList<double>, second);
        const auto [a, b] = axisticks::sharedScales(ranges[0], ranges[1], ranges[2], ranges[3]);
        QCOMPARE(a.intervals, b.intervals); // one grid
        QCOMPARE((QList<double>{a.low, a.step, a.high()}), first);
        QCOMPARE((QList<double>{b.low, b.step, b.high()}), second);
        for (const auto &[scale, min, max] : {std::tuple{a, ranges[0], ranges[1]}, std::tuple{b, ranges[2], ranges[3]}}) {
            QVERIFY(scale.low <= min && scale.high() >= max);
            // QCOMPARE allows doubles a small relative error, so a quotient such as 24.5 / 0.25 =
            // 98 need not be exact to the last bit to count as whole.
            const double ticks = scale.low / scale.step;
            QCOMPARE(ticks, std::round(ticks)); // from a multiple of the step
        }
    }

    void decimals_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("digits");
        QTest::newRow("5") << 5.0 << 0;
        QTest::newRow("2.5") << 2.5 << 1;
        // 0.2 and 0.25 are of the same magnitude but need one digit and two, so the count cannot
        // come from the power of ten alone.
        QTest::newRow("0.2") << 0.2 << 1;
        QTest::newRow("0.25") << 0.25 << 2;
        QTest::newRow("0.05") << 0.05 << 2;
    }
    void decimals()
    {
        QFETCH(double, step);
        QFETCH(int, digits);
        QCOMPARE(axisticks::decimals(step), digits);
    }

    void timeTicks_data()
    {
        QTest::addColumn<qint64>("spanMs");
        QTest::addColumn<QTime>("end");
        QTest::addColumn<int>("offsetS");
        QTest::addColumn<QStringList>("ticks"); // local times of day
        QTest::newRow("1 minute") << qint64(60'000) << QTime(17, 28, 11, 437) << 0
                                  << QStringList{"17:27:20", "17:27:30", "17:27:40", "17:27:50", "17:28:00",
                                                 "17:28:10"};
        QTest::newRow("10 minutes") << qint64(600'000) << QTime(17, 28, 11) << 0
                                    << QStringList{"17:20:00", "17:22:00", "17:24:00", "17:26:00", "17:28:00"};
        QTest::newRow("1 hour, east") << qint64(3'600'000) << QTime(17, 28, 11) << 8 * 3600
                                      << QStringList{"16:30:00", "16:40:00", "16:50:00", "17:00:00", "17:10:00",
                                                     "17:20:00"};
        // At 5 h 30 min east, local 12:00 is 06:30 UTC. Rounding in UTC would put these ticks at
        // half past, so the offset has to enter before the rounding.
        QTest::newRow("6 hours, half an hour off") << qint64(21'600'000) << QTime(17, 28, 11) << 19'800
                                                   << QStringList{"12:00:00", "13:00:00", "14:00:00", "15:00:00",
                                                                  "16:00:00", "17:00:00"};
        // The span starts at 18:00 the day before, also a multiple of six hours, yet 18:00 is
        // expected once: a tick on the start is left out, one on the end is kept.
        QTest::newRow("24 hours, on a tick") << qint64(86'400'000) << QTime(18, 0) << -5 * 3600
                                             << QStringList{"00:00:00", "06:00:00", "12:00:00", "18:00:00"};
    }
    void timeTicks()
    {
        QFETCH(qint64, spanMs);
        QFETCH(QTime, end);
        QFETCH(int, offsetS);
        QFETCH(QStringList, ticks);
        // A zone of fixed offset has no daylight saving, so the date used below does not shift the
        // clock times.
        const QTimeZone zone(offsetS);
        const qint64 endMs = QDateTime(QDate(2026, 6, 1), end, zone).toMSecsSinceEpoch();
        QStringList shown;
        // The step is derived from the span, 10 s for one minute, so each row checks timeStep and
        // timeTicks together.
        for (const qint64 tick :
             axisticks::timeTicks(endMs - spanMs, endMs, axisticks::timeStep(spanMs), offsetS))
            shown << QDateTime::fromMSecsSinceEpoch(tick, zone).time().toString(QStringLiteral("HH:mm:ss"));
        QCOMPARE(shown, ticks);
    }
};

QTEST_APPLESS_MAIN(TstAxisTicks)
#include "tst_axisticks.moc"
