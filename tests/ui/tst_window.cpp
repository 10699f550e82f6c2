// The window as built: every control's kind, parent, place, text and look,
// and the status light's stacking; and its wiring to the WindowModel: each edit
// and click reaches it, each of its signals reaches its control.

#include "WindowFixture.h"

#include "ui/Identity.h"
#include "ui/StatusLight.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QTest>

namespace {

// Twips to pixels at 96 DPI: 15 twips a pixel, rounded.
int px(int twips)
{
    // Adding 7, just under half of 15, turns the truncating division into rounding: 220 twips is
    // 14.67 pixels and gives 227 / 15 = 15, while 255 is 17 exactly. As 15 is odd there is no tie
    // to settle. This holds for zero and above, which covers the table in controls_data().
    return (twips + 7) / 15;
}

// Returns what the control shows, whatever its kind. None of the classes tried derives from
// another, so the order of the casts does not matter. A kind with no text, such as PictureShow's
// frame or Line1, falls through to a null string, which compares equal to the empty text of its
// row.
QString textOf(QWidget *w)
{
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->text();
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->text();
    if (auto *button = qobject_cast<QPushButton *>(w))
        return button->text();
    if (auto *group = qobject_cast<QGroupBox *>(w))
        return group->title();
    if (auto *combo = qobject_cast<QComboBox *>(w))
        return combo->currentText();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(w))
        return plain->toPlainText();
    return QString();
}

// Left/right alignment of a label's or a text box's text; 0 for other kinds.
Qt::Alignment horizontal(QWidget *w)
{
    // The mask drops the vertical flags, so that controls() can compare the result with AlignLeft
    // or AlignHCenter alone.
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->alignment() & Qt::AlignHorizontal_Mask;
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->alignment() & Qt::AlignHorizontal_Mask;
    return {};
}

// Shared by the three pictures of the status light, which lie on one another, so the tip reads the
// same whichever is in front.
const QString lightTip = QStringLiteral("数据采集通讯状态指示");

// comm.set naming COM1: start-up opens it, and the station address becomes 1.
const QByteArray kOpenCom1 = QByteArrayLiteral("1,9600\r\n");

// The text txtState shows for received bytes: a space before each byte.
QString replyTextOf(const QByteArray &data)
{
    // toHex(' ') puts spaces only between the bytes, so the first one needs its own: the bytes 02
    // 03 0A become " 02 03 0A".
    return QLatin1Char(' ') + QString::fromLatin1(data.toHex(' ').toUpper());
}

QColor textColour(const WindowFixture &f, const char *name)
{
    return f.edit(name)->palette().color(QPalette::Text);
}

} // namespace

// Every test builds its own WindowFixture, so rows pass no window state to each other. In many of
// the data tables the row's tag is also the object name of the control under test, so such a tag
// can't be reworded freely. editsReachModel() and requestButtons() take only the tag's first word
// as the name, which lets several rows share a control.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    void controls_data();
    void controls();
    void windowFrame();
    void identityTexts();
    void listsAtCreation();
    void colours_data();
    void colours();
    void fonts_data();
    void fonts();
    void applicationFontKept();
    void buddies_data();
    void buddies();
    void light_data();
    void light();
    void lightPictures_data();
    void lightPictures();
    void slashBetweenCounters();
    void addressWordsBetweenBoxes();
    void calibrationGroupOutOfView();

    // Operator -> WindowModel.
    void editsReachModel_data();
    void editsReachModel();
    void requestButtons_data();
    void requestButtons();
    void pollingButtons();
    void saveTakesBothLists_data();
    void saveTakesBothLists();

    // WindowModel -> controls.
    void startupSelectsLists_data();
    void startupSelectsLists();
    void replyReachesBoxes_data();
    void replyReachesBoxes();
    void deviceReplyRewritesAddressBoxes();
    void lightFollowsModel();

private:
    // The application's font before any window was made (QTEST_MAIN makes the
    // application first).
    const QFont m_startFont = QApplication::font();
};

