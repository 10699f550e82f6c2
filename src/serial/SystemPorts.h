#pragma once

#include <QList>
#include <QString>

// The serial ports this machine has, as QSerialPortInfo lists them.
struct SystemPort
{
    QString name;   // the platform's name: ttyUSB0, COM4
    QString device; // what a link opens: /dev/ttyUSB0, \\.\COM4
    QString description;
    QString manufacturer;
    QString serialNumber;
    int vendorId = -1; // USB identifiers, -1 when unknown
    int productId = -1;
};

QList<SystemPort> systemPorts();
