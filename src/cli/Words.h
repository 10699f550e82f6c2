#pragma once

#include <QString>
#include <QStringView>

// The command line speaks one language per locale: Chinese under a Chinese
// locale (the window's own words where the meaning is the same, Qt's
// translations for the option parser's texts), English otherwise.
namespace words {

// The program's name, the same in every message.
inline constexpr char kProgram[] = "hygrobench-cli";

// Looks at the locale once and, under a Chinese one, installs Qt's own
// translations (the parser's and the serial port's texts) when they exist.
void useSystemLocale();
bool chinese();

// The text in the locale's language.
QString say(QStringView english, QStringView chinese);

// "hygrobench-cli: text"
QString fromProgram(const QString &text);

} // namespace words
