/*
 * Builds the main window of a Modbus sensor tool and ties its controls to a WindowModel, which
 * does the work behind them. Construction runs in a fixed order: the controls are made, then the
 * traffic model and the recorder, and then everything is connected. From there operator input
 * flows to the model through clicks and text changes, and the model's signals flow back into
 * lights, counters, value boxes and tooltips. The traffic and trend windows are made when first
 * asked for, while the port map and scan dialogs are made anew each time.
 */
#include "ui/MainWindow.h"

#include "core/FileGuard.h"
#include "core/ModbusMaster.h"
#include "core/ReadingRecorder.h"
#include "gui/FontChoice.h"
#include "gui/TrafficModel.h"
#include "modules/Modules.h"
#include "modules/TrendView.h"
#include "ui/GroupFrame.h"
#include "ui/Identity.h"
#include "ui/MessageSink.h"
#include "ui/PortList.h"
#include "ui/ScanDialog.h"
#include "ui/ShowText.h"
#include "ui/StatusLight.h"
#include "ui/TrafficWindow.h"
#include "ui/Twips.h"

#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <memory>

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

// Names and positions a control and hands back the same pointer in its own type, so making and
// placing fit in one expression. The rectangle is in twips, relative to the parent the widget was
// made with; that parent owns the widget.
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

// A line edit lays out the text it is made with three times over (in the
// application's font, then twice in its own); given afterwards, once.
QLineEdit *textBox(QWidget *parent, const char *name, const QString &text, int left, int top,
                   int width, int height, bool centred, const QFont *font = nullptr)
{
    auto *box = place(new QLineEdit(parent), name, left, top, width, height);
    if (font)
        box->setFont(*font);
    if (centred)
        box->setAlignment(Qt::AlignCenter);
    box->setText(text);
    return box;
}

QPushButton *button(QWidget *parent, const char *name, const QString &text, int left, int top,
                    int width, int height)
{
    return place(new QPushButton(text, parent), name, left, top, width, height);
}

// Sets two roles because labels draw their text with WindowText and line edits with Text. The rest
// of the palette is kept, as the change is made on a copy that is then set back.
void setTextColour(QWidget *widget, const QColor &colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

// The lights are stacked: each lies at the same spot, (360, 0), of its parent, and the one in
// front is the one seen. showLight changes the state by raising an image, so none is ever hidden.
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

// Makes `font` the application's for as long as it lives. A line edit lays
// out its (empty) text in the application's font as it is made, before it
// takes its own: made while the window's font is the application's, the
// window's controls load no font of their own for that.
class ApplicationFont
{
public:
    // The old font is saved in the initialiser list, before the body replaces it; the destructor
    // puts it back however the scope is left.
    explicit ApplicationFont(const QFont &font)
        : m_saved(QApplication::font())
    {
        QApplication::setFont(font);
    }
    ~ApplicationFont() { QApplication::setFont(m_saved); }
    ApplicationFont(const ApplicationFont &) = delete;
    ApplicationFont &operator=(const ApplicationFont &) = delete;

private:
    const QFont m_saved;
};

} // namespace


// Model and sink are kept and used by later slots, so both must stay valid as long as the window
// handles events. The flags leave out the maximise button; the controls sit at fixed rectangles
// and would not follow a larger window.
MainWindow::MainWindow(WindowModel *model, MessageSink *sink, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                          | Qt::WindowCloseButtonHint)
    , m_model(model)
    , m_sink(sink)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(identity::windowTitle());
    setWindowIcon(identity::windowIcon());
    // The fields are filled here from the model before any signal is connected, so building the
    // window sends nothing back to the model.
    buildWindow();
    // The traffic model and the recorder must exist before connectModel, which uses them as ends
    // of its connections. The window is their parent and deletes them.
    m_traffic = new TrafficModel(this);
    m_recorder = new ReadingRecorder(this);
    connectModel();
    // No index or option change has been signalled yet, so the first tooltips need a call of their
    // own.
    showPortTips();
}

MainWindow::~MainWindow() = default;

