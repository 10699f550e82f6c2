#pragma once

#include "core/WindowModel.h"
#include "ui/PortMapDialog.h"

#include <QWidget>

#include <array>

class DropDownList;
class MessageSink;
class QGroupBox;
class ReadingRecorder;
class TrafficModel;
class TrafficWindow;
class TrendView;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The tool's one window: the designed controls at their places. It forwards
// the operator's clicks and edits to its model and shows what the
// model tells it; it decides nothing.
class MainWindow : public QWidget
{
    Q_OBJECT

public:
    // model and sink must outlive the window.
    MainWindow(WindowModel *model, MessageSink *sink, QWidget *parent = nullptr);
    ~MainWindow() override;

    // listPorts lists the machine's serial ports for "端口映射…".
    void setPortLister(PortMapDialog::Lister listPorts);

private:
    void buildWindow();
    void connectModel();
    QLineEdit *fieldBox(QWidget *parent, const char *name, Field field, int left, int top, int width,
                        int height, bool centred);
    void showLight(Light light);
    void showValue(int box, const QString &text);
    void showInput(Field field, const QString &text);
    void showTraffic();
    void showTrend();
    void startRecording();
    void showViewMenu(const QPoint &at);
    void showObservationMenu(QWidget *where, const QPoint &at);
    void showPortMenu(const QPoint &at);
    void showPortMap();
    void showScan();
    void applyScanResult(qint32 baud, int address);
    void setEchoSuppression(bool on);
    void showPortTips();

    WindowModel *m_model;
    MessageSink *m_sink;

    DropDownList *m_portList = nullptr;
    DropDownList *m_rateList = nullptr;
    QPushButton *m_saveSettings = nullptr;
    std::array<QLineEdit *, kFieldCount> m_fields{};
    std::array<QLineEdit *, 2> m_values{};
    QLabel *m_lightRed = nullptr;
    QLabel *m_lightYellow = nullptr;
    QLabel *m_lightGreen = nullptr;
    QLabel *m_eventCounter = nullptr;
    QLabel *m_cycleCounter = nullptr;
    QPushButton *m_measureOnce = nullptr;
    QPushButton *m_startPolling = nullptr;
    QPushButton *m_stopPolling = nullptr;
    QPushButton *m_changeAddress = nullptr;
    QPushButton *m_readAddress = nullptr;
    QLineEdit *m_request = nullptr;
    QPlainTextEdit *m_reply = nullptr;
    std::array<QPushButton *, 2> m_calibrate{};
    QGroupBox *m_portGroup = nullptr;        // "串口设置"
    QGroupBox *m_viewGroup = nullptr;        // "观察窗"
    QGroupBox *m_observationGroup = nullptr; // "二次开发命令观察窗口"

    // Beside the designed window.
    TrafficModel *m_traffic = nullptr;
    TrafficWindow *m_trafficWindow = nullptr;
    TrendView *m_trendWindow = nullptr; // of the trend module, a child of this window
    ReadingRecorder *m_recorder = nullptr;
    QString m_portNote; // why the port did not open, for the traffic window
    QString m_lineNote; // the kind of line open, for the traffic window
    PortMapDialog::Lister m_listPorts;
};
