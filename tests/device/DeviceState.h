#pragma once

#include "WindowFixture.h"

#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>

// What a configuration command may change, as one comparable list, so a test
// can show that a refused input left all of it alone.
inline QStringList deviceState(const WindowFixture &f)
{
    return {QStringLiteral("CmdMode=%1").arg(f.window->CmdMode),
            QStringLiteral("CmdText=") + f.window->CmdText,
            QStringLiteral("txtCommand=") + f.text("txtCommand"),
            QStringLiteral("txtState=") + f.text("txtState"),
            QStringLiteral("txtSetID_0=") + f.text("txtSetID_0"),
            QStringLiteral("txtSetID_1=") + f.text("txtSetID_1"),
            QStringLiteral("txtStationID=") + f.text("txtStationID"),
            QStringLiteral("txtsetValue_0=") + f.text("txtsetValue_0"),
            QStringLiteral("txtsetValue_1=") + f.text("txtsetValue_1"),
            QStringLiteral("light=") + lightName(f.window->light()),
            QStringLiteral("threshold=%1").arg(f.comm.threshold),
            QStringLiteral("serialOps=%1").arg(f.comm.log.size()),
            QStringLiteral("written=%1").arg(f.comm.written.size())};
}

// The serial operations of the send sequence for the configuration commands,
// in their order; with the port open the frame is written last.
inline QStringList configSequence(const QByteArray &frameOrEmpty)
{
    QStringList ops{QStringLiteral("InBufferCount=0"), QStringLiteral("InputLen=0"),
                    QStringLiteral("InputMode=1"), QStringLiteral("RThreshold=0"),
                    QStringLiteral("RThreshold=6")};
    if (!frameOrEmpty.isEmpty())
        ops << QStringLiteral("Output=") + QString::fromLatin1(frameOrEmpty.toHex(' ').toUpper());
    return ops;
}

// A port that start-up opened (comm.set names COM1).
inline const QByteArray openPortSettings = QByteArrayLiteral("1,9600\r\n");

// An earlier request and its reply, and a CmdMode other than 5, so that every
// field a command may touch holds something it could overwrite.
inline void afterEarlierExchange(WindowFixture &f)
{
    f.click("cmdReadAdd");
    f.comm.feed(QByteArray::fromHex("09 25 02 00 09 00"));
    f.window->CmdMode = 1;
}

// A stale reply text and a CmdMode other than 5, for a command to replace.
inline void withStaleReply(WindowFixture &f)
{
    f.window->CmdMode = 1;
    f.find<QPlainTextEdit>("txtState")->setPlainText(QStringLiteral(" 01 03"));
}

// Exactly one message box, with the program's name as title and no icon.
inline void verifyOnlyMessage(const RecordingSink &sink, const QString &text)
{
    QCOMPARE(sink.texts(), QStringList{text});
    QCOMPARE(sink.messages[0].title, QStringLiteral("HygroBench"));
    QCOMPARE(sink.messages[0].icon, Message::NoIcon);
}

// A configuration command's request went out whole on the open port: the
// serial operations since logStart, the request text, CmdMode 5, threshold 6,
// the reply box emptied and the light green.
inline void verifySent(const WindowFixture &f, int logStart, const QByteArray &frame)
{
    QVERIFY(f.sink.messages.isEmpty());
    QCOMPARE(f.comm.written, QList<QByteArray>{frame});
    QCOMPARE(f.comm.logSince(logStart), configSequence(frame));
    QCOMPARE(f.text("txtCommand"), requestTextOf(frame));
    QCOMPARE(f.window->CmdText, requestTextOf(frame));
    QCOMPARE(f.window->CmdMode, std::int16_t(5));
    QCOMPARE(f.comm.threshold, 6);
    QCOMPARE(f.text("txtState"), QString());
    QCOMPARE(lightName(f.window->light()), QStringLiteral("green"));
}

// The same on a closed port: the request text is shown, the reply box emptied,
// the light turns red and nothing is written.
inline void verifyShownOnly(const WindowFixture &f, int logStart, const QString &requestText)
{
    QVERIFY(f.sink.messages.isEmpty());
    QCOMPARE(f.text("txtState"), QString());
    QCOMPARE(f.text("txtCommand"), requestText);
    QCOMPARE(f.window->CmdText, requestText);
    QCOMPARE(f.window->CmdMode, std::int16_t(5));
    QCOMPARE(f.comm.threshold, 6);
    QCOMPARE(lightName(f.window->light()), QStringLiteral("red"));
    QCOMPARE(f.comm.logSince(logStart), configSequence(QByteArray()));
    QVERIFY(f.comm.written.isEmpty());
}
