#pragma once

#include "core/DeviceFrames.h"
#include "core/Message.h"
#include "core/ReceiveBuffer.h"

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>

class Link;

// The three colours of the status light.
enum class Light { Red, Yellow, Green };

// The texts the operator types that the commands read. Some are read when a
// reply comes (the start register and the offsets), so every change is
// forwarded, not only the text at a click.
enum class Field {
    StationId,        // device address of the measurement
    FunctionCode,
    StartRegister,
    RegisterCount,
    TempOffset,       // display offsets added to decoded values
    HumOffset,
    Period,           // polling period in ms
    CurrentAddress,   // address change: from
    NewAddress,       //                 to
    TempCalibration,  // calibration values to write
    HumCalibration,
};
constexpr int kFieldCount = 11;

// The request awaiting its reply. The kind says how a reply is decoded;
// length is the byte count that makes a reply complete.
struct AwaitedReply
{
    enum Kind { None, Measurement, Device };
    Kind kind = None;
    int length = 0;
    qint64 sentAtMs = -1; // on the Controller's monotonic clock
};

// The one owner of the tool's state: the port and rate, whether a port has
// been chosen and opened, the counters, the polling timer and the request
// awaiting its reply. Runs the checks of each command in their order, builds
// and sends the frames, decodes replies, and tells the faces what to show
// through signals; it reads no widget.
class Controller : public QObject
{
    Q_OBJECT

public:
    // link must outlive the Controller. comm.set is read from and written to
    // settingsPath.
    Controller(Link *link, const QString &settingsPath, QObject *parent = nullptr);
    ~Controller() override;

    // The entries of the port list (COM1 to COM16) and of the rate list.
    static QStringList portNames();
    static QStringList rateNames();

    QString input(Field field) const { return m_inputs[static_cast<size_t>(field)]; }
    void setInput(Field field, const QString &text);

    int portNumber() const { return m_portNumber; }
    int rate() const { return m_rate; }
    bool isReady() const { return m_ready; }
    qint32 eventCount() const { return m_eventCount; }
    qint64 cycleCount() const { return m_cycles; }
    Light light() const { return m_light; }
    const AwaitedReply &awaited() const { return m_awaited; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    int pollInterval() const { return m_pollTimer.interval(); }
    QString settingsPath() const { return m_settingsPath; }

    // Start-up: reads comm.set, shows the saved rate and port in the lists
    // and opens the saved port. Run once, after the faces are connected.
    void start();
    // The operator picked entry `index` of the port list (-1: none).
    void selectPort(int index);
    // "保存设置" with the entries of the two lists (-1: none).
    void saveSettings(int portIndex, int rateIndex);

    void measureOnce();
    void startPolling();
    void stopPolling();

    void readAddress();
    void changeAddress();
    // index 0: temperature, 1: humidity.
    void writeCalibration(int index);

signals:
    void inputChanged(Field field, const QString &text);
    void portListSelected(int index);
    void rateListSelected(int index);
    void lightChanged(Light light);
    void requestTextChanged(const QString &text);
    void replyTextChanged(const QString &text);
    // A decoded register for value box 0 (temperature) or 1 (humidity); a
    // null text leaves the box's text as it is.
    void valueDecoded(int box, const QString &text);
    void eventCountChanged(qint32 count);
    void cycleCountChanged(qint64 count);
    // Shown to the operator; returns once acknowledged.
    void messageRaised(const Message &message);

private:
    // Port handling (ControllerPort.cpp).
    bool closeAndChoosePort(int index);
    bool reopenChosenPort();

    // Measurement (ControllerMeasure.cpp).
    void runQuery(bool polling);
    void onPollTick();

    // Requests and replies (Controller.cpp).
    void prepareForReply();
    void setReceiveThreshold(int threshold);
    void sendDeviceRequest(const device::Head &head);
    void onBytesArrived(const QByteArray &bytes);
    void onLineLost();
    void scheduleReceiveEvent();
    void deliverReceiveEvent();
    void handleReply();
    void countEvent();
    void setLight(Light light);
    void setCycles(qint64 cycles);
    void changeInput(Field field, const QString &text);
    void tell(const QString &text);
    void tell(Message::Icon icon, const QString &title, const QString &text);

    Link *m_link;
    QString m_settingsPath;
    std::array<QString, kFieldCount> m_inputs;

    int m_portNumber = 0;
    int m_rate = 0;
    bool m_ready = false;
    qint32 m_eventCount = 0;
    qint64 m_cycles = 0;
    Light m_light = Light::Red;
    QTimer m_pollTimer;

    AwaitedReply m_awaited;
    ReceiveBuffer m_received;
    bool m_receivePending = false;
    QElapsedTimer m_clock;
};
