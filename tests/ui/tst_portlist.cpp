// The port list's one selection event: each pick by the operator runs the
// WindowModel's port selection exactly once, also a re-pick of the selected
// entry; start-up's selection runs it once and it has finished when start-up
// returns; typing into a list's text field selects nothing.
// Counted on the line: every selection closes the open port ("close") and
// opens the chosen one ("open P R").

#include "WindowFixture.h"

#include <QSignalSpy>
#include <QTest>

class TestPortList : public QObject
{
    Q_OBJECT

private slots:
    void startupSelectsOnce();
    void eachPickRunsOnce_data();
    void eachPickRunsOnce();
    void typingSelectsNothing_data();
    void typingSelectsNothing();
};

void TestPortList::startupSelectsOnce()
{
    WindowFixture f("3,9600\r\n");
    // The list showing the saved port selects nothing more: one opening.
    QCOMPARE(f.since(0), QStringList{QStringLiteral("open 3 9600")});
    // Finished inside start(), before any event loop ran: the port open and
    // the WindowModel ready, so a polling tick runs the query.
    QCOMPARE(f.link.openPort, 3);
    QVERIFY(tickRunsQuery(f.model));
    QCOMPARE(f.list("Combo1")->currentIndex(), 2);
    const int from = f.mark();
    QCoreApplication::processEvents();
    QCOMPARE(f.since(from), QStringList());
}

void TestPortList::eachPickRunsOnce_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("port"); // port open after the pick
    QTest::newRow("popup click on the selected COM4") << "click" << 4;
    QTest::newRow("popup Enter on the selected COM4") << "enter" << 4;
    QTest::newRow("arrow key down to COM5") << "down" << 5;
    QTest::newRow("popup click on COM2") << "click COM2" << 2;
}

void TestPortList::eachPickRunsOnce()
{
    QFETCH(QString, how);
    QFETCH(int, port);
    WindowFixture f("4,19200\r\n", false);
    f.link.existingPorts << 5;
    f.model.start();
    f.show();
    DropDownList *list = f.list("Combo1");

    for (int pick = 0; pick < 2; ++pick) {
        const int from = f.mark();
        if (how == QLatin1String("click")) {
            QVERIFY(f.pick("Combo1", 3));
        } else if (how == QLatin1String("click COM2")) {
            QVERIFY(f.pick("Combo1", 1));
        } else if (how == QLatin1String("enter")) {
            list->setFocus();
            QTest::keyClick(list, Qt::Key_F4); // opens the list at the selected entry
            QVERIFY(QTest::qWaitForWindowExposed(list->view()->window()));
            QTest::keyClick(list->view(), Qt::Key_Return);
        } else {
            if (pick == 1)
                break; // a second Down would move on to COM6
            list->setFocus();
            QTest::keyClick(list, Qt::Key_Down);
        }
        QCOMPARE(list->currentIndex(), port - 1);
        QCOMPARE(f.since(from), (QStringList{QStringLiteral("close"), QStringLiteral("open %1 19200").arg(port)}));
        QCOMPARE(f.link.openPort, port);
        QCOMPARE(f.model.portNumber(), port);
    }
    QVERIFY(f.sink.messages.isEmpty());
}

void TestPortList::typingSelectsNothing_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("enter"); // Enter, else focus moves away
    QTest::newRow("Combo1 COM3 Enter") << "Combo1" << "COM3" << true;
    QTest::newRow("Combo1 COM3 focus-out") << "Combo1" << "COM3" << false;
    QTest::newRow("Combo1 COM99 Enter") << "Combo1" << "COM99" << true;
    QTest::newRow("Combo2 9600 Enter") << "Combo2" << "9600" << true;
    QTest::newRow("Combo2 9600 focus-out") << "Combo2" << "9600" << false;
}

void TestPortList::typingSelectsNothing()
{
    QFETCH(QString, list);
    QFETCH(QString, typed);
    QFETCH(bool, enter);
    WindowFixture f("4,19200\r\n");
    f.show();
    DropDownList *combo = f.list(qPrintable(list));
    const int selected = combo->currentIndex();
    const int entries = combo->count();
    QCOMPARE(selected, 3); // COM4 or 19200, from start-up
    QSignalSpy finished(combo->lineEdit(), &QLineEdit::editingFinished);
    const int from = f.mark();

    combo->setFocus();
    QTRY_VERIFY(combo->lineEdit()->hasFocus());
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), typed);
    if (enter) {
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    } else {
        f.edit("txtTimerSet")->setFocus();
        QTRY_VERIFY(!combo->lineEdit()->hasFocus());
    }

    QVERIFY(finished.count() >= 1); // the editing really finished
    QCOMPARE(combo->currentIndex(), selected);
    QCOMPARE(combo->count(), entries);
    QCOMPARE(combo->currentText(), typed);
    QCOMPARE(f.since(from), QStringList());
    QCOMPARE(f.link.openPort, 4);
    QCOMPARE(f.model.portNumber(), 4);
    QCOMPARE(f.link.lastOpenRate(), 19200);
    QVERIFY(f.sink.messages.isEmpty());
}

QTEST_MAIN(TestPortList)
#include "tst_portlist.moc"