// One row for each control: its exact class name, its parent's object name, its place within that
// parent in twips, and its text, alignment and tool tip. The values are those of a window whose
// start-up has not run. A control moved, renamed or reworded in the window needs its row changed
// here too.
void TestWindow::controls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QString>("tip");

    // The defaults describe a left-aligned control with no text and no tip, so a row spells out
    // only what differs.
    const auto row = [](const char *name, const char *kind, const char *parent, QRect twips,
                        const QString &text = QString(), bool centred = false,
                        const QString &tip = QString()) {
        QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << twips
                            << text << centred << tip;
    };
    // Label2_1 and Label2_2 hold this run of spaces between their two sentences. The texts are
    // compared exactly, so the count matters.
    const QString spaces48(48, QLatin1Char(' '));

    row("Frame5", "GroupFrame", "frmMain", {0, 0, 5835, 660}, "串口设置");
    row("Label3", "QLabel", "Frame5", {120, 240, 615, 255}, "串口号");
    // The list shows this text although no entry is selected; listsAtCreation() checks that the
    // index is -1.
    row("Combo1", "DropDownList", "Frame5", {720, 240, 1095, 300}, "COM4");
    row("Label5_2", "QLabel", "Frame5", {2040, 240, 615, 255}, "波特率");
    row("Combo2", "DropDownList", "Frame5", {2640, 240, 1095, 300}, "19200");
    row("cmdCom", "QPushButton", "Frame5", {4560, 220, 1095, 375}, "保存设置");

    row("Frame10", "GroupFrame", "frmMain", {0, 720, 5775, 735}, "MODBUS设置");
    row("Label8_0", "QLabel", "Frame10", {120, 360, 855, 255}, "设备地址");
    // The designed address. Start-up with an open port rewrites it to 1, which light() checks.
    row("txtStationID", "QLineEdit", "Frame10", {840, 360, 495, 270}, "2", true);
    row("Label8_3", "QLabel", "Frame10", {1560, 360, 855, 255}, "功 能 码");
    row("txtFunID", "QLineEdit", "Frame10", {2280, 360, 495, 270}, "3", true);
    row("Label8_1", "QLabel", "Frame10", {2880, 360, 855, 255}, "超始地址");
    row("txtStartID", "QLineEdit", "Frame10", {3600, 360, 495, 270}, "0", true);
    row("Label8_2", "QLabel", "Frame10", {4320, 360, 735, 255}, "数据长度");
    row("txtDataLength", "QLineEdit", "Frame10", {5040, 360, 495, 270}, "2", true);

    row("Frame2", "GroupFrame", "frmMain", {0, 1560, 5895, 3975}, "观察窗");
    row("PictureShow", "QFrame", "Frame2", {120, 240, 5655, 3615});
    row("lblDanWei_2", "QLabel", "PictureShow", {120, 480, 1455, 495}, "温度值");
    row("txtValue_0", "QLineEdit", "PictureShow", {1680, 240, 2895, 915}, "0", true);
    row("lblDanWei_0", "QLabel", "PictureShow", {4680, 720, 495, 495}, "℃");
    row("lblDanWei_1", "QLabel", "PictureShow", {120, 2160, 1455, 495}, "湿度值");
    row("txtValue_1", "QLineEdit", "PictureShow", {1680, 1920, 2895, 915}, "0", true);
    row("lblDanWei_3", "QLabel", "PictureShow", {4680, 2280, 495, 495}, "%");

    row("Frame6", "GroupFrame", "frmMain", {6000, 0, 3615, 615}, "运行状态指示");
    row("Picture2", "QWidget", "Frame6", {120, 240, 900, 255});
    // The three pictures share a place and none of them is hidden, so their stacking alone decides
    // which colour is seen. This one is 225 twips wide, 15 pixels, against 16 for the others.
    row("imgNotConnected", "QLabel", "Picture2", {360, 0, 225, 240}, {}, false, lightTip);
    row("ImgYellow", "QLabel", "Picture2", {360, 0, 240, 240}, {}, false, lightTip);
    row("imgConnected", "QLabel", "Picture2", {360, 0, 240, 240}, {}, false, lightTip);
    row("lblErrCounter", "QLabel", "Frame6", {1200, 240, 855, 255}, "0", true, "误码率");
    // The line runs from (2160, 240) to (2040, 480): its bounding box.
    row("Line1", "LineWidget", "Frame6", {2040, 240, 120, 240});
    row("lblCounter", "QLabel", "Frame6", {2280, 240, 735, 255}, "0", true, "测试统计");

    row("Frame11", "GroupFrame", "frmMain", {6000, 720, 3615, 975}, "数据查询操作");
    row("Label8_4", "QLabel", "Frame11", {120, 240, 1215, 255}, "定时时长(ms)");
    row("txtTimerSet", "QLineEdit", "Frame11", {1380, 180, 615, 270}, "1000");
    row("comDoOnce", "QPushButton", "Frame11", {240, 480, 795, 375}, "单次");
    row("cmdOneM", "QPushButton", "Frame11", {1320, 480, 795, 375}, "循环");
    row("cmdStopOnce", "QPushButton", "Frame11", {2400, 480, 615, 375}, "停止");

    row("Frame8", "GroupFrame", "frmMain", {6000, 1800, 3615, 1095}, "显示修正值");
    row("Label10", "QLabel", "Frame8", {240, 360, 1455, 255}, "温度误差校正值");
    row("txtTAdj", "QLineEdit", "Frame8", {1800, 360, 735, 270}, "0", true);
    row("Label11", "QLabel", "Frame8", {240, 720, 1455, 255}, "湿度误差校正值");
    row("txtHAdj", "QLineEdit", "Frame8", {1800, 720, 735, 270}, "0", true);

    row("Frame12", "GroupFrame", "frmMain", {6000, 3000, 3615, 975}, "设备ID修改操作(子功能号0x0B )");
    row("Label2_7", "QLabel", "Frame12", {120, 240, 1575, 255}, "将地址       改为");
    row("txtSetID_0", "QLineEdit", "Frame12", {720, 240, 435, 270}, "1");
    row("txtSetID_1", "QLineEdit", "Frame12", {1680, 240, 435, 270}, "1");
    row("cmdChangeID", "QPushButton", "Frame12", {2160, 240, 855, 255}, "执行");
    row("Label2_13", "QLabel", "Frame12", {120, 600, 1815, 255}, "地址值范围为：1-35");
    row("cmdReadAdd", "QPushButton", "Frame12", {2160, 600, 855, 255}, "读地址");

    row("Frame1", "GroupFrame", "frmMain", {6000, 4080, 3615, 1455}, "二次开发命令观察窗口");
    row("Label7", "QLabel", "Frame1", {120, 240, 855, 255}, "发送命令");
    row("txtCommand", "QLineEdit", "Frame1", {960, 240, 2535, 315}, "");
    row("Label9", "QLabel", "Frame1", {120, 600, 855, 255}, "响应命令");
    row("txtState", "QPlainTextEdit", "Frame1", {120, 840, 3375, 495}, "");

    // The top at 7680 twips is 512 pixels, below the window's height of 395, so the group exists
    // but is out of sight; calibrationGroupOutOfView() relies on this. Its boxes still supply the
    // values that the cmdSet_0 and cmdSet_1 frames carry.
    row("Frame7", "GroupFrame", "frmMain", {6600, 7680, 3615, 3255}, "水份校准参数");
    row("lblsetValue_0", "QLabel", "Frame7", {120, 360, 975, 255}, "温度校正值");
    row("txtsetValue_0", "QLineEdit", "Frame7", {1320, 360, 975, 270}, "-80", true);
    row("cmdSet_0", "QPushButton", "Frame7", {2400, 360, 975, 255}, "设置");
    row("Label2_1", "QLabel", "Frame7", {120, 960, 3015, 615},
        "值范围为：-500-500" + spaces48 + "即调整范围：-5度到+5度");
    row("lblsetValue_1", "QLabel", "Frame7", {120, 2040, 1215, 255}, "湿度校正值");
    row("txtsetValue_1", "QLineEdit", "Frame7", {1320, 2040, 975, 270}, "200", true);
    row("cmdSet_1", "QPushButton", "Frame7", {2400, 2040, 975, 255}, "设置");
    row("Label2_2", "QLabel", "Frame7", {120, 2400, 3015, 615},
        "值范围为：-1000-1000" + spaces48 + "即调整范围：-10%RH到+10%RH");

    // Takes the text from identity instead of repeating it, so a new footer needs no change here.
    row("Label4", "QLabel", "frmMain", {0, 5640, 7935, 255}, identity::footerText());
}

