/*
 * Finds an optional module on disk, loads it, checks its interface version and returns one of its
 * functions. resolve() does this work on the first request for a file name and keeps the library
 * in a process-wide table; later requests go straight to the symbol lookup. Failures come back as
 * null with a text in *error.
 */
#include "modules/ModuleLoader.h"

#include "core/InstallLayout.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#include <algorithm>
#include <memory>

namespace modules {

QStringList searchDirs(const QString &exeDir, const QString &binDir, const QString &moduleDir)
{
    QStringList dirs{QDir::cleanPath(exeDir)};
    if (const QString installed = installlayout::folderBeside(exeDir, binDir, moduleDir); !installed.isEmpty())
        dirs.append(installed);
    return dirs;
}

namespace {

QStringList installedSearchDirs()
{
    const QString exeDir = QCoreApplication::applicationDirPath();
#if defined(HYGROBENCH_INSTALL_BINDIR) && defined(HYGROBENCH_MODULE_DIR)
    return searchDirs(exeDir, QStringLiteral(HYGROBENCH_INSTALL_BINDIR), QStringLiteral(HYGROBENCH_MODULE_DIR));
#else
    return searchDirs(exeDir, QString(), QString()); // beside the program only
#endif
}

QFunctionPointer failed(const QLibrary &library, QString *error)
{
    *error = QStringLiteral("the module %1 cannot be loaded: %2").arg(library.fileName(), library.errorString());
    return nullptr;
}

} // namespace

QFunctionPointer resolve(const QString &fileName, const char *versionEntry, int version, const char *entry,
                         QString *error)
{
    // Kept for the process: a loaded module is never unloaded, and the table
    // is never destroyed, so its libraries stay reachable to the very end.
    static auto *const loaded = new QHash<QString, QLibrary *>();
    QLibrary *library = loaded->value(fileName);
    if (!library) {
        const QStringList dirs = installedSearchDirs();
        // The first folder holding the file decides: if that copy fails to load, the next folder
        // is not tried.
        const auto found = std::find_if(dirs.begin(), dirs.end(), [&fileName](const QString &dir) {
            return QFileInfo::exists(QDir(dir).filePath(fileName));
        });
        if (found == dirs.end()) {
            *error = QStringLiteral("the module %1 cannot be loaded: it is not in %2")
                         .arg(fileName, dirs.join(QStringLiteral(" or ")));
            return nullptr;
        }
        const QString path = QDir(*found).filePath(fileName);
        // Destroying a QLibrary does not unload it, so the unique_ptr frees only the object and
        // the refusals below call unload() themselves.
        auto candidate = std::make_unique<QLibrary>(path);
        if (!candidate->load())
            return failed(*candidate, error);
        using VersionFunction = int (*)();
        const auto moduleVersion = reinterpret_cast<VersionFunction>(candidate->resolve(versionEntry));
        if (!moduleVersion) {
            // The message is built before unload(), while errorString() still tells of the failed
            // lookup.
            failed(*candidate, error);
            candidate->unload();
            return nullptr;
        }
        if (const int built = moduleVersion(); built != version) {
            *error = QStringLiteral("the module %1 is of version %2; this program needs version %3")
                         .arg(path)
                         .arg(built)
                         .arg(version);
            candidate->unload();
            return nullptr;
        }
        // Only a module that passed the version check enters the table, so a failed attempt starts
        // afresh on the next call.
        library = candidate.release();
        loaded->insert(fileName, library);
    }
    // A missing entry leaves the module loaded and in the table.
    const QFunctionPointer function = library->resolve(entry);
    return function ? function : failed(*library, error);
}

} // namespace modules
