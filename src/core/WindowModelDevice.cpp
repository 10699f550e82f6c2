// Reading and changing the sensor's bus address, and writing its calibration
// values. A reply to any of them puts the replying address into the address
// fields.

#include "core/WindowModel.h"

#include "core/DeviceFrames.h"

void WindowModel::readAddress()
{
    sendDeviceRequest(device::addressRead());
}

void WindowModel::changeAddress()
{
    const device::AddressChange change =
        device::addressChange(input(Field::CurrentAddress), input(Field::NewAddress));
    if (!change.head) {
        tell(change.message);
        return;
    }
    sendDeviceRequest(*change.head);
}

void WindowModel::writeCalibration(int index)
{
    if (index < 0 || index > 1)
        return;
    const std::optional<std::uint16_t> value =
        device::calibrationValue(input(index == 0 ? Field::TempCalibration : Field::HumCalibration));
    if (!value) {
        tell(QStringLiteral("你输入的值有误!"));
        return;
    }
    sendDeviceRequest(device::calibrationWrite(index, *value));
}
