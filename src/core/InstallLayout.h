#pragma once

#include <QString>

namespace installlayout {

// For a program in exeDir that is the installed program folder binDir (a
// path from the file system's root) under some root, the folder dir (also
// from the root) under that same root; empty for a program anywhere else.
// A package may be unpacked under any root, so the root is taken from where
// the program is, never assumed to be /.
QString folderBeside(const QString &exeDir, const QString &binDir, const QString &dir);

} // namespace installlayout
