// The traffic window's table and summary, and the trend's bounded memory.

#include "WindowFixture.h"

#include "ui/TrafficModel.h"
#include "ui/TrafficWindow.h"
#include "ui/TrendWindow.h"
#include "ui/MessageSink.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Builds a finished exchange as the model would receive it. Both byte strings are given in hex,
// and fromHex skips the spaces, so the grouping in a literal is free. Callers pass a round trip of
// -1 when no reply came; the tests expect such a row to show an empty round trip and to stay out
// of the quantiles.
Exchange exchangeOf(const char *request, const char *reply, Exchange::Result result, qint64 roundTripUs,
                    std::uint8_t code = 0)
{
    Exchange e;
    e.request = QByteArray::fromHex(request);
    e.reply = QByteArray::fromHex(reply);
    e.result = result;
    e.roundTripUs = roundTripUs;
    e.exceptionCode = code;
    // A local time, so the expected texts hold in whatever time zone the test runs. The 5 ms makes
    // the table pad to three digits: ".005".
    e.sentAtMs = QDateTime(QDate(2026, 12, 31), QTime(12, 0, 0, 5)).toMSecsSinceEpoch();
    return e;
}

// Takes the place of the dialogs. The save question is answered with path, so a test must set it
// before it clicks the save button, and messages are collected in shown instead of blocking the
// run.
class SavingSink : public MessageSink
{
public:
    QString path;
    QList<Message> shown;
    void show(QWidget *, const Message &m) override { shown << m; }
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &, SaveMode) override
    {
        return path;
    }
};

} // namespace

// Tests that work on a model directly call takePending() to move waiting exchanges into rows at
// once; those about the batching let the event loop do it. Each slot builds its own model or
// window, so no rows or counts carry over from one test to the next.
class TstTraffic : public QObject
{
    Q_OBJECT

private slots:
    // Exchanges reach a live table in batches, as inserted rows, never a
    // reset; while no view shows it they wait.
    void rowsArriveInBatches()
    {
        TrafficModel model;
        model.add(exchangeOf("01030000 0002C40B", "", Exchange::NoReply, -1));
        // Runs the event loop long enough for a batch to arrive if the model were live; the count
        // must still be 0.
        QTest::qWait(400);
        QCOMPARE(model.rowCount(), 0);
        // Going live delivers what was waiting at once: the row is there before the event loop
        // runs again.
        model.setLive(true);
        QCOMPARE(model.rowCount(), 1);
        model.clear();
        // The spies are made after clear(), so the signals of the steps above do not count. The
        // model is still live, so the next rows arrive without takePending().
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        for (int i = 0; i < 3; ++i)
            model.add(exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::Correct, 4000 + i));
        // Nothing is inserted inside add() itself. The row count changes only once QTRY_COMPARE
        // runs the event loop, and then one rowsInserted covers the three rows.
        QCOMPARE(model.rowCount(), 0);
        QTRY_COMPARE(model.rowCount(), 3);
        QCOMPARE(inserted.size(), 1);
        QCOMPARE(reset.size(), 0);
        QCOMPARE(model.data(model.index(0, TrafficModel::Time)).toString(), QStringLiteral("2026-12-31 12:00:00.005"));
        QCOMPARE(model.data(model.index(0, TrafficModel::Request)).toString(), QStringLiteral("01 03 00 00 00 02 C4 0B"));
        QCOMPARE(model.data(model.index(0, TrafficModel::Reply)).toString(),
                 QStringLiteral("01 03 04 0A 02 11 94 55 D4"));
        // Row 2 took 4000 + 2 = 4002 µs, which is 4.002 ms and shows as 4.00.
        QCOMPARE(model.data(model.index(2, TrafficModel::RoundTrip)).toString(), QStringLiteral("4.00"));
        QCOMPARE(model.data(model.index(0, TrafficModel::Result)).toString(), QStringLiteral("正确"));

        // A long reply (noise on the line) keeps its first 24 bytes.
        Exchange noisy = exchangeOf("01030000 0002C40B", "", Exchange::CrcError, 5000);
        // 30 bytes are 6 more than the cell shows, so the text ends in " …" after the 24th byte.
        noisy.reply = QByteArray(30, '\x55');
        model.add(noisy);
        model.takePending();
        QCOMPARE(model.data(model.index(3, TrafficModel::Reply)).toString(),
                 QString::fromLatin1(QByteArray(24, '\x55').toHex(' ').toUpper()) + QStringLiteral(" …"));

