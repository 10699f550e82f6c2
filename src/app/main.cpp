#include "core/CommSettings.h"
#include "core/Controller.h"
#include "serial/SerialLink.h"
#include "ui/Identity.h"
#include "ui/MainWindow.h"
#include "ui/MessageSink.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

// comm.set stays beside the executable while a file can be made there (a
// portable copy); an installed program keeps the user's own in the
// configuration folder. A trial file, not the folder's permission bits: on
// Windows those do not tell whether Program Files may be written.
commset::Paths settingsPaths()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
    QTemporaryFile trial(QDir(exeDir).filePath(QStringLiteral("comm.set.XXXXXX")));
    const bool exeDirWritable = trial.open();
    const QString userDir = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    const commset::Paths paths = commset::locate(
        exeDir, userDir, exeDirWritable, QFileInfo::exists(QDir(userDir).filePath(QStringLiteral("comm.set"))));
    // Saving replaces the file atomically in its folder, which must exist.
    QDir().mkpath(QFileInfo(paths.write).absolutePath());
    return paths;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(identity::programName());
    QApplication::setDesktopFileName(QStringLiteral("hygrobench"));
    QApplication::setWindowIcon(identity::windowIcon());

    // The Controller and its line belong to the application, so they outlive
    // the window and its connections.
    auto *link = new SerialLink(&app);
    const commset::Paths settings = settingsPaths();
    auto *controller = new Controller(link, settings.write, &app);
    controller->setSettingsReadPath(settings.read);
    MessageBoxSink messages;
    MainWindow window(controller, &messages);
    controller->start();
    window.show();
    return app.exec();
}
