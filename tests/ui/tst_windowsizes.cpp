// The traffic and trend windows, opened beside a main window on a screen
// with little room around it, keep a size in which their table and plot can
// be read.

#include "gui/TrafficModel.h"
#include "ui/MessageSink.h"
#include "ui/TrafficWindow.h"
#include "ui/TrendWindow.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>

#include <memory>

namespace {

class QuietSink : public MessageSink
{
public:
    void show(QWidget *, const Message &) override {}
    QString chooseSaveFile(QWidget *, const QString &, const QString &, const QString &, SaveMode) override
    {
        return {};
    }
};

} // namespace

class TstWindowSizes : public QObject
{
    Q_OBJECT

private slots:
    void readableBesideTheWindow_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("room"); // below the main window; less above it and at its sides
        // 252 is the room a 1280 x 900 screen leaves above and below the
        // tool's window centred on it.
        for (const char *window : {"traffic", "trend"}) {
            for (const int room : {252, 330})
                QTest::addRow("%s, %d pixels below", window, room) << QString::fromLatin1(window) << room;
        }
    }

    void readableBesideTheWindow()
    {
        QFETCH(QString, window);
        QFETCH(int, room);
        const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget owner; // as large as the tool's window
        owner.resize(647, 395);
        const QSize frame = owner.frameGeometry().size() - owner.size();
        owner.move(available.left() + 40, available.bottom() + 1 - room - frame.height() - 395 - 8);
        owner.show();
        QVERIFY(QTest::qWaitForWindowExposed(&owner));
        QVERIFY(owner.frameGeometry().top() - available.top() < room);

        TrafficModel model;
        QuietSink sink;
        std::unique_ptr<QWidget> opened;
        if (window == QLatin1String("traffic"))
            opened = std::make_unique<TrafficWindow>(&model, &sink, &owner);
        else
            opened = std::make_unique<TrendWindow>(&owner);
        opened->show();
        QVERIFY(QTest::qWaitForWindowExposed(opened.get()));
        QCoreApplication::processEvents();

        if (auto *table = opened->findChild<QTableView *>(QStringLiteral("tblTraffic"))) {
            const int rows = table->viewport()->height() / table->verticalHeader()->defaultSectionSize();
            QVERIFY2(rows >= 10, qPrintable(QString::number(rows))); // ten rows at least to read
            QCOMPARE(table->horizontalScrollBar()->maximum(), 0); // every column in sight
        } else {
            auto *view = opened->findChild<QChartView *>(QStringLiteral("chartTrend"));
            QVERIFY(view);
            const qreal plot = view->chart()->plotArea().height();
            const int lines = opened->fontMetrics().height();
            // A plot to read: ten lines of text tall at least.
            QVERIFY2(plot >= 10 * lines, qPrintable(QStringLiteral("%1 px, lines of %2 px").arg(plot).arg(lines)));
        }
    }
};

QTEST_MAIN(TstWindowSizes)
#include "tst_windowsizes.moc"
