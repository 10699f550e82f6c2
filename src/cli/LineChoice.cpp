#include "cli/LineChoice.h"

#include "cli/Words.h"
#include "core/CommSettings.h"
#include "core/PortMap.h"

#include <QRegularExpression>

namespace cli {

std::optional<LinkSettings> chooseLine(const Invocation &run, const QString &exeDir, QString *error)
{
    const PortMap ports;
    std::optional<commset::Values> saved;
    if (run.port.isEmpty() || !run.rate)
        saved = commset::read(commset::readPathFor(exeDir));

    LinkSettings line;
    if (run.port.isEmpty()) {
        if (!saved || saved->port < 1 || saved->port > PortMap::kPortCount) {
            *error = words::say(u"No port given (--port) and none saved in comm.set.",
                                u"未指定端口（--port），comm.set 中也没有保存。");
            return std::nullopt;
        }
        line.device = ports.device(saved->port);
    } else {
        static const QRegularExpression portName(QStringLiteral("^COM([0-9]+)$"),
                                                 QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch match = portName.match(run.port);
        const int number = match.hasMatch() ? match.captured(1).toInt() : 0;
        line.device = number >= 1 && number <= PortMap::kPortCount ? ports.device(number) : run.port;
    }
    if (run.rate)
        line.baud = *run.rate;
    else if (saved && saved->rate > 0)
        line.baud = saved->rate;
    line.parity = run.parity;
    line.stopBits = run.stopBits;
    return line;
}

} // namespace cli
