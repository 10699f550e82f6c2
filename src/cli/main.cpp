// hygrobench-cli: the WindowModel of the window, driven from the command line
// over the same serial line.

#include "cli/CommandLine.h"
#include "cli/CommandSession.h"
#include "cli/ExitStatus.h"
#include "cli/InterruptWatch.h"
#include "cli/PollSession.h"
#include "cli/PortChoice.h"
#include "cli/Reporter.h"
#include "core/CommSettings.h"
#include "core/ModbusMaster.h"
#include "core/WindowModel.h"
#include "serial/SerialLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>

namespace {

int usageError(const QString &error)
{
    Reporter::writeLine(stderr, QStringLiteral("hygrobench-cli: %1\nTry 'hygrobench-cli --help'.").arg(error));
    return exitstatus::Refused;
}

QList<CommandSession::Step> stepsOf(const Invocation &invocation)
{
    switch (invocation.command) {
    case Command::Read:
        return {[](WindowModel *c) { c->measureOnce(); }};
    case Command::Address:
        return {[](WindowModel *c) { c->readAddress(); }};
    case Command::SetAddress:
        return {[](WindowModel *c) { c->changeAddress(); }};
    case Command::Calibrate: {
        QList<CommandSession::Step> steps;
        if (invocation.writeTemperature)
            steps << [](WindowModel *c) { c->writeCalibration(0); };
        if (invocation.writeHumidity)
            steps << [](WindowModel *c) { c->writeCalibration(1); };
        return steps;
    }
    case Command::Poll:
        break;
    }
    return {};
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("hygrobench-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HYGROBENCH_VERSION));

    QString error;
    const std::optional<Invocation> invocation = parseCommandLine(QCoreApplication::arguments(), &error);
    if (!invocation)
        return usageError(error);

    // The settings the window saved, read as the window reads them.
    const QString savedPath = commset::locateFor(QCoreApplication::applicationDirPath()).read;
    const std::optional<PortChoice> port =
        choosePort(invocation->port, invocation->rate, commset::read(savedPath), &error);
    if (!port)
        return usageError(error);

    SerialLink link;
    // No settings file of its own: the chosen port and rate are used, never saved.
    WindowModel controller(&link, QString());
    if (!port->device.isEmpty())
        controller.portMap().setDevice(port->number, port->device);
    Reporter reporter(&controller, invocation->command, invocation->format, invocation->verbose);
    controller.setInput(Field::StationId, QStringLiteral("1")); // as the window's start-up sets it
    controller.master()->setResponseTimeout(invocation->timeoutMs);
    for (const auto &[field, text] : invocation->inputs)
        controller.setInput(field, text);
    controller.useLine(port->number, port->rate);

    const auto exitWith = [](int status) { QCoreApplication::exit(status); };
    if (invocation->command == Command::Poll) {
        PollSession session(&controller, &link, &reporter, invocation->count);
        InterruptWatch interrupts;
        QObject::connect(&interrupts, &InterruptWatch::interrupted, &session, &PollSession::stop);
        QObject::connect(&session, &PollSession::finished, &app, exitWith);
        QMetaObject::invokeMethod(&session, &PollSession::start, Qt::QueuedConnection);
        return QCoreApplication::exec();
    }
    CommandSession session(&controller, &link, &reporter, stepsOf(*invocation));
    QObject::connect(&session, &CommandSession::finished, &app, exitWith);
    QMetaObject::invokeMethod(&session, &CommandSession::start, Qt::QueuedConnection);
    return QCoreApplication::exec();
}
