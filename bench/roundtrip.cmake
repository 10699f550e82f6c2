# Round trip of one measurement query: the real window and its model over the
# real serial link, and libmodbus as the reference master, against the simulated sensor
# in the same run. Built only where pkg-config finds libmodbus (libmodbus-dev).
find_package(PkgConfig QUIET)
if(PkgConfig_FOUND)
    pkg_check_modules(LIBMODBUS QUIET IMPORTED_TARGET libmodbus)
endif()
if(LIBMODBUS_FOUND)
    add_executable(bench_roundtrip bench_roundtrip.cpp)
    target_include_directories(bench_roundtrip PRIVATE ${PROJECT_SOURCE_DIR}/tests/support
                                                       ${PROJECT_SOURCE_DIR}/tests/tools)
    target_link_libraries(bench_roundtrip PRIVATE hygrobench_core hygrobench_serial hygrobench_ui Qt6::Test
                                                  PkgConfig::LIBMODBUS)
    target_link_libraries(bench_roundtrip PRIVATE hygrobench_compiler_settings)
    # It spawns the simulator (given with --sim); build them together.
    add_dependencies(bench_roundtrip sensor-sim)
else()
    message(STATUS "libmodbus not found (pkg-config libmodbus): bench_roundtrip is not built")
endif()
