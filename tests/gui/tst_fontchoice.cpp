// Which of a font's families are named to Qt: the installed ones, in the
// designed order, or the whole list where none is installed.

#include "gui/FontChoice.h"

#include <QTest>

// Passes one fixed list of wanted families to installedFamilies with different installed ones in
// each row, and compares the whole returned list, order included. The installed families are row
// data, not read from the machine.
class TestFontChoice : public QObject
{
    Q_OBJECT

private slots:
    void chosen_data();
    void chosen();
};

void TestFontChoice::chosen_data()
{
    QTest::addColumn<QStringList>("available");
    QTest::addColumn<QStringList>("expected");
    const QString simsun = QStringLiteral("宋体");
    // DejaVu Sans is installed but not wanted, and SimSun is wanted but not available under that
    // name, so both drop out.
    QTest::newRow("designed font installed") << QStringList{simsun, "Noto Serif CJK SC", "DejaVu Sans"}
                                             << QStringList{simsun, "Noto Serif CJK SC"};
    QTest::newRow("designed font missing") << QStringList{"Noto Serif CJK SC", "Noto Sans CJK SC"}
                                           << QStringList{"Noto Serif CJK SC", "Noto Sans CJK SC"};
    QTest::newRow("order is the designed one") << QStringList{"Noto Sans CJK SC", "SimSun"}
                                               << QStringList{"SimSun", "Noto Sans CJK SC"};
    // Matching ignores case, but the result keeps the wanted spelling, not the installed one.
    QTest::newRow("case aside") << QStringList{"simsun"} << QStringList{"SimSun"};
    QTest::newRow("none installed") << QStringList{"DejaVu Sans"}
                                    << QStringList{simsun, "SimSun", "Noto Serif CJK SC", "Noto Sans CJK SC"};
}

void TestFontChoice::chosen()
{
    QFETCH(QStringList, available);
    QFETCH(QStringList, expected);
    // The "none installed" row expects this list in full, so the two must change together.
    const QStringList wanted{QStringLiteral("宋体"), "SimSun", "Noto Serif CJK SC", "Noto Sans CJK SC"};
    QCOMPARE(installedFamilies(wanted, available), expected);
}

QTEST_APPLESS_MAIN(TestFontChoice)
#include "tst_fontchoice.moc"
