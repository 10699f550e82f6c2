#pragma once

#include "core/DeviceFrames.h"
#include "core/Exchange.h"
#include "core/Message.h"
#include "core/PortMap.h"
#include "core/Reading.h"
#include "core/ReceiveBuffer.h"
#include "core/SettingsFiles.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <optional>

class Link;
class ModbusMaster;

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

// The designed window's behaviour, without a widget: its fields, the checks
// of each command in their order and their messages, the port and rate,
// start-up and settings save, the polling timer, the receive threshold that
// decides when a reply is shown and decoded, the light, the two counters and
// the value boxes' texts. Requests go out through its ModbusMaster, which
// cuts the open exchange at each new one (the polling tick); what the window
// shows of a reply it decides from the bytes the master passes on, by the
// window's own rules. The faces render its signals; it reads no widget.
class WindowModel : public QObject
{
    Q_OBJECT

public:
    // link must outlive the model. The settings files: comm.set read at
    // start-up and saved by "保存设置", ports.set read at start-up and saved
    // by setPortOptions().
    WindowModel(Link *link, const SettingsFiles &settings, QObject *parent = nullptr);
    // comm.set read from and written to settingsPath, ports.set beside it.
    WindowModel(Link *link, const QString &settingsPath, QObject *parent = nullptr);
    ~WindowModel() override;

    // The entries of the port list (COM1 to COM16) and of the rate list.
    static QStringList portNames();
    static QStringList rateNames();

    // The master the requests go through: its exchanges (for the traffic
    // window), late bytes, response timeout.
    ModbusMaster *master() const { return m_master; }

    QString input(Field field) const { return m_inputs[static_cast<size_t>(field)]; }
    void setInput(Field field, const QString &text);

    int portNumber() const { return m_portNumber; }
    // The rate the chosen port is opened at (set at start-up and by "保存设置").
    qint32 rate() const { return m_rate; }
    // Which device each port number opens.
    const PortMap &portMap() const { return m_portMap; }
    // The port mapping and echo option in use (read from ports.set at start-up).
    const portoptions::Options &portOptions() const { return m_portOptions; }
    // Saves options in ports.set and uses them: the echo option at once, the
    // mapping from the next opening of a port on. False when a device cannot
    // be saved or the file cannot be written; the operator has been told why
    // and nothing changed.
    bool setPortOptions(const portoptions::Options &options);

    // Start-up: reads ports.set and comm.set, shows the saved rate and port
    // in the lists and opens the saved port through the mapping. Run once,
    // after the faces are connected.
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

    // While lent (a scan drives the master and the port), the model neither
    // sends nor takes what the line brings: a polling tick passes, bytes and
    // exchanges are not the window's. Lending ends the open exchange; both
    // ways drop what was received.
    void lendLine(bool lent);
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
    // The port mapping or the echo option changed (at start-up, or saved).
    void portOptionsChanged();
    // Port number `port` was opened, or opening it failed for `reason`.
    void portOpened(int port);
    void portOpenFailed(int port, const QString &reason);
    // A measurement reply was decoded into the value boxes.
    void readingDecoded(const Reading &reading);

private:
    // The request awaiting its reply: what kind, so a reply is decoded by it, and
    // the receive threshold the window takes it at.
    struct AwaitedReply
    {
        enum Kind { None, Measurement, Device };
        Kind kind = None;
        int length = 0; // a whole reply to the last measurement asked for; a device reply is taken at 6
    };

    // Port handling (WindowModelPort.cpp).
    bool closeAndChoosePort(int index);
    bool reopenChosenPort();

    // Measurement (WindowModelMeasure.cpp).
    void runQuery(bool polling);
    void onPollTick();

    // Requests and replies (WindowModel.cpp).
    void sendRequest(const QByteArray &frame);
    void prepareForReply();
    void setReceiveThreshold(int threshold);
    void sendDeviceRequest(const device::Head &head);
    void onExchangeFinished(const Exchange &exchange);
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
    void usePortOptions(const portoptions::Options &options);

    Link *m_link;
    ModbusMaster *m_master;
    PortMap m_portMap;
    SettingsFiles m_settings;
    portoptions::Options m_portOptions;
    std::array<QString, kFieldCount> m_inputs;

    int m_portNumber = 0;
    int m_rate = 0;
    // Polling ticks run the query: a port was chosen and opening it tried, and
    // no query has found it closed since.
    bool m_ready = false;
    bool m_lent = false;
    qint32 m_eventCount = 0;
    qint64 m_cycles = 0;
    Light m_light = Light::Red;
    QTimer m_pollTimer;

    AwaitedReply m_awaited;
    QByteArray m_lastRequest; // the frame sent last
    ReceiveBuffer m_received;
    bool m_receivePending = false;
    // The result of the exchange that the bytes received since the last
    // request or reply settled; empty when none has.
    std::optional<Exchange::Result> m_settledResult;
    std::array<std::optional<double>, 2> m_shownValues; // what the value boxes show; empty: "0"
};
