#include "core/QuitSignals.h"
#include "core/SettingsFiles.h"
#include "core/WindowModel.h"
#include "serial/AnyLink.h"
#include "serial/SystemPorts.h"
#include "ui/Identity.h"
#include "ui/MainWindow.h"
#include "ui/MessageSink.h"

#include <QApplication>
#include <QCommandLineParser>

namespace {

// --help and --version answer on the terminal (in a message box on Windows)
// and end the program, before anything needs a display. Every other argument
// is left to QApplication: Qt's own options (-platform, -style) keep working.
void answerHelpOrVersion(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Modbus RTU tool for a temperature and humidity sensor."));
    // Qt's options are single-dash words; read as words they are unknown here, not -p -l -a ...
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help = parser.addHelpOption();
    // -V as well, the command line's spelling (where -v is verbose).
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("V"), QStringLiteral("version")},
                                     QStringLiteral("Displays version information."));
    parser.addOption(version);
    parser.parse(arguments);
    if (parser.isSet(QStringLiteral("help-all"))) {
        // Qt's own options are those of a GUI application, which needs a display.
        QApplication gui(argc, argv);
        parser.process(gui);
    }
    if (parser.isSet(help)) {
        QCoreApplication terminal(argc, argv);
        parser.process(terminal);
    }
    if (parser.isSet(version)) {
        QCoreApplication terminal(argc, argv);
        parser.showVersion();
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication::setApplicationName(identity::programName());
    QApplication::setApplicationVersion(QStringLiteral(HYGROBENCH_VERSION));
    answerHelpOrVersion(argc, argv);

    QApplication app(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("hygrobench"));

    // The window's model and its line belong to the application, so they outlive
    // the window and its connections.
    auto *link = new AnyLink(&app);
    // An installed program keeps the user's own settings files, reading the
    // site default comm.set until the user saves; a copy in a folder of its
    // own keeps them beside itself.
    auto *model = new WindowModel(link, SettingsFiles::forProgram(QCoreApplication::applicationDirPath()), &app);
    MessageBoxSink messages;
    MainWindow window(model, &messages);
    // The other windows and dialogs take the main window's icon (drawn once).
    QApplication::setWindowIcon(window.windowIcon());
    window.setPortLister(&systemPorts);
    model->start();
    window.show();
    // SIGTERM, SIGINT and SIGHUP end the program as a normal quit does: the
    // recording closed, the port and its lock released on the way out.
    QuitSignals quitSignals;
    QObject::connect(&quitSignals, &QuitSignals::quitRequested, &app, &QCoreApplication::quit);
    return app.exec();
}
