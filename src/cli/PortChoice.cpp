/*
 * Picks the port number, the device path if one was given, and the rate, with the saved settings
 * as the fallback.
 */
#include "cli/PortChoice.h"

#include <QRegularExpression>

std::optional<PortChoice> choosePort(const QString &port, const QString &rate,
                                     const std::optional<commset::Values> &saved, QString *error)
{
    PortChoice choice;
    if (port.isEmpty()) {
        if (!saved || saved->port < 1 || saved->port > 16) {
            *error = QStringLiteral("No port given (--port) and none saved in comm.set.");
            return std::nullopt;
        }
        choice.number = saved->port;
    } else {
        static const QRegularExpression portName(QStringLiteral("^COM(\\d+)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = portName.match(port);
        if (match.hasMatch()) {
            // toInt() gives 0 for digits that overflow an int, so the range check refuses those
            // too.
            choice.number = match.captured(1).toInt();
            if (choice.number < 1 || choice.number > 16) {
                *error = QStringLiteral("--port: the ports are COM1 to COM16.");
                return std::nullopt;
            }
        } else {
            // Whatever is not COMn is taken as a device: "com3" selects port 3, while
            // "/dev/ttyUSB0" becomes number 1 with that path.
            choice.number = 1;
            choice.device = port;
        }
    }

    // A saved rate of zero or less counts as none.
    if (!rate.isEmpty())
        choice.rate = rate.toInt();
    else
        choice.rate = saved && saved->rate > 0 ? saved->rate : 9600;
    return choice;
}
