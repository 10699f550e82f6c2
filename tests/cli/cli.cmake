# hygrobench-cli: its link holds the core and the serial line and no window
# code; its install; end-to-end runs of it against the simulated sensor, the
# window and pymodbus's RTU server.

add_test(NAME cli_links_no_window_code
         COMMAND sh -c "ldd \"$1\" | grep -q libQt6SerialPort && ! ldd \"$1\" | grep -E 'libQt6(Gui|Widgets)' \
                        && nm -C \"$1\" | grep -q 'ModbusMaster::send' && ! nm -C \"$1\" | grep -E 'MainWindow|QWidget'"
                 sh $<TARGET_FILE:hygrobench-cli>)

# An installation holds the program and its man page (compressed, by cmake/Install.cmake).
add_test(NAME cli_installs
         COMMAND sh -c "d=$(mktemp -d) && \"$1\" --install \"$2\" --prefix \"$d\" >/dev/null \
                        && test -x \"$d/bin/hygrobench-cli\" \
                        && gzip -dc \"$d/share/man/man1/hygrobench-cli.1.gz\" | cmp - \"$3\"; \
                        s=$?; rm -rf \"$d\"; exit $s"
                 sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}/doc/hygrobench-cli.1)

set(HB_CLI_ENV
    "HYGROBENCH_CLI=$<TARGET_FILE:hygrobench-cli>"
    "HYGROBENCH_EXE=$<TARGET_FILE:hygrobench>"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
    "HYGROBENCH_BATCH_EXAMPLE=${PROJECT_SOURCE_DIR}/doc/batch-example.sh"
    "HYGROBENCH_MAN_PAGE=${PROJECT_SOURCE_DIR}/doc/hygrobench-cli.1"
    "HYGROBENCH_VERSION=${PROJECT_VERSION}"
    "QT_QPA_PLATFORM=offscreen")
if(TARGET sensor-sim)
    list(APPEND HB_CLI_ENV "HYGROBENCH_SIM=$<TARGET_FILE:sensor-sim>")
endif()

set(HB_CLI_TESTS help poll_pymodbus)
if(TARGET sensor-sim)
    list(APPEND HB_CLI_TESTS commands poll window_frames batch_example)
endif()
foreach(name ${HB_CLI_TESTS})
    hb_python_test(cli_${name} ${CMAKE_CURRENT_LIST_DIR}/test_${name}.py ARGS -v ENVIRONMENT ${HB_CLI_ENV})
endforeach()
