/*
 * Forwards Link calls to one of three member links, chosen by the device text in open(). The
 * choice outlasts close(), so errorString() still answers from the link tried last. Before the
 * first open(), calls do nothing and return false or an empty string.
 */
#include "serial/AnyLink.h"

#include "modules/Modules.h"

AnyLink::AnyLink(QObject *parent)
    : AnyLink(&modules::newNetSocket, parent)
{
}

AnyLink::AnyLink(TcpLink::SocketFactory factory, QObject *parent)
    : Link(parent)
    , m_tcp(factory)
    , m_mbap(factory)
{
    // All three are wired once, here, so open() only has to switch m_active.
    for (Link *link : {static_cast<Link *>(&m_serial), static_cast<Link *>(&m_tcp), static_cast<Link *>(&m_mbap)}) {
        connect(link, &Link::bytesArrived, this, &Link::bytesArrived);
        connect(link, &Link::lineLost, this, &Link::lineLost);
        connect(link, &Link::foreignReply, this, &Link::foreignReply);
    }
}

bool AnyLink::open(const LinkSettings &settings)
{
    // Switching m_active now would leave the open link running, out of reach of close().
    if (isOpen())
        return false;
    if (TcpLink::isTcpDevice(settings.device))
        m_active = &m_tcp;
    else if (MbapLink::isMbapDevice(settings.device))
        m_active = &m_mbap;
    else
        m_active = &m_serial;
    return m_active->open(settings);
}

void AnyLink::close()
{
    if (m_active)
        m_active->close();
}

bool AnyLink::isOpen() const
{
    return m_active && m_active->isOpen();
}

bool AnyLink::write(const QByteArray &bytes)
{
    return m_active && m_active->write(bytes);
}

void AnyLink::discardInput()
{
    if (m_active)
        m_active->discardInput();
}

QString AnyLink::errorString() const
{
    return m_active ? m_active->errorString() : QString();
}
