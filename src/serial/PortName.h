#pragma once

#include <QProcessEnvironment>
#include <QString>

// The device that port number n ("COMn") stands for. On Windows it is COMn
// itself. Elsewhere it is the device named by HYGROBENCH_COMn, for example
// HYGROBENCH_COM4=/dev/ttyUSB0, or else /dev/ttyS<n-1>.
QString portDeviceName(int n, const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
