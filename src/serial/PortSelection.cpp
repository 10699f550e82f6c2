// Port selection and settings save: both close the port, reopen it with the
// port chosen in the list and save nothing (selection) or save comm.set
// (settings save). Failing steps are skipped, as the operator expects the
// handler to go on; the port state is then reported by the next query.

#include "ui/FrmMain.h"

#include "serial/CommControl.h"
#include "state/CommSettings.h"
#include "state/Numbers.h"
#include "ui/MessageSink.h"
#include "ui/PortList.h"

#include <QDir>

void FrmMain::OpenOnComm()
{
    MSComm1->setRThreshold(1);
    MSComm1->setInputMode(1);
}

// Steps 1 to 4 of both handlers: close the port, take the port chosen in the
// list and read CommNum back (even when the write was refused: CommNum follows
// the control). False when no port is chosen; the operator has been told.
bool FrmMain::closeAndChoosePort()
{
    bool ok = true;
    const bool open = MSComm1->portOpen(&ok);
    if (open || !ok)
        MSComm1->setPortOpen(false);
    if (Combo1->currentIndex() < 0) {
        message(QStringLiteral("请选择端口"));
        return false;
    }
    MSComm1->setCommPort(Combo1->currentIndex() + 1);
    CommNum = static_cast<std::int16_t>(MSComm1->commPort());
    return true;
}

// Steps 7 to 10 of both handlers: unless the port still reads open (a failed
// close, or a state that cannot be read), open it and set up its receive side.
// False when it still read open.
bool FrmMain::reopenChosenPort()
{
    bool ok = true;
    const bool stillOpen = MSComm1->portOpen(&ok);
    if (!ok || stillOpen)
        return false;
    MSComm1->setPortOpen(true); // a port that cannot be opened is reported by the next query
    OpenOnComm();
    CommReady = true;
    return true;
}

void FrmMain::Combo1_Click()
{
    if (!closeAndChoosePort())
        return;
    MSComm1->setSettings(commSettingsText(CommRate));
    reopenChosenPort();
}

void FrmMain::cmdCom_Click()
{
    if (!closeAndChoosePort())
        return;
    const int ratePosition = Combo2->currentIndex() >= 0 ? Combo2->currentIndex() : 0;
    if (const std::optional<double> rate = numbers::readNumber(Combo2->itemText(ratePosition)))
        CommRate = static_cast<std::int16_t>(*rate);
    MSComm1->setSettings(commSettingsText(CommRate));
    if (!reopenChosenPort()) {
        message(QStringLiteral("所选的串行端口已被其他设备所使用!"), Message::Warning,
                QStringLiteral("系统信息"));
        return;
    }

    QString error;
    if (!commset::write(settingsPath(), {CommNum, CommRate}, &error)) {
        message(QStringLiteral("串口设置保存失败：无法写入 %1\n原因：%2")
                    .arg(QDir::toNativeSeparators(settingsPath()), error),
                Message::Warning, QStringLiteral("系统信息"));
        return;
    }
    message(QStringLiteral("串口设置保存成功"), Message::NoIcon, QStringLiteral("系统提示"));
}
