#pragma once

#include "cli/Session.h"

#include <QList>

namespace cli {

// address, set-address and calibrate: requests one after the other, each
// sent once the one before has ended correctly; the first that does not
// ends the run with its status. A register write's echo must repeat the
// request's register and value; after an address change the sensor is read
// at its new address.
class DeviceSession : public Session
{
    Q_OBJECT

public:
    DeviceSession(ModbusMaster *master, const Invocation &run, const QString &device, QObject *parent = nullptr);

    void start() override;

private:
    enum class Step { AddressRead, Write, ReadBack };
    struct Request
    {
        Step step;
        QByteArray frame;
    };

    void sendNext();
    void exchangeEnded(const Exchange &exchange) override;
    int conclude(int endStatus) override;

    QList<Request> m_requests;
    Step m_open = Step::AddressRead;
    int m_status = 0;
};

} // namespace cli
