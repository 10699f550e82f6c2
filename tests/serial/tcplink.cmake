# RTU over TCP and the link that picks serial or TCP by the device, and the
# scan over real lines: on the loopback, against the simulator (behind socat,
# or on its pty with the rate check) and pymodbus's TCP server with its RTU
# framer.
find_program(HB_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
foreach(test tst_tcplink tst_scan_lines)
    hb_serial_test(${test} ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools)
    target_compile_definitions(${test} PRIVATE
        SENSOR_SIM_PATH="$<TARGET_FILE:sensor-sim>"
        PYTHON3_PATH="${HB_SYSTEM_PYTHON3}"
        PYMODBUS_RTU_TCP="${CMAKE_CURRENT_LIST_DIR}/pymodbus_rtu_tcp.py")
    add_dependencies(${test} sensor-sim)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
