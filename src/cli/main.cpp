// hygrobench-cli: the Controller of the window, driven from the command line
// over the same serial line.

#include "cli/CommandLine.h"
#include "cli/CommandSession.h"
#include "cli/ExitStatus.h"
#include "cli/InterruptWatch.h"
#include "cli/PollSession.h"
#include "cli/PortChoice.h"
#include "cli/Reporter.h"
#include "core/CommSettings.h"
#include "core/Controller.h"
#include "serial/SerialLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QMetaObject>
#include <QTemporaryDir>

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
        return {[](Controller *c) { c->measureOnce(); }};
    case Command::Address:
        return {[](Controller *c) { c->readAddress(); }};
    case Command::SetAddress:
        return {[](Controller *c) { c->changeAddress(); }};
    case Command::Calibrate: {
        QList<CommandSession::Step> steps;
        if (invocation.writeTemperature)
            steps << [](Controller *c) { c->writeCalibration(0); };
        if (invocation.writeHumidity)
            steps << [](Controller *c) { c->writeCalibration(1); };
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

    // The settings the window saved beside it, read as the window reads them.
    const QString savedPath = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("comm.set"));
    const std::optional<PortChoice> port =
        choosePort(invocation->port, invocation->rate, commset::read(savedPath), &error);
    if (!port)
        return usageError(error);

    // The Controller starts up as the window does, from a comm.set of its own
    // holding the chosen port and rate; the saved one is left as it is.
    QTemporaryDir settingsDir;
    const QString settingsPath = settingsDir.filePath(QStringLiteral("comm.set"));
    if (!settingsDir.isValid()
        || !commset::write(settingsPath,
                           {static_cast<std::int16_t>(port->number), static_cast<std::int16_t>(port->rate)},
                           &error)) {
        Reporter::writeLine(stderr, QStringLiteral("hygrobench-cli: no temporary settings file: %1")
                                        .arg(settingsDir.isValid() ? error : settingsDir.errorString()));
        return 1;
    }

    SerialLink link;
    if (!port->device.isEmpty())
        link.setPortDevice(port->number, port->device);
    Controller controller(&link, settingsPath);
    Reporter reporter(&controller, invocation->command, invocation->format, invocation->verbose);
    controller.start();
    controller.setResponseTimeout(invocation->timeoutMs);
    for (const auto &[field, text] : invocation->inputs)
        controller.setInput(field, text);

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