// Looks up the control named by the row's tag and compares it with the row, one property after
// another. The checks go from kind to parent to place, so the first failure names the most basic
// difference.
void TestWindow::controls()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    QFETCH(bool, centred);
    QFETCH(QString, tip);

    // The second argument keeps start-up from running. Otherwise the address box and the two lists
    // would show what start-up put there instead of their designed texts.
    WindowFixture f(QByteArray(), false);
    QWidget *w = f.find(QTest::currentDataTag());
    // The meta-object gives the most derived class that has Q_OBJECT, so a plain QComboBox where a
    // DropDownList is expected fails here, which a qobject_cast to the base class would let pass.
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    // Each of the four numbers is rounded by itself; the width is not taken from rounded edges.
    // For cmdCom, {4560, 220, 1095, 375} twips becomes {304, 15, 73, 25} pixels.
    QCOMPARE(w->geometry(), QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));
    QCOMPARE(textOf(w), text);
    // Other kinds are left out because horizontal() returns 0 for them, which equals neither
    // alignment.
    if (qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w))
        QCOMPARE(horizontal(w), centred ? Qt::AlignHCenter : Qt::AlignLeft);
    QCOMPARE(w->toolTip(), tip);
    // This test does not show the window, so isVisible() would be false for every control.
    // isHidden() tells whether the control itself was hidden.
    QVERIFY(!w->isHidden());
}

// The window's own properties, which the table in controls_data() leaves out as it lists only
// children. The size is that of the client area, without the frame.
void TestWindow::windowFrame()
{
    WindowFixture f(QByteArray(), false);
    const MainWindow *w = &f.window;
    QCOMPARE(w->objectName(), QStringLiteral("frmMain"));
    QCOMPARE(w->size(), QSize(647, 395)); // 9705 x 5925 twips
    QVERIFY(w->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w->maximumSize().width() > w->width()); // the border stays sizable
    QVERIFY(!w->windowIcon().isNull());
}

void TestWindow::identityTexts()
{
    // Ours, kept in one place; the title names what the tool is.
    QCOMPARE(identity::programName(), QStringLiteral("HygroBench"));
    WindowFixture f(QByteArray(), false);
    // Looks for the two names within the title, so the wording around them stays free.
    QVERIFY(f.window.windowTitle().contains(QStringLiteral("温湿度传感器工具软件")));
    QVERIFY(f.window.windowTitle().contains(QStringLiteral("HygroBench")));
    QVERIFY(identity::footerText().contains(QStringLiteral("电话")));
}

// Entry n of the port list is COM(n + 1) and the rates stand in rising order. Other tests pick and
// check entries by index, so a reordered list would break them as well.
void TestWindow::listsAtCreation()
{
    WindowFixture f(QByteArray(), false);
    QStringList ports;
    for (int n = 1; n <= 16; ++n)
        ports << QStringLiteral("COM") + QString::number(n);
    for (const auto &[name, entries] :
         {std::pair{"Combo1", ports}, std::pair{"Combo2", QStringList{"4800", "9600", "14400", "19200"}}}) {
        DropDownList *list = f.list(name);
        QStringList items;
        for (int i = 0; i < list->count(); ++i)
            items << list->itemText(i);
        QCOMPARE(items, entries);
        // Nothing is selected yet, although controls() finds "COM4" and "19200" in the lists. An
        // editable combo box can show a text that belongs to no selected entry, hence the check
        // below.
        QCOMPARE(list->currentIndex(), -1);
        QVERIFY(list->isEditable());
    }
}

