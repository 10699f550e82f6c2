#pragma once

#include <QByteArray>
#include <QByteArrayView>

// The window's receive side and its receive threshold, without a device or an
// event loop: bytes are appended in chunks and taken or discarded whole, and
// takeEvent() says whether a receive event is due, which is once after bytes
// arrive or the threshold changes while at least threshold() > 0 bytes are
// buffered.
class ReceiveBuffer
{
public:
    void append(QByteArrayView chunk);
    // Every buffered byte, in order of arrival; the buffer is then empty.
    QByteArray takeAll();
    void discard();
    qsizetype size() const { return m_bytes.size(); }
    const QByteArray &peek() const { return m_bytes; }

    // 0 means no receive events; a negative threshold is refused.
    bool setThreshold(int threshold);
    int threshold() const { return m_threshold; }

    // Whether takeEvent() would return true now; does not change anything.
    bool eventDue() const;
    // True when a receive event is due, and then not again until more bytes
    // arrive or the threshold is set again.
    bool takeEvent();

private:
    QByteArray m_bytes;
    int m_threshold = 0;
    bool m_changed = false; // bytes arrived or the threshold was set since the last event
};