// Makes the edit box of one model field and files it under the field's enum value. connectModel
// walks this table from 0 to kFieldCount - 1, and showInput and applyScanResult look boxes up in
// it, so a new Field needs its box made in buildWindow.
QLineEdit *MainWindow::fieldBox(QWidget *parent, const char *name, Field field, int left, int top,
                                int width, int height, bool centred)
{
    QLineEdit *box = textBox(parent, name, m_model->input(field), left, top, width, height, centred);
    m_fields[static_cast<size_t>(field)] = box;
    return box;
}

void MainWindow::buildWindow()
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
    // Must be a named object: it lasts to the end of this function and so covers the controls made
    // below, where a temporary would put the old font back at once.
    const ApplicationFont madeIn(font);

    // Each control keeps the designed form's name (Frame5, Combo1, txtValue_0,
    // Label4 ...): the tests and the end-to-end probe find the controls by
    // these names.
    // Serial port settings
    QGroupBox *frame5 = m_portGroup = group(this, "Frame5", QStringLiteral("串口设置"), 0, 0, 5835, 660);
    QLabel *label3 = label(frame5, "Label3", QStringLiteral("串口号"), 120, 240, 615, 255);
    m_portList = place(new DropDownList(frame5), "Combo1", 720, 240, 1095, 300);
    m_portList->addItems(WindowModel::portNames());
    // Adding entries to an empty combo box selects the first one. Index -1 undoes that and clears
    // the text, so the default text has to be set after it; the list then shows COM4 with no entry
    // selected.
    m_portList->setCurrentIndex(-1);
    m_portList->setEditText(QStringLiteral("COM4"));
    QLabel *label5_2 = label(frame5, "Label5_2", QStringLiteral("波特率"), 2040, 240, 615, 255);
    m_rateList = place(new DropDownList(frame5), "Combo2", 2640, 240, 1095, 300);
    m_rateList->addItems(WindowModel::rateNames());
    m_rateList->setCurrentIndex(-1);
    m_rateList->setEditText(QStringLiteral("19200"));
    m_saveSettings = button(frame5, "cmdCom", QStringLiteral("保存设置"), 4560, 220, 1095, 375);
    label3->setBuddy(m_portList);
    label5_2->setBuddy(m_rateList);

    // Modbus settings
    QGroupBox *frame10 = group(this, "Frame10", QStringLiteral("MODBUS设置"), 0, 720, 5775, 735);
    QLabel *label8_0 = label(frame10, "Label8_0", QStringLiteral("设备地址"), 120, 360, 855, 255);
    QLineEdit *station = fieldBox(frame10, "txtStationID", Field::StationId, 840, 360, 495, 270, true);
    QLabel *label8_3 = label(frame10, "Label8_3", QStringLiteral("功 能 码"), 1560, 360, 855, 255);
    QLineEdit *function = fieldBox(frame10, "txtFunID", Field::FunctionCode, 2280, 360, 495, 270, true);
    QLabel *label8_1 = label(frame10, "Label8_1", QStringLiteral("超始地址"), 2880, 360, 855, 255);
    QLineEdit *start = fieldBox(frame10, "txtStartID", Field::StartRegister, 3600, 360, 495, 270, true);
    QLabel *label8_2 = label(frame10, "Label8_2", QStringLiteral("数据长度"), 4320, 360, 735, 255);
    QLineEdit *count = fieldBox(frame10, "txtDataLength", Field::RegisterCount, 5040, 360, 495, 270, true);
    label8_0->setBuddy(station);
    label8_3->setBuddy(function);
    label8_1->setBuddy(start);
    label8_2->setBuddy(count);

    // Viewing window
    QGroupBox *frame2 = m_viewGroup = group(this, "Frame2", QStringLiteral("观察窗"), 0, 1560, 5895, 3975);
    QFrame *pictureShow = place(new QFrame(frame2), "PictureShow", 120, 240, 5655, 3615);
    pictureShow->setFrameStyle(QFrame::Panel | QFrame::Sunken); // a picture area with its border
    {
        QPalette palette = pictureShow->palette();
        palette.setColor(QPalette::Window, QColor(224, 224, 224));
        pictureShow->setPalette(palette);
        pictureShow->setAutoFillBackground(true);
    }
    // The index follows the number in the control's name, not the place on screen: 2 and 0 are the
    // caption and unit of the temperature, 1 and 3 those of the humidity. That is why 0 and 3, the
    // two units, are turned red afterwards.
    std::array<QLabel *, 4> units{};
    units[2] = label(pictureShow, "lblDanWei_2", QStringLiteral("温度值"), 120, 480, 1455, 495);
    // The value boxes keep their designed names (txtValue_0, txtValue_1): the
    // tests read the readings from them.
    const QFont values = valueFont();
    m_values[0] = textBox(pictureShow, "txtValue_0", QStringLiteral("0"), 1680, 240, 2895, 915, true, &values);
    units[0] = label(pictureShow, "lblDanWei_0", QStringLiteral("℃"), 4680, 720, 495, 495);
    units[1] = label(pictureShow, "lblDanWei_1", QStringLiteral("湿度值"), 120, 2160, 1455, 495);
    m_values[1] = textBox(pictureShow, "txtValue_1", QStringLiteral("0"), 1680, 1920, 2895, 915, true, &values);
    units[3] = label(pictureShow, "lblDanWei_3", QStringLiteral("%"), 4680, 2280, 495, 495);
    const QFont unitsFont = unitFont();
    for (QLabel *unit : units) {
        unit->setFont(unitsFont);
        setTextColour(unit, Qt::black);
    }
    setTextColour(units[0], QColor(255, 0, 0));
    setTextColour(units[3], QColor(255, 0, 0));
    units[2]->setBuddy(m_values[0]);
    units[1]->setBuddy(m_values[1]);

    // Run status indication. Later children lie in front, so the light
    // images are made back to front: green, yellow, red.
    QGroupBox *frame6 = group(this, "Frame6", QStringLiteral("运行状态指示"), 6000, 0, 3615, 615);
    // raise() reorders only among children of the same parent, so the three lights get a container
    // of their own.
    QWidget *picture2 = place(new QWidget(frame6), "Picture2", 120, 240, 900, 255);
    m_lightGreen = lightImage(picture2, "imgConnected", QColor(0, 200, 0), 240);
    m_lightYellow = lightImage(picture2, "ImgYellow", QColor(255, 220, 0), 240);
    // Made last, the red light is in front until the first showLight call.
    m_lightRed = lightImage(picture2, "imgNotConnected", QColor(230, 0, 0), 225);
    m_eventCounter = label(frame6, "lblErrCounter", QStringLiteral("0"), 1200, 240, 855, 255);
    m_eventCounter->setAlignment(Qt::AlignCenter);
    m_eventCounter->setAutoFillBackground(true); // changes every tick: no frame repaint behind
    m_eventCounter->setToolTip(QStringLiteral("误码率"));
    // The slash runs from (2160, 240) down to (2040, 480).
    place(new LineWidget(frame6), "Line1", 2040, 240, 120, 240);
    m_cycleCounter = label(frame6, "lblCounter", QStringLiteral("0"), 2280, 240, 735, 255);
    m_cycleCounter->setAlignment(Qt::AlignCenter);
    m_cycleCounter->setAutoFillBackground(true);
    m_cycleCounter->setToolTip(QStringLiteral("测试统计"));

    // Data query operations
    QGroupBox *frame11 = group(this, "Frame11", QStringLiteral("数据查询操作"), 6000, 720, 3615, 975);
    QLabel *label8_4 = label(frame11, "Label8_4", QStringLiteral("定时时长(ms)"), 120, 240, 1215, 255);
    QLineEdit *period = fieldBox(frame11, "txtTimerSet", Field::Period, 1380, 180, 615, 270, false);
    label8_4->setBuddy(period);
    m_measureOnce = button(frame11, "comDoOnce", QStringLiteral("单次"), 240, 480, 795, 375);
    m_startPolling = button(frame11, "cmdOneM", QStringLiteral("循环"), 1320, 480, 795, 375);
    m_stopPolling = button(frame11, "cmdStopOnce", QStringLiteral("停止"), 2400, 480, 615, 375);

    // Display correction values
    QGroupBox *frame8 = group(this, "Frame8", QStringLiteral("显示修正值"), 6000, 1800, 3615, 1095);
    QLabel *label10 = label(frame8, "Label10", QStringLiteral("温度误差校正值"), 240, 360, 1455, 255);
    QLineEdit *tempOffset = fieldBox(frame8, "txtTAdj", Field::TempOffset, 1800, 360, 735, 270, true);
    QLabel *label11 = label(frame8, "Label11", QStringLiteral("湿度误差校正值"), 240, 720, 1455, 255);
    QLineEdit *humOffset = fieldBox(frame8, "txtHAdj", Field::HumOffset, 1800, 720, 735, 270, true);
    label10->setBuddy(tempOffset);
    label11->setBuddy(humOffset);

    // Device ID change
    QGroupBox *frame12 = group(this, "Frame12", QStringLiteral("设备ID修改操作(子功能号0x0B )"), 6000, 3000, 3615, 975);
    QLabel *label2_7 = label(frame12, "Label2_7", QStringLiteral("将地址       改为"), 120, 240, 1575, 255);
    QLineEdit *currentAddress = fieldBox(frame12, "txtSetID_0", Field::CurrentAddress, 720, 240, 435, 270, false);
    fieldBox(frame12, "txtSetID_1", Field::NewAddress, 1680, 240, 435, 270, false);
    label2_7->setBuddy(currentAddress);
    m_changeAddress = button(frame12, "cmdChangeID", QStringLiteral("执行"), 2160, 240, 855, 255);
    QLabel *label2_13 = label(frame12, "Label2_13", QStringLiteral("地址值范围为：1-35"), 120, 600, 1815, 255);
    setTextColour(label2_13, QColor(255, 0, 0));
    m_readAddress = button(frame12, "cmdReadAdd", QStringLiteral("读地址"), 2160, 600, 855, 255);

    // Command observation window
    QGroupBox *frame1 = m_observationGroup = group(this, "Frame1", QStringLiteral("二次开发命令观察窗口"), 6000, 4080, 3615, 1455);
    QLabel *label7 = label(frame1, "Label7", QStringLiteral("发送命令"), 120, 240, 855, 255);
    m_request = textBox(frame1, "txtCommand", QString(), 960, 240, 2535, 315, false);
    QLabel *label9 = label(frame1, "Label9", QStringLiteral("响应命令"), 120, 600, 855, 255);
    m_reply = place(new QPlainTextEdit(frame1), "txtState", 120, 840, 3375, 495);
    m_reply->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    label7->setBuddy(m_request);
    label9->setBuddy(m_reply);

    // Moisture calibration parameters: placed below the designed client area.
    QGroupBox *frame7 = group(this, "Frame7", QStringLiteral("水份校准参数"), 6600, 7680, 3615, 3255);
    // At half a character each, 48 spaces take the width of 24 Chinese characters, which pushes
    // the second phrase past the first line when the label wraps. By the help texts 100 counts
    // make one unit: 500 stands for 5 degrees, 1000 for 10 %RH.
    const QString spaces(48, QLatin1Char(' '));
    std::array<QLabel *, 2> calibrationLabels{};
    calibrationLabels[0] = label(frame7, "lblsetValue_0", QStringLiteral("温度校正值"), 120, 360, 975, 255);
    QLineEdit *tempCalibration = fieldBox(frame7, "txtsetValue_0", Field::TempCalibration, 1320, 360, 975, 270, true);
    m_calibrate[0] = button(frame7, "cmdSet_0", QStringLiteral("设置"), 2400, 360, 975, 255);
    QLabel *label2_1 = label(frame7, "Label2_1",
                     QStringLiteral("值范围为：-500-500") + spaces + QStringLiteral("即调整范围：-5度到+5度"),
                     120, 960, 3015, 615);
    calibrationLabels[1] = label(frame7, "lblsetValue_1", QStringLiteral("湿度校正值"), 120, 2040, 1215, 255);
    QLineEdit *humCalibration = fieldBox(frame7, "txtsetValue_1", Field::HumCalibration, 1320, 2040, 975, 270, true);
    m_calibrate[1] = button(frame7, "cmdSet_1", QStringLiteral("设置"), 2400, 2040, 975, 255);
    QLabel *label2_2 = label(frame7, "Label2_2",
                     QStringLiteral("值范围为：-1000-1000") + spaces + QStringLiteral("即调整范围：-10%RH到+10%RH"),
                     120, 2400, 3015, 615);
    for (QLabel *help : {label2_1, label2_2}) {
        help->setWordWrap(true);
        help->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        setTextColour(help, QColor(255, 0, 0));
    }
    calibrationLabels[0]->setBuddy(tempCalibration);
    calibrationLabels[1]->setBuddy(humCalibration);

    // The footer keeps its designed name, by which the tests read its text.
    label(this, "Label4", identity::footerText(), 0, 5640, 7935, 255);

    // Open centred on the screen.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}


