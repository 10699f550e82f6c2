// Reading the numbers an operator types, the two roundings, and the "#0.00"
// display format.

#include "core/Numbers.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <clocale>
#include <cmath>
#include <limits>
#include <optional>

// Checks how typed text becomes a double, how a double becomes a whole number or a text with two
// decimals, and that the C locale has no say in the text conversions. Most cases sit in tables: Qt
// Test calls the slot ending in _data to fill rows, then runs the slot of the same name once per
// row, where QFETCH takes the columns. Column names and types must therefore agree in both slots.
// The locale is process-wide state, so the one test that changes it puts it back before returning.
class TstNumbers : public QObject
{
    Q_OBJECT

private slots:
    // Spaces at either end are accepted but a tab is not, so " -5 " reads as -5 while "\t5" is
    // refused. A sign has to touch its number, which rules out "- 5".
    void readNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("isNumber");
        QTest::addColumn<double>("value");
        auto number = [](const char *text, double value) {
            QTest::newRow(text) << QString::fromUtf8(text) << true << value;
        };
        // The value column still needs an entry, so 0.0 fills it; readNumber() does not compare it
        // for these rows.
        auto notNumber = [](const char *text) {
            QTest::newRow(*text ? text : "(empty)") << QString::fromUtf8(text) << false << 0.0;
        };
        number("5", 5);
        number("  5", 5);
        number("5  ", 5);
        number(" -5 ", -5);
        number("+5", 5);
        number("-2.5", -2.5);
        number(".5", 0.5);
        number("-.5", -0.5);
        number("5.", 5);
        number("007", 7);
        number("1e3", 1000);
        number("1E3", 1000);
        number("1e+3", 1000);
        number("25e-2", 0.25);
        number("-1.5e1", -15);
        number("1e-999", 0); // too small for a double: zero
        number("60000.7", 60000.7);
        // Overflow is treated unlike underflow: 1e999 does not fit a double and is refused, where
        // 1e-999 above reads as zero.
        notNumber("1e999");
        notNumber("-1e999");
        notNumber("abc");
        notNumber("");
        notNumber("   ");
        notNumber(".");
        notNumber("+");
        notNumber("-");
        notNumber("e5");
        notNumber("1e");
        notNumber("1e+");
        notNumber("&H10");
        notNumber("0x10");
        notNumber("1,5");
        notNumber("1.5.2");
        notNumber("- 5");
        notNumber("+-5");
        notNumber("5-");
        notNumber("1 000");
        notNumber("12abc");
        notNumber("\t5");
        notNumber("５"); // a full-width digit
    }
    void readNumber()
    {
        QFETCH(QString, text);
        QFETCH(bool, isNumber);
        QFETCH(double, value);
        const std::optional<double> read = numbers::readNumber(text);
        // A failed QCOMPARE returns from the slot, so the dereference below is reached only when a
        // value is present.
        QCOMPARE(read.has_value(), isNumber);
        QCOMPARE(numbers::isNumber(text), isNumber);
        if (isNumber)
            QCOMPARE(*read, value);
    }

    // QCoreApplication takes the C locale from the environment; a comma as
    // decimal separator there must not change how a typed number reads.
    // Under a locale whose decimal mark is a comma: one this machine has, or
    // else one that localedef makes here from the sources of the package
    // locales. Skipped only where neither can be had.
    void readingIgnoresTheCLocale()
    {
        const char *previous = std::setlocale(LC_NUMERIC, nullptr);
        // Copied, because a later setlocale may overwrite the string that the query returned.
        const QByteArray restore = previous ? QByteArray(previous) : QByteArray("C");
        // Runs on every way out, including the returns hidden in QSKIP, QVERIFY and QCOMPARE;
        // otherwise later tests would run under the comma locale.
        const auto restoreLocale = qScopeGuard([&] { std::setlocale(LC_NUMERIC, restore.constData()); });
        bool found = false;
        // For a name that is not installed setlocale returns null and leaves the locale as it was,
        // so the names can be tried in turn.
        for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
            if (std::setlocale(LC_NUMERIC, name)) {
                found = true;
                break;
            }
        // Declared outside the branch so that the folder lasts until the test ends.
        QTemporaryDir own;
        if (!found) {
            const QString localedef = QStandardPaths::findExecutable(QStringLiteral("localedef"));
            if (localedef.isEmpty() || !QFileInfo::exists(QStringLiteral("/usr/share/i18n/locales/de_DE")))
                QSKIP("no locale with a decimal comma, and none can be made here");
            QVERIFY(own.isValid());
            const QString made = own.filePath(QStringLiteral("de_DE.UTF-8"));
            QProcess make;
            // -c writes the locale even if localedef has warnings. The slash in the output path
            // makes it write a folder there instead of adding to the system's locale archive.
            make.start(localedef, {QStringLiteral("-c"), QStringLiteral("-i"), QStringLiteral("de_DE"),
                                   QStringLiteral("-f"), QStringLiteral("UTF-8"), made});
            QVERIFY(make.waitForFinished(120000));
            QVERIFY2(QFileInfo::exists(made + QStringLiteral("/LC_NUMERIC")), make.readAllStandardError().constData());
            // glibc looks in LOCPATH at each setlocale.
            qputenv("LOCPATH", QFile::encodeName(own.path()));
            found = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
            // Removed before the check below, since a failing QVERIFY2 would return with LOCPATH
            // still set.
            qunsetenv("LOCPATH");
            QVERIFY2(found, "the locale localedef made cannot be set");
        }
        // Proves that the comma is in force; without it the checks below could pass under a locale
        // with a point.
        QCOMPARE(std::localeconv()->decimal_point, ",");

        const std::optional<double> read = numbers::readNumber(QStringLiteral("1.5"));
        // True when "1,5" is refused even though the comma is now the locale's decimal mark.
        const bool comma = !numbers::isNumber(QStringLiteral("1,5"));
        const QString shown = numbers::formatFixed2(1.005);
        QVERIFY(read.has_value());
        QCOMPARE(*read, 1.5);
        QVERIFY(comma);
        QCOMPARE(shown, QStringLiteral("1.01"));
    }

    void roundings_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qlonglong>("floor");
        QTest::addColumn<qlonglong>("halfEven");
        QTest::newRow("2.9") << 2.9 << 2LL << 3LL;
        // Ties tell the two roundings apart: 2.5 goes to the even 2 and 3.5 to the even 4, while
        // floor gives 2 and 3.
        QTest::newRow("2.5") << 2.5 << 2LL << 2LL;
        QTest::newRow("3.5") << 3.5 << 3LL << 4LL;
        QTest::newRow("4.5") << 4.5 << 4LL << 4LL;
        QTest::newRow("2.4999") << 2.4999 << 2LL << 2LL;
        QTest::newRow("0.9") << 0.9 << 0LL << 1LL;
        QTest::newRow("0.5") << 0.5 << 0LL << 0LL;
        QTest::newRow("1.5") << 1.5 << 1LL << 2LL;
        // Floor goes towards minus infinity and does not just drop the fraction: -0.5 gives -1,
        // where half-even gives the even 0.
        QTest::newRow("-0.5") << -0.5 << -1LL << 0LL;
        QTest::newRow("-1.5") << -1.5 << -2LL << -2LL;
        QTest::newRow("-2.5") << -2.5 << -3LL << -2LL;
        QTest::newRow("-2.0000001") << -2.0000001 << -3LL << -2LL;
        QTest::newRow("-5") << -5.0 << -5LL << -5LL;
        QTest::newRow("50.5") << 50.5 << 50LL << 50LL;
        QTest::newRow("60000.5") << 60000.5 << 60000LL << 60000LL;
        QTest::newRow("60000.7") << 60000.7 << 60000LL << 60001LL;
        QTest::newRow("255.5") << 255.5 << 255LL << 256LL;
    }
    void roundings()
    {
        QFETCH(double, value);
        QFETCH(qlonglong, floor);
        QFETCH(qlonglong, halfEven);
        // Comparing whole optionals makes a missing result fail the check instead of being
        // dereferenced.
        QCOMPARE(numbers::floorToInt(value), std::optional<long long>(floor));
        QCOMPARE(numbers::roundHalfEven(value), std::optional<long long>(halfEven));
    }

    void roundingsOutOfRange()
    {
        // A signed 64-bit integer ends near 9.22e18, so 9.3e18 lies just outside on either side
        // and must give no value.
        for (const double value : {1e300, -1e300, 9.3e18, -9.3e18}) {
            QVERIFY2(!numbers::floorToInt(value), qPrintable(QString::number(value)));
            QVERIFY2(!numbers::roundHalfEven(value), qPrintable(QString::number(value)));
        }
        // Just inside the range, so the limit may not be drawn too tightly.
        QCOMPARE(numbers::floorToInt(-9.2e18), std::optional<long long>(-9200000000000000000LL));
    }

    void formatFixed2_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("25.62") << 0 + 2562 / 100.0 << "25.62";
        QTest::newRow("-0.5 + 5.00") << -0.5 + 500 / 100.0 << "4.50";
        // The nearest double to 1.005 lies slightly below it, yet 1.01 is expected: a tie is
        // judged on the decimal as typed, and goes away from zero, as -2.675 shows.
        QTest::newRow("1.005") << 1.005 << "1.01";
        QTest::newRow("2.675") << 2.675 << "2.68";
        QTest::newRow("-2.675") << -2.675 << "-2.68";
        QTest::newRow("-2") << -2.0 << "-2.00";
        QTest::newRow("0.05") << 0.05 << "0.05";
        QTest::newRow("200") << 200.0 << "200.00";
        QTest::newRow("0") << 0.0 << "0.00";
        QTest::newRow("-0") << -0.0 << "0.00";
        // A result that rounds to zero carries no minus sign; -0.005 below still rounds to -0.01
        // and keeps it.
        QTest::newRow("-0.001") << -0.001 << "0.00";
        QTest::newRow("-0.005") << -0.005 << "-0.01";
        QTest::newRow("0.004999") << 0.004999 << "0.00";
        QTest::newRow("9.995") << 9.995 << "10.00";
        QTest::newRow("-99.999") << -99.999 << "-100.00";
        QTest::newRow("-455.35") << (20001 - 65536) / 100.0 << "-455.35";
        QTest::newRow("-0.02") << (65534 - 65536) / 100.0 << "-0.02";
        QTest::newRow("0.1 + 0.2") << 0.1 + 0.2 << "0.30";
        QTest::newRow("1234567.891") << 1234567.891 << "1234567.89";
        // 9e16 is 9e18 hundredths, which fits 64 bits. The next row, 1e20, would be 1e22
        // hundredths and does not, but its text must still be exact.
        QTest::newRow("9e16, in 64-bit hundredths") << 9e16 << "90000000000000000.00";
        QTest::newRow("1e20") << 1e20 << "100000000000000000000.00";
        QTest::newRow("1e-30") << 1e-30 << "0.00";
    }
    void formatFixed2()
    {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(numbers::formatFixed2(value), text);
        // hundredths() is the same rounding as a number: the text without
        // its point, or empty where that does not fit 64 bits.
        bool fits = false;
        // For example "-455.35" becomes -45535. The text of 1e20 overflows here, leaves fits
        // false, and so expects no value from hundredths().
        const long long shown = QString(text).remove(QLatin1Char('.')).toLongLong(&fits);
        QCOMPARE(numbers::hundredths(value), fits ? std::optional<long long>(shown) : std::nullopt);
    }

    void writeHundredths_data()
    {
        QTest::addColumn<qlonglong>("hundredths");
        QTest::addColumn<QString>("text");
        QTest::newRow("2562") << 2562LL << "25.62";
        QTest::newRow("0") << 0LL << "0.00";
        // Needs both the sign and the padding zeros, though the whole part is 0.
        QTest::newRow("-5") << -5LL << "-0.05";
        QTest::newRow("-45535") << -45535LL << "-455.35";
        QTest::newRow("100") << 100LL << "1.00";
        QTest::newRow("999") << 999LL << "9.99";
        QTest::newRow("1000") << 1000LL << "10.00";
        QTest::newRow("-1000") << -1000LL << "-10.00";
        // Its magnitude is one more than the largest qlonglong, so plain negation would overflow.
        QTest::newRow("the most negative") << std::numeric_limits<qlonglong>::min() << "-92233720368547758.08";
        QTest::newRow("the largest") << std::numeric_limits<qlonglong>::max() << "92233720368547758.07";
    }
    void writeHundredths()
    {
        QFETCH(qlonglong, hundredths);
        QFETCH(QString, text);
        char out[numbers::kHundredthsChars];
        // The length comes from the return value, so the test does not rely on a terminating zero
        // in the buffer.
        QCOMPARE(QString::fromLatin1(out, numbers::writeHundredths(hundredths, out)), text);
    }
};

// No application object is created, so the tests do not start with a locale taken from the
// environment.
QTEST_APPLESS_MAIN(TstNumbers)
#include "tst_numbers.moc"
