// Where the modules are looked for, and a module that is missing or of
// another version refused with a reason that names it.
#include "modules/ModuleLoader.h"
#include "modules/NetSocket.h"

#include <QCoreApplication>
#include <QDir>
#include <QTest>

// Checks the module loader in two steps: which directories it derives from the program's own
// directory, and what it reports when a module cannot be used. The first works on path texts
// alone; the second calls resolve on file names and compares the complete reason.
class TstModuleLoader : public QObject
{
    Q_OBJECT

private slots:
    void searchDirs_data()
    {
        QTest::addColumn<QString>("exeDir");
        QTest::addColumn<QStringList>("dirs");
        const QString lib = QStringLiteral("usr/lib/x86_64-linux-gnu/hygrobench");
        // When the program's directory ends in usr/bin, what stands before it is the root, and the
        // library directory is added under that root, after the program's own.
        QTest::newRow("installed under /") << "/usr/bin" << QStringList{"/usr/bin", "/" + lib};
        // The closing slash must disappear from the result.
        QTest::newRow("unpacked under a root") << "/tmp/root/usr/bin/"
                                               << QStringList{"/tmp/root/usr/bin", "/tmp/root/" + lib};
        QTest::newRow("portable folder") << "/home/tech/HygroBench" << QStringList{"/home/tech/HygroBench"};
        // The characters match but the folder is xusr, so the comparison has to respect whole path
        // components.
        QTest::newRow("ends like bin, is not") << "/opt/xusr/bin" << QStringList{"/opt/xusr/bin"};
    }

    void searchDirs()
    {
        QFETCH(QString, exeDir);
        QFETCH(QStringList, dirs);
        QCOMPARE(modules::searchDirs(exeDir, QStringLiteral("usr/bin"),
                                     QStringLiteral("usr/lib/x86_64-linux-gnu/hygrobench")),
                 dirs);
    }

    void refusesWithAReason_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("reason");
        const QString here = QCoreApplication::applicationDirPath();
        // The reason names the directory searched. One is expected, which holds as long as the
        // test itself does not run from a usr/bin.
        QTest::newRow("missing") << "hb-no-such-module.so"
                                 << QStringLiteral("the module hb-no-such-module.so cannot be loaded: it is not in %1")
                                        .arg(here);
        // This module has to lie beside the test program and report a version one above the
        // current one.
        QTest::newRow("another version")
            << HB_WRONG_VERSION_MODULE
            << QStringLiteral("the module %1 is of version %2; this program needs version %3")
                   .arg(QDir(here).filePath(QStringLiteral(HB_WRONG_VERSION_MODULE)))
                   .arg(kNetModuleVersion + 1)
                   .arg(kNetModuleVersion);
    }

    void refusesWithAReason()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, reason);
        for (int attempt = 0; attempt < 2; ++attempt) { // refused again, not remembered as loaded
            QString error;
            QVERIFY(!modules::resolve(fileName, HYGROBENCH_NET_VERSION_ENTRY, kNetModuleVersion,
                                      HYGROBENCH_NET_SOCKET_ENTRY, &error));
            QCOMPARE(error, reason);
        }
    }
};

// No window is needed, but applicationDirPath() needs an application object.
QTEST_GUILESS_MAIN(TstModuleLoader)
#include "tst_moduleloader.moc"
