// comm.set: reading the first two numbers, the one line written, and a save
// that either replaces the whole file or leaves it as it was.

#include "core/CommSettings.h"

#include "CommSetFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Every entry of a directory with its content ("<dir>" for a directory).
QMap<QString, QByteArray> snapshot(const QString &path)
{
    // The map sorts by name, so two snapshots compare equal whatever order the directory lists its
    // entries in.
    QMap<QString, QByteArray> entries;
    const QDir dir(path);
    // Hidden and system entries are listed too, so a temporary file left by a save shows up as an
    // extra entry. Not for a directory holding a FIFO: opening that below would block.
    for (const QString &name : dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        QFile file(dir.filePath(name));
        // A directory is recognised before any open. The marker for a failed open keeps such an
        // entry distinct from an empty file.
        entries[name] = QFileInfo(file).isDir() ? QByteArray("<dir>")
                        : file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    return entries;
}

} // namespace

// Qt Test runs each test slot once per row of its _data() partner. QFETCH finds columns by name,
// so names and types must agree within a pair.
class TestCommSettings : public QObject
{
    Q_OBJECT

private slots:
    void parse_data();
    void parse();
    void format_data();
    void format();
    void writeReplacesWholeFile_data();
    void writeReplacesWholeFile();
    void failedWriteLeavesFiles_data();
    void failedWriteLeavesFiles();
    void onlyRegularFilesRead_data();
    void onlyRegularFilesRead();
    void specialFileNeverReplaced_data();
    void specialFileNeverReplaced();
};

namespace {

// Makes dir/comm.set as named by `kind`: "file" (4,19200), "link to file",
// "fifo", "link to fifo", "directory" or "missing".
void makeCommSet(const QString &dir, const QString &kind)
{
    const QString path = dir + QStringLiteral("/comm.set");
    // For the link kinds the real object is made as "target" and comm.set points at it; otherwise
    // both paths are the same and no link is made. "missing" matches no branch below, so nothing
    // is created.
    const QString target = kind.startsWith(QLatin1String("link")) ? dir + QStringLiteral("/target") : path;
    if (kind.endsWith(QLatin1String("file"))) {
        QFile file(target);
        // 9 is the seven characters of 4,19200 plus CR LF. Failures here abort through qFatal,
        // because a QVERIFY would return only from this helper and let the test go on.
        if (!file.open(QIODevice::WriteOnly) || file.write("4,19200\r\n") != 9)
            qFatal("cannot write %s", qPrintable(target));
    } else if (kind.endsWith(QLatin1String("fifo"))) {
        if (mkfifo(QFile::encodeName(target).constData(), 0644) != 0)
            qFatal("cannot make a FIFO");
    } else if (kind == QLatin1String("directory")) {
        QDir().mkdir(target);
    }
    if (target != path && !QFile::link(target, path))
        qFatal("cannot link comm.set");
}

bool isFifo(const QString &path)
{
    struct stat st {};
    // stat() follows links, so a link to a FIFO counts as one; a path that cannot be examined
    // gives false.
    return stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

} // namespace

void TestCommSettings::parse_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");
    // Rejected rows leave port and rate at 0, which parse() does not compare.
    const auto row = [](const QByteArray &content, bool ok, int port = 0, int rate = 0) {
        // Percent-encoding makes line ends visible in the row name: "4,19200\r\n" becomes
        // 4,19200%0D%0A.
        QTest::newRow(content.toPercentEncoding(" ,+-").constData()) << content << ok << port << rate;
    };
    row("4,19200\r\n", true, 4, 19200);
    row("4 19200", true, 4, 19200);
    row("4\r\n19200\r\n", true, 4, 19200);
    row("  4,19200", true, 4, 19200);
    // Whatever follows the second number is ignored: here a third number, then a second line, then
    // a letter.
    row("4,19200,7\r\n", true, 4, 19200);
    row("4,19200\r\n3,9600\r\n", true, 4, 19200);
    row("4,19200x", true, 4, 19200);
    row("3,0\r\n", true, 3, 0);
    // Parsing limits the numbers only to 16 bits. A negative port passes here and is refused
    // later, at start-up.
    row("-1,9600\r\n", true, -1, 9600);
    // Both ends of the signed 16-bit range are accepted; the next two rows go one step beyond each
    // end and fail.
    row("32767,-32768\r\n", true, 32767, -32768);
    row("32768,9600\r\n", false);
    row("4,-32769\r\n", false);
    row("4,115200\r\n", false);
    // Too large even for 64 bits, so an overflow in the conversion itself must also count as a
    // failure.
    row("99999999999999999999999,1\r\n", false);
    row("", false);
    row("\r\n", false);
    row("4", false);
    row("4,\r\n", false);
    row("x,9600\r\n", false);
    row("COM4,19200\r\n", false);
    row("4;19200\r\n", false);
    row("4,fast\r\n", false);
    // The literal is split because a hex escape takes every hex digit after it: "\xBF4" would be
    // read as one escape, swallowing the port.
    row("\xEF\xBB\xBF" "4,19200\r\n", true, 4, 19200); // saved by an editor with a byte order mark
    row("\xEF\xBB" "4,19200\r\n", false);               // only part of one
}

