// The yardstick for the tool's start-up and memory: the least a Qt Widgets
// program does to put one window with one label on the screen.
//
//   bare_window [TEXT]     (default 温湿度传感器)
//
// With the default Chinese text the label loads the same CJK font the tool
// needs; a Latin text such as "Hello" shows what that font costs. The window
// has the tool's size (647 x 395 pixels), so both fill a backing store of the
// same size.

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("温湿度传感器");
    QWidget window;
    window.resize(647, 395);
    QLabel label(text, &window);
    label.move(20, 20);
    window.show();
    return app.exec();
}
