// The traffic window says when the line is Modbus TCP, whose frames it shows
// as RTU frames.

#include "RecordingSink.h"
#include "SimLink.h"

#include "core/WindowModel.h"
#include "ui/MainWindow.h"
#include "ui/TrafficWindow.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

// Runs the main window on a simulated link for three kinds of device and checks the note about the
// line in the traffic window. A row's device string goes into an environment variable, start-up
// resolves COM4 from comm.set to that device, and the link's record of what was opened confirms
// it. F2 then brings up the traffic window, whose label must carry the note, or stay hidden where
// the note is empty.
class TstTrafficLine : public QObject
{
    Q_OBJECT

private slots:
    void lineNamed_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("note");
        QTest::newRow("Modbus TCP") << "mbtcp://192.168.1.30"
                                    << "线路：Modbus TCP（mbtcp://192.168.1.30），帧按 RTU 显示，地址即单元号";
        QTest::newRow("a device server") << "tcp://192.168.1.20:4001" << "";
        QTest::newRow("a serial port") << "/dev/ttyUSB3" << "";
    }
    void lineNamed()
    {
        QFETCH(QString, device);
        QFETCH(QString, note);
        qputenv("HYGROBENCH_COM4", device.toUtf8());
        QTemporaryDir dir;
        QFile commSet(dir.filePath(QStringLiteral("comm.set")));
        QVERIFY(commSet.open(QIODevice::WriteOnly) && commSet.write("4,9600\r\n") == 8);
        commSet.close();
        SimLink link;
        RecordingSink sink;
        WindowModel model{&link, commSet.fileName()};
        MainWindow window{&model, &sink};
        model.start();
        // Cleared before the next check, because a failing QCOMPARE returns at once and would
        // leave the variable set for the following rows.
        qunsetenv("HYGROBENCH_COM4");
        QCOMPARE(link.opened.device, device);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_F2);
        auto *traffic = window.findChild<TrafficWindow *>(QStringLiteral("frmTraffic"));
        QVERIFY(traffic);
        auto *line = traffic->findChild<QLabel *>(QStringLiteral("lblTrafficLine"));
        QCOMPARE(line->text(), note);
        QTRY_COMPARE(line->isVisible(), !note.isEmpty());
    }
};

QTEST_MAIN(TstTrafficLine)
#include "tst_trafficline.moc"
