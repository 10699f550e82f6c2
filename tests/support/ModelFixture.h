#pragma once

#include "FakeLink.h"

#include "core/Crc.h"
#include "core/ModbusMaster.h"
#include "core/WindowModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <array>
#include <functional>
#include <map>

// What a face would show of the WindowModel's signals: the texts of the
// observation panel, the value boxes, the counters, the light, the texts it
// rewrote and the list positions it selected.
struct Screen
{
    QString request;
    QString reply;
    std::array<QString, 2> values{QStringLiteral("0"), QStringLiteral("0")};
    std::array<int, 2> valueUpdates{};
    QString eventCount = QStringLiteral("0");
    QString cycleCount = QStringLiteral("0");
    Light light = Light::Red;
    int portList = -1;
    int rateList = -1;
    std::map<Field, QString> rewritten; // inputChanged, last text per field
};

inline QString lightName(Light light)
{
    switch (light) {
    case Light::Red: return QStringLiteral("red");
    case Light::Yellow: return QStringLiteral("yellow");
    case Light::Green: return QStringLiteral("green");
    }
    return QStringLiteral("?");
}

// The text txtCommand shows for a frame: each byte as two digits and a space.
inline QString requestTextOf(const QByteArray &frame)
{
    return QString::fromLatin1(frame.toHex(' ').toUpper()) + QLatin1Char(' ');
}

// The polling timer of a model fires once, as its timeout would.
inline void firePollTimer(const WindowModel &model)
{
    auto *timer = model.findChild<QTimer *>(QStringLiteral("Timer2"));
    if (!timer || !QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection))
        qFatal("cannot fire the polling timer");
}

// Whether a polling tick runs the query, which it does once a port command has
// chosen a port and tried to open it, until a query finds the port closed.
// Polling is started for one tick and stopped after it: both counters are
// reset, and the tick's query goes out, or is refused, as any would.
inline bool tickRunsQuery(WindowModel &model)
{
    qint64 cycles = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&model, &WindowModel::cycleCountChanged, [&cycles](qint64 n) { cycles = n; });
    model.startPolling(); // the cycle counter at 1
    firePollTimer(model);
    model.stopPolling();
    QObject::disconnect(counting);
    return cycles == 2;
}

// A measurement reply of 1 or 2 registers (2N + 5 bytes, its CRC right) from
// address 12.
inline QByteArray measurementReply(int registers)
{
    QByteArray reply = QByteArray::fromHex("0C 03 04 0A 02 01 F4").left(3 + 2 * registers);
    reply[2] = char(2 * registers);
    const std::uint16_t crc = modbus::crc16(reply);
    return reply + char(crc & 0xFF) + char(crc >> 8);
}
// A reply to a device command from address 12.
inline const QByteArray kDeviceReply = QByteArray::fromHex("0C 25 02 00 0C 00");

// What the model makes of a reply arriving byte by byte, each delivered:
// "nothing" when the whole reply raises no receive event, else what was taken
// at the byte that raised it: "reading at N" (decoded as a measurement),
// "address at N" (its address put into the address fields) or "shown at N"
// (shown and counted only). What the reply changes stays changed.
inline QString replyTaken(WindowModel &model, FakeLink &link, const QByteArray &reply)
{
    const QString address = QString::number(quint8(reply.at(0)));
    if (model.input(Field::CurrentAddress) == address && model.input(Field::StationId) == address)
        qFatal("the address fields already hold the reply's address");
    int events = 0;
    int readings = 0;
    int addresses = 0;
    const QList<QMetaObject::Connection> watching{
        QObject::connect(&model, &WindowModel::eventCountChanged, [&events] { ++events; }),
        QObject::connect(&model, &WindowModel::readingDecoded, [&readings] { ++readings; }),
        QObject::connect(&model, &WindowModel::inputChanged, [&addresses](Field field) {
            if (field == Field::CurrentAddress || field == Field::StationId)
                ++addresses;
        })};
    qsizetype at = 0;
    while (events == 0 && at < reply.size()) {
        link.feed(reply.mid(at++, 1));
        QCoreApplication::sendPostedEvents();
    }
    for (const QMetaObject::Connection &c : watching)
        QObject::disconnect(c);
    if (events == 0)
        return QStringLiteral("nothing");
    const QString kind = readings    ? QStringLiteral("reading")
                         : addresses ? QStringLiteral("address")
                                     : QStringLiteral("shown");
    return QStringLiteral("%1 at %2").arg(kind).arg(at);
}

// A WindowModel over a scripted line, with its own settings directory, what it
// shows recorded in `screen` and its messages in `messages`. onMessage, when
// set, runs while a message is "open" (for example to let timer ticks pass).
struct ModelFixture
{
    QTemporaryDir dir;
    FakeLink link;
    WindowModel model{&link, dir.filePath(QStringLiteral("comm.set"))};
    Screen screen;
    QList<Message> messages;
    std::function<void(const Message &)> onMessage;

    // With a comm.set content, writes it first; runs start-up unless start is false.
    explicit ModelFixture(const QByteArray &commSet = QByteArray(), bool start = true)
    {
        if (!commSet.isNull()) {
            QFile file(dir.filePath(QStringLiteral("comm.set")));
            if (!file.open(QIODevice::WriteOnly) || file.write(commSet) != commSet.size())
                qFatal("cannot write comm.set");
        }
        WindowModel *c = &model;
        QObject::connect(c, &WindowModel::requestTextChanged, c, [this](const QString &t) { screen.request = t; });
        QObject::connect(c, &WindowModel::replyTextChanged, c, [this](const QString &t) { screen.reply = t; });
        QObject::connect(c, &WindowModel::valueDecoded, c, [this](int box, const QString &t) {
            if (!t.isNull())
                screen.values[size_t(box)] = t;
            ++screen.valueUpdates[size_t(box)];
        });
        QObject::connect(c, &WindowModel::eventCountChanged, c,
                         [this](qint32 n) { screen.eventCount = QString::number(n); });
        QObject::connect(c, &WindowModel::cycleCountChanged, c,
                         [this](qint64 n) { screen.cycleCount = QString::number(n); });
        QObject::connect(c, &WindowModel::lightChanged, c, [this](Light l) { screen.light = l; });
        QObject::connect(c, &WindowModel::portListSelected, c, [this](int i) { screen.portList = i; });
        QObject::connect(c, &WindowModel::rateListSelected, c, [this](int i) { screen.rateList = i; });
        QObject::connect(c, &WindowModel::inputChanged, c,
                         [this](Field f, const QString &t) { screen.rewritten[f] = t; });
        QObject::connect(c, &WindowModel::messageRaised, c, [this](const Message &m) {
            messages << m;
            if (onMessage)
                onMessage(m);
        });
        if (start)
            model.start();
    }

    // Bytes arrive and the event loop delivers what they raise.
    void feed(const QByteArray &bytes)
    {
        link.feed(bytes);
        deliver();
    }
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    void set(Field field, const QString &text) { model.setInput(field, text); }
    // The polling timer, found as the faces' tools find it.
    QTimer *pollTimer() const { return model.findChild<QTimer *>(QStringLiteral("Timer2")); }

    QStringList texts() const
    {
        QStringList list;
        for (const Message &m : messages)
            list << m.text;
        return list;
    }
    QByteArray commSet() const
    {
        QFile file(dir.filePath(QStringLiteral("comm.set")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
};
