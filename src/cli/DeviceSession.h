#pragma once

#include "cli/Session.h"

#include <QList>

namespace cli {

// address, set-address and calibrate: requests one after the other, each
// sent once the one before has ended correctly; the first that does not
// ends the run with its status. A register write's echo must repeat the
// request's register and value; a garbled reply to a write (a CRC error or
// another sender: the replies of several sensors on top of each other)
// means several sensors may have taken it. set-address first asks the new
// address and writes nothing when anything answers there; after the change
// the sensor is read at its new address. calibrate reads the sensor before
// and after its writes and says what it sent.
class DeviceSession : public Session
{
    Q_OBJECT

public:
    DeviceSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent = nullptr);

    void start() override;

private:
    enum class Step { AddressRead, Probe, Before, Write, After };
    struct Request
    {
        Step step;
        QByteArray frame;
        QString sent; // a calibration write: what it sends, as shown
    };

    void sendNext();
    void exchangeEnded(const Exchange &exchange) override;
    int conclude(int endStatus) override;
    void end(int status);

    QList<Request> m_requests;
    Request m_open;
    int m_status = 0;
};

} // namespace cli
