#pragma once

#include "ModelFixture.h"

#include <QStringList>
#include <QTest>

// What a configuration command may change that can be read without a reply,
// as one comparable list; verifyLeftAlone() adds the reply awaited.
inline QStringList deviceState(const ModelFixture &f)
{
    QStringList state{QStringLiteral("request=") + f.screen.request,
                      QStringLiteral("reply=") + f.screen.reply,
                      QStringLiteral("light=") + lightName(f.screen.light),
                      QStringLiteral("events=") + f.screen.eventCount,
                      QStringLiteral("lineCalls=%1").arg(f.link.log.size()),
                      QStringLiteral("written=%1").arg(f.link.written.size())};
    for (int field = 0; field < kFieldCount; ++field)
        state << QStringLiteral("field%1=").arg(field) + f.model.input(Field(field));
    return state;
}

// A port that start-up opened (comm.set names COM1).
inline const QByteArray openPortSettings = QByteArrayLiteral("1,9600\r\n");

// A measurement awaiting its reply, answered with a reply whose CRC is wrong
// (shown and counted twice, as only a measurement's reply is): the request and
// reply texts, the reply awaited (a measurement's, 9 bytes) and the light
// (yellow) all hold something a configuration command replaces.
inline void withStaleReply(ModelFixture &f)
{
    const int events = f.screen.eventCount.toInt();
    f.model.measureOnce();
    f.feed(QByteArray::fromHex("01 03 04 00 00 00 00 00 00"));
    if (f.screen.eventCount.toInt() != events + 2 || f.screen.reply.isEmpty() || f.screen.light != Light::Yellow)
        qFatal("no stale measurement reply");
}

// The same with the port closed afterwards, as when the sensor goes away.
inline void withStaleReplyOnClosedPort(ModelFixture &f)
{
    f.link.openNow(1);
    withStaleReply(f);
    f.link.loseLine();
}

// An earlier address reply (address 9 in both address fields), then a stale
// measurement reply, so that every field a command may touch holds something
// it could overwrite.
inline void afterEarlierExchange(ModelFixture &f)
{
    f.model.readAddress();
    f.feed(QByteArray::fromHex("09 25 02 00 09 00"));
    if (f.model.input(Field::CurrentAddress) != QLatin1String("9"))
        qFatal("the address reply was not taken");
    withStaleReply(f);
}

// Where the line's record stood before a command, so a check sees only the
// command's own calls and frames.
struct LineMark
{
    int log = 0;
    qsizetype written = 0;
};
inline LineMark markLine(const ModelFixture &f)
{
    return {f.link.mark(), f.link.written.size()};
}

// Exactly one message box, with the program's name as title and no icon.
inline void verifyOnlyMessage(const ModelFixture &f, const QString &text)
{
    QCOMPARE(f.texts(), QStringList{text});
    QCOMPARE(f.messages[0].title, QStringLiteral("HygroBench"));
    QCOMPARE(f.messages[0].icon, Message::NoIcon);
}

// A configuration command's request went out whole on the open port: the
// received input discarded before the frame is written, the request text,
// the reply box emptied and the light green. (verifyRepliedAtSixBytes() shows
// the device reply it awaits.)
inline void verifySent(const ModelFixture &f, const LineMark &from, const QByteArray &frame)
{
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.link.written.mid(from.written), QList<QByteArray>{frame});
    QCOMPARE(f.link.since(from.log),
             (QStringList{QStringLiteral("discard"),
                          QStringLiteral("write ") + QString::fromLatin1(frame.toHex(' ').toUpper())}));
    QCOMPARE(f.screen.request, requestTextOf(frame));
    QCOMPARE(f.screen.reply, QString());
    QCOMPARE(f.screen.light, Light::Green);
}

// The reply to a configuration command is complete at six bytes: five raise
// no receive event, the sixth does, and its address is taken.
inline void verifyRepliedAtSixBytes(ModelFixture &f)
{
    QCOMPARE(replyTaken(f.model, f.link, kDeviceReply), QStringLiteral("address at 6"));
    QCOMPARE(f.model.input(Field::CurrentAddress), QStringLiteral("12"));
}

// The same on a closed port: the request text is shown, the reply box emptied,
// the light turns red and nothing is written; a device reply is awaited all
// the same, taken once the port is back.
inline void verifyShownOnly(ModelFixture &f, const LineMark &from, const QString &requestText)
{
    QVERIFY(f.messages.isEmpty());
    QCOMPARE(f.screen.reply, QString());
    QCOMPARE(f.screen.request, requestText);
    QCOMPARE(f.screen.light, Light::Red);
    QCOMPARE(f.link.since(from.log), QStringList{QStringLiteral("discard")});
    QCOMPARE(f.link.written.size(), from.written);
    f.link.openNow(1);
    verifyRepliedAtSixBytes(f);
}

// A refused configuration command left alone all it may change: what
// deviceState() lists, and the reply awaited, still withStaleReply()'s
// measurement, decoded at 9 bytes.
inline void verifyLeftAlone(ModelFixture &f, const QStringList &before)
{
    QCOMPARE(deviceState(f), before);
    QCOMPARE(replyTaken(f.model, f.link, measurementReply(2)), QStringLiteral("reading at 9"));
}
