// The traffic table's model: batches, the limit, the marks of failed
// exchanges, the failed ones alone, late bytes, and a scan's exchanges kept
// apart.

#include "TrafficExchange.h"
#include "core/Csv.h"

#include "gui/TrafficModel.h"

#include <QColor>
#include <QFont>
#include <QSignalSpy>
#include <QTest>

class TstTrafficModel : public QObject
{
    Q_OBJECT

private slots:
    // A scan's exchanges and late bytes in the middle of polling: neither
    // rows, counts, round trips nor late bytes, but counted apart.
    void scanKeptApart_data()
    {
        QTest::addColumn<bool>("failedOnly");
        QTest::newRow("every exchange") << false;
        QTest::newRow("failed only") << true;
    }
    void scanKeptApart()
    {
        QFETCH(bool, failedOnly);
        TrafficModel model;
        model.setLive(true);
        model.setFailedOnly(failedOnly);
        const Exchange poll = exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::Correct, 4000);
        const Exchange silent = exchangeOf("01030000 0002C40B", "", Exchange::NoReply, -1);
        model.add(poll);
        model.add(silent);
        model.setScanning(true);
        for (int i = 0; i < 50; ++i)
            model.add(exchangeOf("02030000 0001840A", "", Exchange::NoReply, -1));
        model.add(exchangeOf("07030000 00018400", "07030209 C4DE86", Exchange::Correct, 90000));
        model.addLateBytes(3);
        model.setScanning(false);
        model.add(poll);
        model.addLateBytes(2);
        model.takePending();
        QCOMPARE(model.rowCount(), failedOnly ? 1 : 3);
        QCOMPARE(model.counts()[Exchange::Correct], 2);
        QCOMPARE(model.counts()[Exchange::NoReply], 1);
        QCOMPARE(model.roundTripQuantile(0.99), 4000);
        QCOMPARE(model.lateBytes(), 2);
        QCOMPARE(model.scanExchanges(), 51);
        model.clear();
        QCOMPARE(model.scanExchanges(), 0);
    }

    // Exchanges reach a live table in batches, as inserted rows, never a
    // reset; while no view shows it they wait.
    void rowsArriveInBatches()
    {
        TrafficModel model;
        model.add(exchangeOf("01030000 0002C40B", "", Exchange::NoReply, -1));
        QTest::qWait(400);
        QCOMPARE(model.rowCount(), 0);
        model.setLive(true);
        QCOMPARE(model.rowCount(), 1);
        model.clear();
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        for (int i = 0; i < 3; ++i)
            model.add(exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::Correct, 4000 + i));
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE(model.rowCount(), 3);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.data(model.index(0, TrafficModel::Time)).toString(), QStringLiteral("2026-12-31 12:00:00.005"));
        QCOMPARE(model.data(model.index(0, TrafficModel::Request)).toString(), QStringLiteral("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(model.data(model.index(0, TrafficModel::Reply)).toString(),
                 QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
        QCOMPARE(model.data(model.index(2, TrafficModel::RoundTrip)).toString(), QStringLiteral("4.00"));
        QCOMPARE(model.data(model.index(0, TrafficModel::Result)).toString(), QStringLiteral("正确"));

        // A long reply (noise on the line) keeps its first 24 bytes.
        Exchange noisy = exchangeOf("01030000 0002C40B", "", Exchange::CrcError, 5000);
        noisy.reply = QByteArray(30, '\x55');
        model.add(noisy);
        model.takePending();
        QCOMPARE(model.data(model.index(3, TrafficModel::Reply)).toString(),
                 QString::fromLatin1(QByteArray(24, '\x55').toHex(' ').toUpper()) + QStringLiteral(" …"));

        // Times on either side of a second, a day and back.
        const qint64 times[] = {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)).toMSecsSinceEpoch(),
                                QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 0)).toMSecsSinceEpoch(),
                                QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 40)).toMSecsSinceEpoch()};
        for (const qint64 at : times) {
            Exchange e = exchangeOf("01030000 0002C40B", "", Exchange::NoReply, -1);
            e.sentAtMs = at;
            model.add(e);
        }
        model.takePending();
        QCOMPARE(model.data(model.index(4, TrafficModel::Time)).toString(), QStringLiteral("2026-12-31 23:59:59.999"));
        QCOMPARE(model.data(model.index(5, TrafficModel::Time)).toString(), QStringLiteral("2027-01-01 00:00:00.000"));
        QCOMPARE(model.data(model.index(6, TrafficModel::Time)).toString(), QStringLiteral("2026-12-31 23:59:59.040"));
    }

    // Beyond 10,000 rows the oldest go, and the counts and round trips follow
    // the rows kept.
    void oldestRowsGoBeyondTheLimit()
    {
        constexpr int kOverflow = TrafficModel::kMaxRows / 2;
        TrafficModel model;
        QList<qint64> kept;
        qint64 silentKept = 0;
        for (int i = 0; i < TrafficModel::kMaxRows; ++i) {
            // Round trips that shrink, so the rows that go hold the longest.
            const qint64 us = i % 3 == 0 ? -1 : 20000 - i;
            model.add(exchangeOf("01030000 0002C40B", "", us < 0 ? Exchange::NoReply : Exchange::Correct, us));
            if (i >= kOverflow)
                us < 0 ? void(++silentKept) : void(kept << us);
        }
        model.takePending();
        for (int i = 0; i < kOverflow; ++i) {
            model.add(exchangeOf("01030000 0002C40B", "018302C0 F1", Exchange::Exception, 3000 + i % 7, 2));
            kept << 3000 + i % 7;
        }
        model.takePending();
        QCOMPARE(model.rowCount(), TrafficModel::kMaxRows);
        QCOMPARE(model.counts()[Exchange::NoReply], silentKept);
        QCOMPARE(model.counts()[Exchange::Exception], qint64(kOverflow));
        for (const double q : {0.0, 0.5, 0.99, 1.0})
            QCOMPARE(model.roundTripQuantile(q), exchange::quantile(kept, q));
        QCOMPARE(model.data(model.index(TrafficModel::kMaxRows - 1, TrafficModel::Result)).toString(),
                 QStringLiteral("异常应答 02 非法数据地址"));
        QCOMPARE(model.data(model.index(1, TrafficModel::RoundTrip)).toString(), QString()); // a silent one
    }

    // Only a result other than 正确 is marked: in colour and in bold, which
    // reads without colour too.
    void failedResultsAreMarked()
    {
        TrafficModel model;
        model.add(exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::Correct, 4000));
        model.add(exchangeOf("01030000 0002C40B", "", Exchange::NoReply, -1));
        model.add(exchangeOf("01030000 0002C40B", "0103040A 0211", Exchange::Incomplete, 4000));
        model.takePending();
        QVERIFY(!model.index(0, TrafficModel::Result).data(Qt::ForegroundRole).isValid());
        QVERIFY(!model.index(0, TrafficModel::Result).data(Qt::FontRole).isValid());
        for (const int row : {1, 2}) {
            const QModelIndex result = model.index(row, TrafficModel::Result);
            QCOMPARE(result.data(Qt::ForegroundRole).value<QColor>(), QColor(176, 0, 0));
            QVERIFY(result.data(Qt::FontRole).value<QFont>().bold());
            QVERIFY(!result.siblingAtColumn(TrafficModel::Request).data(Qt::ForegroundRole).isValid());
        }
    }

    // The failed exchanges alone, of the last kMaxRows: the oldest leave at
    // the top and new ones come at the bottom; counts, round trips and CSV
    // follow, and every row comes back when all are shown again.
    void failedOnly()
    {
        TrafficModel model;
        // The round trip names an exchange by its number.
        const auto nameOf = [](int number) { return TrafficModel::roundTripText(1000 + number * 10); };
        QList<int> failed;
        int next = 0;
        const auto add = [&](int count) {
            for (int i = 0; i < count; ++i, ++next) {
                const bool bad = next % 7 == 3;
                model.add(exchangeOf("01030000 0002C40B", bad ? "01030400" : "0103040A 02119455 D4",
                                     bad ? Exchange::Incomplete : Exchange::Correct, 1000 + next * 10));
                if (bad)
                    failed << next;
            }
            model.takePending();
        };
        const auto shown = [&] {
            QList<QString> names;
            for (int row = 0; row < model.rowCount(); ++row)
                names << model.index(row, TrafficModel::RoundTrip).data().toString();
            return names;
        };
        const auto failedKept = [&] {
            QList<QString> names;
            for (const int number : failed) {
                if (number >= next - TrafficModel::kMaxRows)
                    names << nameOf(number);
            }
            return names;
        };
        add(100);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setFailedOnly(true);
        QCOMPARE(reset.size(), 1);
        QCOMPARE(shown(), failedKept());
        QCOMPARE(model.counts()[Exchange::Correct], qint64(100 - failed.size()));
        const QByteArray csv = csv::table(model);
        QCOMPARE(csv.count("\r\n"), 1 + failed.size());
        QVERIFY(csv.contains("应答不完整"));
        QVERIFY(!csv.contains("正确"));

        // One batch beyond the limit: the first 150 leave, the failed among
        // them from the top.
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        add(TrafficModel::kMaxRows + 50);
        QCOMPARE(shown(), failedKept());
        QCOMPARE(removed.size(), 1);
        QCOMPARE(removed[0].at(1).toInt(), 0);
        QCOMPARE(inserted.size(), 1);
        add(20);
        QCOMPARE(shown(), failedKept());
        QCOMPARE(model.counts()[Exchange::Incomplete], qint64(failedKept().size()));

        model.setFailedOnly(false);
        QCOMPARE(model.rowCount(), TrafficModel::kMaxRows);
        QCOMPARE(shown().first(), nameOf(next - TrafficModel::kMaxRows));
        QCOMPARE(shown().last(), nameOf(next - 1));
    }

    // Late bytes add up, reach a live view with the next batch even when no
    // exchange comes, and 清空 forgets them.
    void lateBytes()
    {
        TrafficModel model;
        model.setLive(true);
        QSignalSpy changed(&model, &TrafficModel::changed);
        model.addLateBytes(3);
        model.addLateBytes(2);
        QCOMPARE(model.lateBytes(), qint64(5));
        QCOMPARE(changed.size(), 0);
        QTRY_COMPARE(changed.size(), 1);
        model.clear();
        QCOMPARE(model.lateBytes(), qint64(0));
    }
};

QTEST_GUILESS_MAIN(TstTrafficModel)
#include "tst_trafficmodel.moc"