// Every wiring between the window and its model.
void MainWindow::connectModel()
{
    WindowModel *model = m_model;
    connect(m_portList, &DropDownList::selected, model, &WindowModel::selectPort);
    // Indices are passed, not texts, so a list that only shows its default text sends -1. They are
    // read at the click, which gives the latest choice.
    connect(m_saveSettings, &QPushButton::clicked, model,
            [this] { m_model->saveSettings(m_portList->currentIndex(), m_rateList->currentIndex()); });
    connect(m_measureOnce, &QPushButton::clicked, model, &WindowModel::measureOnce);
    connect(m_startPolling, &QPushButton::clicked, model, &WindowModel::startPolling);
    connect(m_stopPolling, &QPushButton::clicked, model, &WindowModel::stopPolling);
    connect(m_readAddress, &QPushButton::clicked, model, &WindowModel::readAddress);
    connect(m_changeAddress, &QPushButton::clicked, model, &WindowModel::changeAddress);
    connect(m_calibrate[0], &QPushButton::clicked, model, [model] { model->writeCalibration(0); });
    connect(m_calibrate[1], &QPushButton::clicked, model, [model] { model->writeCalibration(1); });
    // textChanged also fires for text set by code, so applyScanResult reaches the model by this
    // route too. The field is captured by value, as each connection must keep its own.
    for (int i = 0; i < kFieldCount; ++i) {
        const auto field = static_cast<Field>(i);
        connect(m_fields[static_cast<size_t>(i)], &QLineEdit::textChanged, model,
                [model, field](const QString &text) { model->setInput(field, text); });
    }

    // The way back. setText with the text already shown emits no textChanged, so an input the
    // model reports unchanged does not go round again.
    connect(model, &WindowModel::inputChanged, this, &MainWindow::showInput);
    connect(model, &WindowModel::portListSelected, m_portList, &QComboBox::setCurrentIndex);
    connect(model, &WindowModel::rateListSelected, m_rateList, &QComboBox::setCurrentIndex);
    connect(model, &WindowModel::lightChanged, this, &MainWindow::showLight);
    connect(model, &WindowModel::requestTextChanged, this, [this](const QString &text) { showText(m_request, text); });
    connect(model, &WindowModel::replyTextChanged, this, [this](const QString &text) { showPlainText(m_reply, text); });
    connect(model, &WindowModel::valueDecoded, this, &MainWindow::showValue);
    connect(model, &WindowModel::eventCountChanged, this,
            [this](qint32 count) { m_eventCounter->setText(QString::number(count)); });
    connect(model, &WindowModel::cycleCountChanged, this,
            [this](qint64 count) { m_cycleCounter->setText(QString::number(count)); });
    connect(model, &WindowModel::messageRaised, this, [this](const Message &message) { m_sink->show(this, message); });

    // Beside the designed window: the traffic, the recording, the trend.
    connect(model->master(), &ModbusMaster::exchangeFinished, m_traffic, &TrafficModel::add);
    connect(model->master(), &ModbusMaster::lateBytesArrived, m_traffic, &TrafficModel::addLateBytes);
    // The note is stored even while there is no traffic window; showTraffic hands it over when it
    // makes one.
    connect(model, &WindowModel::portOpenFailed, this, [this](int port, const QString &reason) {
        // The port goes in first: its digits cannot contain a place marker, so a % in the reason
        // is left as it is. Port 4 gives "COM4 打开失败：" followed by the reason.
        m_portNote = QStringLiteral("COM%1 打开失败：%2").arg(port).arg(reason);
        if (m_trafficWindow)
            m_trafficWindow->setPortNote(m_portNote);
    });
    connect(model, &WindowModel::portOpened, this, [this](int port) {
        m_portNote.clear();
        // Requests and replies are shown as RTU frames; over Modbus TCP they
        // travel without the CRC, the address as unit id.
        const QString device = m_model->portMap().device(port);
        // A port that is not Modbus TCP gives a null text, which replaces a note left by an
        // earlier TCP port.
        m_lineNote = linkdevice::isModbusTcp(device)
            ? QStringLiteral("线路：Modbus TCP（%1），帧按 RTU 显示，地址即单元号").arg(device)
            : QString();
        if (m_trafficWindow) {
            m_trafficWindow->setPortNote(m_portNote);
            m_trafficWindow->setLineNote(m_lineNote);
        }
    });
    connect(model, &WindowModel::readingDecoded, m_recorder, &ReadingRecorder::record);
    connect(model->master(), &ModbusMaster::replyHeld, m_recorder, &ReadingRecorder::replyHeld);
    connect(model->master(), &ModbusMaster::exchangeFinished, m_recorder, &ReadingRecorder::exchangeEnded);
    // This handler keeps no readings: those decoded before the trend window exists are not handed
    // to it afterwards.
    connect(model, &WindowModel::readingDecoded, this, [this](const Reading &reading) {
        if (m_trendWindow)
            m_trendWindow->addReading(reading);
    });
    connect(m_recorder, &ReadingRecorder::failed, this, [this](const QString &path, const QString &reason) {
        m_sink->show(this, Message{Message::Warning, QStringLiteral("系统信息"),
                                   QStringLiteral("记录失败，已停止记录：") + fileguard::cannotWriteText(path, reason)});
    });
    // These shortcuts belong to the window and work while it is active, whether or not a menu has
    // been opened. The same keys in the menus below are on actions that live only as long as their
    // menu.
    connect(new QShortcut(QKeySequence(Qt::Key_F2), this), &QShortcut::activated, this, &MainWindow::showTraffic);
    connect(new QShortcut(QKeySequence(Qt::Key_F3), this), &QShortcut::activated, this, &MainWindow::showTrend);
    // Right-clicks on the labels and the picture frame inside bubble up to the group; the value
    // boxes are line edits and show their own edit menu instead.
    m_viewGroup->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_viewGroup, &QWidget::customContextMenuRequested, this, &MainWindow::showViewMenu);
    m_observationGroup->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_observationGroup, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showObservationMenu(m_observationGroup, at); });
    // The reply box would otherwise show its standard menu by itself, and a right-click on it
    // would not reach the group around it.
    m_reply->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_reply, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { showObservationMenu(m_reply, at); });
    m_portGroup->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_portGroup, &QWidget::customContextMenuRequested, this, &MainWindow::showPortMenu);
    connect(m_portList, &QComboBox::currentIndexChanged, this, &MainWindow::showPortTips);
    connect(model, &WindowModel::portOptionsChanged, this, &MainWindow::showPortTips);
}

