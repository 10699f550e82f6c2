// ports.set, the user's port mapping and echo option: what each line reads
// as, what is written, and the file itself (atomic, only a regular file).

#include "core/PortOptions.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using portoptions::Options;

// Checks the text form of the port options in both directions and then the file that holds it. The
// parse table gives raw bytes and the Options they must produce; later tests format Options and
// parse them back, then read and write real files in temporary folders that are removed when each
// test ends. Reading a file gives an optional, empty when the file is missing, too large or not a
// regular file, while writing reports success and explains a refusal through an error string.
// Declaring the metatype lets Options be a column in a test table.
Q_DECLARE_METATYPE(Options)

namespace {

// Builds an expected value in one expression. Echo defaults to off, so a table row names it only
// when the content turns it on.
Options options(const QMap<int, QString> &devices, bool echo = false)
{
    Options o;
    o.devices = devices;
    o.echoSuppression = echo;
    return o;
}

// size bytes of comment lines, then tail.
QByteArray padded(qint64 size, const QByteArray &tail)
{
    // Full lines take 80 bytes and the last one takes whatever room is left, newline included, so
    // the padding is exactly size bytes. For 65,526 bytes that is 819 full lines and one of 6
    // bytes.
    QByteArray out;
    while (out.size() < size) {
        const qint64 room = size - out.size();
        out += room > 80 ? QByteArray(79, '#') + '\n' : QByteArray(room - 1, '#') + '\n';
    }
    return out + tail;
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
        // The literal is split after the BOM because a hex escape runs on over any hex digits that
        // follow, and the C of COM1 is one.
        QTest::newRow("CR LF, BOM, spaces around") << QByteArray("\xEF\xBB\xBF" "COM1 = COM17 \r\necho=off\r\n")
                                                  << options({{1, "COM17"}});
        QTest::newRow("no end of line") << QByteArray("COM2=/dev/ttyACM0") << options({{2, "/dev/ttyACM0"}});
        QTest::newRow("non-ASCII device") << QByteArray("COM3=/dev/serial/by-id/usb-\xE6\xB8\xA9\xE5\xBA\xA6-if00\n")
                                          << options({{3, QString::fromUtf8("/dev/serial/by-id/usb-温度-if00")}});
        // Applies to echo as well: on and then off leaves it off.
        QTest::newRow("last line of a key wins") << QByteArray("COM4=/dev/ttyUSB0\nCOM4=/dev/ttyUSB1\necho=on\necho=off\n")
                                                 << options({{4, "/dev/ttyUSB1"}});
        // An empty device is not stored as an empty string; it takes back the mapping made by the
        // line before.
        QTest::newRow("empty value removes") << QByteArray("COM4=/dev/ttyUSB0\nCOM4=\n") << Options{};
        // The key must be COM in capitals and a plain number without a leading zero, so COM04 does
        // not count as a second name for COM4.
        QTest::newRow("ports outside 1 to 16 and other spellings skipped")
            << QByteArray("COM0=/a\nCOM17=/b\nCOM04=/c\ncom5=/d\nCOM5x=/e\nCOM-1=/f\nCOM6=/g\n")
            << options({{6, "/g"}});
        QTest::newRow("a tab inside a device skips the line") << QByteArray("COM7=/dev/tty\tUSB0\nCOM8=/dev/ttyUSB8\n")
                                                              << options({{8, "/dev/ttyUSB8"}});
        // echo=yes is neither on nor off, so it is passed over and echo stays off.
        QTest::newRow("unknown keys, comments, no equals skipped")
            << QByteArray("#COM1=/x\nbaud=9600\nCOM2\n=COM3\necho=yes\nCOM9=/dev/ttyS9\n") << options({{9, "/dev/ttyS9"}});
        // Only the first equals sign separates key and value; the later one belongs to the device.
        QTest::newRow("equals inside the device") << QByteArray("COM10=tcp://host:502?a=b\n")
                                                  << options({{10, "tcp://host:502?a=b"}});
        QTest::newRow("CR line ends") << QByteArray("# HygroBench port options\rCOM4=/dev/ttyUSB0\recho=on\rCOM5=/dev/ttyUSB1")
                                      << options({{4, "/dev/ttyUSB0"}, {5, "/dev/ttyUSB1"}}, true);
        QTest::newRow("LF, CR LF and CR mixed") << QByteArray("COM1=/a\nCOM2=/b\r\nCOM3=/c\rCOM4=/d\n\r")
                                                << options({{1, "/a"}, {2, "/b"}, {3, "/c"}, {4, "/d"}});
        // Spaces are trimmed around the key but not accepted within it: "COM 6" and "COM1 0" are
        // skipped, though a lenient number reader might take the first.
        QTest::newRow("one spelling of a key") << QByteArray("COM 6=/a\nCOM+8=/b\nCOM\t9=/c\nCOM1 0=/d\nCOM11=/e\n")
                                               << options({{11, "/e"}});
        // Only the faulty line is lost. COM6 breaks off inside a character right before its
        // newline, and COM7 on the next line must still be read.
        QTest::newRow("invalid UTF-8 skips the line")
            << QByteArray("COM3=/dev/tty\xFFUSB\nCOM4=/dev/\xC0\xAF\nCOM5=/dev/\xED\xA0\x80\nCOM6=/dev/\xE6\xB8\n"
                          "COM7=/dev/ttyUSB7\n")
            << options({{7, "/dev/ttyUSB7"}});
        // Valid UTF-8 for U+FFFD has to be told apart from the U+FFFD that a decoder puts in for
        // bad bytes, so looking for that character after decoding would not be enough.
        QTest::newRow("a replacement character as such is a character")
            << QByteArray("COM3=/dev/\xEF\xBF\xBD\n") << options({{3, QString::fromUtf8("/dev/\uFFFD")}});
        QTest::newRow("format characters and separators skip the line")
            << QByteArray("COM1=\xE2\x80\xAE" "0BSUytt/ved/\nCOM2=/dev/tty\xE2\x80\x8BUSB\nCOM3=/dev/a\xE2\x80\xA8" "b\n"
                          "COM4=/dev/\xF3\xA0\x80\x81tag\nCOM5=/dev/tty\x1B[0m\nCOM6=/dev/ttyUSB6\n")
            << options({{6, "/dev/ttyUSB6"}});
    }

