// The window's port menu in process, over simulated sensors: the options file
// read at start-up (mapped device opened, echo step on, tooltips), the port
// map dialog's listing and saving, and the scan dialog applied or closed in
// the middle of a scan (the port and the polling as they were).

#include "RecordingSink.h"
#include "SimLink.h"

#include "core/ModbusMaster.h"
#include "core/PortOptions.h"
#include "core/WindowModel.h"
#include "gui/TrafficModel.h"
#include "ui/MainWindow.h"
#include "ui/PortMapDialog.h"
#include "ui/ScanDialog.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

const QString kDevice = QStringLiteral("/dev/ttyUSB3");

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList rowTexts(const QAbstractItemModel *model, int row)
{
    QStringList texts;
    for (int c = 0; c < model->columnCount(); ++c)
        texts << model->index(row, c).data().toString();
    return texts;
}

// The window over a bus of simulated sensors that hears only kDevice, with
// comm.set "4,9600" and ports.set mapping COM4 to kDevice.
struct Bench
{
    QTemporaryDir dir;
    SimLink link;
    RecordingSink sink;
    WindowModel model{&link, dir.filePath(QStringLiteral("comm.set"))};
    MainWindow window{&model, &sink};
    int listed = 0;

    explicit Bench(const QByteArray &ports = "COM4=/dev/ttyUSB3\n")
    {
        link.setDevice(kDevice);
        writeFile(dir.filePath(QStringLiteral("comm.set")), "4,9600\r\n");
        writeFile(optionsPath(), ports);
        window.usePortOptions(optionsPath(), [this] {
            ++listed;
            return QList<SystemPort>{
                {QStringLiteral("ttyUSB3"), kDevice, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
                 QStringLiteral("A10KZP3X"), 0x0403, 0x6001},
                {QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), QString(), QString(), QString(), -1, -1}};
        });
        model.start();
    }

    QString optionsPath() const { return dir.filePath(QStringLiteral("ports.set")); }

    // Right-clicks the group "串口设置" and chooses `entry` of its menu.
    void choose(const QString &entry)
    {
        auto *group = window.findChild<QGroupBox *>(QStringLiteral("Frame5"));
        QTimer::singleShot(0, &window, [entry] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            QVERIFY(menu);
            const QList<QAction *> actions = menu->actions();
            for (QAction *action : actions) {
                if (action->text() == entry) {
                    menu->close();
                    action->trigger();
                    return;
                }
            }
            menu->close();
            QFAIL(qPrintable(QStringLiteral("no entry ") + entry));
        });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(4, 4), group->mapToGlobal(QPoint(4, 4)));
        QApplication::sendEvent(group, &event);
    }

    template <typename T>
    T *find(const char *name) const
    {
        T *found = window.findChild<T *>(QLatin1String(name));
        if (!found)
            qFatal("no %s", name);
        return found;
    }
};

} // namespace

class TstPortDialogs : public QObject
{
    Q_OBJECT

private slots:
    void optionsReadAtStart()
    {
        Bench bench("COM4=/dev/ttyUSB3\nCOM9=tcp://127.0.0.1:4001\necho=on\n");
        QVERIFY(bench.link.isOpen());
        QCOMPARE(bench.link.opened, (LinkSettings{kDevice, 9600}));
        QVERIFY(bench.model.master()->echoSuppression());
        auto *ports = bench.find<QComboBox>("Combo1");
        QCOMPARE(ports->itemData(3, Qt::ToolTipRole).toString(), kDevice);
        QCOMPARE(ports->itemData(8, Qt::ToolTipRole).toString(), QStringLiteral("tcp://127.0.0.1:4001"));
        QCOMPARE(ports->toolTip(), kDevice);
    }

    void portMapListsSavesOrStays()
    {
        Bench bench;
        bench.choose(QStringLiteral("端口映射…"));
        auto *dialog = bench.find<PortMapDialog>("dlgPortMap");
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->currentPort(), 4);
        auto *listed = bench.find<QTableWidget>("tblSystemPorts");
        QCOMPARE(listed->rowCount(), 2);
        QCOMPARE(rowTexts(listed->model(), 0), (QStringList{kDevice, "FT232R USB UART", "FTDI", "A10KZP3X", "0403:6001"}));
        QCOMPARE(rowTexts(listed->model(), 1), (QStringList{"/dev/ttyS0", "", "", "", ""}));

        // The second system port for COM7, picked from the list.
        dialog->setCurrentPort(7);
        listed->selectRow(1);
        QTest::mouseClick(bench.find<QPushButton>("cmdUseSelected"), Qt::LeftButton);
        QCOMPARE(bench.find<QLineEdit>("txtMapDevice")->text(), QStringLiteral("/dev/ttyS0"));
        QCOMPARE(rowTexts(bench.find<QTableWidget>("tblPortMap")->model(), 6),
                 (QStringList{"COM7", "/dev/ttyS0", "/dev/ttyS0"}));
        QTest::mouseClick(bench.find<QPushButton>("cmdRefreshPorts"), Qt::LeftButton);
        QCOMPARE(bench.listed, 2);

