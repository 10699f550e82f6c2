/*
 * Holds the one language choice, made from the system locale, by which say() picks between the two
 * texts its caller passes.
 */
#include "cli/Words.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace words {

namespace {

// Until useSystemLocale() has run, say() answers in English.
bool g_chinese = false;

} // namespace

void useSystemLocale()
{
    const QLocale locale = QLocale::system();
    g_chinese = locale.language() == QLocale::Chinese;
    if (!g_chinese)
        return;
    for (const char *catalogue : {"qtbase", "qtserialport"}) {
        // The application object owns the translator, so it must exist before this runs; one that
        // finds no catalogue is deleted at once.
        auto *translator = new QTranslator(QCoreApplication::instance());
        if (translator->load(locale, QString::fromLatin1(catalogue), QStringLiteral("_"),
                             QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(translator);
        else
            delete translator;
    }
}

bool chinese()
{
    return g_chinese;
}

QString say(QStringView english, QStringView chinese)
{
    return (g_chinese ? chinese : english).toString();
}

QString fromProgram(const QString &text)
{
    return QLatin1String(kProgram) + QStringLiteral(": ") + text;
}

} // namespace words
