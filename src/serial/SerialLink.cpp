#include "serial/SerialLink.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMetaObject>
#include <QSerialPortInfo>

namespace {

// Empty reads in a row, with no byte and no discard between them, that make
// a hang-up: a line whose far end is gone reads nothing in a tight loop, so
// these come within a millisecond; a present line gives one now and then.
constexpr int kHangUpReads = 8;

// Why a device that exists cannot be opened, when this user may not read and
// write it: on Linux serial devices belong to the group dialout. A device
// held by another program is a permission error too, but this user may open
// it. Empty when that is not the reason.
QString deniedAccessHint(const QString &device)
{
    const QFileInfo info(device);
    if (!info.exists() || (info.isReadable() && info.isWritable()))
        return QString();
    return QStringLiteral("To use serial devices without root, join the group dialout: "
                          "sudo adduser $USER dialout, then log in again.");
}

// The program that holds a device open, named by the lock file QSerialPort
// makes for every port it opens: "LCK.." and the device's path (without
// /dev/, each '/' as '_') in the first of the system's lock folders that has
// it, the holder's process ID inside. The name is the process's own, from
// the process table where there is one, else the one the lock gives. Empty
// when no lock names a live holder.
QString lockHolder(const QString &device)
{
    QString name = device.startsWith(QLatin1String("/dev/")) ? device.mid(5) : device;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char *folder : {"/var/lock", "/etc/locks", "/var/spool/locks", "/var/spool/uucp", "/tmp",
                               "/var/tmp", "/var/lock/lockdev", "/run/lock"}) {
        const QString path = QString::fromLatin1(folder) + QStringLiteral("/LCK..") + name;
        qint64 pid = 0;
        QString host;
        QString program;
        if (!QFileInfo::exists(path) || !QLockFile(path).getLockInfo(&pid, &host, &program))
            continue;
        QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
        if (comm.open(QIODevice::ReadOnly)) {
            const QString running = QString::fromLocal8Bit(comm.readAll()).trimmed();
            if (!running.isEmpty())
                program = running;
        } else if (QFileInfo::exists(QStringLiteral("/proc/self"))) {
            continue; // a lock left by a program that has ended names no holder
        }
        if (program.isEmpty())
            program = QStringLiteral("another program");
        return QStringLiteral("%1 (process %2)").arg(program).arg(pid);
    }
    return QString();
}

} // namespace

SerialLink::SerialLink(QObject *parent)
    : Link(parent)
{
    connect(&m_port, &QSerialPort::readyRead, this, &SerialLink::onReadyRead);
    connect(&m_port, &QSerialPort::errorOccurred, this, &SerialLink::onError);
}

SerialLink::~SerialLink()
{
    // Close here, while the members the slots use still exist.
    disconnect(&m_port, nullptr, this, nullptr);
    if (m_port.isOpen())
        m_port.close();
}

