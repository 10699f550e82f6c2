// Reading and changing the sensor's bus address. The reply (CmdMode 5) puts
// the replying address into txtSetID(0) and txtStationID.

#include "ui/FrmMain.h"

#include "device/DeviceFrames.h"

#include <QLineEdit>

void FrmMain::cmdReadAdd_Click()
{
    sendConfigRequest(device::addressRead());
}

void FrmMain::cmdChangeID_Click()
{
    const device::AddressChange change = device::addressChange(txtSetID[0]->text(), txtSetID[1]->text());
    if (!change.head) {
        message(change.message);
        return;
    }
    sendConfigRequest(*change.head);
}
