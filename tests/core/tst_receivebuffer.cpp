// The receive bookkeeping of the window's serial control, without a device
// or an event loop: what is buffered, and when a receive event is due.

#include "core/ReceiveBuffer.h"

#include <QByteArray>
#include <QTest>

class TestReceiveBuffer : public QObject
{
    Q_OBJECT

private slots:
    void eventOnceThresholdReached();
    void thresholdZeroNeverDue();
    void thresholdSetOnFullBuffer();
    void takenOrDiscardedBeforeEvent();
    void takeAllKeepsOrder();
};

void TestReceiveBuffer::eventOnceThresholdReached()
{
    const QByteArray reply = QByteArray::fromHex("0203040A0201F4B7E4");
    ReceiveBuffer buffer;
    QVERIFY(buffer.setThreshold(9));
    QVERIFY(!buffer.takeEvent()); // nothing buffered yet
    for (int i = 0; i < 8; ++i) {
        buffer.append(reply.mid(i, 1));
        QVERIFY(!buffer.eventDue());
        QVERIFY(!buffer.takeEvent());
    }
    buffer.append(reply.right(1));
    QVERIFY(buffer.eventDue());
    QVERIFY(buffer.takeEvent());
    QVERIFY(!buffer.takeEvent()); // once per arrival, not again for the same bytes
    buffer.append(QByteArrayView());
    QVERIFY(!buffer.takeEvent()); // an empty chunk is no arrival
    buffer.append(QByteArray::fromHex("00"));
    QVERIFY(buffer.takeEvent()); // still at or above the threshold: due again
    QCOMPARE(buffer.size(), 10);
    QCOMPARE(buffer.takeAll(), reply + QByteArray::fromHex("00"));
}

void TestReceiveBuffer::thresholdZeroNeverDue()
{
    ReceiveBuffer buffer;
    QCOMPARE(buffer.threshold(), 0);
    buffer.append(QByteArray::fromHex("010304"));
    QVERIFY(!buffer.takeEvent());
    QVERIFY(buffer.setThreshold(0));
    QVERIFY(!buffer.takeEvent());
    QVERIFY(!buffer.setThreshold(-1));
    QCOMPARE(buffer.threshold(), 0);
}

void TestReceiveBuffer::thresholdSetOnFullBuffer()
{
    ReceiveBuffer buffer;
    buffer.append(QByteArray::fromHex("01030400010002"));
    QVERIFY(buffer.setThreshold(7));
    QVERIFY(buffer.takeEvent());
    QVERIFY(buffer.setThreshold(8)); // raised above what is buffered
    QVERIFY(!buffer.takeEvent());
    QVERIFY(buffer.setThreshold(6)); // lowered again: due
    QVERIFY(buffer.takeEvent());
}

void TestReceiveBuffer::takenOrDiscardedBeforeEvent()
{
    ReceiveBuffer buffer;
    QVERIFY(buffer.setThreshold(2));
    buffer.append("\xFA\x06");
    QVERIFY(buffer.eventDue());
    buffer.discard();
    QVERIFY(!buffer.takeEvent());
    QCOMPARE(buffer.size(), 0);

    buffer.append("\xFA\x06");
    QCOMPARE(buffer.takeAll(), QByteArray("\xFA\x06"));
    QVERIFY(!buffer.takeEvent());
}

void TestReceiveBuffer::takeAllKeepsOrder()
{
    ReceiveBuffer buffer;
    buffer.append("\x01\x03");
    buffer.append("\x04");
    buffer.append(QByteArray::fromHex("0A0201F4"));
    QCOMPARE(buffer.takeAll(), QByteArray::fromHex("0103040A0201F4"));
    QCOMPARE(buffer.size(), 0);
    QCOMPARE(buffer.takeAll(), QByteArray());
}

QTEST_GUILESS_MAIN(TestReceiveBuffer)
#include "tst_receivebuffer.moc"