void MainWindow::showTraffic()
{
    // Made at the first call and then reused. Exchanges go to m_traffic from the start, window or
    // not; the two notes have to be handed over here, as the signals that set them may have come
    // before.
    if (!m_trafficWindow) {
        m_trafficWindow = new TrafficWindow(m_traffic, m_sink, this);
        m_trafficWindow->setPortNote(m_portNote);
        m_trafficWindow->setLineNote(m_lineNote);
    }
    m_trafficWindow->show();
    m_trafficWindow->raise();
    m_trafficWindow->activateWindow();
}

void MainWindow::showTrend()
{
    if (!m_trendWindow) {
        QString error;
        // This can fail: a null result leaves its reason in error. m_trendWindow then stays null,
        // so the next F3 tries again.
        m_trendWindow = modules::newTrendWindow(this, &error);
        if (!m_trendWindow) {
            m_sink->show(this, Message{Message::Warning, QStringLiteral("系统信息"),
                                       QStringLiteral("无法打开趋势图：") + error});
            return;
        }
    }
    QWidget *window = m_trendWindow->widget();
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::startRecording()
{
    const QString path = m_sink->chooseSaveFile(this, QStringLiteral("开始记录"),
                                                fileguard::suggestedCsvPath(QStringLiteral("readings")),
                                                QStringLiteral("CSV (*.csv)"), MessageSink::Append);
    // An empty path means no file was chosen; nothing is started and no message is shown.
    if (path.isEmpty())
        return;
    QString error;
    // A failed start is reported from the return value. The handler of the failed signal in
    // connectModel has a text of its own, saying that recording has stopped.
    if (!m_recorder->start(path, &error)) {
        m_sink->show(this, Message{Message::Warning, QStringLiteral("系统信息"),
                                   QStringLiteral("记录失败：") + fileguard::cannotWriteText(path, error)});
    }
}

// Built anew at each right-click, so the enabled states match the recorder at that moment: either
// start or stop can be chosen, not both.
void MainWindow::showViewMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuView"));
    QAction *start = menu.addAction(QStringLiteral("开始记录…"), this, &MainWindow::startRecording);
    QAction *stop = menu.addAction(QStringLiteral("停止记录"), m_recorder, &ReadingRecorder::stop);
    start->setEnabled(!m_recorder->isRecording());
    stop->setEnabled(m_recorder->isRecording());
    menu.addSeparator();
    menu.addAction(QStringLiteral("趋势图"), QKeySequence(Qt::Key_F3), this, &MainWindow::showTrend);
    // The position is in the group's coordinates, while exec() wants the screen's. exec() returns
    // once the menu has closed, so the menu can live on the stack.
    menu.exec(m_viewGroup->mapToGlobal(at));
}

