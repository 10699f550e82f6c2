// The reply handler: counts every event of the serial control and, for a
// receive event, shows the bytes and decodes them by the request outstanding.

#include "ui/FrmMain.h"

#include "modbus/Crc.h"
#include "modbus/Frame.h"
#include "reply/Decode.h"
#include "serial/CommControl.h"
#include "ui/ShowText.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <limits>

// EventCount stays at its largest value rather than wrapping.
void FrmMain::countEvent()
{
    if (EventCount < std::numeric_limits<std::int32_t>::max())
        ++EventCount;
    lblErrCounter->setText(QString::number(EventCount));
}

void FrmMain::MSComm1_OnComm()
{
    countEvent();
    if (MSComm1->commEvent() != CommControl::EvReceive)
        return;

    const QByteArray data = MSComm1->input();
    MSComm1->setInBufferCount(0);
    if (data.isEmpty())
        return; // nothing arrived after all: nothing to show or decode

    showPlainText(txtState, modbus::replyText(data));

    if (CmdMode == 1) {
        // A reply whose CRC is wrong is line noise, not a measurement: show
        // it, count it as an error and leave the values and the light alone.
        if (!modbus::hasValidCrc(data, ReplyLen)) {
            countEvent();
            return;
        }
        const std::vector<reply::BoxUpdate> updates = reply::decodeMeasurement(
            data, ReplyLen, txtStartID->text(), txtTAdj->text(), txtHAdj->text());
        for (const reply::BoxUpdate &update : updates) {
            if (update.errorReading) {
                countEvent();
            }
            if (update.box < 0 || update.box > 1)
                continue;
            QLineEdit *box = txtValue[static_cast<size_t>(update.box)];
            if (update.text)
                showText(box, *update.text);
            if (box->palette().color(QPalette::Text) != Qt::black) {
                QPalette palette = box->palette();
                palette.setColor(QPalette::Text, Qt::black);
                box->setPalette(palette);
            }
        }
    } else if (CmdMode == 5) {
        const QString address = QString::number(static_cast<std::uint8_t>(data[0]));
        txtSetID[0]->setText(address);
        txtStationID->setText(address);
    }

    setLight(Light::Green);
}
