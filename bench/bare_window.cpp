// The yardstick for the tool's start-up and memory: the least a Qt Widgets
// program does to put one window on the screen with text in the tool's fonts.
//
//   bare_window [TEXT]     (default 温湿度传感器)
//   bare_window --designed-texts
//
// The window has the tool's size (647 x 395 pixels), so both fill a backing
// store of the same size, and the tool's three fonts (ToolFonts.h): TEXT in
// the window's 9-point font, a unit in the 18-point one and a value in the
// 36-point one, so that it loads the same font files as the tool (the stamp
// library lists the files mapped once shown). With a Latin TEXT such as
// "Hello" all three labels are Latin: what the CJK glyphs cost.
//
// With --designed-texts the labels hold every character the tool's window
// shows at its first paint, once each, in the font it is shown in (the 9-point
// ones wrapped over lines): what the designed texts cost a window with no
// controls at all, the floor under the tool's own window.

#include "ToolFonts.h"

#include <QApplication>
#include <QByteArray>
#include <QLabel>
#include <QWidget>

namespace {

// The distinct characters of the window's visible texts when it is first
// shown (labels, buttons, group titles, edits, lists), by the font they are
// shown in; the value boxes' 36-point digits are the value label's.
const char kDesignedText[] =
    "%()+-.012345689BCDHIMORSUabceghlmnoprsxy串为二令份作保修值停准到功单即参发口号命响围地址备始子存定室"
    "察将工差应度开循态执指据操改数整时显查校次止正水波温湿特状率环电码示窗网置能范行观设话询误读调超运送长：";
const char kDesignedUnits[] = "%℃值度温湿";

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const bool designed = argc > 1 && qstrcmp(argv[1], "--designed-texts") == 0;
    const QString text = designed   ? QString::fromUtf8(kDesignedText)
                         : argc > 1 ? QString::fromLocal8Bit(argv[1])
                                    : QStringLiteral("温湿度传感器");
    const bool latin = text == QString::fromLatin1(text.toLatin1());
    QWidget window;
    window.resize(647, 395);
    window.setFont(toolfonts::text());
    QLabel label(text, &window);
    label.move(20, 20);
    if (designed) {
        label.setWordWrap(true);
        label.setFixedWidth(600);
    }
    QLabel unit(designed ? QString::fromUtf8(kDesignedUnits) : latin ? QStringLiteral("C") : QStringLiteral("℃"),
                &window);
    unit.setFont(toolfonts::unit());
    unit.move(20, designed ? 160 : 60);
    QLabel value(QStringLiteral("25.62"), &window);
    value.setFont(toolfonts::value());
    value.move(20, designed ? 220 : 120);
    window.show();
    return app.exec();
}
