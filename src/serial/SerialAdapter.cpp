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
    // Close here, while the members the slots use still exist.
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_port.isOpen())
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
        closePort();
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
    m_received.discard();
    m_emptyReads = 0;
    m_discardUnread = false;
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_lastError = m_port.errorString();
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
    m_received.discard();
    if (!m_port.isOpen())
        return true;
    // Also drop what QSerialPort and the driver hold but have not handed over
    // yet, so a late reply is never taken for the answer to the next request.
    m_discardUnread = true;
    return m_port.clear(QSerialPort::Input);
}

int SerialAdapter::inBufferCount() const
{
    return static_cast<int>(m_received.size());
}

bool SerialAdapter::setOutBufferCount(int count)
{
    if (count != 0)
        return false;
    return !m_port.isOpen() || m_port.clear(QSerialPort::Output);
}

bool SerialAdapter::setSThreshold(int threshold)
{
    return threshold >= 0;
}

bool SerialAdapter::setRThreshold(int threshold)
{
    if (!m_received.setThreshold(threshold))
        return false;
    scheduleReceiveEvent();
    return true;
}

int SerialAdapter::rThreshold() const
{
    return m_received.threshold();
}

bool SerialAdapter::output(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    if (m_port.write(bytes) != bytes.size())
        return false;
    // QSerialPort would write from the event loop, after any repaint the
    // caller queued; put the request on the line now, at the tick.
    m_port.flush();
    return true;
}

QByteArray SerialAdapter::input()
{
    // readyRead hands every chunk over at once, so QSerialPort holds nothing more.
    return m_received.takeAll();
}

int SerialAdapter::commEvent() const
{
    return m_event;
}

void SerialAdapter::onReadyRead()
{
    m_emptyReads = 0; // bytes came: the line is alive
    m_discardUnread = false;
    m_received.append(m_port.readAll());
    scheduleReceiveEvent();
}

void SerialAdapter::scheduleReceiveEvent()
{
    if (m_receivePending || !m_received.eventDue())
        return;
    m_receivePending = true;
    QMetaObject::invokeMethod(this, &SerialAdapter::deliverReceiveEvent, Qt::QueuedConnection);
}

void SerialAdapter::deliverReceiveEvent()
{
    m_receivePending = false;
    // The buffer may have been taken or discarded, or the threshold raised, meanwhile.
    if (m_received.takeEvent())
        raiseEvent(EvReceive);
}

void SerialAdapter::raiseEvent(int event)
{
    m_event = event;
    emit OnComm();
}

void SerialAdapter::closePort()
{
    if (!m_port.isOpen())
        return;
    // On a lost device close() itself fails to restore the line settings;
    // should it report that, onError must not close a second time.
    m_closing = true;
    m_port.close();
    m_closing = false;
    m_received.discard();
}

void SerialAdapter::lineLost()
{
    m_lastError = m_port.errorString();
    closePort();
    QMetaObject::invokeMethod(this, [this] { raiseEvent(EvDeviceLost); }, Qt::QueuedConnection);
}

void SerialAdapter::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError) // also what clearError() emits
        return;
    ++m_portErrors;
    if (!m_port.isOpen() || m_closing)
        return;
    switch (error) {
    case QSerialPort::ResourceError:
    case QSerialPort::WriteError:
        // An unplugged adapter; QSerialPort stays open and its notifier keeps
        // firing, so close it here and report once.
        lineLost();
        return;
    case QSerialPort::ReadError:
        // A read that found nothing. After a discard that is no loss: the
        // event loop may deliver a read notification it saw before the discard
        // emptied the driver (the discard runs from a queued call, which Qt
        // dispatches ahead of the notifiers of the same pass). Flushing stays,
        // so bytes that reached the driver before a request never join its
        // reply. Other single empty reads (an interrupted call) are no loss
        // either; a line whose far end hung up reads nothing over and over,
        // so a second empty read with no byte in between is that.
        if (m_discardUnread) {
            m_discardUnread = false;
            return;
        }
        if (++m_emptyReads >= 2)
            lineLost();
        return;
    default:
        // Failures of our own calls (open, settings, flush); their results
        // report them, and they are no event of the line.
        return;
    }
}
