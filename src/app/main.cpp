#include "core/CommSettings.h"
#include "core/WindowModel.h"
#include "serial/SerialLink.h"
#include "ui/Identity.h"
#include "ui/MainWindow.h"
#include "ui/MessageSink.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(identity::programName());
    QApplication::setDesktopFileName(QStringLiteral("hygrobench"));
    QApplication::setWindowIcon(identity::windowIcon());

    // The window's model and its line belong to the application, so they outlive
    // the window and its connections.
    auto *link = new SerialLink(&app);
    // comm.set stays beside the executable while a file can be made there (a
    // portable copy); an installed program keeps the user's own.
    const commset::Paths settings = commset::locateFor(QCoreApplication::applicationDirPath());
    auto *model = new WindowModel(link, settings.write, &app);
    model->setSettingsReadPath(settings.read);
    MessageBoxSink messages;
    MainWindow window(model, &messages);
    model->start();
    window.show();
    return app.exec();
}
