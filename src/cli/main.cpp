// hygrobench-cli: the sensor's commands from scripts and production lines,
// through the core's Modbus master over the serial line.

#include "cli/Arguments.h"
#include "cli/DeviceSession.h"
#include "cli/ExitStatus.h"
#include "cli/InterruptWatch.h"
#include "cli/LineChoice.h"
#include "cli/MeasureSession.h"
#include "cli/Output.h"
#include "cli/ScanSession.h"
#include "cli/Words.h"
#include "core/ModbusMaster.h"
#include "serial/SerialLink.h"
#include "serial/MbapLink.h"
#include "serial/TcpLink.h"
#include "serial/SystemPorts.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>

#include <cstdio>
#include <memory>

using namespace cli;

namespace {

int refuse(const QString &why)
{
    Output::note(words::fromProgram(why));
    Output::note(words::say(u"Try 'hygrobench-cli --help'.", u"请运行 'hygrobench-cli --help' 查看用法。"));
    return exitstatus::Refused;
}

// Help and version: stdout, checked as every result is.
int print(const QString &text)
{
    Output out;
    if (out.result(text.endsWith(QLatin1Char('\n')) ? text.chopped(1) : text))
        return exitstatus::Success;
    Output::note(out.failure());
    return exitstatus::OutputFailed;
}

// The serial link tells standard error why a port did not open, for the
// window; the command line says so itself, once, in its own words.
void onQtMessage(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg && text.startsWith(QLatin1String("hygrobench: cannot open")))
        return;
    Output::note(words::fromProgram(text));
}

// ports: one line per serial port of this machine.
int listPorts(Format format)
{
    Output out;
    if (format == Format::Csv)
        out.result(QStringLiteral("name,device,description,manufacturer,serial_number,vendor_id,product_id"));
    const QList<SystemPort> ports = systemPorts();
    for (const SystemPort &port : ports) {
        const auto id = [](int value) { return value < 0 ? QString() : QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0')); };
        switch (format) {
        case Format::Text:
            out.result(QStringLiteral("%1  %2").arg(port.device, port.description).trimmed());
            break;
        case Format::Csv:
            out.result(csvLine({port.name, port.device, port.description, port.manufacturer, port.serialNumber,
                                id(port.vendorId), id(port.productId)}));
            break;
        case Format::Json:
            out.result(QString::fromUtf8(QJsonDocument(QJsonObject{
                {QStringLiteral("name"), port.name},
                {QStringLiteral("device"), port.device},
                {QStringLiteral("description"), port.description},
                {QStringLiteral("manufacturer"), port.manufacturer},
                {QStringLiteral("serial_number"), port.serialNumber},
                {QStringLiteral("vendor_id"), port.vendorId < 0 ? QJsonValue() : QJsonValue(id(port.vendorId))},
                {QStringLiteral("product_id"), port.productId < 0 ? QJsonValue() : QJsonValue(id(port.productId))},
            }).toJson(QJsonDocument::Compact)));
            break;
        }
    }
    if (!out.failed())
        return exitstatus::Success;
    Output::note(out.failure());
    return exitstatus::OutputFailed;
}

// Runs a session to its end: Ctrl+C and the like stop it, its status is the
// program's; the line is closed before the program returns.
template <typename S>
int runSession(S &session, InterruptWatch &interrupts, Link &link)
{
    QObject::connect(&interrupts, &InterruptWatch::interrupted, &session, &S::stop);
    QObject::connect(&session, &S::finished, qApp, [](int status) { QCoreApplication::exit(status); });
    QMetaObject::invokeMethod(&session, &S::start, Qt::QueuedConnection);
    const int status = QCoreApplication::exec();
    link.close();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
#ifdef Q_OS_UNIX
    // Qt's own event loop rather than GLib's: a poll wakes the program
    // fewer times per request, which is most of its CPU.
    qputenv("QT_NO_GLIB", "1");
#endif
    Output::useUnbufferedStreams();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QLatin1String(words::kProgram));
    QCoreApplication::setApplicationVersion(QStringLiteral(HYGROBENCH_VERSION));
    qInstallMessageHandler(onQtMessage);
    words::useSystemLocale();

    const Parsed parsed = parseArguments(QCoreApplication::arguments());
    switch (parsed.kind) {
    case Parsed::Help:
    case Parsed::Version:
        return print(parsed.text);
    case Parsed::Refused:
        return refuse(parsed.text);
    case Parsed::Run:
        break;
    }
    const Invocation &run = parsed.invocation;
    if (run.command == Command::Ports)
        return listPorts(run.format);

    QString error;
    const std::optional<LinkSettings> line = chooseLine(run, QCoreApplication::applicationDirPath(), &error);
    if (!line)
        return refuse(error);

    InterruptWatch interrupts;
    // A device server (tcp://HOST:PORT), a Modbus TCP gateway
    // (mbtcp://HOST[:PORT]) or a serial port, chosen once here: each reply
    // then reaches the master with no other link in between.
    std::unique_ptr<Link> linkOwner;
    // A port that is open once its connection is made.
    TcpLink *server = nullptr;
    MbapLink *gateway = nullptr;
    if (TcpLink::isTcpDevice(line->device))
        linkOwner = std::unique_ptr<Link>(server = new TcpLink);
    else if (MbapLink::isMbapDevice(line->device))
        linkOwner = std::unique_ptr<Link>(gateway = new MbapLink);
    else
        linkOwner = std::make_unique<SerialLink>();
    Link &link = *linkOwner;
    if (!link.open(*line) || (server && !server->waitForConnection())
        || (gateway && !gateway->waitForConnection())) {
        Output::note(words::fromProgram(
            words::say(u"cannot open %1: %2", u"无法打开串口 %1：%2").arg(line->device, link.errorString())));
        return exitstatus::PortFailure;
    }
    // What waited on the line before the port was opened (a late answer to
    // another program) is nobody's reply.
    link.discardInput();
    ModbusMaster master(&link);
    master.setResponseTimeout(run.timeoutMs);
    master.setEchoSuppression(run.echo);

    if (run.command == Command::Scan) {
        ScanSession scan(&master, run, *line);
        return runSession(scan, interrupts, link);
    }
    std::unique_ptr<Session> session;
    if (run.command == Command::Read || run.command == Command::Poll || run.command == Command::Check)
        session = std::make_unique<MeasureSession>(&master, run, line->device);
    else
        session = std::make_unique<DeviceSession>(&master, run, line->device);
    return runSession(*session, interrupts, link);
}
