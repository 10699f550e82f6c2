// The simulated sensor's drifting readings: alive, slow and near their set points.

#include "Climate.h"

#include <QTest>

#include <cmath>

// Drives sim::Climate directly, with invented times in place of a clock, so an hour of drift is
// checked without waiting for it. readingsAt() moves the climate on to a given time and returns
// its readings, while peek() returns the current ones without a time. Each test builds its own
// objects, because a climate carries its drift from one reading to the next.
class TstSensorClimate : public QObject
{
    Q_OBJECT

private slots:
    void driftIsSlowAndStaysNear_data()
    {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {1u, 2u, 77u})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void driftIsSlowAndStaysNear()
    {
        QFETCH(unsigned, seed);
        sim::Climate climate(25.0, 45.0, true, seed);
        sim::Readings previous = climate.readingsAt(1000.0);
        double largestMove = 0.0;
        int changes = 0;
        // An hour polled once a second.
        for (int s = 1; s <= 3600; ++s) {
            const sim::Readings r = climate.readingsAt(1000.0 + s);
            QVERIFY2(std::fabs(r.temperature - 25.0) < 2.0, qPrintable(QString::number(r.temperature)));
            QVERIFY2(std::fabs(r.humidity - 45.0) < 5.0, qPrintable(QString::number(r.humidity)));
            const double move = std::fabs(r.temperature - previous.temperature);
            largestMove = std::max(largestMove, move);
            // Compares in hundredths of a degree, the unit of the temperature register, so only
            // moves a master could see are counted.
            if (std::lround(r.temperature * 100) != std::lround(previous.temperature * 100))
                ++changes;
            previous = r;
        }
        QVERIFY2(largestMove < 0.25, qPrintable(QString::number(largestMove)));
        // Rules out a reading that keeps within the bounds by hardly moving.
        QVERIFY2(changes > 1000, qPrintable(QString::number(changes)));
    }

    // With a fixed step, one seed gives one series of readings, however the
    // readings are spaced in time.
    void fixedStepIgnoresTheClock()
    {
        sim::Climate even(25.0, 45.0, true, 9, 0.05);
        sim::Climate uneven(25.0, 45.0, true, 9, 0.05);
        sim::Climate clocked(25.0, 45.0, true, 9);
        bool clockedDiffers = false;
        for (int i = 0; i < 200; ++i) {
            // 0, 2 or 4 ms, far less than the 50 ms between readings, so the times still rise:
            // 0.104 is followed by 0.150.
            const double jitter = (i % 3) * 0.002;
            const sim::Readings a = even.readingsAt(i * 0.05);
            const sim::Readings b = uneven.readingsAt(i * 0.05 + jitter);
            QCOMPARE(b.temperature, a.temperature);
            QCOMPARE(b.humidity, a.humidity);
            clockedDiffers = clockedDiffers || clocked.readingsAt(i * 0.05 + jitter).temperature != a.temperature;
        }
        QVERIFY(clockedDiffers);
        // Two series that never left the set point would also be equal.
        QVERIFY(even.peek().temperature != 25.0);

        // Reseeded, it drifts again as it did from the start.
        even.reseed(9);
        sim::Climate fresh(25.0, 45.0, true, 9, 0.05);
        // Different times on purpose: only the seed and the number of readings may matter.
        for (int i = 0; i < 50; ++i)
            QCOMPARE(even.readingsAt(1000.0 + i).temperature, fresh.readingsAt(i * 0.05).temperature);
    }

    void humidityStaysAPercentage()
    {
        // Only 0.1 below the top, so a small upward drift would pass 100 if it were not limited.
        sim::Climate climate(25.0, 99.9, true, 5);
        for (int s = 0; s <= 3600; ++s) {
            const double h = climate.readingsAt(s).humidity;
            QVERIFY2(h >= 0.0 && h <= 100.0, qPrintable(QString::number(h)));
        }
    }

    void setPointsAndNoDrift()
    {
        sim::Climate fixed(21.5, 55.25, false, 1);
        QCOMPARE(fixed.readingsAt(0.0).temperature, 21.5);
        QCOMPARE(fixed.readingsAt(5000.0).temperature, 21.5);
        QCOMPARE(fixed.readingsAt(5000.0).humidity, 55.25);
        // A new set point is the reading at once, drifting or not.
        sim::Climate drifting(21.5, 55.25, true, 1);
        // Starts the drift, so the new set points have to replace a climate already in motion.
        drifting.readingsAt(0.0);
        drifting.setTemperature(-2.0);
        drifting.setHumidity(80.0);
        QCOMPARE(drifting.peek().temperature, -2.0);
        const sim::Readings later = drifting.readingsAt(60.0);
        QVERIFY(std::fabs(later.temperature + 2.0) < 1.0);
        QVERIFY(std::fabs(later.humidity - 80.0) < 3.0);
    }
};

QTEST_GUILESS_MAIN(TstSensorClimate)
#include "tst_sensor_climate.moc"
