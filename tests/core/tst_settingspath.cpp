// Where comm.set is read and saved: beside the executable for a portable
// copy; in the user's configuration folder for an installed program, whoever
// runs it, which reads the site-wide default until the user saves; and for a
// copy in a folder the user may not write, the user's file, reading the one
// beside the executable until the user saves. The port options file lives
// beside the comm.set that saving writes.

#include "FakeLink.h"

#include "core/CommSettings.h"
#include "core/ModbusMaster.h"
#include "core/SettingsFiles.h"
#include "core/WindowModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

class TstSettingsPath : public QObject
{
    Q_OBJECT

private slots:
    void siteDefault_data();
    void siteDefault();
    void locate_data();
    void locate();
    void installedProgramSavesItsOwnFile();
};

void TstSettingsPath::siteDefault_data()
{
    QTest::addColumn<QString>("exeDir");
    QTest::addColumn<QString>("binDir");
    QTest::addColumn<QString>("site");

    const QString usrBin = QStringLiteral("usr/bin");
    QTest::newRow("/usr/bin") << QStringLiteral("/usr/bin") << usrBin << QStringLiteral("/etc/hygrobench/comm.set");
    QTest::newRow("/usr/bin/") << QStringLiteral("/usr/bin/") << usrBin << QStringLiteral("/etc/hygrobench/comm.set");
    QTest::newRow("unpacked under a root") << QStringLiteral("/tmp/pkg/root/usr/bin") << usrBin
                                           << QStringLiteral("/tmp/pkg/root/etc/hygrobench/comm.set");
    QTest::newRow("a local prefix") << QStringLiteral("/usr/local/bin") << QStringLiteral("usr/local/bin")
                                    << QStringLiteral("/etc/hygrobench/comm.set");
    QTest::newRow("another prefix's bin") << QStringLiteral("/usr/local/bin") << usrBin << QString();
    QTest::newRow("a folder of its own") << QStringLiteral("/home/op/hygrobench") << usrBin << QString();
    QTest::newRow("a name ending in usr") << QStringLiteral("/opt/myusr/bin") << usrBin << QString();
    QTest::newRow("the layout's bin inside another") << QStringLiteral("/usr/bin/tools") << usrBin << QString();
}

void TstSettingsPath::siteDefault()
{
    QFETCH(QString, exeDir);
    QFETCH(QString, binDir);
    QFETCH(QString, site);

    QCOMPARE(commset::siteDefault(exeDir, binDir, QStringLiteral("etc/hygrobench")), site);
}

void TstSettingsPath::locate_data()
{
    QTest::addColumn<QString>("siteDefault");
    QTest::addColumn<QString>("userConfigDir");
    QTest::addColumn<bool>("exeDirWritable");
    QTest::addColumn<bool>("userFileExists");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("write");

    const QString beside = QStringLiteral("/opt/hb/comm.set");
    const QString own = QStringLiteral("/home/op/.config/HygroBench/comm.set");
    const QString config = QStringLiteral("/home/op/.config/HygroBench");
    const QString site = QStringLiteral("/etc/hygrobench/comm.set");
    const QString none;
    QTest::newRow("portable copy") << none << config << true << false << beside << beside;
    QTest::newRow("portable copy ignores the user's file") << none << config << true << true << beside << beside;
    QTest::newRow("unwritable folder, user has saved") << none << config << false << true << own << own;
    QTest::newRow("unwritable folder, default beside until the user saves")
        << none << config << false << false << beside << own;
    QTest::newRow("unwritable folder, no home folder") << none << QString() << false << false << beside << beside;
    QTest::newRow("installed, site default until the user saves") << site << config << false << false << site << own;
    QTest::newRow("installed, user has saved") << site << config << false << true << own << own;
    QTest::newRow("installed, run by root: its own file too") << site << config << true << false << site << own;
    QTest::newRow("installed, no home folder: nowhere to save") << site << QString() << true << true << site << none;
}

void TstSettingsPath::locate()
{
    QFETCH(QString, siteDefault);
    QFETCH(QString, userConfigDir);
    QFETCH(bool, exeDirWritable);
    QFETCH(bool, userFileExists);
    QFETCH(QString, read);
    QFETCH(QString, write);

    const commset::Paths paths =
        commset::locate(QStringLiteral("/opt/hb"), siteDefault, userConfigDir, exeDirWritable, userFileExists);
    QCOMPARE(paths.read, read);
    QCOMPARE(paths.write, write);
}

// Two starts of a program installed under a root of its own, paths chosen as
// main() does, its folder writable as root has it: the first opens the site
// default's port, its save goes to the user's file and leaves the folder and
// the default alone; the second start opens what the user saved.
void TstSettingsPath::installedProgramSavesItsOwnFile()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString exeDir = root.filePath(QStringLiteral("usr/bin"));
    const QString userDir = root.filePath(QStringLiteral("home/op/.config/HygroBench"));
    QVERIFY(QDir().mkpath(exeDir));
    QVERIFY(QDir().mkpath(userDir));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("etc/hygrobench"))));
    const QString sitePath = root.filePath(QStringLiteral("etc/hygrobench/comm.set"));
    QCOMPARE(commset::siteDefault(exeDir, QStringLiteral("usr/bin"), QStringLiteral("etc/hygrobench")), sitePath);
    QString error;
    QVERIFY2(commset::write(sitePath, {3, 19200}, &error), qPrintable(error));

    auto startInstalled = [&](FakeLink *link) {
        const commset::Paths paths = commset::locate(
            exeDir, sitePath, userDir, true, QFileInfo::exists(QDir(userDir).filePath(QStringLiteral("comm.set"))));
        auto model = std::make_unique<WindowModel>(link, SettingsFiles(paths));
        model->start();
        return model;
    };

    FakeLink first;
    const std::unique_ptr<WindowModel> model = startInstalled(&first);
    QCOMPARE(first.log, QStringList{QStringLiteral("open 3 19200")});
    QStringList texts;
    connect(model.get(), &WindowModel::messageRaised, this, [&texts](const Message &m) { texts << m.text; });
    model->saveSettings(1, int(WindowModel::rateNames().indexOf(QStringLiteral("4800"))));
    QCOMPARE(texts, QStringList{QStringLiteral("串口设置保存成功")});
    QCOMPARE(contentOf(QDir(userDir).filePath(QStringLiteral("comm.set"))), QByteArray("2,4800\r\n"));
    QCOMPARE(contentOf(sitePath), QByteArray("3,19200\r\n"));
    // The port options go beside the user's comm.set too.
    portoptions::Options echo;
    echo.echoSuppression = true;
    QVERIFY(model->setPortOptions(echo));
    QCOMPARE(contentOf(QDir(userDir).filePath(QStringLiteral("ports.set"))),
             QByteArray("# HygroBench port options\necho=on\n"));
    QCOMPARE(QDir(exeDir).entryList(QDir::Files), QStringList());
    QCOMPARE(QDir(root.filePath(QStringLiteral("etc/hygrobench"))).entryList(QDir::Files),
             QStringList{QStringLiteral("comm.set")});

    FakeLink second;
    const std::unique_ptr<WindowModel> restarted = startInstalled(&second);
    QCOMPARE(second.log, QStringList{QStringLiteral("open 2 4800")});
    QVERIFY(restarted->master()->echoSuppression());
}

QTEST_GUILESS_MAIN(TstSettingsPath)
#include "tst_settingspath.moc"