void MainWindow::showObservationMenu(QWidget *where, const QPoint &at)
{
    // createStandardContextMenu() leaves the menu for the caller to delete; the unique_ptr does
    // that for both kinds, even though the new one also has the window as its parent.
    std::unique_ptr<QMenu> menu(where == m_reply ? m_reply->createStandardContextMenu() : new QMenu(this));
    menu->setObjectName(QStringLiteral("mnuTraffic"));
    // The reply box's standard menu already holds its edit actions here. The menu for the group is
    // still empty and gets no separator above its first entry.
    if (!menu->isEmpty())
        menu->addSeparator();
    menu->addAction(QStringLiteral("通讯记录…"), QKeySequence(Qt::Key_F2), this, &MainWindow::showTraffic);
    menu->exec(where->mapToGlobal(at));
}

void MainWindow::showInput(Field field, const QString &text)
{
    m_fields[static_cast<size_t>(field)]->setText(text);
}

// The images stay visible all the time and the raised one covers the others, so a new state needs
// both an image in the same container and a case that raises it.
void MainWindow::showLight(Light light)
{
    switch (light) {
    case Light::Red: m_lightRed->raise(); break;
    case Light::Yellow: m_lightYellow->raise(); break;
    case Light::Green: m_lightGreen->raise(); break;
    }
}

