/*
 * Swaps the ending of a cleaned path, as text only.
 */
#include "core/InstallLayout.h"

#include <QDir>

namespace installlayout {

QString folderBeside(const QString &exeDir, const QString &binDir, const QString &dir)
{
    const QString cleaned = QDir::cleanPath(exeDir);
    // The leading slash makes whole folder names match: /xusr/bin does not end in /usr/bin.
    const QString bin = QLatin1Char('/') + binDir;
    if (binDir.isEmpty() || dir.isEmpty() || !cleaned.endsWith(bin))
        return {};
    return cleaned.chopped(bin.size()) + QLatin1Char('/') + dir; // the root is empty for /
}

} // namespace installlayout
