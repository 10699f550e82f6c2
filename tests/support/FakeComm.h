#pragma once

#include "serial/CommControl.h"

#include <QList>
#include <QSet>
#include <QStringList>

// A scripted serial control: records every operation and every frame written,
// opens only the ports it is told exist, and raises OnComm when a test feeds it
// bytes or an event.
class FakeComm : public CommControl
{
    Q_OBJECT

public:
    using CommControl::CommControl;

    // --- Script ---
    QSet<int> existingPorts{1, 2, 3, 4};   // ports that open
    QSet<int> busyPorts;                   // ports another program holds
    bool refuseClose = false;              // closing leaves the port open
    bool failPortOpenRead = false;         // reading PortOpen fails
    QSet<QString> refusedOps;              // operation names that fail, e.g. "RThreshold"

    // --- Record ---
    QStringList log;                       // "CommPort=4", "PortOpen=true", ...
    QList<QByteArray> written;
    int openedPort = 0;                    // port number that is open, 0 if closed
    QString openedSettings;                // Settings in force when it was opened
    QString settings;
    int threshold = 0;
    QByteArray buffer;
    int event = EvNone;
    int port = 0;

    // Bytes arrive; raises the receive event when the threshold is reached.
    void feed(const QByteArray &bytes)
    {
        buffer += bytes;
        if (threshold > 0 && buffer.size() >= threshold)
            raise(EvReceive);
    }
    void raise(int kind)
    {
        event = kind;
        emit OnComm();
    }
    // The port opened at start of a test, as if a handler had opened it.
    void openNow(int n)
    {
        port = n;
        openedPort = n;
    }

    bool setCommPort(int n) override { return record("CommPort", n, n >= 1 && n <= 16 && !openedPort, [&] { port = n; }); }
    int commPort() const override { return port; }
    bool setSettings(const QString &s) override
    {
        const bool ok = !refusedOps.contains(QStringLiteral("Settings")) && commSettingsRate(s) > 0;
        log << QStringLiteral("Settings=") + s;
        if (ok)
            settings = s;
        return ok;
    }
    bool setPortOpen(bool open) override
    {
        log << QStringLiteral("PortOpen=") + (open ? QStringLiteral("true") : QStringLiteral("false"));
        if (!open) {
            if (refuseClose)
                return false;
            openedPort = 0;
            buffer.clear();
            return true;
        }
        if (openedPort || !existingPorts.contains(port) || busyPorts.contains(port))
            return false;
        openedPort = port;
        openedSettings = settings;
        return true;
    }
    bool portOpen(bool *ok = nullptr) const override
    {
        if (ok)
            *ok = !failPortOpenRead;
        return failPortOpenRead ? false : openedPort != 0;
    }
    bool setInputMode(int mode) override { return record("InputMode", mode, true); }
    bool setInputLen(int len) override { return record("InputLen", len, true); }
    bool setInBufferCount(int count) override { return record("InBufferCount", count, count == 0, [&] { buffer.clear(); }); }
    int inBufferCount() const override { return static_cast<int>(buffer.size()); }
    bool setOutBufferCount(int count) override { return record("OutBufferCount", count, count == 0); }
    bool setSThreshold(int t) override { return record("SThreshold", t, true); }
    bool setRThreshold(int t) override { return record("RThreshold", t, t >= 0, [&] { threshold = t; }); }
    int rThreshold() const override { return threshold; }
    bool output(const QByteArray &bytes) override
    {
        log << QStringLiteral("Output=") + QString::fromLatin1(bytes.toHex(' ').toUpper());
        if (!openedPort || refusedOps.contains(QStringLiteral("Output")))
            return false;
        written << bytes;
        return true;
    }
    QByteArray input() override
    {
        QByteArray data;
        data.swap(buffer);
        return data;
    }
    int commEvent() const override { return event; }

    // Operations after the given log position, for order checks.
    QStringList logSince(int from) const { return log.mid(from); }

private:
    template <typename Apply = void (*)()>
    bool record(const char *name, int value, bool valid, Apply apply = [] {})
    {
        const QString op = QLatin1String(name);
        log << op + QLatin1Char('=') + QString::number(value);
        if (!valid || refusedOps.contains(op))
            return false;
        apply();
        return true;
    }
};
