// Start-up: read comm.set, set up the serial control with the port closed,
// and select the saved rate and port; selecting the port opens it.

#include "ui/FrmMain.h"

#include "serial/CommControl.h"
#include "state/CommSettings.h"
#include "state/Numbers.h"
#include "ui/PortList.h"

#include <QLineEdit>

void FrmMain::Form_Load()
{
    // A missing, unreadable or malformed file starts with no port and 9600.
    const std::optional<commset::Values> saved = commset::read(settingsPath());
    CommNum = saved ? saved->port : 0;
    CommRate = saved ? saved->rate : 0;

    txtStationID->setText(QStringLiteral("1"));

    if (!MSComm1->setCommPort(CommNum)) {
        // A port number the control refuses is treated like a missing file.
        CommNum = 0;
        CommRate = 0;
    }
    MSComm1->setInputMode(1);
    MSComm1->setInputLen(0);
    MSComm1->setInBufferCount(0);
    MSComm1->setOutBufferCount(0);
    MSComm1->setSThreshold(0);
    MSComm1->setRThreshold(1);
    MSComm1->setInputMode(1);

    if (CommRate == 0)
        CommRate = 9600;
    if (!MSComm1->setSettings(commSettingsText(CommRate))) {
        // A rate the control refuses (a negative one) is no saved setting either.
        CommNum = 0;
        CommRate = 9600;
        MSComm1->setSettings(commSettingsText(CommRate));
    }

    for (int i = 0; i < 4; ++i) {
        const std::optional<double> rate = numbers::readNumber(Combo2->itemText(i));
        if (rate && *rate == CommRate)
            Combo2->selectPosition(i);
    }

    const QString wanted = QStringLiteral("COM%1").arg(CommNum);
    for (int i = 0; i < 25; ++i) {
        if (i < Combo1->count() && Combo1->itemText(i) == wanted) {
            Combo1->selectPosition(i); // runs the port selection handler to its end
            break;
        }
    }
}
