// Where comm.set is read and saved: beside the executable for a portable
// copy, in the user's configuration folder for an installed program, which
// reads a site-wide default beside the executable until the user saves.

#include "FakeLink.h"

#include "core/CommSettings.h"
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
    void locate_data();
    void locate();
    void installedProgramSavesItsOwnFile();
};

void TstSettingsPath::locate_data()
{
    QTest::addColumn<QString>("userConfigDir");
    QTest::addColumn<bool>("exeDirWritable");
    QTest::addColumn<bool>("userFileExists");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("write");

    const QString beside = QStringLiteral("/opt/hb/comm.set");
    const QString own = QStringLiteral("/home/op/.config/HygroBench/comm.set");
    const QString config = QStringLiteral("/home/op/.config/HygroBench");
    QTest::newRow("portable copy") << config << true << false << beside << beside;
    QTest::newRow("portable copy ignores the user's file") << config << true << true << beside << beside;
    QTest::newRow("installed, user has saved") << config << false << true << own << own;
    QTest::newRow("installed, site default until the user saves") << config << false << false << beside << own;
    QTest::newRow("installed, no home folder") << QString() << false << false << beside << beside;
}

void TstSettingsPath::locate()
{
    QFETCH(QString, userConfigDir);
    QFETCH(bool, exeDirWritable);
    QFETCH(bool, userFileExists);
    QFETCH(QString, read);
    QFETCH(QString, write);

    const commset::Paths paths =
        commset::locate(QStringLiteral("/opt/hb"), userConfigDir, exeDirWritable, userFileExists);
    QCOMPARE(paths.read, read);
    QCOMPARE(paths.write, write);
}

// Two starts of an installed program, paths chosen as main() does: the first
// opens the site default's port, its save goes to the user's file and leaves
// the default alone; the second start opens what the user saved.
void TstSettingsPath::installedProgramSavesItsOwnFile()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString exeDir = root.filePath(QStringLiteral("bin"));
    const QString userDir = root.filePath(QStringLiteral("config/HygroBench"));
    QVERIFY(QDir().mkpath(exeDir));
    QVERIFY(QDir().mkpath(userDir));
    const QString sitePath = QDir(exeDir).filePath(QStringLiteral("comm.set"));
    QString error;
    QVERIFY2(commset::write(sitePath, {3, 19200}, &error), qPrintable(error));

    auto startInstalled = [&](FakeLink *link) {
        const commset::Paths paths = commset::locate(
            exeDir, userDir, false, QFileInfo::exists(QDir(userDir).filePath(QStringLiteral("comm.set"))));
        auto model = std::make_unique<WindowModel>(link, paths.write);
        model->setSettingsReadPath(paths.read);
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

    FakeLink second;
    const std::unique_ptr<WindowModel> restarted = startInstalled(&second);
    QCOMPARE(second.log, QStringList{QStringLiteral("open 2 4800")});
}

QTEST_GUILESS_MAIN(TstSettingsPath)
#include "tst_settingspath.moc"