// The role tells which colour a row is about: WindowText for the letters of a label, Window for
// the background of PictureShow.
void TestWindow::colours_data()
{
    QTest::addColumn<QPalette::ColorRole>("role");
    QTest::addColumn<QColor>("colour");
    const QColor red(255, 0, 0);
    QTest::newRow("lblDanWei_0") << QPalette::WindowText << red;
    QTest::newRow("lblDanWei_3") << QPalette::WindowText << red;
    QTest::newRow("lblDanWei_1") << QPalette::WindowText << QColor(Qt::black);
    QTest::newRow("lblDanWei_2") << QPalette::WindowText << QColor(Qt::black);
    QTest::newRow("Label2_13") << QPalette::WindowText << red;
    QTest::newRow("Label2_1") << QPalette::WindowText << red;
    QTest::newRow("Label2_2") << QPalette::WindowText << red;
    QTest::newRow("PictureShow") << QPalette::Window << QColor(224, 224, 224);
}

void TestWindow::colours()
{
    QFETCH(QPalette::ColorRole, role);
    QFETCH(QColor, colour);
    WindowFixture f(QByteArray(), false);
    QWidget *w = f.find(QTest::currentDataTag());
    // Reads the colour from the palette, so the window need not be shown or painted.
    QCOMPARE(w->palette().color(role), colour);
    // The grey area paints itself; the labels on it let it show through.
    QCOMPARE(w->autoFillBackground(), role == QPalette::Window);
}

// Each row gives the family wanted, the one to fall back on and the size in points. The four
// labels on the grey area share one font, and the two large value boxes another.
void TestWindow::fonts_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("substitute");
    QTest::addColumn<int>("points");
    const QString serif = QStringLiteral("Noto Serif CJK SC");
    for (const char *unit : {"lblDanWei_0", "lblDanWei_1", "lblDanWei_2", "lblDanWei_3"})
        QTest::newRow(unit) << QStringLiteral("Perpetua Titling MT") << serif << 18;
    QTest::newRow("txtValue_0") << QStringLiteral("宋体") << serif << 36;
    QTest::newRow("txtValue_1") << QStringLiteral("宋体") << serif << 36;
}

void TestWindow::fonts()
{
    QFETCH(QString, family);
    QFETCH(QString, substitute);
    QFETCH(int, points);
    WindowFixture f(QByteArray(), false);
    const QFont font = f.find(QTest::currentDataTag())->font();
    // The named family where it is installed, else its substitute (here:
    // the CJK fonts the tool installs with it).
    QVERIFY(!font.families().isEmpty());
    // Whether the wanted family exists depends on the machine, so the expected name is chosen at
    // run time. Font names are matched without regard to case.
    const bool installed = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    QCOMPARE(font.families().first(), installed ? family : substitute);
    // The line above checks the family asked for, this one the family the font system really
    // picked. It fails if the substitute is needed but not installed either.
    QCOMPARE(QFontInfo(font).family(), installed ? family : substitute);
    // pointSize() is -1 for a font sized in pixels, so this also requires the size to be set in
    // points.
    QCOMPARE(font.pointSize(), points);
}

// Making the window leaves the application's font as it was, for the dialogs
// and message boxes; the windows made with its controls (the drop-down lists)
// show their control's font.
void TestWindow::applicationFontKept()
{
    WindowFixture f(QByteArray(), false);
    QCOMPARE(QApplication::font(), m_startFont);
    QCOMPARE(QFontInfo(QApplication::font()).family(), QFontInfo(m_startFont).family());
    int windows = 0;
    for (QWidget *widget : QApplication::allWidgets()) {
        // Skips ordinary child controls and the main window itself, which leaves the separate
        // top-level widgets that belong to its controls.
        if (!widget->isWindow() || widget == &f.window)
            continue;
        ++windows;
        QVERIFY(widget->parentWidget());
        QCOMPARE(widget->font(), widget->parentWidget()->font());
    }
    // One window for each of Combo1 and Combo2. Without the count the loop would also pass when it
    // found nothing to compare.
    QCOMPARE(windows, 2);
}

// Pairs each label with the box it names. The link gives a box its label for assistive tools, and
// a shortcut in the label's text would move the focus to that box.
void TestWindow::buddies_data()
{
    QTest::addColumn<QString>("box");
    const std::pair<const char *, const char *> pairs[] = {
        {"Label3", "Combo1"},          {"Label5_2", "Combo2"},       {"Label8_0", "txtStationID"},
        {"Label8_3", "txtFunID"},      {"Label8_1", "txtStartID"},   {"Label8_2", "txtDataLength"},
        {"lblDanWei_2", "txtValue_0"}, {"lblDanWei_1", "txtValue_1"}, {"Label8_4", "txtTimerSet"},
        {"Label10", "txtTAdj"},        {"Label11", "txtHAdj"},       {"Label2_7", "txtSetID_0"},
        {"Label7", "txtCommand"},      {"Label9", "txtState"},       {"lblsetValue_0", "txtsetValue_0"},
        {"lblsetValue_1", "txtsetValue_1"},
    };
    for (const auto &[label, box] : pairs)
        QTest::newRow(label) << QString::fromLatin1(box);
}

void TestWindow::buddies()
{
    QFETCH(QString, box);
    WindowFixture f(QByteArray(), false);
    QWidget *buddy = f.find<QLabel>(QTest::currentDataTag())->buddy();
    // Stops the test for a label without a buddy, before the pointer is used.
    QVERIFY(buddy);
    QCOMPARE(buddy->objectName(), box);
}

// Both rows expect the same stacking and a red light; only the open port and the station address
// differ. The second row shows that start-up leaves the stacking as it was built.
void TestWindow::light_data()
{
    QTest::addColumn<QByteArray>("commSet");
    QTest::addColumn<bool>("load");
    QTest::addColumn<QString>("stationId");
    QTest::newRow("at creation") << QByteArray() << false << QStringLiteral("2");
    QTest::newRow("after start-up opened COM4") << QByteArray("4,19200\r\n") << true << QStringLiteral("1");
}

