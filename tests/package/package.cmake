# The Debian package: built by cpack from this tree, unpacked into a fresh
# root, its dependencies checked and the installed hygrobench started
# offscreen. Skipped (77) without dpkg-deb.

find_program(HB_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HB_PYTHON3)
    find_program(HB_PYTHON3 python3 REQUIRED)
endif()

set(HB_PACKAGE_FILES
    usr/bin/hygrobench
    usr/share/applications/hygrobench.desktop
    usr/share/icons/hicolor/scalable/apps/hygrobench.svg
    usr/share/doc/hygrobench/README.Debian)
foreach(size 16 22 24 32 48 64 128 256)
    list(APPEND HB_PACKAGE_FILES usr/share/icons/hicolor/${size}x${size}/apps/hygrobench.png)
endforeach()
if(TARGET hygrobench-cli)
    list(APPEND HB_PACKAGE_FILES usr/bin/hygrobench-cli)
endif()
file(GLOB HB_PACKAGE_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/*.1)
foreach(page ${HB_PACKAGE_MAN_PAGES})
    get_filename_component(name ${page} NAME)
    list(APPEND HB_PACKAGE_FILES usr/share/man/man1/${name}.gz)
endforeach()
list(JOIN HB_PACKAGE_FILES "," HB_PACKAGE_FILES)

set(HB_PACKAGE_ENV
    "HB_CPACK=${CMAKE_CPACK_COMMAND}"
    "HB_CPACK_CONFIG=${PROJECT_BINARY_DIR}/CPackConfig.cmake"
    "HB_PACKAGE_FILES=${HB_PACKAGE_FILES}"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
    "PYTHONDONTWRITEBYTECODE=1")
add_test(NAME package_deb COMMAND ${HB_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/test_package.py -v)
set_tests_properties(package_deb PROPERTIES ENVIRONMENT "${HB_PACKAGE_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 900)

# The icon it installs is the one the program draws.
hb_window_test(tst_icon ${CMAKE_CURRENT_LIST_DIR}/tst_icon.cpp)
target_compile_definitions(tst_icon PRIVATE HB_ICON_DIR="${PROJECT_SOURCE_DIR}/packaging/icons")