void TestCommSettings::parse()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, ok);
    QFETCH(int, port);
    QFETCH(int, rate);
    const std::optional<commset::Values> values = commset::parse(content);
    // A mismatch returns from the test here, so the optional is dereferenced below only when it
    // holds a value.
    QCOMPARE(values.has_value(), ok);
    if (ok) {
        QCOMPARE(int(values->port), port);
        QCOMPARE(int(values->rate), rate);
    }
}

void TestCommSettings::format_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QByteArray>("bytes");
    // Spelled in hex to pin the exact bytes: the comma without spaces and the closing CR LF.
    QTest::newRow("34 2c 31 39 32 30 30 0d 0a") << 4 << 19200 << QByteArray::fromHex("34 2c 31 39 32 30 30 0d 0a");
    QTest::newRow("2,9600") << 2 << 9600 << QByteArray("2,9600\r\n");
    QTest::newRow("16,4800") << 16 << 4800 << QByteArray("16,4800\r\n");
    QTest::newRow("-1,0") << -1 << 0 << QByteArray("-1,0\r\n");
}

void TestCommSettings::format()
{
    QFETCH(int, port);
    QFETCH(int, rate);
    QFETCH(QByteArray, bytes);
    // The casts are needed since braces do not allow narrowing from int.
    QCOMPARE(commset::format({std::int16_t(port), std::int16_t(rate)}), bytes);
}

void TestCommSettings::writeReplacesWholeFile_data()
{
    QTest::addColumn<QByteArray>("old"); // null: no file yet
    QTest::newRow("new file") << QByteArray();
    // 28 old bytes against 8 new ones: overwriting in place without truncating would leave 20
    // bytes of the old text behind.
    QTest::newRow("longer old content") << QByteArray("16,14400\r\n3,9600\r\nand more\r\n");
}

void TestCommSettings::writeReplacesWholeFile()
{
    QFETCH(QByteArray, old);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("comm.set"));
    if (!old.isNull()) {
        // The block's end closes the file, so the old content is on disk before the save starts.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    QString error;
    QVERIFY(commset::write(path, {2, 9600}, &error));
    // Comparing the whole directory also proves that no temporary file stays beside comm.set.
    QCOMPARE(snapshot(dir.path()), (QMap<QString, QByteArray>{{"comm.set", "2,9600\r\n"}}));
}

void TestCommSettings::failedWriteLeavesFiles_data()
{
    // Tests run as root, whom permission bits do not stop; each case fails
    // for a reason the kernel or Qt gives root too.
    QTest::addColumn<QString>("setup");
    QTest::newRow("settings directory is a regular file") << "file"; // ENOTDIR
    QTest::newRow("comm.set is a directory") << "directory";         // refused by Qt
    QTest::newRow("comm.set links to a 255-byte name") << "link";    // ENAMETOOLONG
    QTest::newRow("no byte more may be written") << "full";          // EFBIG, as a full disk's ENOSPC
}

