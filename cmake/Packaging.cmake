# CPack: `cpack -G DEB` in a build tree makes
# hygrobench_<version>-<release>_<arch>.deb from every install rule (both
# programs and their modules), under the prefix the programs were built for.
# Its dependencies are Debian's package names, found by dpkg-shlibdeps from
# the libraries the programs and the modules link.
set(CPACK_PACKAGE_NAME hygrobench)
set(CPACK_PACKAGE_VENDOR "HygroBench")
set(CPACK_PACKAGE_CONTACT "HygroBench <packages@hygrobench.example>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Modbus RTU tool for a temperature and humidity sensor")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "HygroBench commissions and tests one temperature and humidity sensor that\n"
       "speaks Modbus RTU on a serial line (in practice an RS-485 adapter): it reads\n"
       "the sensor once or on a timer, shows every request and reply as hex, reads\n"
       "and changes the sensor's bus address and writes its calibration values.\n"
       "hygrobench is the desktop tool, hygrobench-cli its command-line companion.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision: packaging/changelog's latest entry names it.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://hygrobench.example")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The window's Chinese texts need a CJK font; the command line's Chinese
# messages from Qt itself (an unknown option) come from Qt's translations.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, qt6-translations-l10n")

include(CPack)
