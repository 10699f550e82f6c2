#pragma once

#include "core/Link.h"

#include <QList>
#include <QSet>
#include <QStringList>

// A scripted serial line: opens only the ports it is told exist, records
// every call and every frame written, and delivers bytes or a line loss when a
// test says so.
class FakeLink : public Link
{
    Q_OBJECT

public:
    using Link::Link;

    // --- Script ---
    // Not a braced list: GCC 12 sees a dangling pointer in QSet's initializer_list constructor.
    QSet<int> existingPorts = QSet<int>() << 1 << 2 << 3 << 4; // ports that open
    QSet<int> busyPorts;                 // ports another program holds
    bool refuseClose = false;            // closing leaves the port open
    int busyWrites = 0;                  // writes refused while open, as a full output buffer refuses them
    QString openError = QStringLiteral("No such file or directory");

    // --- Record ---
    QStringList log;           // "open 4 9600", "close", "discard", "write 01 03 00 00 00 02 C4 0B"
    QList<QByteArray> written; // frames that reached an open port
    int openPort = 0;          // the port that is open, 0 when closed
    int openRate = 0;

    // Bytes arrive from the line (as the real link, outside any call of ours).
    void feed(const QByteArray &bytes) { emit bytesArrived(bytes); }
    // The device goes away: the port closes and the loss is reported.
    void loseLine()
    {
        openPort = 0;
        emit lineLost(QStringLiteral("Input/output error"));
    }
    // The port already open, as if a command had opened it.
    void openNow(int port, int rate = 9600)
    {
        openPort = port;
        openRate = rate;
    }

    // The port number a device of the default port map stands for (COMn or
    // /dev/ttyS<n-1>); 0 for any other device.
    static int portOf(const QString &device)
    {
        bool ok = false;
        if (device.startsWith(QLatin1String("/dev/ttyS"))) {
            const int n = device.mid(9).toInt(&ok) + 1;
            return ok ? n : 0;
        }
        if (device.startsWith(QLatin1String("COM"))) {
            const int n = device.mid(3).toInt(&ok);
            return ok ? n : 0;
        }
        return 0;
    }

    LinkSettings openedSettings; // of the last open that succeeded

    bool open(const LinkSettings &settings) override
    {
        const int port = portOf(settings.device);
        const int rate = settings.baud;
        log << QStringLiteral("open %1 %2").arg(port).arg(rate);
        if (openPort || !existingPorts.contains(port) || busyPorts.contains(port))
            return false;
        openPort = port;
        openRate = rate;
        openedSettings = settings;
        return true;
    }
    void close() override
    {
        log << QStringLiteral("close");
        if (!refuseClose)
            openPort = 0;
    }
    bool isOpen() const override { return openPort != 0; }
    bool write(const QByteArray &bytes) override
    {
        log << QStringLiteral("write ") + QString::fromLatin1(bytes.toHex(' ').toUpper());
        if (!openPort)
            return false;
        if (busyWrites > 0) { // the driver takes nothing: a busy line
            --busyWrites;
            return false;
        }
        written << bytes;
        return true;
    }
    void discardInput() override { log << QStringLiteral("discard"); }
    QString errorString() const override { return openError; }

    // The rate of the last open asked for, whether it succeeded or not; 0 before any.
    int lastOpenRate() const
    {
        for (auto it = log.crbegin(); it != log.crend(); ++it) {
            if (it->startsWith(QLatin1String("open ")))
                return it->section(QLatin1Char(' '), 2).toInt();
        }
        return 0;
    }

    int mark() const { return int(log.size()); }
    QStringList since(int from) const { return log.mid(from); }
};

// Chunks written as hex separated by '|' ("01 03|04 0A 02"), each one piece
// the line hands over.
inline QList<QByteArray> chunks(const QString &hexChunks)
{
    QList<QByteArray> list;
    for (const QString &chunk : hexChunks.split(QLatin1Char('|'), Qt::SkipEmptyParts))
        list << QByteArray::fromHex(chunk.toLatin1());
    return list;
}
