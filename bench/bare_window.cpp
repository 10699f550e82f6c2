// The yardstick for the tool's start-up and memory: the least a Qt Widgets
// program does to put one window on the screen with text in the tool's fonts.
//
//   bare_window [TEXT]     (default 温湿度传感器)
//
// The window has the tool's size (647 x 395 pixels), so both fill a backing
// store of the same size, and the tool's three fonts (ToolFonts.h): TEXT in
// the window's 9-point font, a unit in the 18-point one and a value in the
// 36-point one, so that it loads the same font files as the tool (the stamp
// library lists the files mapped once shown). With a Latin TEXT such as
// "Hello" all three labels are Latin: what the CJK glyphs cost.

#include "ToolFonts.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString text = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("温湿度传感器");
    const bool latin = text == QString::fromLatin1(text.toLatin1());
    QWidget window;
    window.resize(647, 395);
    window.setFont(toolfonts::text());
    QLabel label(text, &window);
    label.move(20, 20);
    QLabel unit(latin ? QStringLiteral("C") : QStringLiteral("℃"), &window);
    unit.setFont(toolfonts::unit());
    unit.move(20, 60);
    QLabel value(QStringLiteral("25.62"), &window);
    value.setFont(toolfonts::value());
    value.move(20, 120);
    window.show();
    return app.exec();
}
