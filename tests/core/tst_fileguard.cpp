// The rule for every file the tool writes, on each kind of thing a path can
// name, and the CSV writer's quoting.

#include "Pty.h"

#include "core/Csv.h"
#include "core/FileGuard.h"

#include <QAbstractTableModel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// What dir/out.csv is made as, and what it must still be afterwards when the
// rule refuses it.
enum class Kind { Missing, File, LinkToFile, Fifo, LinkToFifo, Device, LinkToDevice, Directory, LinkToNothing };

struct Made
{
    QString path;
    QString target; // what a link points at; the path itself otherwise
};

Made make(const QString &dir, Kind kind, const Pty &pty)
{
    const QString path = dir + QStringLiteral("/out.csv");
    const bool link = kind == Kind::LinkToFile || kind == Kind::LinkToFifo || kind == Kind::LinkToDevice
        || kind == Kind::LinkToNothing;
    QString target = link ? dir + QStringLiteral("/elsewhere") : path;
    switch (kind) {
    case Kind::File:
    case Kind::LinkToFile: {
        QFile file(target);
        if (!file.open(QIODevice::WriteOnly) || file.write("old\r\n") != 5)
            qFatal("cannot write %s", qPrintable(target));
        break;
    }
    case Kind::Fifo:
    case Kind::LinkToFifo:
        if (mkfifo(QFile::encodeName(target).constData(), 0644) != 0)
            qFatal("cannot make a FIFO");
        break;
    case Kind::Device:
    case Kind::LinkToDevice:
        // The test's own pty slave, never a node of the machine's.
        target = pty.slavePath();
        if (kind == Kind::Device)
            return {target, target};
        break;
    case Kind::Directory:
        QDir().mkdir(target);
        break;
    case Kind::Missing:
    case Kind::LinkToNothing:
        break;
    }
    if (link && !QFile::link(target, path))
        qFatal("cannot link %s", qPrintable(path));
    return {path, target};
}

// The type and identity of what a path names, links not followed and followed.
QByteArray state(const QString &path)
{
    struct stat own {};
    struct stat followed {};
    const QByteArray name = QFile::encodeName(path);
    const bool hasOwn = lstat(name.constData(), &own) == 0;
    const bool hasFollowed = stat(name.constData(), &followed) == 0;
    return QByteArray::number(hasOwn ? own.st_mode : 0) + ' ' + QByteArray::number(hasFollowed ? followed.st_mode : 0)
        + ' ' + QByteArray::number(hasFollowed ? qulonglong(followed.st_rdev) : 0);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Two columns, two rows, texts that need quoting among them.
class SmallTable : public QAbstractTableModel
{
public:
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 2; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        static const char *const texts[2][2] = {{"01 03", "a,b"}, {"正确", "say \"hi\""}};
        return QString::fromUtf8(texts[index.row()][index.column()]);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        return section == 0 ? QStringLiteral("时间") : QStringLiteral("结果");
    }
};

} // namespace

Q_DECLARE_METATYPE(Kind)

class TestFileGuard : public QObject
{
    Q_OBJECT

private slots:
    void rule_data();
    void rule();
    void failedReplaceKeepsOldFile();
    void removedOrReplacedFileNoticed_data();
    void removedOrReplacedFileNoticed();
    void csvFields_data();
    void csvFields();
    void csvTableOfAModel();
    void messageAndSuggestedName();
};

void TestFileGuard::rule_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("refusal"); // empty: written
    const QString notRegular = QStringLiteral("Not a regular file");
    QTest::newRow("new file") << Kind::Missing << QString();
    QTest::newRow("regular file") << Kind::File << QString();
    QTest::newRow("link to a regular file: written through") << Kind::LinkToFile << QString();
    QTest::newRow("FIFO without a reader") << Kind::Fifo << notRegular;
    QTest::newRow("link to a FIFO") << Kind::LinkToFifo << notRegular;
    QTest::newRow("terminal device") << Kind::Device << notRegular;
    QTest::newRow("link to a terminal device") << Kind::LinkToDevice << notRegular;
    QTest::newRow("directory") << Kind::Directory << qt_error_string(EISDIR);
    QTest::newRow("link to nothing") << Kind::LinkToNothing << notRegular;
}

// Both ways of writing, on each kind of path: refused at once (a blocking
// open would hang the test) and untouched, or written as asked.
void TestFileGuard::rule()
{
    QFETCH(Kind, kind);
    QFETCH(QString, refusal);
    const Pty pty;
    if ((kind == Kind::Device || kind == Kind::LinkToDevice) && !pty.isValid())
        QSKIP("no pseudo-terminal can be made here");
    for (const bool whole : {true, false}) {
        QTemporaryDir dir;
        const Made made = make(dir.path(), kind, pty);
        const QByteArray before = state(made.path);
        const QStringList entries = QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        QCOMPARE(fileguard::refusal(made.path), refusal);
        QString reason;
        QFile appended;
        const bool written = whole ? fileguard::replace(made.path, "new\r\n", &reason)
                                   : fileguard::openForAppend(appended, made.path, &reason)
                && appended.write("new\r\n") == 5;
        appended.close();
        QCOMPARE(reason, refusal);
        QCOMPARE(written, refusal.isEmpty());
        if (!written) {
            QCOMPARE(state(made.path), before);
            QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot), entries);
            continue;
        }
        const bool hadOld = kind == Kind::File || kind == Kind::LinkToFile;
        QCOMPARE(contentOf(made.path), QByteArray(whole || !hadOld ? "new\r\n" : "old\r\nnew\r\n"));
        QCOMPARE(QFileInfo(made.path).isSymLink(), kind == Kind::LinkToFile); // the link stays a link
    }
}

