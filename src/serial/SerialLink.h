#pragma once

#include "core/Link.h"

#include <QSerialPort>
#include <QString>

// The serial line over QSerialPort, the only place that includes it. A
// device that goes away closes the port and is reported once.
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
    void reportLoss();

    QSerialPort m_port;
    int m_portErrors = 0;
    int m_emptyReads = 0;         // reads that found nothing since the last byte
    bool m_discardUnread = false; // input was discarded since the last read
    bool m_closing = false;
    QString m_lastError;
};