// A decoded value, in black; a null text leaves the box's text.
void MainWindow::showValue(int box, const QString &text)
{
    // Null and empty differ: an empty, non-null text is still passed on to be shown, a null one
    // only turns the text black. The box is 0 for temperature and 1 for humidity, the places
    // filled in buildWindow.
    QLineEdit *value = m_values[static_cast<size_t>(box)];
    if (!text.isNull())
        showText(value, text);
    // Setting a palette makes the widget update, so it is done only when the colour differs. The
    // boxes start with the theme's text colour, which need not be black.
    if (value->palette().color(QPalette::Text) != Qt::black) {
        QPalette palette = value->palette();
        palette.setColor(QPalette::Text, Qt::black);
        value->setPalette(palette);
    }
}

// Set this before the port map dialog is first opened: showPortMap passes the stored lister to
// each dialog it makes.
void MainWindow::setPortLister(PortMapDialog::Lister listPorts)
{
    m_listPorts = std::move(listPorts);
}

// Each entry's tooltip names the device it opens; the list's own, the chosen one's.
void MainWindow::showPortTips()
{
    // Entry i stands for port i + 1, so index 3 is port 4. Every entry is redone because a new
    // mapping may change any of them.
    for (int i = 0; i < m_portList->count(); ++i)
        m_portList->setItemData(i, m_model->portMap().device(i + 1), Qt::ToolTipRole);
    // With no entry selected the index is -1 and the tooltip is emptied, even while the list shows
    // a default text.
    const int chosen = m_portList->currentIndex();
    m_portList->setToolTip(chosen >= 0 ? m_model->portMap().device(chosen + 1) : QString());
}