bool SerialLink::open(const LinkSettings &settings)
{
    if (m_port.isOpen() || settings.baud <= 0 || settings.device.isEmpty())
        return false;
    const QString &device = settings.device;
    m_port.setPortName(device);
    m_port.setBaudRate(settings.baud);
    m_port.setDataBits(static_cast<QSerialPort::DataBits>(qBound(5, settings.dataBits, 8)));
    m_port.setParity(settings.parity == LinkSettings::Parity::Even  ? QSerialPort::EvenParity
                     : settings.parity == LinkSettings::Parity::Odd ? QSerialPort::OddParity
                                                                    : QSerialPort::NoParity);
    m_port.setStopBits(settings.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    m_port.setFlowControl(QSerialPort::NoFlowControl);
    m_device = device;
    m_emptyReads = 0;
    m_discardUnread = false;
    if (!m_port.open(QIODevice::ReadWrite)) {
        m_lastError = m_port.errorString();
        // The operator's box stays as designed; where the reason is one the
        // operator can act on (a device that is not there, one held by
        // another program, one this user may not open), it goes to standard
        // error, and with errorString() to the faces.
        bool told = m_port.error() == QSerialPort::DeviceNotFoundError;
        if (m_port.error() == QSerialPort::PermissionError) {
            const QString holder = lockHolder(device);
            const QString hint = holder.isEmpty() ? deniedAccessHint(device) : QString();
            if (!holder.isEmpty())
                m_lastError = QStringLiteral("The port is in use by %1").arg(holder);
            else if (!hint.isEmpty())
                m_lastError += QStringLiteral(". ") + hint;
            told = !holder.isEmpty() || !hint.isEmpty();
        }
        if (told)
            qWarning().noquote() << QStringLiteral("hygrobench: cannot open %1: %2").arg(device, m_lastError);
        return false;
    }
    return true;
}

void SerialLink::close()
{
    if (!m_port.isOpen())
        return;
    // On a lost device close() itself fails to restore the line settings;
    // should it report that, onError must not close a second time.
    m_closing = true;
    m_port.close();
    m_closing = false;
}

bool SerialLink::isOpen() const
{
    return m_port.isOpen();
}

bool SerialLink::write(const QByteArray &bytes)
{
    if (!m_port.isOpen())
        return false;
    m_call = Call::Write;
    m_writeFailed = false;
    // QSerialPort would write from the event loop, after any repaint the
    // caller queued; put the request on the line now.
    const bool buffered = m_port.write(bytes) == bytes.size();
    if (buffered) {
        m_port.flush();
        // With everything written, a second flush turns QSerialPort's write
        // notification off now, instead of at one more wake-up of the loop.
        if (m_port.bytesToWrite() == 0)
            m_port.flush();
    }
    const bool written = buffered && !m_writeFailed;
    // A driver that takes nothing (its output buffer full: a busy line) or a
    // line that hung up. Drop what is still queued, so a stale request never
    // goes out later; a hang-up shows on the read side.
    if (!written && m_port.isOpen())
        m_port.clear(QSerialPort::Output);
    m_call = Call::None;
    return written;
}

void SerialLink::discardInput()
{
    if (!m_port.isOpen())
        return;
    // Also drop what the driver holds but has not handed over yet, so a late
    // reply is never taken for the answer to the next request.
    m_discardUnread = true;
    m_call = Call::Discard;
    m_port.clear(QSerialPort::Input);
    m_call = Call::None;
}

void SerialLink::onReadyRead()
{
    // Reading also turns QSerialPort's read notification back on, which it
    // turns off after some failed reads (a read that empties its buffer, or
    // finds it empty, asks the port for more). Copied out at their size
    // rather than with readAll(), which makes a buffer of the port's whole
    // chunk size for every piece; the port keeps its own buffer for the next.
    QByteArray bytes(m_port.bytesAvailable(), Qt::Uninitialized);
    const qint64 got = m_port.read(bytes.data(), bytes.size());
    if (got <= 0)
        return;
    bytes.truncate(got);
    m_emptyReads = 0; // bytes came: the line is alive
    m_discardUnread = false;
    emit bytesArrived(bytes);
}

bool SerialLink::deviceGone() const
{
    // A path (a device node, or a link to one) is gone with its node, which
    // the system removes when the adapter is unplugged or a pty's far end
    // closes; a platform port name (COM4) with its entry in the port list.
    if (QDir::isAbsolutePath(m_device))
        return !QFileInfo::exists(m_device);
    return QSerialPortInfo(m_device).isNull();
}

void SerialLink::reportLoss()
{
    m_lastError = m_port.errorString();
    close();
    QMetaObject::invokeMethod(this, [this] { emit lineLost(m_lastError); }, Qt::QueuedConnection);
}

void SerialLink::onError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError) // also what clearError() emits
        return;
    ++m_portErrors;
    if (!m_port.isOpen() || m_closing)
        return;
    // The kind of error does not tell a lost line: QSerialPort reports a read
    // that found nothing as ResourceError when errno was left at EAGAIN (as
    // after the discard's flush), and a full output buffer the same way. So
    // ask the device: its node gone is a loss at once.
    if (deviceGone()) {
        reportLoss();
        return;
    }
    if (m_call == Call::Write)
        m_writeFailed = true; // write() says so
    if (m_call != Call::None)
        return;
    if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
        onEmptyRead();
        return;
    }
    // Failures of our own calls (open, settings); their results report
    // them, and they are no event of the line.
}

void SerialLink::onEmptyRead()
{
    // After a discard an empty read is expected: the event loop may deliver a
    // read notification it saw before the discard emptied the driver (the
    // discard runs from a queued call, which Qt dispatches ahead of the
    // notifiers of the same pass). Flushing stays, so bytes that reached the
    // driver before a request never join its reply. Other single empty reads
    // (an interrupted call) are no loss either; a line whose far end hung up
    // but whose node is still there reads nothing over and over.
    if (m_discardUnread)
        m_discardUnread = false;
    else if (++m_emptyReads >= kHangUpReads) {
        reportLoss();
        return;
    }
    // QSerialPort stops reading after a ResourceError; read on, from the event
    // loop, so the next byte (or the next sign of a hang-up) is seen.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_port.isOpen())
                onReadyRead();
        },
        Qt::QueuedConnection);
}
