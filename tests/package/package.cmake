# The Debian package: built by cpack from this tree, unpacked into a fresh
# root, checked by lintian, its dependencies checked and the installed
# hygrobench started offscreen. Skipped (77) without dpkg-deb.

# Paths in the package, from the file system's root.
string(REGEX REPLACE "^/+" "" hb_bin "${CMAKE_INSTALL_FULL_BINDIR}")
string(REGEX REPLACE "^/+" "" hb_data "${CMAKE_INSTALL_FULL_DATADIR}")
string(REGEX REPLACE "^/+" "" hb_man "${CMAKE_INSTALL_FULL_MANDIR}")
string(REGEX REPLACE "^/+" "" hb_site "${CMAKE_INSTALL_FULL_SYSCONFDIR}/hygrobench")
string(REGEX REPLACE "^/+" "" hb_modules "${CMAKE_INSTALL_FULL_LIBDIR}/hygrobench")
set(hb_doc ${hb_data}/doc/hygrobench)

set(HB_PACKAGE_FILES
    ${hb_bin}/hygrobench
    ${hb_bin}/hygrobench-cli
    ${hb_modules}/$<TARGET_FILE_NAME:hygrobench-net>
    ${hb_modules}/$<TARGET_FILE_NAME:hygrobench-trend>
    ${hb_data}/applications/hygrobench.desktop
    ${hb_data}/icons/hicolor/scalable/apps/hygrobench.svg
    ${hb_doc}/README.Debian
    ${hb_doc}/copyright
    ${hb_doc}/changelog.Debian.gz
    ${hb_doc}/examples/batch-example.sh)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND HB_PACKAGE_FILES ${hb_data}/icons/hicolor/${size}x${size}/apps/hygrobench.png)
endforeach()
file(GLOB HB_PACKAGE_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1)
foreach(page ${HB_PACKAGE_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    list(APPEND HB_PACKAGE_FILES ${hb_man}/man1/${name}.gz)
endforeach()
list(JOIN HB_PACKAGE_FILES "," HB_PACKAGE_FILES)

hb_python_test(package_deb ${CMAKE_CURRENT_LIST_DIR}/test_package.py ARGS -v TIMEOUT 900 ENVIRONMENT
    "HB_CPACK=${CMAKE_CPACK_COMMAND}"
    "HB_CPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake"
    "HB_PACKAGE_FILES=${HB_PACKAGE_FILES}"
    "HB_PACKAGE_BIN_DIR=${hb_bin}"
    "HB_PACKAGE_MODULE_DIR=${hb_modules}"
    "HB_PACKAGE_SITE_DIR=${hb_site}"
    "HB_BUILD_TYPE=${CMAKE_BUILD_TYPE}"
    "HB_QTPATHS=$<TARGET_FILE:Qt6::qtpaths>"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>")

# The icon it installs is the one the program draws.
hb_window_test(tst_icon ${CMAKE_CURRENT_LIST_DIR}/tst_icon.cpp)
target_compile_definitions(tst_icon PRIVATE HB_ICON_DIR="${PROJECT_SOURCE_DIR}/packaging/icons")

# The install script's list against what this build found and the tests
# load. Skipped (77) without dpkg.
set(hb_qt_configs)
foreach(module Core Gui Widgets SerialPort Network Charts Test OpenGL OpenGLWidgets)
    list(APPEND hb_qt_configs ${Qt6${module}_DIR}/Qt6${module}Config.cmake)
endforeach()
list(JOIN hb_qt_configs "," hb_qt_configs)
hb_python_test(install_deps_list ${CMAKE_CURRENT_LIST_DIR}/test_install_deps.py TIMEOUT 120 ENVIRONMENT
    "HB_INSTALL_DEPS=${PROJECT_SOURCE_DIR}/scripts/install-deps.sh"
    "HB_QT_CONFIGS=${hb_qt_configs}"
    "HB_QTPATHS=$<TARGET_FILE:Qt6::qtpaths>"
    "HB_PYTHON3=${HB_PYTHON3}")

# A build of what the package ships (scripts/package.sh) leaves out every
# target of tools/, bench/ and tests/.
get_property(hb_src_targets DIRECTORY ${PROJECT_SOURCE_DIR}/src PROPERTY BUILDSYSTEM_TARGETS)
set(hb_left_out sensor-sim hygrobench_probe)
if(TARGET bench_stall)
    list(APPEND hb_left_out bench_stall)
endif()
list(JOIN hb_src_targets "," hb_src_targets)
list(JOIN hb_left_out "," hb_left_out)
hb_python_test(package_programs_only ${CMAKE_CURRENT_LIST_DIR}/test_programs_only.py TIMEOUT 300 ENVIRONMENT
    "HB_CMAKE=${CMAKE_COMMAND}"
    "HB_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "HB_SRC_TARGETS=${hb_src_targets}"
    "HB_LEFT_OUT=${hb_left_out}")

# The manual pages under man with every troff warning on, in the C locale
# and in a UTF-8 one. Skipped (77) without man.
list(JOIN HB_PACKAGE_MAN_PAGES "," hb_man_pages)
hb_python_test(man_pages_render ${CMAKE_CURRENT_LIST_DIR}/test_man_pages.py TIMEOUT 120 ENVIRONMENT
    "HB_MAN_PAGES=${hb_man_pages}")