void TestCommSettings::failedWriteLeavesFiles()
{
    QFETCH(QString, setup);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("comm.set"));
    if (setup == QLatin1String("file")) {
        QFile file(dir.filePath(QStringLiteral("bin")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a directory");
        // The parent of this path is the regular file just written, so nothing can be created
        // under it.
        path = dir.filePath(QStringLiteral("bin/comm.set"));
    } else if (setup == QLatin1String("directory")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("comm.set")));
    } else {
        makeUnreplaceableCommSet(dir.path(), "4,19200\r\n");
        QFile old(path);
        QVERIFY(old.open(QIODevice::ReadOnly)); // the old line stays readable through the link
        QCOMPARE(old.readAll(), QByteArray("4,19200\r\n"));
    }
    if (setup == QLatin1String("full")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("4,19200\r\n");
    }
    // Taken after all the preparation, so any later difference comes from the save.
    const auto before = snapshot(dir.path());

    QString error;
    bool written = false;
    if (setup == QLatin1String("full")) {
        // The limit on file size fails the write itself, after the temporary
        // file was made, as a full disk does.
        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        // Going over the size limit raises SIGXFSZ, which by default ends the process; with it
        // ignored, the write returns EFBIG instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved;
        // Only the soft limit drops to 0. The hard limit stays, so the process may raise the soft
        // one again.
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
        written = commset::write(path, {2, 9600}, &error);
        // Limit and handler are restored before the next check, because a failing QCOMPARE returns
        // at once and would leave both in force for later tests.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QCOMPARE(error, QStringLiteral("File too large"));
    } else {
        written = commset::write(path, {2, 9600}, &error);
    }
    QVERIFY(!written);
    QVERIFY(!error.isEmpty());
    // "Unknown error" is Qt's text for a device with no error recorded, so it would mean the real
    // cause was lost.
    QVERIFY2(error != QLatin1String("Unknown error"), qPrintable(error));
    QCOMPARE(snapshot(dir.path()), before);
}

void TestCommSettings::onlyRegularFilesRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("read");
    QTest::newRow("regular file") << "file" << true;
    QTest::newRow("link to a regular file") << "link to file" << true;
    QTest::newRow("FIFO without a writer") << "fifo" << false; // open() would block
    QTest::newRow("link to a FIFO") << "link to fifo" << false;
    QTest::newRow("directory") << "directory" << false;
    QTest::newRow("missing") << "missing" << false;
}

// Anything but a regular file reads as a missing one, at once.
void TestCommSettings::onlyRegularFilesRead()
{
    QFETCH(QString, kind);
    QFETCH(bool, read);
    QTemporaryDir dir;
    makeCommSet(dir.path(), kind);
    // If this opened the FIFO, it would wait for a writer and the test would hang rather than
    // fail.
    const std::optional<commset::Values> values = commset::read(dir.filePath(QStringLiteral("comm.set")));
    QCOMPARE(values.has_value(), read);
    if (read)
        QCOMPARE(std::pair(int(values->port), int(values->rate)), std::pair(4, 19200));
}

void TestCommSettings::specialFileNeverReplaced_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("FIFO") << "fifo";
    QTest::newRow("link to a FIFO") << "link to fifo";
}

// Saving refuses to turn a FIFO (or what a link points at) into a regular
// file; the link stays a link.
void TestCommSettings::specialFileNeverReplaced()
{
    QFETCH(QString, kind);
    QTemporaryDir dir;
    makeCommSet(dir.path(), kind);
    const QString path = dir.filePath(QStringLiteral("comm.set"));
    QString error;
    QVERIFY(!commset::write(path, {2, 9600}, &error));
    QCOMPARE(error, QStringLiteral("Not a regular file"));
    // isFifo() looks through a link, so this checks the target; the next check shows that comm.set
    // itself is still a link, or still none.
    QVERIFY(isFifo(path));
    QCOMPARE(QFileInfo(path).isSymLink(), kind.startsWith(QLatin1String("link")));
    // Entries are counted, not read, since snapshot() would block on the FIFO. A link and its
    // target make 2, a lone FIFO 1; without the System flag FIFOs would not be listed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size(),
             kind.startsWith(QLatin1String("link")) ? 2 : 1);
}

// The guiless main creates a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestCommSettings)
#include "tst_commsettings.moc"
