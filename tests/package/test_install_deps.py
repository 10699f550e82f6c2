"""scripts/install-deps.sh names what the build, the tests and the programs
load: each file below belongs to a package the script installs, or to one
that such a package depends on (Depends and Pre-Depends only, as an
installation without recommendations brings them).

CTest gives HB_INSTALL_DEPS (the script), HB_QT_CONFIGS (comma-separated:
the CMake config file of each Qt module this build found), HB_QTPATHS (the
build's qtpaths) and HB_PYTHON3 (the interpreter the tests run under).
Exits 77 (skipped) without dpkg.
"""

import importlib.util
import os
import shutil
import subprocess
import sys
import unittest

import dpkginfo

SKIP = 77
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"

# Programs the tests and the scripts run, looked for where Debian installs them.
PROGRAMS = [
    "socat",                          # virtual serial pairs
    "Xvfb", "xauth", "import",        # a display, screenshots
    "mbpoll",                         # a Modbus master written elsewhere
    "man", "groff",                   # the manual pages rendered
    "lintian", "dpkg-deb", "dpkg-shlibdeps", "dpkg-checkbuilddeps", "desktop-file-validate",
    "readelf", "ldd", "gzip",         # the package and its programs checked
    "setpriv", "unshare",             # programs run as another user
    "valgrind",
    "x86_64-w64-mingw32-g++-posix",   # src/ compiled for Windows
    "localedef",                      # the decimal-comma locale
]
# Python modules the tests import (the peers no one here wrote).
MODULES = ["pymodbus", "serial_asyncio", "serial"]
# Data the Chinese-locale rows and the number tests read.
TRANSLATIONS = ["qtbase_zh_CN.qm", "qtserialport_zh_CN.qm"]
PLATFORM_PLUGINS = ["libqxcb.so", "libqoffscreen.so"]
LOCALE_SOURCES = ["/usr/share/i18n/locales/de_DE", "/usr/share/i18n/charmaps/UTF-8.gz"]


def qt_path(name):
    return subprocess.run([os.environ["HB_QTPATHS"], "--query", name],
                          check=True, capture_output=True, text=True).stdout.strip()


def module_file(name):
    found = subprocess.run([os.environ["HB_PYTHON3"], "-c",
                            "import importlib.util, sys; s = importlib.util.find_spec(sys.argv[1]); "
                            "print(s.origin if s else '')", name], capture_output=True, text=True)
    return found.stdout.strip() or None


class InstallList(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        listing = subprocess.run([os.environ["HB_INSTALL_DEPS"], "--list"],
                                 check=True, capture_output=True, text=True).stdout
        cls.listed = listing.split()
        cls.brought = dpkginfo.brought_by(cls.listed)

    def loaded(self):
        """(what, the file that shows it) for everything the build and the tests load."""
        rows = [(f"Qt module {os.path.basename(c)}", c) for c in os.environ["HB_QT_CONFIGS"].split(",")]
        translations = qt_path("QT_INSTALL_TRANSLATIONS")
        rows += [(f"Qt translation {t}", os.path.join(translations, t)) for t in TRANSLATIONS]
        plugins = os.path.join(qt_path("QT_INSTALL_PLUGINS"), "platforms")
        rows += [(f"Qt platform plugin {p}", os.path.join(plugins, p)) for p in PLATFORM_PLUGINS]
        rows += [(f"program {p}", shutil.which(p, path=SYSTEM_PATH)) for p in PROGRAMS]
        rows += [(f"Python module {m}", module_file(m)) for m in MODULES]
        rows += [(f"locale source {os.path.basename(s)}", s) for s in LOCALE_SOURCES]
        return rows

    def test_every_listed_package_is_installed_here(self):
        # A name apt does not know fails the script on a fresh machine.
        installed = dpkginfo.installed()
        self.assertEqual([p for p in self.listed if p not in installed], [])

    def test_what_is_loaded_comes_with_the_list(self):
        for what, path in self.loaded():
            with self.subTest(what):
                self.assertTrue(path and os.path.exists(path), f"{what}: not on this machine ({path})")
                owner = dpkginfo.owning_package(path)
                self.assertIsNotNone(owner, f"{what}: {path} belongs to no package")
                self.assertTrue(owner in self.brought,
                              f"{what}: {path} belongs to {owner}, which install-deps.sh neither "
                              "names nor brings through Depends")

    def test_decimal_comma_locale_is_made(self):
        locales = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
        self.assertIn("de_de.utf8", [name.lower() for name in locales])


if __name__ == "__main__":
    if not shutil.which("dpkg-query"):
        print("SKIP: dpkg is not installed")
        sys.exit(SKIP)
    unittest.main(verbosity=2)