// A save that cannot be made leaves the old file whole and no stray file.
void TestFileGuard::failedReplaceKeepsOldFile()
{
    QTemporaryDir dir;
    QString reason;
    QVERIFY(!fileguard::replace(dir.filePath(QStringLiteral("gone/out.csv")), "x", &reason));
    QCOMPARE(reason, qt_error_string(ENOENT));

    // A link to a file whose name is as long as a name may be: the new file,
    // made beside the target under a longer name, is refused also for root.
    const QString longName(255, QLatin1Char('c'));
    const QString path = dir.filePath(QStringLiteral("out.csv"));
    QVERIFY(fileguard::replace(dir.filePath(longName), "old\r\n", &reason));
    QVERIFY(QFile::link(longName, path));
    QVERIFY(!fileguard::replace(path, "new\r\n", &reason));
    QCOMPARE(reason, qt_error_string(ENAMETOOLONG));
    QCOMPARE(contentOf(path), QByteArray("old\r\n"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
             QStringList({longName, QStringLiteral("out.csv")}));
}

// The open file against what its name shows now: the same after writes,
// not once it is removed (its folder with it) or another file takes its
// name: one of the same size but a later time, or one of another size but
// the open file's time.
void TestFileGuard::removedOrReplacedFileNoticed_data()
{
    QTest::addColumn<int>("sizeChange");
    QTest::addColumn<bool>("sameTime");
    QTest::newRow("same size, later time") << 0 << false;
    QTest::newRow("larger, same time") << 1 << true;
    QTest::newRow("smaller, same time") << -1 << true;
}

void TestFileGuard::removedOrReplacedFileNoticed()
{
    QFETCH(int, sizeChange);
    QFETCH(bool, sameTime);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("readings"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/r.csv");
    QFile file;
    QString reason;
    QVERIFY2(fileguard::openForAppend(file, path, &reason), qPrintable(reason));
    for (int line = 0; line < 3; ++line) {
        QVERIFY(file.write("line 1\r\n") == 8);
        QVERIFY(fileguard::stillAtItsPath(file));
        QTest::qWait(20); // the next write gets a later time: nothing may be kept from this look
    }

    QTest::qWait(20); // another file's time differs from the open one's
    QVERIFY(QFile::remove(path));
    QVERIFY(fileguard::replace(path, QByteArray(int(file.size()) + sizeChange, 'x'), &reason));
    const QDateTime openTime = file.fileTime(QFileDevice::FileModificationTime);
    if (sameTime) {
        QFile other(path);
        QVERIFY(other.open(QIODevice::ReadWrite));
        QVERIFY(other.setFileTime(openTime, QFileDevice::FileModificationTime));
    }
    const QFileInfo atPath(path);
    QCOMPARE(atPath.size() - file.size(), qint64(sizeChange));
    QCOMPARE(atPath.lastModified() == openTime, sameTime);
    QVERIFY(!fileguard::stillAtItsPath(file));

    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(!fileguard::stillAtItsPath(file));
}

void TestFileGuard::csvFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("field");
    QTest::newRow("plain") << QStringLiteral("01 03 04 0A") << QByteArray("01 03 04 0A");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("Chinese, UTF-8") << QStringLiteral("其他地址或功能码") << QStringLiteral("其他地址或功能码").toUtf8();
    QTest::newRow("comma") << QStringLiteral("a,b") << QByteArray("\"a,b\"");
    QTest::newRow("quote") << QStringLiteral("say \"hi\"") << QByteArray("\"say \"\"hi\"\"\"");
    QTest::newRow("CR LF") << QStringLiteral("two\r\nlines") << QByteArray("\"two\r\nlines\"");
    QTest::newRow("LF alone") << QStringLiteral("a\nb") << QByteArray("\"a\nb\"");
    QTest::newRow("space and semicolon stay") << QStringLiteral(" a; b ") << QByteArray(" a; b ");
}

void TestFileGuard::csvFields()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QCOMPARE(csv::field(text), field);
    QCOMPARE(csv::line({text, text}), field + ',' + field);
}

void TestFileGuard::csvTableOfAModel()
{
    const SmallTable model;
    QCOMPARE(csv::table(model), QStringLiteral("时间,结果\r\n01 03,\"a,b\"\r\n正确,\"say \"\"hi\"\"\"\r\n").toUtf8());
    QCOMPARE(csv::lines({{QStringLiteral("a"), QString()}, {QStringLiteral("b,c")}}), QByteArray("a,\r\n\"b,c\"\r\n"));
}

void TestFileGuard::messageAndSuggestedName()
{
    QCOMPARE(fileguard::cannotWriteText(QStringLiteral("/tmp/r.csv"), QStringLiteral("No space left on device")),
             QStringLiteral("无法写入 %1\n原因：No space left on device").arg(QDir::toNativeSeparators(QStringLiteral("/tmp/r.csv"))));
    const QDateTime at(QDate(2026, 1, 5), QTime(9, 30, 12));
    const QString suggested = fileguard::suggestedCsvPath(QStringLiteral("readings"), at);
    QCOMPARE(QFileInfo(suggested).fileName(), QStringLiteral("readings-20260105-093012.csv"));
    QCOMPARE(QFileInfo(suggested).absolutePath(),
             QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).absolutePath());
}

QTEST_GUILESS_MAIN(TestFileGuard)
#include "tst_fileguard.moc"
