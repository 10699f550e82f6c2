#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// The serial control the window talks to. It mirrors the small set of
// properties and the one event the handlers use, so that the handlers read as
// the design reads. A setter returns false when the control refuses the value
// or the operation fails; the caller decides whether to skip the step.
class CommControl : public QObject
{
    Q_OBJECT

public:
    // Values of CommEvent.
    enum Event {
        EvNone = 0,
        EvReceive = 2,         // RThreshold bytes (or more) are buffered
        EvBreak = 1001,
        EvFrame = 1004,
        EvOverrun = 1006,
        EvRxParity = 1009,
        EvDeviceLost = 1100,   // the device went away; the port has been closed
        EvOtherError = 1101,
    };

    explicit CommControl(QObject *parent = nullptr) : QObject(parent) {}

    virtual bool setCommPort(int port) = 0;
    virtual int commPort() const = 0;
    // "rate,N,8,1"
    virtual bool setSettings(const QString &settings) = 0;
    virtual bool setPortOpen(bool open) = 0;
    // *ok is set to false when the state cannot be read.
    virtual bool portOpen(bool *ok = nullptr) const = 0;
    virtual bool setInputMode(int mode) = 0;
    virtual bool setInputLen(int len) = 0;
    // Only 0 is meaningful: discard the receive buffer.
    virtual bool setInBufferCount(int count) = 0;
    virtual int inBufferCount() const = 0;
    // Only 0 is meaningful: discard the transmit buffer.
    virtual bool setOutBufferCount(int count) = 0;
    virtual bool setSThreshold(int threshold) = 0;
    virtual bool setRThreshold(int threshold) = 0;
    virtual int rThreshold() const = 0;
    virtual bool output(const QByteArray &bytes) = 0;
    // Takes every buffered byte (InputLen 0).
    virtual QByteArray input() = 0;
    virtual int commEvent() const = 0;

signals:
    void OnComm();
};

// Builds the line settings text from a baud rate, e.g. 19200 -> "19200,N,8,1".
QString commSettingsText(int rate);
// Reads the rate back from a settings text; returns 0 when the text is not of
// the form "<positive rate>,N,8,1".
int commSettingsRate(const QString &settings);
