#pragma once

#include "core/Link.h"

#include "Bus.h"
#include "Faults.h"

#include <QElapsedTimer>
#include <QList>
#include <QTimer>

#include <deque>
#include <random>
#include <vector>

// Simulated sensors on a line, in process: the simulator's own answer
// function, bus and fault set behind a Link, so a fault table runs in
// milliseconds without a pty or a child process. A frame is what is written
// in one pass of the event loop; replies come from the event loop, at once or,
// with the wire time on, a character (11 bits) per byte as the line carries
// them, and each fault's pauses as the simulator plays them.
class SimLink : public Link
{
    Q_OBJECT

public:
    // One sensor at address 1 reading 25.00 degrees and 45.00 percent, heard
    // at 9600 baud 8N1 on any device.
    explicit SimLink(QObject *parent = nullptr);

    // --- The bus ---
    // Replaces the sensors: one per address, sensor k reading the given
    // set points plus k.
    void setSensors(const QList<int> &addresses, double temperature = 25.0, double humidity = 45.0);
    // The sensor at `address` (the first of that address) reads these values.
    void setReadings(int address, double temperature, double humidity);
    // The line the sensors listen on: a frame sent at another rate, data bits
    // or parity is not heard (stop bits do not matter to a receiver). A rate
    // of 0 hears any rate.
    void setLine(qint32 baud, int dataBits = 8, LinkSettings::Parity parity = LinkSettings::Parity::None);
    // The only device that opens; empty (the default) opens any.
    void setDevice(const QString &device) { m_device = device; }
    void setWireTime(bool on) { m_wireTime = on; }
    // A fault as the simulator takes it ("bad-crc", "split:3:20"), for every
    // reply or, once, for the next; false (nothing changed) when unknown.
    bool addFault(const QString &text, bool once = false);
    void clearFaults();

    // --- Record ---
    QList<QByteArray> heard;   // frames the sensors heard
    QList<QByteArray> unheard; // frames sent at another line setting
    int discards = 0;
    LinkSettings opened;       // of the last open that succeeded
    QList<int> addresses() const;

    // --- Link ---
    bool open(const LinkSettings &settings) override;
    void close() override;
    bool isOpen() const override { return m_open; }
    bool write(const QByteArray &bytes) override;
    void discardInput() override;
    QString errorString() const override { return m_error; }

private:
    struct Delivery
    {
        qint64 dueNs = 0;
        QByteArray bytes;
        std::vector<std::pair<std::size_t, std::uint8_t>> newAddresses; // with the last piece
    };

    void endFrame();
    void deliverDue();
    void scheduleNext();
    double characterTime() const;

    std::vector<sim::Device> m_devices;
    std::vector<sim::Readings> m_readings;
    std::vector<sim::Fault> m_faults;
    std::vector<sim::Fault> m_onceFaults;
    std::mt19937 m_rng{1};

    qint32 m_baud = 9600;
    int m_dataBits = 8;
    LinkSettings::Parity m_parity = LinkSettings::Parity::None;
    QString m_device;
    bool m_wireTime = false;

    bool m_open = false;
    QString m_error;
    QByteArray m_rx;
    QTimer m_frameEnd;
    QTimer m_deliveryTimer;
    QElapsedTimer m_clock;
    std::deque<Delivery> m_deliveries;
};