void TestWindow::light()
{
    QFETCH(QByteArray, commSet);
    QFETCH(bool, load);
    QFETCH(QString, stationId);
    WindowFixture f(commSet, load);
    // In the simulated link 0 stands for no open port, and 4 is the port named by the row's
    // comm.set.
    QCOMPARE(f.link.openPort, load ? 4 : 0);

    // Qt stacks siblings in child order, the last in front: green at the
    // back, yellow, red in front.
    auto *picture = f.find("Picture2");
    QList<QObject *> lights;
    // The case is ignored because one of the names is spelled ImgYellow and the other two start
    // with a small letter.
    for (QObject *child : picture->children())
        if (child->objectName().startsWith(QLatin1String("img"), Qt::CaseInsensitive))
            lights << child;
    const QList<QObject *> backToFront{f.find("imgConnected"), f.find("ImgYellow"),
                                       f.find("imgNotConnected")};
    QCOMPARE(lights, backToFront);
    const QPoint centre = f.find("imgNotConnected")->geometry().center();
    // childAt() passes over hidden children and returns the front one at that point, so this
    // confirms by position what the child order above implies.
    QCOMPARE(picture->childAt(centre), f.find("imgNotConnected"));
    // Red in both rows: opening the port at start-up does not change the light by itself. It
    // leaves red once a query is sent, as lightFollowsModel() shows.
    QCOMPARE(f.shownLightName(), QStringLiteral("red"));

    for (const char *name : {"lblErrCounter", "lblCounter", "txtValue_0", "txtValue_1"})
        QCOMPARE(f.text(name), QStringLiteral("0"));
    QCOMPARE(f.text("txtStationID"), stationId);
}

void TestWindow::lightPictures_data()
{
    QTest::addColumn<QColor>("hue"); // which channels are high: 255 high, 0 low
    QTest::newRow("imgNotConnected") << QColor(255, 0, 0);
    QTest::newRow("ImgYellow") << QColor(255, 255, 0);
    QTest::newRow("imgConnected") << QColor(0, 255, 0);
}

// Checks one pixel near the middle of each picture instead of the whole image, so its shading and
// outline may change as long as the hue stays.
void TestWindow::lightPictures()
{
    QFETCH(QColor, hue);
    WindowFixture f(QByteArray(), false);
    auto *image = f.find<QLabel>(QTest::currentDataTag());
    const QPixmap picture = image->pixmap();
    QCOMPARE(picture.size(), QSize(16, 16));
    // The red label is 15 pixels wide and the picture 16, so without scaling its edge would be cut
    // off.
    QVERIFY(image->hasScaledContents());
    const QColor centre = picture.toImage().pixelColor(8, 9);
    // The two limits leave a gap from 100 to 150 in which a channel counts as neither, so a muddy
    // colour fails either way.
    const auto high = [](int channel) { return channel > 150; };
    const auto low = [](int channel) { return channel < 100; };
    // Compares channel by channel, and a wanted value other than 0 asks for a high one. For
    // ImgYellow, red and green must be above 150 and blue below 100.
    for (const auto &[want, got] : {std::pair{hue.red(), centre.red()}, std::pair{hue.green(), centre.green()},
                                    std::pair{hue.blue(), centre.blue()}})
        QVERIFY2(want ? high(got) : low(got), qPrintable(centre.name()));
}

// Line1 is a widget that paints its own line, so the test looks at its pixels: the stroke must run
// from top right to bottom left, not the other way.
void TestWindow::slashBetweenCounters()
{
    WindowFixture f(QByteArray(), false);
    f.show();
    QWidget *line = f.find("Line1");
    const QImage image = line->grab().toImage();
    // The last column and row come from the grabbed image and not from the widget's size, since a
    // display with a higher pixel ratio yields a larger image.
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    // Dark at the top-right and bottom-left corners, background at the other two.
    const auto darkness = [&](int x, int y) { return 255 - qGray(image.pixel(x, y)); };
    // Compares two corners of the same image, so the test does not depend on the theme's
    // background. The margin of 60 grey levels keeps a faint difference from passing as a line.
    QVERIFY(darkness(w, 0) > darkness(0, 0) + 60);
    QVERIFY(darkness(0, h) > darkness(w, h) + 60);
}

void TestWindow::addressWordsBetweenBoxes()
{
    // "将地址       改为": the spaces must be half a character wide for "改为"
    // to land in the gap between the two address boxes.
    WindowFixture f(QByteArray(), false);
    auto *label = f.find<QLabel>("Label2_7");
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    // The label's left edge plus the width of all text before "改" gives the x at which the second
    // word starts. Label and boxes share Frame12 as parent, so their coordinates can be compared
    // directly.
    const int words = label->x() + metrics.horizontalAdvance(text.left(text.indexOf(QStringLiteral("改"))));
    // The first box spans pixels 48 to 76 and the second starts at 112, so the word has to start
    // after 76 and, by the next check, end by 112.
    QVERIFY2(words > f.find("txtSetID_0")->geometry().right(), qPrintable(QString::number(words)));
    QVERIFY(label->x() + metrics.horizontalAdvance(text) <= f.find("txtSetID_1")->x());
}

