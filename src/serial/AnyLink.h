#pragma once

#include "core/Link.h"
#include "serial/MbapLink.h"
#include "serial/SerialLink.h"
#include "serial/TcpLink.h"

// The link the faces make: a device written tcp://HOST:PORT opens a TcpLink,
// mbtcp://HOST[:PORT] an MbapLink, any other a SerialLink. Its signals are
// theirs. Its TCP links take their sockets from the network module, or from
// factory.
class AnyLink : public Link
{
    Q_OBJECT

public:
    explicit AnyLink(QObject *parent = nullptr);
    explicit AnyLink(TcpLink::SocketFactory factory, QObject *parent = nullptr);

    bool open(const LinkSettings &settings) override;
    void close() override;
    bool isOpen() const override;
    bool write(const QByteArray &bytes) override;
    void discardInput() override;
    QString errorString() const override;

private:
    SerialLink m_serial;
    TcpLink m_tcp;
    MbapLink m_mbap;
    Link *m_active = nullptr; // the one opened last
};
