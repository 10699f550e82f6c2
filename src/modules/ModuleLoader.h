#pragma once

#include <QFunctionPointer>
#include <QString>

// The programs' optional parts (the network, the trend) live in modules of
// their own, loaded with QLibrary when first needed, so a start that needs
// neither does not load and relocate Qt Network or Qt Charts. A module is
// looked for beside the program (a portable folder, the build tree, Windows)
// and then in the installed module folder worked out from the program's
// folder. Each exports an extern "C" int function giving the version of the
// interface it was built against; a module of another version is refused.
// Loaded modules stay loaded until the process ends: objects they made may
// live as long.
namespace modules {

// Where a module file is looked for, in order, for a program in exeDir:
// exeDir itself, and when exeDir is the installed program folder binDir
// (from the file system's root) under some root, moduleDir under that root.
QStringList searchDirs(const QString &exeDir, const QString &binDir, const QString &moduleDir);

// The function entry of the module fileName after its versionEntry has
// answered version; null when it cannot be found, loaded or resolved, or is of
// another version, with *error naming the module and why.
QFunctionPointer resolve(const QString &fileName, const char *versionEntry, int version, const char *entry,
                         QString *error);

} // namespace modules
