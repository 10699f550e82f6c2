// ports.set, the user's port mapping and echo option: what each line reads
// as, what is written, and the file itself (atomic, only a regular file).

#include "core/PortOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using portoptions::Options;

Q_DECLARE_METATYPE(Options)

namespace {

Options options(const QMap<int, QString> &devices, bool echo = false)
{
    Options o;
    o.devices = devices;
    o.echoSuppression = echo;
    return o;
}

} // namespace

class TstPortOptions : public QObject
{
    Q_OBJECT

private slots:
    void parse_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<Options>("expected");

        QTest::newRow("empty") << QByteArray() << Options{};
        QTest::newRow("as written") << QByteArray("# HygroBench port options\nCOM4=/dev/ttyUSB0\nCOM16=tcp://10.0.0.5:4001\necho=on\n")
                                    << options({{4, "/dev/ttyUSB0"}, {16, "tcp://10.0.0.5:4001"}}, true);
        QTest::newRow("CR LF, BOM, spaces around") << QByteArray("\xEF\xBB\xBF" "COM1 = COM17 \r\necho=off\r\n")
                                                  << options({{1, "COM17"}});
        QTest::newRow("no end of line") << QByteArray("COM2=/dev/ttyACM0") << options({{2, "/dev/ttyACM0"}});
        QTest::newRow("non-ASCII device") << QByteArray("COM3=/dev/serial/by-id/usb-\xE6\xB8\xA9\xE5\xBA\xA6-if00\n")
                                          << options({{3, QString::fromUtf8("/dev/serial/by-id/usb-温度-if00")}});
        QTest::newRow("last line of a key wins") << QByteArray("COM4=/dev/ttyUSB0\nCOM4=/dev/ttyUSB1\necho=on\necho=off\n")
                                                 << options({{4, "/dev/ttyUSB1"}});
        QTest::newRow("empty value removes") << QByteArray("COM4=/dev/ttyUSB0\nCOM4=\n") << Options{};
        QTest::newRow("ports outside 1 to 16 and other spellings skipped")
            << QByteArray("COM0=/a\nCOM17=/b\nCOM04=/c\ncom5=/d\nCOM5x=/e\nCOM-1=/f\nCOM6=/g\n")
            << options({{6, "/g"}});
        QTest::newRow("a tab inside a device skips the line") << QByteArray("COM7=/dev/tty\tUSB0\nCOM8=/dev/ttyUSB8\n")
                                                              << options({{8, "/dev/ttyUSB8"}});
        QTest::newRow("unknown keys, comments, no equals skipped")
            << QByteArray("#COM1=/x\nbaud=9600\nCOM2\n=COM3\necho=yes\nCOM9=/dev/ttyS9\n") << options({{9, "/dev/ttyS9"}});
        QTest::newRow("equals inside the device") << QByteArray("COM10=tcp://host:502?a=b\n")
                                                  << options({{10, "tcp://host:502?a=b"}});
    }

    void parse()
    {
        QFETCH(QByteArray, content);
        QFETCH(Options, expected);
        const Options got = portoptions::parse(content);
        QCOMPARE(got.devices, expected.devices);
        QCOMPARE(got.echoSuppression, expected.echoSuppression);
    }

    void formatWritesWhatParseReads()
    {
        const Options o = options({{16, "tcp://10.0.0.5:4001"}, {4, "/dev/ttyUSB0"}, {2, QString::fromUtf8("/dev/温度")}}, true);
        const QByteArray written = portoptions::format(o);
        QCOMPARE(written, QByteArray("# HygroBench port options\nCOM2=/dev/\xE6\xB8\xA9\xE5\xBA\xA6\nCOM4=/dev/ttyUSB0\n"
                                     "COM16=tcp://10.0.0.5:4001\necho=on\n"));
        QVERIFY(portoptions::parse(written) == o);
        // What a line could not hold is not written: it would come back as something else.
        const Options bad = options({{1, "/dev/a\nCOM2=/dev/b"}, {3, " /dev/c"}, {17, "/dev/d"}, {5, "/dev/e"}});
        QCOMPARE(portoptions::format(bad), QByteArray("# HygroBench port options\nCOM5=/dev/e\necho=off\n"));
    }

    void fileBesideCommSet()
    {
        QCOMPARE(portoptions::pathBeside(QStringLiteral("/home/u/.config/HygroBench/comm.set")),
                 QStringLiteral("/home/u/.config/HygroBench/ports.set"));
        QCOMPARE(portoptions::pathBeside(QString()), QString());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ports.set"));
        QVERIFY(!portoptions::read(path));
        const Options o = options({{4, "/dev/ttyUSB0"}}, true);
        QString error;
        QVERIFY2(portoptions::write(path, o, &error), qPrintable(error));
        QVERIFY(portoptions::read(path) == o);
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ports.set")}); // no temporary left

        // Nowhere to save: said so, nothing made.
        QVERIFY(!portoptions::write(QString(), o, &error));
        QCOMPARE(error, QStringLiteral("No settings folder"));
    }

    void onlyRegularFiles()
    {
        QTemporaryDir dir;
        // A FIFO at the name: neither read (it would block start-up) nor replaced.
        const QString fifo = dir.filePath(QStringLiteral("ports.set"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!portoptions::read(fifo));
        QString error;
        QVERIFY(!portoptions::write(fifo, Options{}, &error));
        QCOMPARE(error, QStringLiteral("Not a regular file"));

        // A folder at the name: refused with the system's reason.
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(folder));
        QVERIFY(!portoptions::read(folder));
        QVERIFY(!portoptions::write(folder, Options{}, &error));
        QVERIFY(!error.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstPortOptions)
#include "tst_portoptions.moc"
