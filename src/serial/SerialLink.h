#pragma once

#include "core/Link.h"

#include <QSerialPort>
#include <QString>

// The serial line over QSerialPort, the only place that includes it. A
// device that goes away closes the port and is reported once; a read that
// finds nothing or a write the driver cannot take yet, on a device that is
// still there, is no loss.
class SerialLink : public Link
{
    Q_OBJECT

public:
    explicit SerialLink(QObject *parent = nullptr);
    ~SerialLink() override;

    bool open(const LinkSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    void discardInput() override;
    QString errorString() const override { return m_lastError; }

    // For diagnostics: how many errors QSerialPort has reported so far.
    int portErrorCount() const { return m_portErrors; }

private:
    void onReadyRead();
    void onError(QSerialPort::SerialPortError error);
    void onEmptyRead();
    bool deviceGone() const;
    void reportLoss();

    QSerialPort m_port;
    QString m_device;             // as opened: a path, or the platform's port name
    int m_portErrors = 0;
    int m_emptyReads = 0;         // reads that found nothing since the last byte
    bool m_discardUnread = false; // input was discarded since the last read
    // Inside write() or discardInput(): an error now is that call's, not
    // the line's.
    enum class Call { None, Write, Discard };
    Call m_call = Call::None;
    bool m_writeFailed = false; // the driver refused what write() gave it
    bool m_closing = false;
    QString m_lastError;
};
