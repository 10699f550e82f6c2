// The traffic window: its view of the table, summary, filter and place; the trend's bounded memory.

#include "TrafficExchange.h"
#include "WindowFixture.h"

#include "gui/TrafficModel.h"
#include "ui/TrafficWindow.h"
#include "ui/TrendWindow.h"
#include "ui/MessageSink.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

class TstTraffic : public QObject
{
    Q_OBJECT

private slots:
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
        const auto topName = [&] { return nameAt(table->indexAt(QPoint(1, 1))); };

        add(100);
        add(5);
        QCOMPARE(bar->value(), bar->maximum());
        bar->setValue(10);
        const QString top = topName();
        add(5);
        QCOMPARE(topName(), top);

        add(TrafficModel::kMaxRows - model.rowCount());
        bar->setValue(50);
        table->selectRow(60);
        const QString selected = nameAt(model.index(60, 0));
        const QString shownTop = topName();
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        add(7);
        QCOMPARE(model.rowCount(), TrafficModel::kMaxRows);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(nameAt(model.index(TrafficModel::kMaxRows - 1, 0)), QStringLiteral("%1.00").arg(next - 1));
        QCOMPARE(topName(), shownTop);
        const QModelIndexList rows = table->selectionModel()->selectedRows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].row(), 53);
        QCOMPARE(nameAt(rows[0]), selected);

        table->scrollToBottom();
        add(3);
        QCOMPARE(bar->value(), bar->maximum());
        QCOMPARE(nameAt(table->indexAt(QPoint(1, table->viewport()->height() - 3))),
                 QStringLiteral("%1.00").arg(next - 1));
    }

    void summaryNamesBusResults()
    {
        // A bus's and a gateway's own results join the counts once they occur.
        TrafficModel model;
        SavingSink sink;
        TrafficWindow window(&model, &sink);
        model.add(exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::Correct, 1000));
        model.takePending();
        QVERIFY(!window.summaryText().contains(QStringLiteral("两个应答")));
        model.add(exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::TwoAnswers, -1));
        model.add(exchangeOf("01030000 0002C40B", "", Exchange::TransactionMismatch, -1));
        model.add(exchangeOf("01030000 0002C40B", "", Exchange::TransactionMismatch, -1));
        model.takePending();
        QVERIFY(window.summaryText().startsWith(
            QStringLiteral("正确 1  CRC错误 0  异常应答 0  其他地址或功能码 0  应答不完整 0  无应答 0"
                           "  两个应答 1  事务号不符 2    往返中位数 1.00 ms")));
    }

    void summaryAndCsv()
    {
        TrafficModel model;
        SavingSink sink;
        TrafficWindow window(&model, &sink);
        const int trips[] = {1000, 2000, 3000, 4000, 100000};
        for (const int us : trips)
            model.add(exchangeOf("01030000 0002C40B", "0103040A 02119455 D4", Exchange::Correct, us));
        model.add(exchangeOf("01030000 0002C40B", "", Exchange::NoReply, -1));
        model.addLateBytes(2);
        model.addLateBytes(5);
        model.takePending();
        QCOMPARE(window.summaryText(),
                 QStringLiteral("正确 5  CRC错误 0  异常应答 0  其他地址或功能码 0  应答不完整 0  无应答 1"
                                "    往返中位数 3.00 ms  99% 100.00 ms    迟到字节 7"));

        QTemporaryDir dir;
        sink.path = dir.filePath(QStringLiteral("traffic.csv"));
        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdTrafficSave")), Qt::LeftButton);
        QFile file(sink.path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = file.readAll().split('\n');
        QCOMPARE(lines.size(), 1 + 6 + 1); // header, rows, nothing after the last CR LF
        QCOMPARE(lines[0], QStringLiteral("时间,发送命令,响应命令,往返(ms),结果\r").toUtf8());
        QCOMPARE(lines[6], QStringLiteral("2026-12-31 12:00:00.005,01 03 00 00 00 02 C4 0B,,,无应答\r").toUtf8());
        QVERIFY(sink.shown.isEmpty());

        // The failed one alone, and all again.
        auto *failedOnly = window.findChild<QCheckBox *>(QStringLiteral("chkTrafficFailedOnly"));
        QCOMPARE(failedOnly->text(), QStringLiteral("只显示失败的"));
        failedOnly->click();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.index(0, TrafficModel::Result).data().toString(), QStringLiteral("无应答"));
        QVERIFY(window.summaryText().startsWith(QStringLiteral("正确 5 ")));
        failedOnly->click();
        QCOMPARE(model.rowCount(), 6);

        QTest::mouseClick(window.findChild<QPushButton *>(QStringLiteral("cmdTrafficClear")), Qt::LeftButton);
        QCOMPARE(model.rowCount(), 0);
        QVERIFY(window.summaryText().endsWith(QStringLiteral("迟到字节 0")));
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
        for (int i = 0; i < 4 * 3600 * 20; ++i) {
            r.timeMs = start + i * 50;
            trend.addReading(r);
            QVERIFY(trend.pointCount() <= TrendWindow::kMaxPoints);
        }
        QVERIFY(trend.pointCount() > TrendWindow::kMaxPoints / 2);
        const int points = trend.pointCount();
        r.timeMs += 50;
        r.temperature.reset(); // no value shown: not plotted
        trend.addReading(r);
        r.temperature = 25.0;  // an error reading: not plotted
        r.registers = {0xFFFF, 4500};
        r.errorReading = true;
        trend.addReading(r);
        QCOMPARE(trend.pointCount(), points);
        QCOMPARE(trend.spanMs(), qint64(600'000));
    }
};

QTEST_MAIN(TstTraffic)
#include "tst_traffic.moc"
