// The window as built: every control's kind, parent, place, text and look,
// and the status light's stacking.

#include "WindowFixture.h"

#include "ui/Identity.h"
#include "ui/StatusLight.h"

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
    return (twips + 7) / 15;
}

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
    if (auto *label = qobject_cast<QLabel *>(w))
        return label->alignment() & Qt::AlignHorizontal_Mask;
    if (auto *edit = qobject_cast<QLineEdit *>(w))
        return edit->alignment() & Qt::AlignHorizontal_Mask;
    return {};
}

const QString lightTip = QStringLiteral("数据采集通讯状态指示");

} // namespace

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
    void buddies_data();
    void buddies();
    void light_data();
    void light();
    void lightPictures_data();
    void lightPictures();
    void slashBetweenCounters();
    void addressWordsBetweenBoxes();
    void calibrationGroupOutOfView();
};

void TestWindow::controls_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QString>("tip");

    const auto row = [](const char *name, const char *kind, const char *parent, QRect twips,
                        const QString &text = QString(), bool centred = false,
                        const QString &tip = QString()) {
        QTest::newRow(name) << QString::fromLatin1(kind) << QString::fromLatin1(parent) << twips
                            << text << centred << tip;
    };
    const QString spaces48(48, QLatin1Char(' '));

    row("Frame5", "GroupFrame", "frmMain", {0, 0, 5835, 660}, "串口设置");
    row("Label3", "QLabel", "Frame5", {120, 240, 615, 255}, "串口号");
    row("Combo1", "DropDownList", "Frame5", {720, 240, 1095, 300}, "COM4");
    row("Label5_2", "QLabel", "Frame5", {2040, 240, 615, 255}, "波特率");
    row("Combo2", "DropDownList", "Frame5", {2640, 240, 1095, 300}, "19200");
    row("cmdCom", "QPushButton", "Frame5", {4560, 220, 1095, 375}, "保存设置");

    row("Frame10", "GroupFrame", "frmMain", {0, 720, 5775, 735}, "MODBUS设置");
    row("Label8_0", "QLabel", "Frame10", {120, 360, 855, 255}, "设备地址");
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

    row("Label4", "QLabel", "frmMain", {0, 5640, 7935, 255}, identity::footerText());
}

void TestWindow::controls()
{
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, twips);
    QFETCH(QString, text);
    QFETCH(bool, centred);
    QFETCH(QString, tip);

    const WindowFixture f(QByteArray(), false);
    QWidget *w = f.find(QTest::currentDataTag());
    QCOMPARE(QString::fromLatin1(w->metaObject()->className()), kind);
    QVERIFY(w->parentWidget());
    QCOMPARE(w->parentWidget()->objectName(), parent);
    QCOMPARE(w->geometry(), QRect(px(twips.x()), px(twips.y()), px(twips.width()), px(twips.height())));
    QCOMPARE(textOf(w), text);
    if (qobject_cast<QLabel *>(w) || qobject_cast<QLineEdit *>(w))
        QCOMPARE(horizontal(w), centred ? Qt::AlignHCenter : Qt::AlignLeft);
    QCOMPARE(w->toolTip(), tip);
    QVERIFY(!w->isHidden());
}

void TestWindow::windowFrame()
{
    const WindowFixture f(QByteArray(), false);
    FrmMain *w = f.window.get();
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
    const WindowFixture f(QByteArray(), false);
    QVERIFY(f.window->windowTitle().contains(QStringLiteral("温湿度传感器工具软件")));
    QVERIFY(f.window->windowTitle().contains(QStringLiteral("HygroBench")));
    QVERIFY(identity::footerText().contains(QStringLiteral("电话")));
}

