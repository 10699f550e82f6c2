/*
 * Copies Qt's list of serial ports into plain SystemPort values, afresh at each call.
 */
#include "serial/SystemPorts.h"

#include <QSerialPortInfo>

QList<SystemPort> systemPorts()
{
    QList<SystemPort> ports;
    const QList<QSerialPortInfo> found = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo &info : found) {
        // Values go to SystemPort's fields by position, so both orders must change together.
        ports << SystemPort{info.portName(),
                            info.systemLocation(),
                            info.description(),
                            info.manufacturer(),
                            info.serialNumber(),
                            info.hasVendorIdentifier() ? info.vendorIdentifier() : -1,
                            info.hasProductIdentifier() ? info.productIdentifier() : -1};
    }
    return ports;
}
