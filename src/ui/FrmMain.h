#pragma once

#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>

class CommControl;
class DropDownList;
class LineWidget;
class MessageSink;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;

// The one window of the tool. It owns every control and the state that the
// handlers share; each handler is defined in the folder of its subsystem
// (state/, serial/, modbus/, measure/, reply/, device/).
class FrmMain : public QWidget
{
    Q_OBJECT

public:
    enum class Light { Red, Yellow, Green };

    // comm and sink must outlive the window. comm.set is read from and
    // written to settingsDir.
    FrmMain(CommControl *comm, MessageSink *sink, const QString &settingsDir,
            QWidget *parent = nullptr);
    ~FrmMain() override;

    // --- Shared state -----------------------------------------------------
    std::int16_t CommNum = 0;
    std::int16_t CommRate = 0;
    std::uint8_t HiByte = 0;
    std::uint8_t LoByte = 0;
    std::int16_t CmdMode = 0;
    std::int16_t ReplyLen = 0;
    QString CmdText;
    bool CommReady = false;
    std::int32_t EventCount = 0;

    // --- Handlers ---------------------------------------------------------
    // Start-up: run once before the window is first shown.
    void Form_Load();
    // Port selection: the selection event of Combo1.
    void Combo1_Click();
    // Settings save: "保存设置".
    void cmdCom_Click();
    void OpenOnComm();
    // Measurement query: "单次"; also run by each polling tick.
    void comDoOnce_Click();
    // Timed polling: "循环", each tick, "停止".
    void cmdOneM_Click();
    void Timer2_Timer();
    void cmdStopOnce_Click();
    // Every event of the serial control.
    void MSComm1_OnComm();
    // Device configuration.
    void cmdReadAdd_Click();
    void cmdChangeID_Click();
    void cmdSet_Click(int index);

    // CRC of bytes 0..j of cmdstring into HiByte (low-order byte) and LoByte.
    void Crc16(const QByteArray &cmdstring, int j);

    // The image of the status light that is in front.
    Light light() const;
    QString settingsPath() const;

private:
    void buildWindow();
    void connectHandlers();
    void setLight(Light light);
    // The measurement query; a failed check while polling stops the polling.
    void runQuery(bool polling);
    bool closeAndChoosePort();
    bool reopenChosenPort();
    // Counts one more serial event or error reading in EventCount and shows it.
    void countEvent();
    // Makes the serial control ready for a fresh reply: buffer emptied,
    // binary input of every byte, no receive event until the threshold is set.
    void readyForReply();
    void message(const QString &text);
    void message(const QString &text, int icon, const QString &title);
    // Send sequence of the three configuration commands: CmdMode 5, threshold
    // 6, green light and write with the port open, red light without.
    void sendConfigRequest(const std::array<std::uint8_t, 6> &head);

    CommControl *MSComm1;
    MessageSink *m_sink;
    QString m_settingsDir;

    // --- Controls -------------------------------------------------------------
    QGroupBox *Frame5 = nullptr;
    QLabel *Label3 = nullptr;
    DropDownList *Combo1 = nullptr;
    QLabel *Label5_2 = nullptr;
    DropDownList *Combo2 = nullptr;
    QPushButton *cmdCom = nullptr;

    QGroupBox *Frame10 = nullptr;
    std::array<QLabel *, 5> Label8{};
    QLineEdit *txtStationID = nullptr;
    QLineEdit *txtFunID = nullptr;
    QLineEdit *txtStartID = nullptr;
    QLineEdit *txtDataLength = nullptr;

    QGroupBox *Frame2 = nullptr;
    QFrame *PictureShow = nullptr;
    std::array<QLabel *, 4> lblDanWei{};
    std::array<QLineEdit *, 2> txtValue{};

    QGroupBox *Frame6 = nullptr;
    QWidget *Picture2 = nullptr;
    QLabel *imgNotConnected = nullptr;
    QLabel *ImgYellow = nullptr;
    QLabel *imgConnected = nullptr;
    QLabel *lblErrCounter = nullptr;
    LineWidget *Line1 = nullptr;
    QLabel *lblCounter = nullptr;

    QGroupBox *Frame11 = nullptr;
    QLineEdit *txtTimerSet = nullptr;
    QPushButton *comDoOnce = nullptr;
    QPushButton *cmdOneM = nullptr;
    QPushButton *cmdStopOnce = nullptr;
    QTimer *Timer2 = nullptr;

    QGroupBox *Frame8 = nullptr;
    QLabel *Label10 = nullptr;
    QLineEdit *txtTAdj = nullptr;
    QLabel *Label11 = nullptr;
    QLineEdit *txtHAdj = nullptr;

    QGroupBox *Frame12 = nullptr;
    QLabel *Label2_7 = nullptr;
    std::array<QLineEdit *, 2> txtSetID{};
    QPushButton *cmdChangeID = nullptr;
    QLabel *Label2_13 = nullptr;
    QPushButton *cmdReadAdd = nullptr;

    QGroupBox *Frame1 = nullptr;
    QLabel *Label7 = nullptr;
    QLineEdit *txtCommand = nullptr;
    QLabel *Label9 = nullptr;
    QPlainTextEdit *txtState = nullptr;

    QGroupBox *Frame7 = nullptr;
    std::array<QLabel *, 2> lblsetValue{};
    std::array<QLineEdit *, 2> txtsetValue{};
    std::array<QPushButton *, 2> cmdSet{};
    QLabel *Label2_1 = nullptr;
    QLabel *Label2_2 = nullptr;

    QLabel *Label4 = nullptr;
};
