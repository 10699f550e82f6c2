#include "serial/SerialAdapter.h"

#include "serial/PortName.h"

#include <QMetaObject>

SerialAdapter::SerialAdapter(QObject *parent)
    : CommControl(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialAdapter::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialAdapter::onError);
}

SerialAdapter::~SerialAdapter()
{
    m_port.close();
}

bool SerialAdapter::setCommPort(int port)
{
    if (port < 1 || port > 16 || m_port.isOpen())
        return false;
    m_commPort = port;
    return true;
}

int SerialAdapter::commPort() const
{
    return m_commPort;
}

bool SerialAdapter::setSettings(const QString &settings)
{
    const int rate = commSettingsRate(settings);
    if (rate <= 0)
        return false;
    if (m_port.isOpen() && !m_port.setBaudRate(rate))
        return false;
    m_rate = rate;
    return true;
}

bool SerialAdapter::setPortOpen(bool open)
{
    if (!open) {
        m_port.close();
        m_buffer.clear();
        return true;
    }
    if (m_port.isOpen())
        return false;
    m_port.setPortName(portDeviceName(m_commPort));
    m_port.setBaudRate(m_rate);
    m_port.setDataBits(QSerialPort::Data8);
    m_port.setParity(QSerialPort::NoParity);
    m_port.setStopBits(QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_buffer.clear();
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_lastError = m_port.errorString();
        m_port.clearError();
        return false;
    }
    return true;
}

bool SerialAdapter::portOpen(bool *ok) const
{
    if (ok)
        *ok = true;
    return m_port.isOpen();
}

bool SerialAdapter::setInputMode(int mode)
{
    return mode == 0 || mode == 1; // both yield the bytes as they arrived
}

bool SerialAdapter::setInputLen(int len)
{
    return len == 0;
}

bool SerialAdapter::setInBufferCount(int count)
{
    if (count != 0)
        return false;
    m_buffer.clear();
    if (m_port.isOpen()) {
        m_port.readAll();
        m_port.clear(QSerialPort::Input);
    }
    return true;
}

int SerialAdapter::inBufferCount() const
{
    return static_cast<int>(m_buffer.size());
}

bool SerialAdapter::setOutBufferCount(int count)
{
    if (count != 0)
        return false;
    if (m_port.isOpen())
        m_port.clear(QSerialPort::Output);
    return true;
}

bool SerialAdapter::setSThreshold(int threshold)
{
    return threshold >= 0;
}

bool SerialAdapter::setRThreshold(int threshold)
{
    if (threshold < 0)
        return false;
    m_rThreshold = threshold;
    scheduleReceiveEvent();
    return true;
}

int SerialAdapter::rThreshold() const
{
    return m_rThreshold;
}

bool SerialAdapter::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    return m_port.write(bytes) == bytes.size();
}

QByteArray SerialAdapter::input()
{
    if (m_port.isOpen())
        m_buffer += m_port.readAll();
    QByteArray data;
    data.swap(m_buffer);
    return data;
}

int SerialAdapter::commEvent() const
{
    return m_event;
}

void SerialAdapter::onReadyRead()
{
    m_buffer += m_port.readAll();
    scheduleReceiveEvent();
}

void SerialAdapter::scheduleReceiveEvent()
{
    if (m_receivePending || m_rThreshold <= 0 || m_buffer.size() < m_rThreshold)
        return;
    m_receivePending = true;
    QMetaObject::invokeMethod(this, &SerialAdapter::deliverReceiveEvent, Qt::QueuedConnection);
}

void SerialAdapter::deliverReceiveEvent()
{
    m_receivePending = false;
    // The buffer may have been discarded or the threshold raised meanwhile.
    if (m_rThreshold <= 0 || m_buffer.size() < m_rThreshold)
        return;
    raiseEvent(EvReceive);
}

void SerialAdapter::raiseEvent(int event)
{
    m_event = event;
    emit OnComm();
}

void SerialAdapter::onError(QSerialPort::SerialPortError error)
{
    switch (error) {
    case QSerialPort::NoError:
    case QSerialPort::OpenError:          // reported by setPortOpen's result
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
    case QSerialPort::NotOpenError:
    case QSerialPort::TimeoutError:
        return;
    case QSerialPort::ResourceError:
    case QSerialPort::ReadError:
    case QSerialPort::WriteError:
        // The device went away (an unplugged adapter gives ResourceError, a
        // pty whose far end closed gives ReadError over and over). QSerialPort
        // stays open and keeps firing; close it here so the notifier stops,
        // and report it once.
        if (!m_port.isOpen())
            return;
        m_port.close();
        m_buffer.clear();
        QMetaObject::invokeMethod(this, [this] { raiseEvent(EvDeviceLost); }, Qt::QueuedConnection);
        return;
    default:
        m_port.clearError();
        QMetaObject::invokeMethod(this, [this] { raiseEvent(EvOtherError); }, Qt::QueuedConnection);
        return;
    }
}