void TestWindow::listsAtCreation()
{
    const WindowFixture f(QByteArray(), false);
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
        QCOMPARE(list->currentIndex(), -1);
        QVERIFY(list->isEditable());
    }
}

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
    const WindowFixture f(QByteArray(), false);
    QWidget *w = f.find(QTest::currentDataTag());
    QCOMPARE(w->palette().color(role), colour);
    // The grey area paints itself; the labels on it let it show through.
    QCOMPARE(w->autoFillBackground(), role == QPalette::Window);
}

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
    const WindowFixture f(QByteArray(), false);
    const QFont font = f.find(QTest::currentDataTag())->font();
    // The named family where it is installed, else its substitute (here:
    // the CJK fonts the tool installs with it).
    QVERIFY(!font.families().isEmpty());
    const bool installed = QFontDatabase::families().contains(family, Qt::CaseInsensitive);
    QCOMPARE(font.families().first(), installed ? family : substitute);
    QCOMPARE(QFontInfo(font).family(), installed ? family : substitute);
    QCOMPARE(font.pointSize(), points);
}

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
    const WindowFixture f(QByteArray(), false);
    QWidget *buddy = f.find<QLabel>(QTest::currentDataTag())->buddy();
    QVERIFY(buddy);
    QCOMPARE(buddy->objectName(), box);
}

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
    const WindowFixture f(commSet, load);
    QCOMPARE(f.comm.openedPort, load ? 4 : 0);

    // Qt stacks siblings in child order, the last in front: green at the
    // back, yellow, red in front.
    auto *picture = f.find("Picture2");
    QList<QObject *> lights;
    for (QObject *child : picture->children())
        if (child->objectName().startsWith(QLatin1String("img"), Qt::CaseInsensitive))
            lights << child;
    const QList<QObject *> backToFront{f.find("imgConnected"), f.find("ImgYellow"),
                                       f.find("imgNotConnected")};
    QCOMPARE(lights, backToFront);
    const QPoint centre = f.find("imgNotConnected")->geometry().center();
    QCOMPARE(picture->childAt(centre), f.find("imgNotConnected"));
    QCOMPARE(f.window->light(), FrmMain::Light::Red);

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

void TestWindow::lightPictures()
{
    QFETCH(QColor, hue);
    const WindowFixture f(QByteArray(), false);
    auto *image = f.find<QLabel>(QTest::currentDataTag());
    const QPixmap picture = image->pixmap();
    QCOMPARE(picture.size(), QSize(16, 16));
    QVERIFY(image->hasScaledContents());
    const QColor centre = picture.toImage().pixelColor(8, 9);
    const auto high = [](int channel) { return channel > 150; };
    const auto low = [](int channel) { return channel < 100; };
    for (const auto &[want, got] : {std::pair{hue.red(), centre.red()}, std::pair{hue.green(), centre.green()},
                                    std::pair{hue.blue(), centre.blue()}})
        QVERIFY2(want ? high(got) : low(got), qPrintable(centre.name()));
}

void TestWindow::slashBetweenCounters()
{
    const WindowFixture f(QByteArray(), false);
    f.show();
    QWidget *line = f.find("Line1");
    const QImage image = line->grab().toImage();
    const int w = image.width() - 1;
    const int h = image.height() - 1;
    // Dark at the top-right and bottom-left corners, background at the other two.
    const auto darkness = [&](int x, int y) { return 255 - qGray(image.pixel(x, y)); };
    QVERIFY(darkness(w, 0) > darkness(0, 0) + 60);
    QVERIFY(darkness(0, h) > darkness(w, h) + 60);
}

void TestWindow::addressWordsBetweenBoxes()
{
    // "将地址       改为": the spaces must be half a character wide for "改为"
    // to land in the gap between the two address boxes.
    const WindowFixture f(QByteArray(), false);
    auto *label = f.find<QLabel>("Label2_7");
    const QFontMetrics metrics(label->font());
    const QString text = label->text();
    const int words = label->x() + metrics.horizontalAdvance(text.left(text.indexOf(QStringLiteral("改"))));
    QVERIFY2(words > f.find("txtSetID_0")->geometry().right(), qPrintable(QString::number(words)));
    QVERIFY(label->x() + metrics.horizontalAdvance(text) <= f.find("txtSetID_1")->x());
}

void TestWindow::calibrationGroupOutOfView()
{
    const WindowFixture f;
    f.show();
    QWidget *group = f.find("Frame7");
    QVERIFY(group->geometry().top() >= f.window->height());
    QVERIFY(group->visibleRegion().isEmpty());
    QVERIFY(!f.find("Label4")->visibleRegion().isEmpty());
}

QTEST_MAIN(TestWindow)
#include "tst_window.moc"
