/*
 * Collects bytes and decides when a receive event is due, through m_changed, which append() and
 * setThreshold() set and takeEvent() clears.
 */
#include "core/ReceiveBuffer.h"

void ReceiveBuffer::append(QByteArrayView chunk)
{
    if (chunk.isEmpty())
        return;
    m_bytes.append(chunk);
    m_changed = true;
}

QByteArray ReceiveBuffer::takeAll()
{
    QByteArray bytes;
    bytes.swap(m_bytes);
    return bytes;
}

void ReceiveBuffer::discard()
{
    m_bytes.clear();
}

bool ReceiveBuffer::setThreshold(int threshold)
{
    if (threshold < 0)
        return false;
    m_threshold = threshold;
    m_changed = true;
    return true;
}

bool ReceiveBuffer::eventDue() const
{
    // At threshold 4, three bytes are not enough; the fourth makes an event due.
    return m_changed && m_threshold > 0 && m_bytes.size() >= m_threshold;
}

bool ReceiveBuffer::takeEvent()
{
    if (!eventDue())
        return false;
    m_changed = false;
    return true;
}
