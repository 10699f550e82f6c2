#include "serial/AnyLink.h"

AnyLink::AnyLink(QObject *parent)
    : Link(parent)
{
    for (Link *link : {static_cast<Link *>(&m_serial), static_cast<Link *>(&m_tcp), static_cast<Link *>(&m_mbap)}) {
        connect(link, &Link::bytesArrived, this, &Link::bytesArrived);
        connect(link, &Link::lineLost, this, &Link::lineLost);
        connect(link, &Link::foreignReply, this, &Link::foreignReply);
    }
}

bool AnyLink::open(const LinkSettings &settings)
{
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
