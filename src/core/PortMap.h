#pragma once

#include <QHash>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>

// Which device each entry of the port list ("COMn", n from 1 to 16) opens.
// The one owner of that mapping, for the window's port list and for the
// command line's --port.
class PortMap
{
public:
    static constexpr int kPortCount = 16;

    explicit PortMap(const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());

    // COMn opens `device` from now on (a mapping the user chose); an empty
    // device removes the mapping.
    void setDevice(int n, const QString &device);
    // Every entry's mapping at once: COMn -> device; an entry absent from
    // mapping opens its own device.
    void setMapping(const QMap<int, QString> &mapping);
    // The device COMn opens: HYGROBENCH_COMn when set (not on Windows), else
    // the mapping, else the platform's own (COMn on Windows, /dev/ttyS<n-1>
    // elsewhere).
    QString device(int n) const;

    // n for a name "COMn" (in any case) with n from 1 to kPortCount; 0 for
    // any other name.
    static int numberOf(const QString &name);

private:
    QProcessEnvironment m_env;
    QHash<int, QString> m_mapped;
};

// The device COMn stands for without a mapping: on Windows COMn itself;
// elsewhere HYGROBENCH_COMn when set, for example
// HYGROBENCH_COM4=/dev/ttyUSB0, or else /dev/ttyS<n-1>.
QString portDeviceName(int n, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