        // A folder where ports.set should be: the save fails, says why, the dialog stays.
        QVERIFY(QFile::remove(bench.optionsPath()));
        QVERIFY(QDir().mkdir(bench.optionsPath()));
        QTest::mouseClick(bench.find<QPushButton>("cmdMapOK"), Qt::LeftButton);
        QCOMPARE(bench.sink.messages.size(), 1);
        QVERIFY2(bench.sink.messages[0].text.startsWith(QStringLiteral("设置保存失败：无法写入 ")),
                 qPrintable(bench.sink.messages[0].text));
        QVERIFY(dialog->isVisible());
        QCOMPARE(bench.find<QComboBox>("Combo1")->itemData(6, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS6"));

        QVERIFY(QDir().rmdir(bench.optionsPath()));
        QTest::mouseClick(bench.find<QPushButton>("cmdMapOK"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(contentOf(bench.optionsPath()),
                 QByteArray("# HygroBench port options\nCOM4=/dev/ttyUSB3\nCOM7=/dev/ttyS0\necho=off\n"));
        QCOMPARE(bench.find<QComboBox>("Combo1")->itemData(6, Qt::ToolTipRole).toString(), QStringLiteral("/dev/ttyS0"));
        // The open port is not touched; the mapping is used from the next pick on.
        QCOMPARE(bench.link.opened, (LinkSettings{kDevice, 9600}));
    }

    void scanAppliedWithoutSaving()
    {
        Bench bench;
        bench.link.setSensors({7});
        bench.link.setLine(19200);
        bench.choose(QStringLiteral("搜索设备…"));
        auto *dialog = bench.find<ScanDialog>("dlgScan");
        dialog->setProbeTimeout(5);
        bench.find<QLineEdit>("txtScanTo")->setText(QStringLiteral("10"));
        QSignalSpy ended(dialog, &ScanDialog::scanEnded);
        QTest::mouseClick(bench.find<QPushButton>("cmdScanStart"), Qt::LeftButton);
        QVERIFY(ended.wait(10000));
        const QAbstractItemModel *found = bench.find<QTableView>("tblScan")->model();
        QCOMPARE(found->rowCount(), 2);
        // The address read and register 0 at 7, at 19200 only.
        QCOMPARE(rowTexts(found, 0).mid(0, 3), (QStringList{"19200", "7", "读地址应答"}));
        QCOMPARE(rowTexts(found, 1).mid(0, 3), (QStringList{"19200", "7", "25.00 ℃ (2500)"}));
        // A lone sensor: the address read at each rate (the window's 9600
        // first), its confirmation, and the scan ends with it chosen.
        QCOMPARE(bench.find<QProgressBar>("prgScan")->value(), 5);
        QCOMPARE(bench.find<QProgressBar>("prgScan")->maximum(), 5);
        QCOMPARE(bench.link.unheard.first(), QByteArray::fromHex("FA25020000" "0199FE"));
        QCOMPARE(bench.link.unheard.size(), 3);
        QCOMPARE(bench.find<QTableView>("tblScan")->selectionModel()->selectedRows().value(0).row(), 1);
        QCOMPARE(bench.link.opened, (LinkSettings{kDevice, 9600})); // put back

        QTest::mouseClick(bench.find<QPushButton>("cmdScanApply"), Qt::LeftButton);
        QVERIFY(!dialog->isVisible());
        QCOMPARE(bench.find<QComboBox>("Combo2")->currentText(), QStringLiteral("19200"));
        QCOMPARE(bench.find<QLineEdit>("txtStationID")->text(), QStringLiteral("7"));
        QCOMPARE(bench.find<QLineEdit>("txtSetID_0")->text(), QStringLiteral("7"));
        QCOMPARE(bench.model.input(Field::StationId), QStringLiteral("7"));
        QCOMPARE(bench.model.rate(), 9600);
        QCOMPARE(contentOf(bench.dir.filePath(QStringLiteral("comm.set"))), QByteArray("4,9600\r\n"));
        QVERIFY(bench.sink.messages.isEmpty());

        // The scan has given the line back: polling ticks send again, to the
        // applied address (at 9600, which the sensor does not hear).
        const qsizetype sent = bench.link.unheard.size();
        bench.model.setInput(Field::Period, QStringLiteral("50"));
        bench.model.startPolling();
        QTRY_VERIFY(bench.link.unheard.size() >= sent + 2);
        bench.model.stopPolling();
        QCOMPARE(bench.link.unheard.last().left(6), QByteArray::fromHex("070300000002"));
    }

    // A device server on COM4: the rate ticks are off and say why, one pass
    // at the server's rate, and 应用 leaves the rate list as it is.
    void scanOfADeviceServer()
    {
        Bench bench("COM4=tcp://127.0.0.1:4001\n");
        bench.link.setDevice(QString()); // the server connects
        bench.link.setSensors({3});
        bench.link.setLine(0);
        bench.choose(QStringLiteral("搜索设备…"));
        auto *dialog = bench.find<ScanDialog>("dlgScan");
        dialog->setProbeTimeout(5);
        QVERIFY(!bench.find<QCheckBox>("chkRate_9600")->isEnabled());
        QVERIFY(!bench.find<QLabel>("lblScanServerRate")->text().isEmpty());
        bench.find<QLineEdit>("txtScanTo")->setText(QStringLiteral("5"));
        QSignalSpy ended(dialog, &ScanDialog::scanEnded);
        QTest::mouseClick(bench.find<QPushButton>("cmdScanStart"), Qt::LeftButton);
        QVERIFY(ended.wait(10000));
        const QAbstractItemModel *found = bench.find<QTableView>("tblScan")->model();
        QCOMPARE(found->rowCount(), 2);
        QCOMPARE(rowTexts(found, 1).mid(0, 3), (QStringList{"服务器", "3", "25.00 ℃ (2500)"}));
        QCOMPARE(bench.link.heard.size(), 2); // the address read and its confirmation, once
        QVERIFY(!bench.link.isOpen()); // closed before the scan (the window's open was refused), so after
        QTest::mouseClick(bench.find<QPushButton>("cmdScanApply"), Qt::LeftButton);
        QCOMPARE(bench.find<QComboBox>("Combo2")->currentText(), QStringLiteral("9600"));
        QCOMPARE(bench.find<QLineEdit>("txtStationID")->text(), QStringLiteral("3"));
    }

    // Polling while the dialog is closed in the middle of a scan: no tick
    // sent a request meanwhile, the port is back at its rate, and polling
    // goes on by itself.
    void closedMidScan()
    {
        Bench bench;
        bench.link.setSensors({1});
        bench.link.setLine(9600);
        bench.model.setInput(Field::Period, QStringLiteral("50"));
        bench.model.startPolling();
        QTRY_VERIFY(bench.link.heard.size() >= 2);

        bench.choose(QStringLiteral("搜索设备…"));
        auto *dialog = bench.find<ScanDialog>("dlgScan");
        dialog->setProbeTimeout(30);
        const QByteArray poll = QByteArray::fromHex("010300000002C40B");
        // 9600 first, the sensors' rate, so the scan's frames are heard too;
        // past the lone sensor, over the whole bus.
        QTest::mouseClick(bench.find<QCheckBox>("chkRate_4800"), Qt::LeftButton);
        bench.find<QCheckBox>("chkScanWholeBus")->click();
        const int heardBefore = int(bench.link.heard.size());
        QTest::mouseClick(bench.find<QPushButton>("cmdScanStart"), Qt::LeftButton);
        const QString cycles = bench.find<QLabel>("lblCounter")->text();
        QTRY_VERIFY(bench.find<QProgressBar>("prgScan")->value() >= 10);
        QVERIFY(dialog->isScanning());
        // From the scan's first probe on, the scan's frames alone.
        const QList<QByteArray> heard = bench.link.heard.mid(heardBefore);
        const qsizetype first = heard.indexOf(QByteArray::fromHex("FA25020000" "0199FE"));
        QVERIFY(first >= 0);
        QVERIFY(!heard.mid(first).contains(poll));

        dialog->close();
        QCOMPARE(bench.link.opened, (LinkSettings{kDevice, 9600}));
        QVERIFY(bench.link.isOpen());
        QCOMPARE(bench.find<QLabel>("lblCounter")->text(), cycles);
        const int before = int(bench.link.heard.count(poll));
        QTRY_VERIFY(bench.link.heard.count(poll) >= before + 2);
        QTRY_COMPARE(bench.find<QLineEdit>("txtValue_0")->text(), QStringLiteral("25.00"));

        // The traffic table holds the polling alone; the scan's are counted apart.
        auto *traffic = bench.window.findChild<TrafficModel *>();
        traffic->takePending();
        QVERIFY(traffic->rowCount() >= before + 2);
        const QString pollText = QString::fromLatin1(poll.toHex(' ').toUpper());
        for (int row = 0; row < traffic->rowCount(); ++row)
            QCOMPARE(traffic->index(row, TrafficModel::Request).data().toString(), pollText);
        QVERIFY(traffic->scanExchanges() >= 10);
    }
};

QTEST_MAIN(TstPortDialogs)
#include "tst_portdialogs.moc"
