# hygrobench-cli: its link holds the core's master and the serial line, and
# neither the window's code nor its model; its install; end-to-end runs of it
# against the simulated sensor, the window and pymodbus's RTU server.

# The window's model may come along in the core's archive (its moc code is one
# object), so the command line's own objects are searched: none uses it.
add_test(NAME cli_links_no_window_code
         COMMAND sh -c "p=$1; shift; ldd \"$p\" | grep -q libQt6SerialPort && ! ldd \"$p\" | grep -E 'libQt6(Gui|Widgets)' \
                        && nm -C \"$p\" | grep -q 'ModbusMaster::send' && ! nm -C \"$p\" | grep -E 'MainWindow|QWidget' \
                        && ! nm -C \"$@\" | grep -E ' U .*WindowModel::'"
                 sh $<TARGET_FILE:hygrobench-cli> $<TARGET_OBJECTS:hygrobench-cli>)

# An installation holds the program and its man page (compressed, by cmake/Install.cmake).
add_test(NAME cli_installs
         COMMAND sh -c "d=$(mktemp -d) && \"$1\" --install \"$2\" --prefix \"$d\" >/dev/null \
                        && test -x \"$d/bin/hygrobench-cli\" \
                        && gzip -dc \"$d/share/man/man1/hygrobench-cli.1.gz\" | cmp - \"$3\"; \
                        s=$?; rm -rf \"$d\"; exit $s"
                 sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/doc/hygrobench-cli.1)

# The options as values: refusals, address lists, the line settings they give.
hb_core_test(tst_cli_line ${CMAKE_CURRENT_LIST_DIR}/tst_cli_line.cpp
             ${PROJECT_SOURCE_DIR}/src/cli/Arguments.cpp ${PROJECT_SOURCE_DIR}/src/cli/LineChoice.cpp
             ${PROJECT_SOURCE_DIR}/src/cli/Words.cpp)
target_compile_definitions(tst_cli_line PRIVATE HYGROBENCH_VERSION="${PROJECT_VERSION}")

# A busy line (a driver that takes nothing while open) on a session over the scripted line.
set(HB_CLI_SESSION_SOURCES Arguments Words ExitStatus Output Rows Session MeasureSession)
list(TRANSFORM HB_CLI_SESSION_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/src/cli/)
list(TRANSFORM HB_CLI_SESSION_SOURCES APPEND .cpp)
hb_core_test(tst_cli_busy ${CMAKE_CURRENT_LIST_DIR}/tst_cli_busy.cpp ${HB_CLI_SESSION_SOURCES}
             ${PROJECT_SOURCE_DIR}/src/cli/Session.h ${PROJECT_SOURCE_DIR}/src/cli/MeasureSession.h)
target_compile_definitions(tst_cli_busy PRIVATE HYGROBENCH_VERSION="${PROJECT_VERSION}")

# The CSV row written in place: its time and its fields.
hb_core_test(tst_cli_rows ${CMAKE_CURRENT_LIST_DIR}/tst_cli_rows.cpp ${PROJECT_SOURCE_DIR}/src/cli/Rows.cpp
             ${PROJECT_SOURCE_DIR}/src/cli/Words.cpp)

set(HB_CLI_ENV
    "HYGROBENCH_CLI=$<TARGET_FILE:hygrobench-cli>"
    "HYGROBENCH_EXE=$<TARGET_FILE:hygrobench>"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
    "HYGROBENCH_BATCH_EXAMPLE=${PROJECT_SOURCE_DIR}/doc/batch-example.sh"
    "HYGROBENCH_MAN_PAGE=${PROJECT_SOURCE_DIR}/doc/hygrobench-cli.1"
    "HYGROBENCH_VERSION=${PROJECT_VERSION}"
    "QT_QPA_PLATFORM=offscreen"
    "LC_ALL=C.UTF-8"
    "PYTHONDONTWRITEBYTECODE=1")
if(TARGET sensor-sim)
    list(APPEND HB_CLI_ENV "HYGROBENCH_SIM=$<TARGET_FILE:sensor-sim>")
endif()

set(HB_CLI_TESTS help poll_pymodbus)
if(TARGET sensor-sim)
    list(APPEND HB_CLI_TESTS commands poll replies window_frames batch_example scan ports_set)
endif()
foreach(name ${HB_CLI_TESTS})
    hb_python_test(cli_${name} ${CMAKE_CURRENT_LIST_DIR}/test_${name}.py ARGS -v ENVIRONMENT ${HB_CLI_ENV}
                   WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
endforeach()
