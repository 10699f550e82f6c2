#pragma once

#include "core/LinkSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// The serial line as the master sees it: bytes in, bytes out. The real one
// runs over QSerialPort; tests script a fake.
class Link : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;

    // Opens the device with its line settings, without flow control. False
    // when it is refused (also while open); errorString() says why.
    virtual bool open(const LinkSettings &settings) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // Puts the bytes on the line now. False when closed or the write failed.
    virtual bool write(const QByteArray &bytes) = 0;
    // Drops what was received and not yet delivered, in the driver too.
    virtual void discardInput() = 0;
    virtual QString errorString() const = 0;

signals:
    // Emitted from the event loop, never inside a call of ours.
    void bytesArrived(const QByteArray &bytes);
    // The device went away; the port is closed. Emitted once per loss, from
    // the event loop.
    void lineLost(const QString &reason);
    // A whole reply that answers no request sent (a Modbus TCP transaction
    // id other than the request's), as RTU bytes; never the reply itself.
    // From the event loop.
    void foreignReply(const QByteArray &bytes);
};