void TestWindow::calibrationGroupOutOfView()
{
    WindowFixture f;
    f.show();
    QWidget *group = f.find("Frame7");
    QVERIFY(group->geometry().top() >= f.window.height());
    // The visible region says what can really be seen, after clipping by the window, and it is
    // meaningful only once the window is shown.
    QVERIFY(group->visibleRegion().isEmpty());
    // The counter-check: the footer, from 376 to 393 pixels, still fits in the window. If the
    // window were not shown at all, this region would be empty too.
    QVERIFY(!f.find("Label4")->visibleRegion().isEmpty());
}

// Each row ties a text box to the Field it feeds. The enum travels as an int and is cast back in
// the test.
void TestWindow::editsReachModel_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("typed");
    QTest::newRow("txtStationID") << int(Field::StationId) << "17";
    QTest::newRow("txtFunID") << int(Field::FunctionCode) << "4";
    QTest::newRow("txtStartID") << int(Field::StartRegister) << "1";
    QTest::newRow("txtDataLength") << int(Field::RegisterCount) << "1";
    QTest::newRow("txtTAdj") << int(Field::TempOffset) << "-0.5";
    QTest::newRow("txtHAdj") << int(Field::HumOffset) << "1.25";
    QTest::newRow("txtTimerSet") << int(Field::Period) << "250";
    QTest::newRow("txtSetID_0") << int(Field::CurrentAddress) << "3";
    QTest::newRow("txtSetID_1") << int(Field::NewAddress) << "35";
    QTest::newRow("txtsetValue_0") << int(Field::TempCalibration) << "-500";
    QTest::newRow("txtsetValue_1") << int(Field::HumCalibration) << "1000";
    // A second row for the same box, since clearing it must also reach the model, as an empty
    // text.
    QTest::newRow("txtStationID emptied") << int(Field::StationId) << "";
}

void TestWindow::editsReachModel()
{
    QFETCH(int, field);
    QFETCH(QString, typed);
    WindowFixture f(kOpenCom1);
    f.show();
    // Cuts "txtStationID emptied" down to "txtStationID", the name of the box.
    const QByteArray name = QByteArray(QTest::currentDataTag()).split(' ').first();
    const auto input = [&] { return f.model.input(static_cast<Field>(field)); };
    // Box and model must agree before the typing, or a match afterwards would prove less.
    QCOMPARE(f.text(name.constData()), input());

    f.type(name.constData(), typed);
    QCOMPARE(f.text(name.constData()), typed);
    // The model keeps the text as typed, not a number, so "-0.5" and the empty text arrive
    // unchanged.
    QCOMPARE(input(), typed);
    // Typing alone brings up no message, not even for an emptied box.
    QVERIFY(f.sink.messages.isEmpty());
}

// Each row gives the exact bytes a button must send, checksum included, and a reply to show which
// kind of answer the model then waits for. The rows assume the station address 1 that start-up
// leaves.
void TestWindow::requestButtons_data()
{
    QTest::addColumn<QString>("box"); // typed into before the click, if any
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("reply"); // fed after the click
    QTest::addColumn<QString>("taken");    // what the WindowModel makes of it
    const auto row = [](const char *button, const char *box, const char *typed, const char *frame,
                        const QByteArray &reply, const char *taken) {
        QTest::newRow(button) << QString::fromLatin1(box) << QString::fromLatin1(typed)
                              << QByteArray::fromHex(frame) << reply << QString::fromLatin1(taken);
    };
    // Address 1, function 3, start register 0 and count 2, then the checksum. A reply with two
    // registers takes 3 + 4 + 2 = 9 bytes. The next row types a count of 1, which changes the
    // sixth byte and shortens the reply to 7.
    row("comDoOnce", "", "", "01 03 00 00 00 02 C4 0B", measurementReply(2), "reading at 9");
    row("comDoOnce reads the typed count", "txtDataLength", "1", "01 03 00 00 00 01 84 0A",
        measurementReply(1), "reading at 7");
    row("cmdReadAdd", "", "", "FA 25 02 00 00 01 99 FE", kDeviceReply, "address at 6");
    // The 2 typed as the new address travels as 00 02; 01 is the address the device has now.
    row("cmdChangeID", "txtSetID_1", "2", "01 06 0B 00 00 02 0A 2F", kDeviceReply, "address at 6");
    // The designed value -80 goes out as a signed 16-bit number, high byte first: 65536 - 80 =
    // 65456 = FF B0. In the next row 200 is 00 C8.
    row("cmdSet_0", "", "", "FA 06 0A 00 FF B0 DF DD", kDeviceReply, "address at 6");
    row("cmdSet_1", "", "", "FA 06 0A 02 00 C8 3F CF", kDeviceReply, "address at 6");
}

// Each request button runs its command: its frame goes on the line,
// txtCommand shows the request and the WindowModel awaits its reply.
void TestWindow::requestButtons()
{
    QFETCH(QString, box);
    QFETCH(QString, typed);
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, reply);
    QFETCH(QString, taken);
    WindowFixture f(kOpenCom1);
    f.show();
    if (!box.isEmpty())
        f.type(qPrintable(box), typed);

    f.click(QByteArray(QTest::currentDataTag()).split(' ').first().constData());
    // Comparing the whole list also proves that the click sent one frame and that start-up had
    // sent none.
    QCOMPARE(f.link.written, QList<QByteArray>{frame});
    QCOMPARE(f.text("txtCommand"), requestTextOf(frame));
    QCOMPARE(f.text("txtState"), QString());
    QVERIFY(f.sink.messages.isEmpty());
    // The reply comes last because the checks above describe the window while it is still pending,
    // with txtState empty.
    QCOMPARE(replyTaken(f.model, f.link, reply), taken);
}

