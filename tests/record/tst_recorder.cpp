// Recording readings: the CSV lines, a header only for a new file, and a
// write that fails stopping the recording with one report.

#include "core/ReadingRecorder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

namespace {

// A reading whose values are shown as t and h ("0": no value).
Reading reading(qint64 timeMs, const char *t, const char *h, QList<int> registers,
                Exchange::Result result = Exchange::Correct)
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

    void unwritablePathRefused()
    {
        QTemporaryDir dir;
        ReadingRecorder recorder;
        QString error;
        QVERIFY(!recorder.start(dir.filePath(QStringLiteral("no/such/dir/readings.csv")), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!recorder.isRecording());
    }

    // The disk fills while recording: one report with the system's reason,
    // the recording stops, and the file holds the whole lines written before
    // (a line the disk took only part of is cut off again).
    void failedWriteStopsOnce_data()
    {
        QTest::addColumn<int>("room");
        QTest::newRow("no byte more") << 0;
        QTest::newRow("room for part of a line") << 10;
    }
    void failedWriteStopsOnce()
    {
        QFETCH(int, room);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("readings.csv"));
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
        rlimit full = saved;
        full.rlim_cur = rlim_t(before.size() + room);
        setrlimit(RLIMIT_FSIZE, &full);
        recorder.record(r);
        recorder.record(r);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().at(1).toString(), QStringLiteral("File too large"));
        QVERIFY(!recorder.isRecording());
        QCOMPARE(contentOf(path), before);
    }
};

QTEST_GUILESS_MAIN(TstRecorder)
#include "tst_recorder.moc"
