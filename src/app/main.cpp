#include "core/Controller.h"
#include "serial/SerialLink.h"
#include "ui/Identity.h"
#include "ui/MainWindow.h"
#include "ui/MessageSink.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(identity::programName());
    QApplication::setWindowIcon(identity::windowIcon());

    // The Controller and its line belong to the application, so they outlive
    // the window and its connections.
    auto *link = new SerialLink(&app);
    auto *controller = new Controller(
        link, QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("comm.set")), &app);
    MessageBoxSink messages;
    MainWindow window(controller, &messages);
    controller->start();
    window.show();
    return app.exec();
}