// "循环" starts the timer at the typed period and resets both counters, which
// the labels show; each tick sends a query and counts in lblCounter; "停止"
// stops it.
void TestWindow::pollingButtons()
{
    WindowFixture f(kOpenCom1);
    f.show();
    // A short period, set before the start because the timer takes it from the box at that moment.
    f.type("txtTimerSet", QStringLiteral("50"));

    f.click("cmdOneM");
    QVERIFY(f.pollTimer()->isActive());
    QCOMPARE(f.pollTimer()->interval(), 50);
    QCOMPARE(f.text("lblCounter"), QStringLiteral("1"));
    QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
    QVERIFY(f.link.written.isEmpty()); // the first query comes with the first tick

    // Waits in the event loop so that the timer can fire. The number is a lower limit, as further
    // ticks may come in before the check. The test feeds no reply, so polling goes on without one.
    QTRY_VERIFY(f.link.written.size() >= 2);
    QCOMPARE(f.link.written.first(), QByteArray::fromHex("01 03 00 00 00 02 C4 0B"));
    // One count for the start and one for each tick, which sent its query.
    QCOMPARE(f.text("lblCounter"), QString::number(f.link.written.size() + 1));

    f.click("cmdStopOnce");
    QVERIFY(!f.pollTimer()->isActive());
    const qsizetype sent = f.link.written.size();
    // Four periods of 50 ms, time enough for a timer that still ran to send again.
    QTest::qWait(200);
    QCOMPARE(f.link.written.size(), sent);
    QVERIFY(f.sink.messages.isEmpty());
}

// The columns hold list indices, counted from 0: port 2 is COM3 and rate 3 is 19200.
void TestWindow::saveTakesBothLists_data()
{
    QTest::addColumn<int>("port"); // entry picked, -1: none
    QTest::addColumn<int>("rate");
    QTest::addColumn<QStringList>("line"); // line operations of the save
    QTest::addColumn<QString>("message");
    QTest::newRow("COM3 at 19200") << 2 << 3 << QStringList{"close", "open 3 19200"}
                                   << QStringLiteral("串口设置保存成功");
    QTest::newRow("COM2 at 4800") << 1 << 0 << QStringList{"close", "open 2 4800"}
                                  << QStringLiteral("串口设置保存成功");
    // The text the port list displays does not count as a choice. With no entry selected the save
    // only reports, and leaves the line alone.
    QTest::newRow("no port picked") << -1 << -1 << QStringList() << QStringLiteral("请选择端口");
}

// "保存设置" passes the entries chosen in both lists.
void TestWindow::saveTakesBothLists()
{
    QFETCH(int, port);
    QFETCH(int, rate);
    QFETCH(QStringList, line);
    QFETCH(QString, message);
    WindowFixture f;
    f.show();
    if (port >= 0)
        QVERIFY(f.pick("Combo1", port));
    if (rate >= 0)
        QVERIFY(f.pick("Combo2", rate));
    // Marked after the picks, so that only what the save itself does on the line is compared.
    const int from = f.mark();

    f.click("cmdCom");
    // The order is part of the check: the old port is closed before the new one is opened.
    QCOMPARE(f.since(from), line);
    QCOMPARE(f.sink.texts(), QStringList{message});
    if (port >= 0) {
        // Index 0 is COM1, so the port number is one more than the index. Without a picked port
        // nothing is opened, hence the condition.
        QCOMPARE(f.model.portNumber(), port + 1);
        QCOMPARE(f.link.lastOpenRate(), f.text("Combo2").toInt());
    }
}

// The file names a port by number and a rate by value, while the lists are checked by index:
// "3,14400" selects entry 2 in both. Port 16 covers the last entry of the port list.
void TestWindow::startupSelectsLists_data()
{
    QTest::addColumn<QByteArray>("commSet");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("portText");
    QTest::addColumn<int>("rate");
    QTest::addColumn<QString>("rateText");
    QTest::newRow("3,14400") << QByteArray("3,14400\r\n") << 2 << "COM3" << 2 << "14400";
    QTest::newRow("16,4800") << QByteArray("16,4800\r\n") << 15 << "COM16" << 0 << "4800";
    // No port: the port list keeps its designed text; the rate is 9600.
    QTest::newRow("no comm.set") << QByteArray() << -1 << "COM4" << 1 << "9600";
}

void TestWindow::startupSelectsLists()
{
    QFETCH(QByteArray, commSet);
    QFETCH(int, port);
    QFETCH(QString, portText);
    QFETCH(int, rate);
    QFETCH(QString, rateText);
    WindowFixture f(commSet);
    QCOMPARE(f.list("Combo1")->currentIndex(), port);
    QCOMPARE(f.text("Combo1"), portText);
    // Without a comm.set the rate list moves from its designed 19200 to entry 1, 9600, while the
    // port list stays unselected.
    QCOMPARE(f.list("Combo2")->currentIndex(), rate);
    QCOMPARE(f.text("Combo2"), rateText);
}