        // Times on either side of a second, a day and back.
        const qint64 times[] = {QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999)).toMSecsSinceEpoch(),
                                QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0, 0)).toMSecsSinceEpoch(),
                                QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 40)).toMSecsSinceEpoch()};
        // These become rows 4 to 6. The times step over midnight and then back, so a date or
        // second carried over from the row before would show up as a wrong text. The last one, 40
        // ms, also needs its leading zero.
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
        // Half the limit, so after the overflow one half of the table is old rows and the other
        // half new ones.
        constexpr int kOverflow = TrafficModel::kMaxRows / 2;
        TrafficModel model;
        QList<qint64> kept;
        qint64 silentKept = 0;
        for (int i = 0; i < TrafficModel::kMaxRows; ++i) {
            // Round trips that shrink, so the rows that go hold the longest.
            const qint64 us = i % 3 == 0 ? -1 : 20000 - i;
            // Fills the table exactly to its limit. Only the rows from kOverflow on are noted in
            // kept and silentKept, because the first kOverflow rows will be pushed out below.
            model.add(exchangeOf("01030000 0002C40B", "", us < 0 ? Exchange::NoReply : Exchange::Correct, us));
            if (i >= kOverflow)
                us < 0 ? void(++silentKept) : void(kept << us);
        }
        model.takePending();
        for (int i = 0; i < kOverflow; ++i) {
            // These trips, 3000 to 3006 µs, are shorter than the ones before. With 10,000 rows the
            // longest trip falls from 19,999 µs (i = 1) to 15,000 µs (i = 5000) when the old rows
            // go, so a quantile that still held removed rows would differ.
            model.add(exchangeOf("01030000 0002C40B", "018302C0 F1", Exchange::Exception, 3000 + i % 7, 2));
            kept << 3000 + i % 7;
        }
        model.takePending();
        QCOMPARE(model.rowCount(), TrafficModel::kMaxRows);
        // Of i = 5000 to 9999, the multiples of 3 were silent: 3333 - 1666 = 1667 rows.
        QCOMPARE(model.counts()[Exchange::NoReply], silentKept);
        QCOMPARE(model.counts()[Exchange::Exception], qint64(kOverflow));
        for (const double q : {0.0, 0.5, 0.99, 1.0})
            QCOMPARE(model.roundTripQuantile(q), exchange::quantile(kept, q));
        QCOMPARE(model.data(model.index(TrafficModel::kMaxRows - 1, TrafficModel::Result)).toString(),
                 QStringLiteral("异常应答 02 非法数据地址"));
        // Row 1 is now the exchange added with i = 5001, a multiple of 3, so its round trip is
        // empty.
        QCOMPARE(model.data(model.index(1, TrafficModel::RoundTrip)).toString(), QString()); // a silent one
    }

    // A view at the bottom follows the newest row; scrolled up, it keeps its
    // rows. Once the table is full its rows move up instead of going (a view
    // works through all its rows for each removal), and the view and its
    // selection move with their exchanges.
    void viewKeepsItsRows()
    {
        TrafficModel model;
        SavingSink sink;
        TrafficWindow window(&model, &sink);
        window.show();
        // The view needs its real size before scroll positions and indexAt() mean anything.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto *table = window.findChild<QTableView *>(QStringLiteral("tblTraffic"));
        QScrollBar *bar = table->verticalScrollBar();
        int next = 1;
        const auto add = [&](int count) {
            for (int i = 0; i < count; ++i, ++next) // the round trip names the exchange: "<n>.00"
                model.add(exchangeOf("01030000 0002C40B", "", Exchange::Correct, next * 1000));
            model.takePending();
        };
        const auto nameAt = [&](const QModelIndex &index) {
            return model.data(index.siblingAtColumn(TrafficModel::RoundTrip)).toString();
        };
        // The exchange in the top visible row, found by position, so it tells what the user sees
        // whatever the row number has become.
        const auto topName = [&] { return nameAt(table->indexAt(QPoint(1, 1))); };

        add(100);
        // The second batch arrives with the view already at the bottom, so this is the step that
        // shows it follows.
        add(5);
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(10);
        const QString top = topName();
        add(5);
        QCOMPARE(topName(), top);

        // Fills the table to the limit without passing it. From here each added exchange pushes
        // out the oldest.
        add(TrafficModel::kMaxRows - model.rowCount());
        bar->setValue(50);
        table->selectRow(60);
        const QString selected = nameAt(model.index(60, 0));
        const QString shownTop = topName();
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        add(7);
        QCOMPARE(model.rowCount(), TrafficModel::kMaxRows);
        QCOMPARE(removed.size(), 0);
        // next has already moved past the last exchange added, hence next - 1.
        QCOMPARE(nameAt(model.index(TrafficModel::kMaxRows - 1, 0)), QStringLiteral("%1.00").arg(next - 1));
        QCOMPARE(topName(), shownTop);
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        // Seven exchanges went from the top, so the selected one moved from row 60 to 60 - 7 = 53.
        QCOMPARE(rows[0].row(), 53);
        QCOMPARE(nameAt(rows[0]), selected);

        // Following must work in a full table too, where the row count and so the scroll range no
        // longer grow.
        table->scrollToBottom();
        add(3);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(nameAt(table->indexAt(QPoint(1, table->viewport()->height() - 3))),
                 QStringLiteral("%1.00").arg(next - 1));
    }

    void summaryAndCsv()
    {
        TrafficModel model;
        SavingSink sink;
        TrafficWindow window(&model, &sink);
        // One slow trip among five: the median is the third value, 3.00 ms, where a mean would
        // give 22 ms, and the 99% value is the slow one. The silent exchange added next counts as
        // 无应答 but not as a trip.
        const int trips[] = {1000, 2000, 3000, 4000, 100000};
        for (const int us : trips)
            model.add(exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::Correct, us));
        model.add(exchangeOf("01030000 0002C40B", "", Exchange::NoReply, -1));
        model.takePending();
        QCOMPARE(window.summaryText(),
                 QStringLiteral("正确 5  CRC错误 0  异常应答 0  其他地址或功能码 0  应答不完整 0  无应答 1"
                                "    往返中位数 3.00 ms  99% 100.00 ms"));

        QTemporaryDir dir;
        sink.path = dir.filePath(QStringLiteral("traffic.csv"));
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdTrafficSave")), Qt::LeftButton);
        QFile file(sink.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Splitting at LF leaves the CR on each line, and the final line end yields one empty
        // item.
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 1 + 6 + 1); // header, rows, nothing after the last CR LF
        QCOMPARE(lines[0], QStringLiteral("时间,发送命令,响应命令,往返(ms),结果\r").toUtf8());
        // The sixth row is the silent exchange. Its reply and round trip are empty fields, which
        // leaves three commas in a row before the result.
        QCOMPARE(lines[6], QStringLiteral("2026-12-31 12:00:00.005,01 03 00 00 00 02 C4 0B,,,无应答\r").toUtf8());
        QVERIFY(sink.shown.isEmpty());

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdTrafficClear")), Qt::LeftButton);
        QCOMPARE(model.rowCount(), 0);
    }

    // Why the port did not open shows in the traffic window, until a port opens.
    void portNoteInTrafficWindow()
    {
        WindowFixture f(QByteArrayLiteral("6,9600\r\n")); // COM6 does not exist
        f.show();
        QTest::keyClick(&f.window, Qt::Key_F2);
        auto *traffic = f.window.findChild<TrafficWindow *>(QStringLiteral("frmTraffic"));
        QVERIFY(traffic);
        QTRY_VERIFY(traffic->isVisible());
        auto *note = traffic->findChild<QLabel *>(QStringLiteral("lblTrafficPortNote"));
        // The port failed before the traffic window was opened, so the note must be kept until the
        // window shows it.
        QCOMPARE(note->text(), QStringLiteral("COM6 打开失败：No such file or directory"));
        QVERIFY(note->isVisible());

        f.model.selectPort(0); // COM1 opens
        QVERIFY(note->text().isEmpty());
        QVERIFY(!note->isVisible());
    }

    // Hours of readings at 50 ms keep at most kMaxPoints points, within the span.
    void trendMemoryBounded()
    {
        TrendWindow trend;
        const qint64 start = QDateTime::currentMSecsSinceEpoch();
        Reading r;
        r.temperature = 25.0;
        r.humidity = 45.0;
        // 4 hours at 20 readings a second are 288,000 readings. The limit is checked after each
        // one, so it may not be passed even for a moment.
        for (int i = 0; i < 4 * 3600 * 20; ++i) {
            r.timeMs = start + i * 50;
            trend.addReading(r);
            QVERIFY(trend.pointCount() <= TrendWindow::kMaxPoints);
        }
        // The lower bound catches a trend that stays small by throwing away too much.
        QVERIFY(trend.pointCount() > TrendWindow::kMaxPoints / 2);
        const int points = trend.pointCount();
        r.timeMs += 50;
        r.temperature.reset(); // no value shown: not plotted
        trend.addReading(r);
        r.temperature = 25.0;  // an error reading: not plotted
        // The temperature is a normal value again, so only the error mark or the 0xFFFF register
        // can keep this reading out of the plot.
        r.registers = {0xFFFF, 4500};
        r.errorReading = true;
        trend.addReading(r);
        QCOMPARE(trend.pointCount(), points);
        // 600,000 ms is ten minutes, which at 50 ms is 12,000 readings.
        QCOMPARE(trend.spanMs(), qint64(600'000));
    }
};

QTEST_MAIN(TstTraffic)
#include "tst_traffic.moc"
