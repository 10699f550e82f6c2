// Timed polling: "循环" starts Timer2, each tick runs the measurement query
// while a port has been opened, "停止" stops it. lblCounter counts the ticks
// that ran the query; lblErrCounter shows EventCount.

#include "ui/FrmMain.h"

#include "state/Numbers.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>

void FrmMain::cmdOneM_Click()
{
    PictureShow->setVisible(true);
    lblCounter->setText(QStringLiteral("1"));
    EventCount = 1;
    lblErrCounter->setText(QString::number(EventCount));

    const std::optional<double> period = numbers::readNumber(txtTimerSet->text());
    const std::optional<long long> floored = period ? numbers::floorToInt(*period) : std::nullopt;
    if (!floored || *floored < 50 || *floored > 60000) {
        message(QStringLiteral("你输入的定时时长格式有误，应该为数字，值范围为50-60000!"));
        return;
    }
    // Timer2 is a precise timer: after a stall Qt schedules the next tick one
    // period from now, so missed ticks never come in a burst.
    Timer2->setInterval(static_cast<int>(*numbers::roundHalfEven(*period)));
    Timer2->start();
}

void FrmMain::Timer2_Timer()
{
    if (!numbers::isNumber(txtDataLength->text()))
        txtDataLength->setText(QStringLiteral("1"));
    if (numbers::readNumber(lblCounter->text()).value_or(0) > 65535)
        lblCounter->setText(QStringLiteral("0"));
    if (!CommReady)
        return;
    const double current = numbers::readNumber(lblCounter->text()).value_or(0);
    lblCounter->setText(QString::number(static_cast<long long>(current) + 1));
    // Run inside this slot: while a message box of the query is open, Qt
    // delivers no further tick of Timer2, so boxes never pile up.
    runQuery(true);
}

void FrmMain::cmdStopOnce_Click()
{
    PictureShow->setVisible(true);
    Timer2->stop();
}
