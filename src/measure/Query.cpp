// The measurement query ("单次"), also run by each polling tick: check the four
// Modbus fields, test the port, then send the read request and await
// 2N + 5 reply bytes.

#include "ui/FrmMain.h"

#include "modbus/Frame.h"
#include "serial/CommControl.h"
#include "state/Numbers.h"
#include "ui/ShowText.h"

#include <QFrame>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// A field value that must fit one byte of the frame.
std::optional<std::uint8_t> toByte(std::optional<long long> value)
{
    if (!value || *value < 0 || *value > 255)
        return std::nullopt;
    return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint8_t> floorByte(const QString &text)
{
    const std::optional<double> number = numbers::readNumber(text);
    return number ? toByte(numbers::floorToInt(*number)) : std::nullopt;
}

} // namespace

void FrmMain::comDoOnce_Click()
{
    runQuery(false);
}

void FrmMain::runQuery(bool polling)
{
    PictureShow->setVisible(true);
    CmdText.clear();

    // A field that fails its check while polling stops the polling before its
    // message is shown, so the box comes once and not again at every tick.
    const auto refuse = [this, polling](const QString &text) {
        if (polling)
            cmdStopOnce_Click();
        message(text);
    };

    // A field that is not a number, or whose value does not fit its byte, is
    // refused with its own message: sending such a field as 0 would address
    // every device on the bus or read the wrong register.
    const std::optional<std::uint8_t> address = floorByte(txtStationID->text());
    if (!address) {
        refuse(QStringLiteral("你输入的设备地址格式有误!"));
        return;
    }
    const std::optional<double> functionNumber = numbers::readNumber(txtFunID->text());
    const std::optional<std::uint8_t> function =
        functionNumber ? toByte(numbers::roundHalfEven(*functionNumber)) : std::nullopt;
    if (!function) {
        refuse(QStringLiteral("你输入的功能码格式有误!"));
        return;
    }
    const std::optional<double> count = numbers::readNumber(txtDataLength->text());
    if (!count) {
        refuse(QStringLiteral("你输入的数据长度格式有误!"));
        return;
    }
    const std::optional<std::uint8_t> start = floorByte(txtStartID->text());
    if (!start) {
        refuse(QStringLiteral("你输入的起始地址格式有误!"));
        return;
    }
    const std::optional<long long> registers = numbers::floorToInt(*count);
    if (!registers || *registers < 1 || *registers > 2) {
        refuse(QStringLiteral("你输入的数据长度格式有误,正确的值应该为1-2!"));
        return;
    }

    showPlainText(txtState, QString());

    bool ok = true;
    const bool open = MSComm1->portOpen(&ok);
    if (ok && !open) {
        message(QStringLiteral("打开串口出错，请确定串口是否已被占用"));
        setLight(Light::Red);
        CommReady = false;
        return;
    }
    setLight(Light::Yellow);

    readyForReply();

    const QByteArray frame = modbus::buildFrame(
        {*address, *function, 0, *start, 0, static_cast<std::uint8_t>(*registers)});
    Crc16(frame, 5); // HiByte and LoByte are frame bytes 6 and 7
    ReplyLen = static_cast<std::int16_t>(2 * *registers + 5);
    MSComm1->setRThreshold(ReplyLen);
    CmdMode = 1;
    MSComm1->output(frame);

    CmdText = modbus::requestText(frame);
    showText(txtCommand, CmdText);
}