    void parse()
    {
        QFETCH(QByteArray, content);
        QFETCH(Options, expected);
        const Options got = portoptions::parse(content);
        QCOMPARE(got.devices, expected.devices);
        QCOMPARE(got.echoSuppression, expected.echoSuppression);
        // Nothing written back is changed from the file: each device as it stood there.
        for (const QString &device : got.devices)
            QVERIFY(content.contains(device.toUtf8()));
    }

    // The file read whole up to its limit, never a part of it: the line
    // across byte 65,536 whole and the lines after it read; a file over the
    // limit not read at all.
    void readWholeOrRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("read");

        const QByteArray tail = "COM5=/dev/ttyUSB0\nCOM6=/dev/ttyUSB1\n";
        // The padding ends 10 bytes before 65,536 and the COM5 line has 18 bytes with its newline,
        // so that line straddles the boundary.
        QTest::newRow("a line across 64 KiB") << padded(64 * 1024 - 10, tail) << true;
        // Taking the tail's size off the padding makes the whole file exactly kMaxFileBytes long;
        // the next row adds one byte and must be refused.
        QTest::newRow("at the limit") << padded(portoptions::kMaxFileBytes - tail.size(), tail) << true;
        QTest::newRow("a byte over it") << padded(portoptions::kMaxFileBytes - tail.size() + 1, tail) << false;
    }

    void readWholeOrRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, read);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ports.set"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        // Closed before reading, so that buffered bytes reach the disk and read() sees the full
        // size.
        file.close();
        const std::optional<Options> got = portoptions::read(path);
        QCOMPARE(bool(got), read);
        // The optional is dereferenced only where a value is expected, and the check above has
        // already confirmed it is there. The extra parentheses keep the commas of the QMap from
        // splitting the macro's arguments.
        if (read)
            QCOMPARE(got->devices, (QMap<int, QString>{{5, "/dev/ttyUSB0"}, {6, "/dev/ttyUSB1"}}));
    }

    void formatWritesWhatParseReads()
    {
        // Given in the order 16, 4, 2 but written as 2, 4, 16, because a QMap iterates by
        // ascending key.
        const Options o = options({{16, "tcp://10.0.0.5:4001"}, {4, "/dev/ttyUSB0"}, {2, QString::fromUtf8("/dev/温度")}}, true);
        const QByteArray written = portoptions::format(o);
        QCOMPARE(written, QByteArray("# HygroBench port options\nCOM2=/dev/\xE6\xB8\xA9\xE5\xBA\xA6\nCOM4=/dev/ttyUSB0\n"
                                     "COM16=tcp://10.0.0.5:4001\necho=on\n"));
        QVERIFY(portoptions::parse(written) == o);
        // What a line could not hold is not written: it would come back as something else.
        const Options bad = options({{1, "/dev/a\nCOM2=/dev/b"}, {3, " /dev/c"}, {17, "/dev/d"}, {5, "/dev/e"}});
        // Only port 5 survives. The newline in port 1's device would read back as a second mapping
        // for COM2, the leading space of port 3's would be trimmed away, and 17 is outside the
        // ports that parse accepts. Echo is written even when off.
        QCOMPARE(portoptions::format(bad), QByteArray("# HygroBench port options\nCOM5=/dev/e\necho=off\n"));
    }

    void fileBesideCommSet()
    {
        QCOMPARE(portoptions::pathBeside(QStringLiteral("/home/u/.config/HygroBench/comm.set")),
                 QStringLiteral("/home/u/.config/HygroBench/ports.set"));
        // With no comm.set path there is no folder to put the file in; the empty path is passed
        // on, and write() turns it down below.
        QCOMPARE(portoptions::pathBeside(QString()), QString());

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ports.set"));
        // A file that does not exist yet gives no value, which differs from an empty file, whose
        // content parses to default Options.
        QVERIFY(!portoptions::read(path));
        const Options o = options({{4, "/dev/ttyUSB0"}}, true);
        QString error;
        QVERIFY2(portoptions::write(path, o, &error), qPrintable(error));
        // The full round trip through the disk, with echo on so that both fields differ from an
        // empty result.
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
        // mkfifo returns 0 on success; without this check a failed call would leave no file at the
        // name, and the read below would be refused for the wrong reason.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QVERIFY(!portoptions::read(fifo));
        QString error;
        QVERIFY(!portoptions::write(fifo, Options{}, &error));
        QCOMPARE(error, QStringLiteral("Not a regular file"));

        // A folder at the name: refused with the system's reason.
        const QString folder = dir.filePath(QStringLiteral("folder"));
        QVERIFY(QDir().mkdir(folder));
        // Opening a folder does not block as a FIFO can, but it still holds no options, so the
        // result is empty here too.
        QVERIFY(!portoptions::read(folder));
        QVERIFY(!portoptions::write(folder, Options{}, &error));
        QVERIFY(!error.isEmpty());
    }
};

// Runs with a QCoreApplication but no GUI, so no display is needed.
QTEST_GUILESS_MAIN(TstPortOptions)
#include "tst_portoptions.moc"
