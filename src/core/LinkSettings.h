#pragma once

#include <QString>

// What a link opens: a device and its line settings. The device is a path
// (/dev/ttyUSB0), the platform's port name (COM4) or, for a serial device
// server, tcp://HOST:PORT, or a Modbus TCP gateway, mbtcp://HOST[:PORT]. 8N1 without flow control unless said otherwise.
struct LinkSettings
{
    enum class Parity { None, Even, Odd };

    QString device;
    qint32 baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1; // 1 or 2

    bool operator==(const LinkSettings &other) const
    {
        return device == other.device && baud == other.baud && dataBits == other.dataBits
            && parity == other.parity && stopBits == other.stopBits;
    }
    bool operator!=(const LinkSettings &other) const { return !(*this == other); }
};

namespace linkdevice {

// A Modbus TCP gateway, mbtcp://HOST[:PORT] ("mbtcp://" in any case).
inline bool isModbusTcp(const QString &device)
{
    return device.startsWith(QLatin1String("mbtcp://"), Qt::CaseInsensitive);
}

} // namespace linkdevice
