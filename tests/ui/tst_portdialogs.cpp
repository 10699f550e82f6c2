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

QList<SystemPort> twoPorts()
{
    return {{QStringLiteral("ttyUSB3"), kDevice, QStringLiteral("FT232R USB UART"), QStringLiteral("FTDI"),
             QStringLiteral("A10KZP3X"), 0x0403, 0x6001},
            {QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), QString(), QString(), QString(), -1, -1}};
}

// The window over a bus of simulated sensors that hears only kDevice, with
// comm.set "4,9600" (none when commSet is null) and ports.set mapping COM4
// to kDevice, both in the window's settings folder.
struct Bench
{
    QTemporaryDir dir;
    SimLink link;
    RecordingSink sink;
    WindowModel model{&link, dir.filePath(QStringLiteral("comm.set"))};
    MainWindow window{&model, &sink};
    int listed = 0;
    QList<SystemPort> systemPorts = twoPorts();

    explicit Bench(const QByteArray &ports = "COM4=/dev/ttyUSB3\n", const QByteArray &commSet = "4,9600\r\n")
    {
        link.setDevice(kDevice);
        if (!commSet.isNull())
            writeFile(dir.filePath(QStringLiteral("comm.set")), commSet);
        writeFile(optionsPath(), ports);
        window.setPortLister([this] {
            ++listed;
            return systemPorts;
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

    // The dialog opens on the entry the port list shows: the designed
    // "COM4" of a first start with no comm.set, the saved port, the
    // operator's pick, or the text typed into the list.
    void portMapOpensOnTheShownPort_data()
    {
        QTest::addColumn<QByteArray>("commSet");
        QTest::addColumn<int>("picked");   // -1: none
        QTest::addColumn<QString>("typed"); // null: none
        QTest::addColumn<int>("opensOn");

        QTest::newRow("first start") << QByteArray() << -1 << QString() << 4;
        QTest::newRow("saved port") << QByteArray("7,9600\r\n") << -1 << QString() << 7;
        QTest::newRow("picked") << QByteArray("7,9600\r\n") << 1 << QString() << 2;
        QTest::newRow("typed") << QByteArray() << -1 << QStringLiteral("COM12") << 12;
        QTest::newRow("typed, not a port") << QByteArray("7,9600\r\n") << -1 << QStringLiteral("COM17") << 7;
    }

    void portMapOpensOnTheShownPort()
    {
        QFETCH(QByteArray, commSet);
        QFETCH(int, picked);
        QFETCH(QString, typed);
        QFETCH(int, opensOn);

        Bench bench("", commSet);
        auto *list = bench.find<QComboBox>("Combo1");
        if (picked >= 0)
            list->setCurrentIndex(picked);
        if (!typed.isNull())
            list->setEditText(typed);
        bench.choose(QStringLiteral("端口映射…"));
        auto *dialog = bench.find<PortMapDialog>("dlgPortMap");
        QCOMPARE(dialog->currentPort(), opensOn);
        QCOMPARE(bench.find<QComboBox>("cboMapPort")->currentText(), QStringLiteral("COM%1").arg(opensOn));
    }

    // A device typed into the dialog that a line of ports.set cannot hold,
    // or that would not show as what it opens, is refused on "确定" with a
    // message naming its port and character; the dialog stays and the file
    // and the mapping in use are unchanged. Spaces at its ends are dropped.
    void portMapRefusesDevices_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("saved");  // null: refused
        QTest::addColumn<QString>("named");  // in the message

        const QString usb = QStringLiteral("/dev/ttyUSB5");
        QTest::newRow("plain") << usb << usb << QString();
        QTest::newRow("spaces at the ends") << QStringLiteral("  /dev/ttyUSB5 ") << usb << QString();
        QTest::newRow("ESC") << QStringLiteral("/dev/tty\x1bUSB5") << QString() << QStringLiteral("U+001B");
        QTest::newRow("CR inside") << QStringLiteral("/dev/tty\rUSB5") << QString() << QStringLiteral("U+000D");
        QTest::newRow("LF at the end") << QStringLiteral("/dev/ttyUSB5\n") << QString() << QStringLiteral("U+000A");
        QTest::newRow("NUL") << QString(usb + QChar(0)) << QString() << QStringLiteral("U+0000");
        QTest::newRow("right-to-left override") << QString(QChar(0x202E) + QStringLiteral("5BSUytt/ved/")) << QString()
                                                << QStringLiteral("U+202E");
        QTest::newRow("zero-width space") << QString(QStringLiteral("/dev/tty") + QChar(0x200B) + QStringLiteral("USB5"))
                                          << QString() << QStringLiteral("U+200B");
        QTest::newRow("line separator") << QString(usb + QChar(0x2028) + QStringLiteral("x")) << QString()
                                        << QStringLiteral("U+2028");
        QTest::newRow("ideographic space at the end") << QString(usb + QChar(0x3000)) << QString()
                                                      << QStringLiteral("首尾不能有空白");
        QTest::newRow("longer than a path") << QString(QStringLiteral("/dev/") + QString(4092, QLatin1Char('x')))
                                            << QString() << QStringLiteral("4096");
    }

    void portMapRefusesDevices()
    {
        QFETCH(QString, typed);
        QFETCH(QString, saved);
        QFETCH(QString, named);

        Bench bench;
        const QByteArray before = contentOf(bench.optionsPath());
        bench.choose(QStringLiteral("端口映射…"));
        auto *dialog = bench.find<PortMapDialog>("dlgPortMap");
        dialog->setCurrentPort(5);
        bench.find<QLineEdit>("txtMapDevice")->setText(typed);
        QTest::mouseClick(bench.find<QPushButton>("cmdMapOK"), Qt::LeftButton);
        const QString tip = bench.find<QComboBox>("Combo1")->itemData(4, Qt::ToolTipRole).toString();
        if (!saved.isNull()) {
            QVERIFY(bench.sink.messages.isEmpty());
            QVERIFY(!dialog->isVisible());
            QCOMPARE(portoptions::read(bench.optionsPath())->devices.value(5), saved);
            QCOMPARE(tip, saved);
            return;
        }
        QCOMPARE(bench.sink.messages.size(), 1);
        const QString text = bench.sink.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("设置未保存：COM5 的设备名")) && text.contains(named), qPrintable(text));
        QVERIFY(dialog->isVisible());
        QCOMPARE(contentOf(bench.optionsPath()), before);
        QCOMPARE(tip, QStringLiteral("/dev/ttyS4"));
        // The table says why instead of showing the name as if it were one.
        QVERIFY(rowTexts(bench.find<QTableWidget>("tblPortMap")->model(), 4)[2].startsWith(QStringLiteral("设备名")));
    }

