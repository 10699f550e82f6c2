// The command line's CSV row, written in place for every reply: its time as
// QDateTime writes it in ISO 8601 (UTC, milliseconds) at any instant, and its
// fields as the core's CSV writes them, quoted where they must be.

#include "cli/Rows.h"
#include "core/Csv.h"

#include <QDateTime>
#include <QTest>

namespace {

// Cutting at the first comma works because an ISO 8601 time as written here holds no comma and
// needs no quotes.
QString firstField(const cli::Row &row)
{
    const QByteArray line = cli::rowCsv(row).bytes().toByteArray();
    return QString::fromUtf8(line.left(line.indexOf(',')));
}

} // namespace

// Lets the fields table carry whole rows in a column.
Q_DECLARE_METATYPE(cli::Row)

class TstCliRows : public QObject
{
    Q_OBJECT

private slots:
    // The instants sit where calendar arithmetic tends to slip: leap days, century years, year
    // ends and the edges of four-digit years. Qt's own text is the expected value, so none is
    // typed by hand.
    void timeAsQtWritesIt_data()
    {
        QTest::addColumn<QDateTime>("time");
        const auto utc = [](int y, int m, int d, int h, int min, int s, int ms) {
            return QDateTime(QDate(y, m, d), QTime(h, min, s, ms), Qt::UTC);
        };
        QTest::newRow("the epoch") << utc(1970, 1, 1, 0, 0, 0, 0);
        // This is -1 ms from the epoch. Integer division rounds towards zero and would put it on
        // day 0, in 1970.
        QTest::newRow("the last ms of 1969 (Qt's own)") << utc(1969, 12, 31, 23, 59, 59, 999);
        QTest::newRow("29 February of a leap year") << utc(2024, 2, 29, 12, 0, 0, 5);
        QTest::newRow("1 March after it") << utc(2024, 3, 1, 0, 0, 0, 0);
        QTest::newRow("2000, a leap century") << utc(2000, 2, 29, 23, 59, 59, 999);
        // A century year is a leap year only if 400 divides it, so in 2100 the day before this one
        // is 28 February.
        QTest::newRow("2100, not a leap year") << utc(2100, 3, 1, 1, 2, 3, 40);
        QTest::newRow("the last day of a year") << utc(2026, 12, 31, 23, 59, 59, 999);
        QTest::newRow("the first of the next") << utc(2027, 1, 1, 0, 0, 0, 1);
        QTest::newRow("the last ms of 9999") << utc(9999, 12, 31, 23, 59, 59, 999);
        QTest::newRow("the year 10000 (Qt's own)") << utc(10000, 1, 1, 0, 0, 0, 0);
    }

    void timeAsQtWritesIt()
    {
        QFETCH(QDateTime, time);
        cli::Row row;
        row.exchange.sentAtMs = time.toMSecsSinceEpoch();
        QCOMPARE(firstField(row), time.toString(Qt::ISODateWithMs));
    }

    // Every day of four centuries, at a time of day that moves.
    void everyDayAsQtWritesIt()
    {
        const QDateTime start(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC);
        // 400 years hold 400 × 365 + 97 leap days = 146097 days, after which the Gregorian
        // calendar repeats.
        for (qint64 day = 0; day < 146'097; ++day) {
            // The remainder keeps the time within its day, so each day is tested once. Day 1 falls
            // at 02:11:59.731, day 11 at 00:11:57.041.
            const QDateTime time = start.addMSecs(day * 86'400'000 + (day * 7'919'731) % 86'400'000);
            cli::Row row;
            row.exchange.sentAtMs = time.toMSecsSinceEpoch();
            const QString expected = time.toString(Qt::ISODateWithMs);
            if (firstField(row) != expected)
                QFAIL(qPrintable(QStringLiteral("%1 written as %2").arg(expected, firstField(row))));
        }
    }

