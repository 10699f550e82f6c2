// The CRC routine of the window and the send sequence of the three
// configuration commands.

#include "ui/FrmMain.h"

#include "modbus/Crc.h"
#include "modbus/Frame.h"
#include "serial/CommControl.h"
#include "ui/ShowText.h"

#include <QLineEdit>
#include <QPlainTextEdit>

void FrmMain::Crc16(const QByteArray &cmdstring, int j)
{
    const std::uint16_t crc = modbus::crc16(cmdstring, j);
    HiByte = static_cast<std::uint8_t>(crc & 0xFF);
    LoByte = static_cast<std::uint8_t>(crc >> 8);
}

void FrmMain::readyForReply()
{
    MSComm1->setInBufferCount(0); // bytes of an earlier reply never reach the next one
    MSComm1->setInputLen(0);
    MSComm1->setInputMode(1);
    MSComm1->setRThreshold(0);
}

void FrmMain::sendConfigRequest(const std::array<std::uint8_t, 6> &head)
{
    CmdMode = 5;
    CmdText.clear();
    showPlainText(txtState, QString());
    readyForReply();

    const QByteArray frame = modbus::buildFrame(head);
    Crc16(frame, 5); // HiByte and LoByte are frame bytes 6 and 7
    CmdText = modbus::requestText(frame);

    MSComm1->setRThreshold(6);
    showText(txtCommand, CmdText);

    bool ok = true;
    const bool open = MSComm1->portOpen(&ok);
    if (open && ok) {
        setLight(Light::Green);
        MSComm1->output(frame);
    } else {
        setLight(Light::Red);
    }
}
