#pragma once

#include "serial/CommControl.h"
#include "serial/ReceiveBuffer.h"

#include <QSerialPort>

// The serial control over QSerialPort. Received bytes are kept in a buffer of
// our own; a receive event is raised from the event loop, never inside the
// caller's handler, once the buffer holds RThreshold bytes. A device that goes
// away closes the port and is reported by one event.
class SerialAdapter : public CommControl
{
    Q_OBJECT

public:
    explicit SerialAdapter(QObject *parent = nullptr);
    ~SerialAdapter() override;

    bool setCommPort(int port) override;
    int commPort() const override;
    bool setSettings(const QString &settings) override;
    bool setPortOpen(bool open) override;
    bool portOpen(bool *ok = nullptr) const override;
    bool setInputMode(int mode) override;
    bool setInputLen(int len) override;
    bool setInBufferCount(int count) override;
    int inBufferCount() const override;
    bool setOutBufferCount(int count) override;
    bool setSThreshold(int threshold) override;
    bool setRThreshold(int threshold) override;
    int rThreshold() const override;
    bool output(const QByteArray &bytes) override;
    QByteArray input() override;
    int commEvent() const override;

    // For diagnostics: the reason of the last failed open or of the device
    // loss, and how many errors QSerialPort has reported so far.
    QString lastError() const { return m_lastError; }
    int portErrorCount() const { return m_portErrors; }

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void closePort();
    void scheduleReceiveEvent();
    void deliverReceiveEvent();
    void raiseEvent(int event);
    void lineLost();

    QSerialPort m_port;
    ReceiveBuffer m_received;
    int m_commPort = 1;
    int m_rate = 9600;
    int m_event = EvNone;
    int m_portErrors = 0;
    bool m_receivePending = false;
    bool m_closing = false;
    int m_emptyReads = 0;         // reads that found nothing since the last byte
    bool m_discardUnread = false; // input was discarded since the last read
    QString m_lastError;
};
