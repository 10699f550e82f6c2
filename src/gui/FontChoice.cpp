/*
 * Filters a wish list of font families by a case-blind search, returning the wish list's own
 * spelling.
 */
#include "gui/FontChoice.h"

QStringList installedFamilies(const QStringList &wanted, const QStringList &available)
{
    QStringList found;
    for (const QString &family : wanted) {
        if (available.contains(family, Qt::CaseInsensitive))
            found << family;
    }
    return found.isEmpty() ? wanted : found;
}