    // Each expected line has 14 fields, so 13 separating commas even where values are missing.
    // Temperature and humidity are kept in hundredths, 2500 giving 25.00, and the round trip in
    // microseconds, 4007 giving 4.007 ms.
    void fields_data()
    {
        QTest::addColumn<cli::Row>("row");
        QTest::addColumn<QByteArray>("line");
        cli::Row correct;
        correct.exchange.sentAtMs = 0;
        correct.exchange.request = QByteArray::fromHex("010300000002C40B");
        correct.exchange.reply = QByteArray::fromHex("01030409C41194B5AD");
        correct.exchange.registers = {2500, 4500};
        correct.exchange.roundTripUs = 4'007;
        correct.address = 1;
        correct.temperature = 2500;
        correct.humidity = 4500;
        correct.outcome = cli::Outcome::Correct;
        QTest::newRow("a reading") << correct
            << QByteArray("1970-01-01T00:00:00.000Z,1,25.00,45.00,2500,4500,correct,,correct,4.007,"
                          "01 03 00 00 00 02 C4 0B,01 03 04 09 C4 11 94 B5 AD,,");

        // What is not set leaves an empty field, not a zero, so a missing reply cannot be taken
        // for a reading of 0.
        cli::Row silent;
        silent.exchange.sentAtMs = 1'000;
        silent.exchange.request = QByteArray::fromHex("F70300000002");
        silent.address = 247;
        silent.outcome = cli::Outcome::NoReply;
        QTest::newRow("no reply: no round trip, no reply bytes") << silent
            << QByteArray("1970-01-01T00:00:01.000Z,247,,,,,no-reply,,no reply,,F7 03 00 00 00 02,,,");

        // Starts as a copy of the correct row, so its registers and values must be cleared to
        // leave those fields empty.
        cli::Row exception = correct;
        exception.exchange.reply = QByteArray::fromHex("0183");
        exception.exchange.registers.clear();
        exception.exchange.exceptionCode = 2;
        exception.exchange.roundTripUs = 123'456'789;
        exception.temperature.reset();
        exception.humidity.reset();
        exception.outcome = cli::Outcome::Exception;
        // The comma and the quotes force quoting, and each inner quote is doubled.
        exception.step = QStringLiteral("a \"step\", quoted");
        exception.sent = QStringLiteral("26.5");
        QTest::newRow("an exception, a step to quote") << exception
            << QByteArray("1970-01-01T00:00:00.000Z,1,,,,,exception,2,exception 02 illegal data address,123456.789,"
                          "01 03 00 00 00 02 C4 0B,01 83,\"a \"\"step\"\", quoted\",26.5");

        cli::Row quick = correct;
        quick.address.reset();
        // A measured 0 is written as 0.000, unlike the empty field of a round trip never set.
        quick.exchange.roundTripUs = 0;
        // The raw columns come from these registers, while 25.00 and 45.00 still come from the
        // row's own temperature and humidity.
        quick.exchange.registers = {-1, 65535};
        quick.outcome = cli::Outcome::ErrorReading;
        QTest::newRow("no address, a round trip of 0") << quick
            << QByteArray("1970-01-01T00:00:00.000Z,,25.00,45.00,-1,65535,error-reading,,"
                          "error reading (65535): the sensor reports a fault,0.000,"
                          "01 03 00 00 00 02 C4 0B,01 03 04 09 C4 11 94 B5 AD,,");
    }

    void fields()
    {
        QFETCH(cli::Row, row);
        QFETCH(QByteArray, line);
        QCOMPARE(cli::rowCsv(row).bytes().toByteArray(), line);
    }

    // The writer in place and the line of strings write the same.
    void writerAsLine()
    {
        // Empty fields at both ends must still give their commas. A comma, a quote, a line feed or
        // a carriage return each calls for quotes; non-ASCII text alone does not.
        const QStringList fields{QString(), QStringLiteral("a,b"), QStringLiteral("\"q\""), QStringLiteral("x\ny"),
                                 QStringLiteral("r\r"), QStringLiteral("温度(℃)"), QString()};
        csv::LineWriter writer;
        for (const QString &field : fields)
            writer.add(field);
        QCOMPARE(writer.bytes().toByteArray(), csv::line(fields));
        // The literal bytes catch a mistake that both ways of writing might share.
        QCOMPARE(csv::line(fields), QByteArray(",\"a,b\",\"\"\"q\"\"\",\"x\ny\",\"r\r\",温度(℃),"));
    }
};

QTEST_GUILESS_MAIN(TstCliRows)
#include "tst_cli_rows.moc"
