#pragma once

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

// The tool's three fonts as its main window asks for them (src/ui/MainWindow.cpp):
// the window's 9-point text, the 18-point units and the 36-point values, each
// from the first installed family of its list. The yardstick programs use
// them so that they load the same font files as the tool.
namespace toolfonts {

inline QFont fromFamilies(const QStringList &wanted, int points)
{
    const QStringList available = QFontDatabase::families();
    QStringList families;
    for (const QString &family : wanted) {
        if (available.contains(family, Qt::CaseInsensitive))
            families.append(family);
    }
    QFont font;
    font.setFamilies(families.isEmpty() ? wanted : families);
    font.setPointSize(points);
    return font;
}

inline QFont text()
{
    return fromFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                         QStringLiteral("Noto Sans Mono CJK SC"), QStringLiteral("Noto Sans CJK SC")},
                        9);
}

inline QFont unit()
{
    return fromFamilies({QStringLiteral("Perpetua Titling MT"), QStringLiteral("Noto Serif CJK SC"),
                         QStringLiteral("Noto Sans CJK SC"), QStringLiteral("serif")},
                        18);
}

inline QFont value()
{
    return fromFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Serif CJK SC"),
                         QStringLiteral("Noto Sans CJK SC")},
                        36);
}

} // namespace toolfonts