    // Both tables' columns as wide as their texts (on one line), with long
    // descriptions, makers, serial numbers and mappings.
    void portMapColumnsFitTheirTexts()
    {
        Bench bench("COM4=/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10KZP3X-if00-port0\n");
        bench.systemPorts[0].description = QStringLiteral("FT232R USB UART, RS-485 converter with isolation");
        bench.systemPorts[0].manufacturer = QStringLiteral("Future Technology Devices International, Ltd");
        bench.systemPorts[0].serialNumber = QStringLiteral("A10KZP3X-0123456789");
        bench.window.show();
        bench.choose(QStringLiteral("端口映射…"));
        auto *dialog = bench.find<PortMapDialog>("dlgPortMap");
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        for (const char *name : {"tblSystemPorts", "tblPortMap"}) {
            const QAbstractItemView *view = bench.find<QTableWidget>(name);
            const auto *table = qobject_cast<const QTableView *>(view);
            for (int c = 0; c < view->model()->columnCount(); ++c) {
                QVERIFY2(table->columnWidth(c) >= view->sizeHintForColumn(c),
                         qPrintable(QStringLiteral("%1 column %2: %3 < %4")
                                        .arg(QLatin1String(name))
                                        .arg(c)
                                        .arg(table->columnWidth(c))
                                        .arg(view->sizeHintForColumn(c))));
            }
        }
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
