#pragma once

#include "core/DeviceFrames.h"
#include "core/Exchange.h"
#include "core/Message.h"
#include "core/PortMap.h"
#include "core/Reading.h"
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

// The request awaiting its reply. The kind says how a reply is decoded.
struct AwaitedReply
{
    enum Kind { None, Measurement, Device };
    Kind kind = None;
    int length = 0;           // of a whole reply to the last measurement asked for; a device reply is taken at 6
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
    // Which device each port number opens.
    PortMap &portMap() { return m_portMap; }
    const PortMap &portMap() const { return m_portMap; }
    int rate() const { return m_rate; }
    bool isReady() const { return m_ready; }
    qint32 eventCount() const { return m_eventCount; }
    qint64 cycleCount() const { return m_cycles; }
    Light light() const { return m_light; }
    const AwaitedReply &awaited() const { return m_awaited; }
    bool isPolling() const { return m_pollTimer.isActive(); }
    int pollInterval() const { return m_pollTimer.interval(); }
    QString settingsPath() const { return m_settingsPath; }
    // Where start() reads comm.set, when not from settingsPath (an installed
    // program reads a site-wide default until the user has saved).
    void setSettingsReadPath(const QString &path) { m_settingsReadPath = path; }
    QString settingsReadPath() const { return m_settingsReadPath.isEmpty() ? m_settingsPath : m_settingsReadPath; }

    // An exchange without its whole reply ends this long after its request
    // (or at the next request, whichever comes first).
    void setResponseTimeout(int ms) { m_responseTimer.setInterval(ms); }
    int responseTimeout() const { return m_responseTimer.interval(); }
    // How many exchanges ended with each result, and bytes that came when no
    // exchange was open.
    const std::array<qint64, Exchange::kResultCount> &resultCounts() const { return m_resultCounts; }
    qint64 lateByteCount() const { return m_lateBytes; }

    // Start-up: reads comm.set, shows the saved rate and port in the lists
    // and opens the saved port. Run once, after the faces are connected.
    void start();
    // The operator picked entry `index` of the port list (-1: none).
    void selectPort(int index);
    // For a face without lists (the command line): port number 1 to 16 at
    // `rate`, opened as the port list opens it; nothing is saved.
    void useLine(int portNumber, int rate);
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
    // Port number `port` was opened, or opening it failed for `reason`.
    void portOpened(int port);
    void portOpenFailed(int port, const QString &reason);
    // Every request sent ends as one exchange, diagnosed.
    void exchangeFinished(const Exchange &exchange);
    // Bytes came after their exchange had ended (or before any request).
    void lateBytesArrived(int count);
    // A measurement reply was decoded into the value boxes.
    void readingDecoded(const Reading &reading);

private:
    // Port handling (ControllerPort.cpp).
    bool closeAndChoosePort(int index);
    bool reopenChosenPort();

    // Measurement (ControllerMeasure.cpp).
    void runQuery(bool polling);
    void onPollTick();

    // Diagnosis of each exchange (ControllerExchange.cpp).
    void sendRequest(const QByteArray &frame);
    void beginExchange(const QByteArray &request);
    void trackReply(const QByteArray &bytes);
    void endExchange();

    // Requests and replies (Controller.cpp).
    void prepareForReply();
    void setReceiveThreshold(int threshold);
    void sendDeviceRequest(const device::Head &head);
    void onBytesArrived(const QByteArray &bytes);
    void onLineLost();
    void scheduleReceiveEvent();
    void deliverReceiveEvent();
    bool exceptionWaiting() const;
    void handleReply();
    void countEvent();
    void setLight(Light light);
    void setCycles(qint64 cycles);
    void changeInput(Field field, const QString &text);
    void tell(const QString &text);
    void tell(Message::Icon icon, const QString &title, const QString &text);

    Link *m_link;
    PortMap m_portMap;
    QString m_settingsPath;
    QString m_settingsReadPath; // empty: m_settingsPath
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

    QByteArray m_lastRequest; // the frame sent last
    Exchange m_exchange;
    bool m_exchangeOpen = false;
    qint64 m_sentNs = 0;
    qint64 m_lastByteNs = 0;
    QTimer m_responseTimer;
    std::array<qint64, Exchange::kResultCount> m_resultCounts{};
    std::array<std::optional<double>, 2> m_shownValues; // what the value boxes show; empty: "0"
    qint64 m_lateBytes = 0;
};
