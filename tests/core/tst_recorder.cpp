// Recording readings: the CSV lines, a header only for a new file, a line
// only for a reply that completed its own request, and a write that fails or
// a file that went away stopping the recording with one report.

#include "core/ReadingRecorder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// A reading whose values are shown as t and h ("0": no value).
Reading reading(qint64 timeMs, const char *t, const char *h, QList<int> registers,
                std::optional<Exchange::Result> result = Exchange::Correct)
{
    const auto value = [](const char *text) {
        return qstrcmp(text, "0") == 0 ? std::optional<double>() : std::optional<double>(QByteArray(text).toDouble());
    };
    Reading r;
    r.timeMs = timeMs;
    r.temperature = value(t);
    r.humidity = value(h);
    r.errorReading = registers.contains(65535);
    r.registers = registers;
    r.result = result;
    return r;
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// 2026-12-31T12:00:00.125 in local time.
qint64 noonMs()
{
    return QDateTime(QDate(2026, 12, 31), QTime(12, 0, 0, 125)).toMSecsSinceEpoch();
}

} // namespace

Q_DECLARE_METATYPE(Reading)
Q_DECLARE_METATYPE(std::optional<Exchange::Result>)

class TstRecorder : public QObject
{
    Q_OBJECT

private slots:
    void lines_data()
    {
        QTest::addColumn<Reading>("reading");
        QTest::addColumn<QByteArray>("line");
        QTest::newRow("two registers")
            << reading(noonMs(), "25.62", "45.50", {2562, 4550})
            << QByteArray("2026-12-31T12:00:00.125,25.62,45.50,2562,4550,") + QStringLiteral("正确").toUtf8();
        QTest::newRow("one register, an error reading")
            << reading(noonMs(), "0", "45.50", {65535})
            << QByteArray("2026-12-31T12:00:00.125,0,45.50,65535,,") + QStringLiteral("正确").toUtf8();
        QTest::newRow("another address's reply")
            << reading(noonMs(), "-0.20", "4.50", {65516, 450}, Exchange::OtherSender)
            << QByteArray("2026-12-31T12:00:00.125,-0.20,4.50,65516,450,") + QStringLiteral("其他地址或功能码").toUtf8();
    }
    void lines()
    {
        QFETCH(Reading, reading);
        QFETCH(QByteArray, line);
        QCOMPARE(ReadingRecorder::csvLine(reading), line);
    }

    // A new file gets the header; a file recorded into before is continued.
    void headerOnlyForANewFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("readings.csv"));
        const Reading r = reading(noonMs(), "25.62", "45.50", {2562, 4550});
        const QByteArray line = ReadingRecorder::csvLine(r) + "\r\n";
        const QByteArray header = ReadingRecorder::csvHeader() + "\r\n";
        ReadingRecorder recorder;
        QString error;
        QVERIFY2(recorder.start(path, &error), qPrintable(error));
        recorder.record(r);
        QCOMPARE(contentOf(path), header + line); // on disk at once, no close needed
        recorder.stop();
        recorder.record(r);
        QCOMPARE(contentOf(path), header + line);
        QVERIFY(recorder.start(path, &error));
        recorder.record(r);
        QCOMPARE(contentOf(path), header + line + line);
        QVERIFY(header.startsWith(QStringLiteral("时间,").toUtf8()));
    }

    // Only a reply that completed its own exchange, as correct or from another
    // sender, is a reading of a request; a reply that came late or as a
    // second answer completed none (an empty result) and is never recorded.
    void onlyReadingsOfARequest_data()
    {
        QTest::addColumn<std::optional<Exchange::Result>>("result");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("correct") << std::optional(Exchange::Correct) << true;
        QTest::newRow("another sender") << std::optional(Exchange::OtherSender) << true;
        QTest::newRow("late or a second answer: no exchange") << std::optional<Exchange::Result>() << false;
        QTest::newRow("no reply") << std::optional(Exchange::NoReply) << false;
        QTest::newRow("incomplete") << std::optional(Exchange::Incomplete) << false;
    }
    void onlyReadingsOfARequest()
    {
        QFETCH(std::optional<Exchange::Result>, result);
        QFETCH(bool, recorded);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("readings.csv"));
        ReadingRecorder recorder;
        QString error;
        QVERIFY(recorder.start(path, &error));
        const Reading r = reading(noonMs(), "25.62", "45.50", {2562, 4550}, result);
        recorder.record(r);
        const QByteArray header = ReadingRecorder::csvHeader() + "\r\n";
        QCOMPARE(contentOf(path), recorded ? header + ReadingRecorder::csvLine(r) + "\r\n" : header);
    }

    // A FIFO nobody reads: refused at once, never opened (that would wait).
    void fifoRefusedAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("readings.csv"));
        QVERIFY(mkfifo(QFile::encodeName(path).constData(), 0644) == 0);
        ReadingRecorder recorder;
        QString error;
        QVERIFY(!recorder.start(path, &error));
        QCOMPARE(error, QStringLiteral("Not a regular file"));
        QVERIFY(!recorder.isRecording());
    }

    void unwritablePathRefused()
    {
        QTemporaryDir dir;
        ReadingRecorder recorder;
        QString error;
        QVERIFY(!recorder.start(dir.filePath(QStringLiteral("no/such/dir/readings.csv")), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!recorder.isRecording());
    }

    // The disk fills while recording, or the file or its folder is removed:
    // one report with the system's reason, the recording stops, and nothing
    // is written anywhere after. A full disk leaves the whole lines written
    // before (a line the disk took only part of is cut off again).
    void failureStopsOnce_data()
    {
        QTest::addColumn<int>("room"); // bytes the disk still takes; -1: no limit
        QTest::addColumn<QString>("removed"); // "", "file" or "folder"
        QTest::addColumn<QString>("reason");
        QTest::newRow("full: no byte more") << 0 << QString() << QStringLiteral("File too large");
        QTest::newRow("full: room for part of a line") << 10 << QString() << QStringLiteral("File too large");
        QTest::newRow("the file removed") << -1 << QStringLiteral("file") << qt_error_string(ENOENT);
        QTest::newRow("its folder removed") << -1 << QStringLiteral("folder") << qt_error_string(ENOENT);
    }
    void failureStopsOnce()
    {
        QFETCH(int, room);
        QFETCH(QString, removed);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("run"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/readings.csv");
        ReadingRecorder recorder;
        QSignalSpy failed(&recorder, &ReadingRecorder::failed);
        QString error;
        QVERIFY(recorder.start(path, &error));
        const Reading r = reading(noonMs(), "25.62", "45.50", {2562, 4550});
        recorder.record(r);
        const QByteArray before = contentOf(path);

        rlimit saved {};
        getrlimit(RLIMIT_FSIZE, &saved);
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        if (room >= 0) {
            rlimit full = saved;
            full.rlim_cur = rlim_t(before.size() + room);
            setrlimit(RLIMIT_FSIZE, &full);
        }
        if (removed == QLatin1String("file"))
            QVERIFY(QFile::remove(path));
        else if (removed == QLatin1String("folder"))
            QVERIFY(QDir(folder).removeRecursively());
        recorder.record(r);
        recorder.record(r);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(0).toString(), path);
        QCOMPARE(failed.first().at(1).toString(), reason);
        QVERIFY(!recorder.isRecording());
        QCOMPARE(contentOf(path), removed.isEmpty() ? before : QByteArray());
        QCOMPARE(QFileInfo::exists(path), removed.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRecorder)
#include "tst_recorder.moc"