void MainWindow::showPortMenu(const QPoint &at)
{
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("mnuPort"));
    menu.addAction(QStringLiteral("端口映射…"), this, &MainWindow::showPortMap);
    menu.addAction(QStringLiteral("搜索设备…"), this, &MainWindow::showScan);
    menu.addSeparator();
    QAction *echo = menu.addAction(QStringLiteral("回显抑制"));
    echo->setCheckable(true);
    // Checked before the connect below, so showing the present state does not emit toggled into
    // setEchoSuppression and write the options back unasked.
    echo->setChecked(m_model->portOptions().echoSuppression);
    connect(echo, &QAction::toggled, this, &MainWindow::setEchoSuppression);
    menu.exec(m_portGroup->mapToGlobal(at));
}

void MainWindow::setEchoSuppression(bool on)
{
    // The present options are taken whole and one member is changed, so the port mapping survives;
    // showPortMap does the same the other way round.
    portoptions::Options options = m_model->portOptions();
    options.echoSuppression = on;
    m_model->setPortOptions(options);
}

void MainWindow::showPortMap()
{
    // show() returns at once, so the dialog lives on the heap and calls back into the window
    // later. As a child of the window it does not outlive it, and once closed it deletes itself.
    auto *dialog = new PortMapDialog(
        m_model->portOptions().devices, m_listPorts,
        [this](const QMap<int, QString> &mapping) {
            // Read when the dialog calls back, not when it was opened, so the options other than
            // the mapping are the latest ones. The result of setPortOptions goes back to the
            // dialog.
            portoptions::Options options = m_model->portOptions();
            options.devices = mapping;
            return m_model->setPortOptions(options);
        },
        QProcessEnvironment::systemEnvironment(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    // The entry the port list shows: its text, which is also shown with no
    // entry selected (the designed "COM4" of a first start).
    const int shown = PortMap::numberOf(m_portList->currentText());
    // Zero from numberOf is taken as a text that names no port. Then the selected entry counts,
    // index 3 as port 4; with none selected, -1 + 1 passes 0.
    dialog->setCurrentPort(shown ? shown : m_portList->currentIndex() + 1);
    dialog->show();
}

void MainWindow::showScan()
{
    const int port = m_model->portNumber();
    // Without a positive port number the dialog gets an empty device and an empty name. Port and
    // rate are taken as they stand when the dialog is made.
    const LinkSettings line{port > 0 ? m_model->portMap().device(port) : QString(), m_model->rate()};
    auto *dialog = new ScanDialog(m_model->master(), line, port > 0 ? QStringLiteral("COM%1").arg(port) : QString(), this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    WindowModel *model = m_model; // also when the dialog goes with the window
    connect(dialog, &ScanDialog::scanStarted, model, [model] { model->lendLine(true); });
    connect(dialog, &ScanDialog::scanEnded, model, [model] { model->lendLine(false); });
    // After the window's own open exchange has ended: the scan's are its own.
    TrafficModel *traffic = m_traffic;
    // Slots run in the order of connecting, so lendLine(true) has returned before the scanning
    // mark is set. Connected earlier, the mark would already be on for an exchange that still
    // belongs to the window.
    connect(dialog, &ScanDialog::scanStarted, traffic, [traffic] { traffic->setScanning(true); });
    connect(dialog, &ScanDialog::scanEnded, traffic, [traffic] { traffic->setScanning(false); });
    connect(dialog, &ScanDialog::applyRequested, this, &MainWindow::applyScanResult);
    dialog->show();
}

// The rate selected in the list and the address entered in the measurement's
// and the address change's fields, as the operator would; "保存设置" makes
// the rate the line's.
void MainWindow::applyScanResult(qint32 baud, int address)
{
    const int rate = int(WindowModel::rateNames().indexOf(QString::number(baud)));
    // A rate missing from the list gives -1 and leaves the selection alone, where
    // setCurrentIndex(-1) would clear it; the address is still entered.
    if (rate >= 0)
        m_rateList->setCurrentIndex(rate);
    const QString text = QString::number(address);
    // A text that differs from the one shown emits textChanged and so reaches setInput, which is
    // why the model needs no separate call. The new-address field is left for the operator.
    m_fields[static_cast<size_t>(Field::StationId)]->setText(text);
    m_fields[static_cast<size_t>(Field::CurrentAddress)]->setText(text);
}
