/*
 * Starts the Qt application and runs its main window; the serial adapter and message sink are
 * declared before the window, so they outlive it.
 */
#include "serial/SerialAdapter.h"
#include "ui/FrmMain.h"
#include "ui/Identity.h"
#include "ui/MessageSink.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(identity::programName());
    QApplication::setWindowIcon(identity::windowIcon());
    SerialAdapter serial;
    MessageBoxSink messages;
    FrmMain window(&serial, &messages, QCoreApplication::applicationDirPath());
    window.Form_Load();
    window.show();
    return app.exec();
}