// The value columns give the text expected in each box after the reply, and the black columns tell
// whether the reply also set its colour. "keep 0" and "keep 1" are the texts the test puts there
// beforehand.
void TestWindow::replyReachesBoxes_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("tAdj");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("value0");
    QTest::addColumn<QString>("value1");
    QTest::addColumn<bool>("black0");
    QTest::addColumn<bool>("black1");
    const QString keep0 = QStringLiteral("keep 0");
    const QString keep1 = QStringLiteral("keep 1");
    // Two registers, high byte first, shown in hundredths: 0A 02 is 2562 and reads 25.62, 01 F4 is
    // 500 and reads 5.00.
    const QByteArray two = QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C");
    QTest::newRow("two registers") << 2 << "0" << "0" << two << "25.62" << "5.00" << true << true;
    // A register whose offset is no number leaves its box's text but turns
    // it black; a box no register reaches keeps its colour.
    QTest::newRow("one register, offset abc") << 1 << "0" << "abc" << QByteArray::fromHex("01 03 02 0A 02 3F 25")
                                              << keep0 << keep1 << true << false;
    // With this start register neither value finds a box, so both texts and both colours stay as
    // they were.
    QTest::newRow("start -1") << 2 << "-1" << "0" << two << keep0 << keep1 << false << false;
}

// A measurement reply reaches txtState, the value boxes (in black), the event
// counter and the light. The start register and the offset are read when the
// reply comes, so they are typed after the click.
void TestWindow::replyReachesBoxes()
{
    QFETCH(int, count);
    QFETCH(QString, start);
    QFETCH(QString, tAdj);
    QFETCH(QByteArray, reply);
    QFETCH(QString, value0);
    QFETCH(QString, value1);
    QFETCH(bool, black0);
    QFETCH(bool, black1);
    WindowFixture f(kOpenCom1);
    f.show();
    // Typed before the click, unlike the other two, because the count goes into the query and
    // decides how long a reply is awaited.
    f.type("txtDataLength", QString::number(count));
    f.click("comDoOnce");
    QCOMPARE(f.shownLightName(), QStringLiteral("yellow"));
    f.type("txtStartID", start);
    f.type("txtTAdj", tAdj);
    // Marker texts and, below, a red text colour make it visible which boxes the reply touched. A
    // box that was already black could not show that it had been set.
    f.edit("txtValue_0")->setText(QStringLiteral("keep 0"));
    f.edit("txtValue_1")->setText(QStringLiteral("keep 1"));
    for (const char *name : {"txtValue_0", "txtValue_1"}) {
        QPalette palette = f.edit(name)->palette();
        palette.setColor(QPalette::Text, Qt::red);
        f.edit(name)->setPalette(palette);
    }

    f.feed(reply);
    QCOMPARE(f.text("txtState"), replyTextOf(reply));
    QCOMPARE(f.text("txtValue_0"), value0);
    QCOMPARE(f.text("txtValue_1"), value1);
    QCOMPARE(textColour(f, "txtValue_0"), black0 ? QColor(Qt::black) : QColor(Qt::red));
    QCOMPARE(textColour(f, "txtValue_1"), black1 ? QColor(Qt::black) : QColor(Qt::red));
    // This and the light are checked for every row, so a reply that fills no box still counts as
    // an event and still turns the light green.
    QCOMPARE(f.text("lblErrCounter"), QStringLiteral("1"));
    QCOMPARE(f.shownLightName(), QStringLiteral("green"));
    QVERIFY(f.sink.messages.isEmpty());
}

// The replying address, rewritten by the WindowModel, reaches both address boxes.
void TestWindow::deviceReplyRewritesAddressBoxes()
{
    WindowFixture f(kOpenCom1);
    f.show();
    QCOMPARE(f.text("txtStationID"), QStringLiteral("1")); // start-up's rewrite
    f.click("cmdReadAdd");
    // The first byte, 07, is the address of the device that answers, and it is the value expected
    // in both boxes.
    const QByteArray reply = QByteArray::fromHex("07 25 02 00 00 01");
    f.feed(reply);
    QCOMPARE(f.text("txtState"), replyTextOf(reply));
    QCOMPARE(f.text("txtSetID_0"), QStringLiteral("7"));
    QCOMPARE(f.text("txtStationID"), QStringLiteral("7"));
    // The model's own copy must change along with the box, as the next query is built from it.
    QCOMPARE(f.model.input(Field::StationId), QStringLiteral("7"));

    // The next query goes to the address shown.
    f.click("comDoOnce");
    // Only address and function code are compared; the rest of the frame is covered by
    // requestButtons().
    QCOMPARE(f.link.written.last().left(2), QByteArray::fromHex("07 03"));
}

// The image in front follows the WindowModel's light: red without an open
// port, yellow while a query waits, green after its reply, red again when a
// request finds the port closed.
void TestWindow::lightFollowsModel()
{
    WindowFixture f;
    f.show();
    QCOMPARE(f.shownLightName(), QStringLiteral("red"));
    // With no port open the request ends in a message, and the light does not pass through yellow
    // to stay there.
    f.click("comDoOnce");
    QCOMPARE(f.sink.texts(), QStringList{QStringLiteral("打开串口出错，请确定串口是否已被占用")});
    QCOMPARE(f.shownLightName(), QStringLiteral("red"));

    // Opens the simulated port directly instead of through the window, so the light stays red
    // until a query is sent.
    f.link.openNow(1);
    f.click("comDoOnce");
    QCOMPARE(f.shownLightName(), QStringLiteral("yellow"));
    f.feed(QByteArray::fromHex("02 03 04 0A 02 01 F4 6B 3C"));
    QCOMPARE(f.shownLightName(), QStringLiteral("green"));

    // Takes the port away without telling the model. The light can change only when the next
    // request finds it closed, and a different button is used to show that this is not special to
    // comDoOnce.
    f.link.openPort = 0;
    f.click("cmdReadAdd");
    QCOMPARE(f.shownLightName(), QStringLiteral("red"));
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
