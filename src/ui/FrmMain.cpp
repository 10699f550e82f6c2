#include "ui/FrmMain.h"

#include "serial/CommControl.h"
#include "ui/FontChoice.h"
#include "ui/Identity.h"
#include "ui/MessageSink.h"
#include "ui/PortList.h"
#include "ui/GroupFrame.h"
#include "ui/StatusLight.h"
#include "ui/Twips.h"

#include <QDir>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {

// The installed ones of a font's families (QFontDatabase::hasFamily() would
// ask fontconfig for each missing one, as dear as what this saves).
QStringList installed(const QStringList &families)
{
    return installedFamilies(families, QFontDatabase::families());
}

QFont unitFont()
{
    QFont font;
    font.setFamilies(installed({QStringLiteral("Perpetua Titling MT"), QStringLiteral("Noto Serif CJK SC"),
                                QStringLiteral("Noto Sans CJK SC"), QStringLiteral("serif")}));
    font.setPointSize(18);
    return font;
}

QFont valueFont()
{
    QFont font;
    font.setFamilies(installed({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                                QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Noto Sans CJK SC")}));
    font.setPointSize(36);
    return font;
}

template <typename W>
W *place(W *widget, const char *name, int left, int top, int width, int height)
{
    widget->setObjectName(QLatin1String(name));
    widget->setGeometry(twipsRect(left, top, width, height));
    return widget;
}

QGroupBox *group(QWidget *parent, const char *name, const QString &caption, int left, int top,
                 int width, int height)
{
    return place(new GroupFrame(caption, parent), name, left, top, width, height);
}

QLabel *label(QWidget *parent, const char *name, const QString &text, int left, int top,
              int width, int height)
{
    return place(new QLabel(text, parent), name, left, top, width, height);
}

QLineEdit *textBox(QWidget *parent, const char *name, const QString &text, int left, int top,
                   int width, int height, bool centred)
{
    auto *box = place(new QLineEdit(text, parent), name, left, top, width, height);
    if (centred)
        box->setAlignment(Qt::AlignCenter);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int left, int top,
                    int width, int height)
{
    return place(new QPushButton(text, parent), name, left, top, width, height);
}

void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

QLabel *lightImage(QWidget *parent, const char *name, const QColor &colour, int width)
{
    auto *image = place(new QLabel(parent), name, 360, 0, width, 240);
    image->setPixmap(lightPixmap(colour));
    image->setScaledContents(true);
    image->setToolTip(QStringLiteral("数据采集通讯状态指示"));
    // Opaque, so raising one repaints only the image, not the frame behind it.
    image->setAutoFillBackground(true);
    return image;
}

} // namespace

FrmMain::FrmMain(CommControl *comm, MessageSink *sink, const QString &settingsDir, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , MSComm1(comm)
    , m_sink(sink)
    , m_settingsDir(settingsDir)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(identity::windowTitle());
    setWindowIcon(identity::windowIcon());
    buildWindow();
    connectHandlers();
}

FrmMain::~FrmMain() = default;

QString FrmMain::settingsPath() const
{
    return QDir(m_settingsDir).filePath(QStringLiteral("comm.set"));
}

void FrmMain::buildWindow()
{
    resize(twips(9705), twips(5925));
    // The layout counts on Latin letters and spaces half as wide as a Chinese
    // character (the gaps in "将地址       改为", the line breaks of the range
    // help). The monospaced Noto CJK keeps that where the named font is missing.
    QFont font = this->font();
    font.setFamilies(installed({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                                QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC")}));
    font.setPointSize(9);
    setFont(font);

    // Serial port settings
    Frame5 = group(this, "Frame5", QStringLiteral("串口设置"), 0, 0, 5835, 660);
    Label3 = label(Frame5, "Label3", QStringLiteral("串口号"), 120, 240, 615, 255);
    Combo1 = place(new DropDownList(Frame5), "Combo1", 720, 240, 1095, 300);
    for (int n = 1; n <= 16; ++n)
        Combo1->addItem(QStringLiteral("COM%1").arg(n));
    Combo1->setCurrentIndex(-1);
    Combo1->setEditText(QStringLiteral("COM4"));
    Label5_2 = label(Frame5, "Label5_2", QStringLiteral("波特率"), 2040, 240, 615, 255);
    Combo2 = place(new DropDownList(Frame5), "Combo2", 2640, 240, 1095, 300);
    Combo2->addItems({QStringLiteral("4800"), QStringLiteral("9600"), QStringLiteral("14400"),
                      QStringLiteral("19200")});
    Combo2->setCurrentIndex(-1);
    Combo2->setEditText(QStringLiteral("19200"));
    cmdCom = button(Frame5, "cmdCom", QStringLiteral("保存设置"), 4560, 220, 1095, 375);
    Label3->setBuddy(Combo1);
    Label5_2->setBuddy(Combo2);

    // Modbus settings
    Frame10 = group(this, "Frame10", QStringLiteral("MODBUS设置"), 0, 720, 5775, 735);
    Label8[0] = label(Frame10, "Label8_0", QStringLiteral("设备地址"), 120, 360, 855, 255);
    txtStationID = textBox(Frame10, "txtStationID", QStringLiteral("2"), 840, 360, 495, 270, true);
    Label8[3] = label(Frame10, "Label8_3", QStringLiteral("功 能 码"), 1560, 360, 855, 255);
    txtFunID = textBox(Frame10, "txtFunID", QStringLiteral("3"), 2280, 360, 495, 270, true);
    Label8[1] = label(Frame10, "Label8_1", QStringLiteral("超始地址"), 2880, 360, 855, 255);
    txtStartID = textBox(Frame10, "txtStartID", QStringLiteral("0"), 3600, 360, 495, 270, true);
    Label8[2] = label(Frame10, "Label8_2", QStringLiteral("数据长度"), 4320, 360, 735, 255);
    txtDataLength = textBox(Frame10, "txtDataLength", QStringLiteral("2"), 5040, 360, 495, 270, true);
    Label8[0]->setBuddy(txtStationID);
    Label8[3]->setBuddy(txtFunID);
    Label8[1]->setBuddy(txtStartID);
    Label8[2]->setBuddy(txtDataLength);

    // Viewing window
    Frame2 = group(this, "Frame2", QStringLiteral("观察窗"), 0, 1560, 5895, 3975);
    PictureShow = place(new QFrame(Frame2), "PictureShow", 120, 240, 5655, 3615);
    PictureShow->setFrameStyle(QFrame::Panel | QFrame::Sunken); // a picture area with its border
    {
        QPalette palette = PictureShow->palette();
        palette.setColor(QPalette::Window, QColor(224, 224, 224));
        PictureShow->setPalette(palette);
        PictureShow->setAutoFillBackground(true);
    }
    lblDanWei[2] = label(PictureShow, "lblDanWei_2", QStringLiteral("温度值"), 120, 480, 1455, 495);
    txtValue[0] = textBox(PictureShow, "txtValue_0", QStringLiteral("0"), 1680, 240, 2895, 915, true);
    lblDanWei[0] = label(PictureShow, "lblDanWei_0", QStringLiteral("℃"), 4680, 720, 495, 495);
    lblDanWei[1] = label(PictureShow, "lblDanWei_1", QStringLiteral("湿度值"), 120, 2160, 1455, 495);
    txtValue[1] = textBox(PictureShow, "txtValue_1", QStringLiteral("0"), 1680, 1920, 2895, 915, true);
    lblDanWei[3] = label(PictureShow, "lblDanWei_3", QStringLiteral("%"), 4680, 2280, 495, 495);
    for (QLabel *unit : lblDanWei) {
        unit->setFont(unitFont());
        setTextColour(unit, Qt::black);
    }
    setTextColour(lblDanWei[0], QColor(255, 0, 0));
    setTextColour(lblDanWei[3], QColor(255, 0, 0));
    for (QLineEdit *value : txtValue)
        value->setFont(valueFont());
    lblDanWei[2]->setBuddy(txtValue[0]);
    lblDanWei[1]->setBuddy(txtValue[1]);

    // Run status indication. Later children lie in front, so the light
    // images are made back to front: green, yellow, red.
    Frame6 = group(this, "Frame6", QStringLiteral("运行状态指示"), 6000, 0, 3615, 615);
    Picture2 = place(new QWidget(Frame6), "Picture2", 120, 240, 900, 255);
    imgConnected = lightImage(Picture2, "imgConnected", QColor(0, 200, 0), 240);
    ImgYellow = lightImage(Picture2, "ImgYellow", QColor(255, 220, 0), 240);
    imgNotConnected = lightImage(Picture2, "imgNotConnected", QColor(230, 0, 0), 225);
    lblErrCounter = label(Frame6, "lblErrCounter", QStringLiteral("0"), 1200, 240, 855, 255);
    lblErrCounter->setAlignment(Qt::AlignCenter);
    lblErrCounter->setAutoFillBackground(true); // changes every tick: no frame repaint behind
    lblErrCounter->setToolTip(QStringLiteral("误码率"));
    // The slash runs from (2160, 240) down to (2040, 480).
    Line1 = place(new LineWidget(Frame6), "Line1", 2040, 240, 120, 240);
    lblCounter = label(Frame6, "lblCounter", QStringLiteral("0"), 2280, 240, 735, 255);
    lblCounter->setAlignment(Qt::AlignCenter);
    lblCounter->setAutoFillBackground(true);
    lblCounter->setToolTip(QStringLiteral("测试统计"));

    // Data query operations
    Frame11 = group(this, "Frame11", QStringLiteral("数据查询操作"), 6000, 720, 3615, 975);
    Label8[4] = label(Frame11, "Label8_4", QStringLiteral("定时时长(ms)"), 120, 240, 1215, 255);
    txtTimerSet = textBox(Frame11, "txtTimerSet", QStringLiteral("1000"), 1380, 180, 615, 270, false);
    Label8[4]->setBuddy(txtTimerSet);
    comDoOnce = button(Frame11, "comDoOnce", QStringLiteral("单次"), 240, 480, 795, 375);
    cmdOneM = button(Frame11, "cmdOneM", QStringLiteral("循环"), 1320, 480, 795, 375);
    cmdStopOnce = button(Frame11, "cmdStopOnce", QStringLiteral("停止"), 2400, 480, 615, 375);
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));
    // The coarse default would move 50 ms ticks and round long periods.
    Timer2->setTimerType(Qt::PreciseTimer);

    // Display correction values
    Frame8 = group(this, "Frame8", QStringLiteral("显示修正值"), 6000, 1800, 3615, 1095);
    Label10 = label(Frame8, "Label10", QStringLiteral("温度误差校正值"), 240, 360, 1455, 255);
    txtTAdj = textBox(Frame8, "txtTAdj", QStringLiteral("0"), 1800, 360, 735, 270, true);
    Label11 = label(Frame8, "Label11", QStringLiteral("湿度误差校正值"), 240, 720, 1455, 255);
    txtHAdj = textBox(Frame8, "txtHAdj", QStringLiteral("0"), 1800, 720, 735, 270, true);
    Label10->setBuddy(txtTAdj);
    Label11->setBuddy(txtHAdj);

    // Device ID change
    Frame12 = group(this, "Frame12", QStringLiteral("设备ID修改操作(子功能号0x0B )"), 6000, 3000, 3615, 975);
    Label2_7 = label(Frame12, "Label2_7", QStringLiteral("将地址       改为"), 120, 240, 1575, 255);
    txtSetID[0] = textBox(Frame12, "txtSetID_0", QStringLiteral("1"), 720, 240, 435, 270, false);
    txtSetID[1] = textBox(Frame12, "txtSetID_1", QStringLiteral("1"), 1680, 240, 435, 270, false);
    Label2_7->setBuddy(txtSetID[0]);
    cmdChangeID = button(Frame12, "cmdChangeID", QStringLiteral("执行"), 2160, 240, 855, 255);
    Label2_13 = label(Frame12, "Label2_13", QStringLiteral("地址值范围为：1-35"), 120, 600, 1815, 255);
    setTextColour(Label2_13, QColor(255, 0, 0));
    cmdReadAdd = button(Frame12, "cmdReadAdd", QStringLiteral("读地址"), 2160, 600, 855, 255);

    // Command observation window
    Frame1 = group(this, "Frame1", QStringLiteral("二次开发命令观察窗口"), 6000, 4080, 3615, 1455);
    Label7 = label(Frame1, "Label7", QStringLiteral("发送命令"), 120, 240, 855, 255);
    txtCommand = textBox(Frame1, "txtCommand", QString(), 960, 240, 2535, 315, false);
    Label9 = label(Frame1, "Label9", QStringLiteral("响应命令"), 120, 600, 855, 255);
    txtState = place(new QPlainTextEdit(Frame1), "txtState", 120, 840, 3375, 495);
    txtState->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label7->setBuddy(txtCommand);
    Label9->setBuddy(txtState);

    // Moisture calibration parameters: placed below the designed client area.
    Frame7 = group(this, "Frame7", QStringLiteral("水份校准参数"), 6600, 7680, 3615, 3255);
    const QString spaces(48, QLatin1Char(' '));
    lblsetValue[0] = label(Frame7, "lblsetValue_0", QStringLiteral("温度校正值"), 120, 360, 975, 255);
    txtsetValue[0] = textBox(Frame7, "txtsetValue_0", QStringLiteral("-80"), 1320, 360, 975, 270, true);
    cmdSet[0] = button(Frame7, "cmdSet_0", QStringLiteral("设置"), 2400, 360, 975, 255);
    Label2_1 = label(Frame7, "Label2_1",
                     QStringLiteral("值范围为：-500-500") + spaces + QStringLiteral("即调整范围：-5度到+5度"),
                     120, 960, 3015, 615);
    lblsetValue[1] = label(Frame7, "lblsetValue_1", QStringLiteral("湿度校正值"), 120, 2040, 1215, 255);
    txtsetValue[1] = textBox(Frame7, "txtsetValue_1", QStringLiteral("200"), 1320, 2040, 975, 270, true);
    cmdSet[1] = button(Frame7, "cmdSet_1", QStringLiteral("设置"), 2400, 2040, 975, 255);
    Label2_2 = label(Frame7, "Label2_2",
                     QStringLiteral("值范围为：-1000-1000") + spaces + QStringLiteral("即调整范围：-10%RH到+10%RH"),
                     120, 2400, 3015, 615);
    for (QLabel *help : {Label2_1, Label2_2}) {
        help->setWordWrap(true);
        help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextColour(help, QColor(255, 0, 0));
    }
    lblsetValue[0]->setBuddy(txtsetValue[0]);
    lblsetValue[1]->setBuddy(txtsetValue[1]);

    Label4 = label(this, "Label4", identity::footerText(), 0, 5640, 7935, 255);

    // Open centred on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void FrmMain::connectHandlers()
{
    connect(Combo1, &DropDownList::selected, this, &FrmMain::Combo1_Click);
    connect(cmdCom, &QPushButton::clicked, this, &FrmMain::cmdCom_Click);
    connect(comDoOnce, &QPushButton::clicked, this, &FrmMain::comDoOnce_Click);
    connect(cmdOneM, &QPushButton::clicked, this, &FrmMain::cmdOneM_Click);
    connect(cmdStopOnce, &QPushButton::clicked, this, &FrmMain::cmdStopOnce_Click);
    connect(Timer2, &QTimer::timeout, this, &FrmMain::Timer2_Timer);
    connect(MSComm1, &CommControl::OnComm, this, &FrmMain::MSComm1_OnComm);
    connect(cmdReadAdd, &QPushButton::clicked, this, &FrmMain::cmdReadAdd_Click);
    connect(cmdChangeID, &QPushButton::clicked, this, &FrmMain::cmdChangeID_Click);
    connect(cmdSet[0], &QPushButton::clicked, this, [this] { cmdSet_Click(0); });
    connect(cmdSet[1], &QPushButton::clicked, this, [this] { cmdSet_Click(1); });
}

void FrmMain::message(const QString &text)
{
    message(text, Message::NoIcon, identity::programName());
}

void FrmMain::message(const QString &text, int icon, const QString &title)
{
    m_sink->show(this, Message{static_cast<Message::Icon>(icon), title, text});
}
