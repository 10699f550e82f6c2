// Writing the temperature (index 0) and humidity (index 1) calibration values.

#include "ui/FrmMain.h"

#include "device/DeviceFrames.h"

#include <QLineEdit>

// The index is checked before it picks a text box, and a text that yields no value ends in the
// message with nothing sent.
void FrmMain::cmdSet_Click(int index)
{
    if (index < 0 || index > 1)
        return;
    const std::optional<std::uint16_t> value = device::calibrationValue(txtsetValue[static_cast<size_t>(index)]->text());
    if (!value) {
        message(QStringLiteral("你输入的值有误!"));
        return;
    }
    sendConfigRequest(device::calibrationWrite(index, *value));
}
