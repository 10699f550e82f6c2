# RTU over TCP and the link that picks serial or TCP by the device, and the
# scan over real lines: on the loopback, against the simulator (behind socat,
# or on its pty with the rate check) and pymodbus's TCP server with its RTU
# framer.
if(NOT TARGET sensor-sim)
    return()
endif()

foreach(test tst_tcplink tst_scan_lines)
    hb_serial_test(${test} ${CMAKE_CURRENT_LIST_DIR}/${test}.cpp)
    # Qt's socket linked in, not the network module.
    target_link_libraries(${test} PRIVATE hygrobench_net_qt)
    target_include_directories(${test} PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools)
    target_compile_definitions(${test} PRIVATE
        SENSOR_SIM_PATH="$<TARGET_FILE:sensor-sim>"
        PYTHON3_PATH="${HB_PYTHON3}"
        PYMODBUS_RTU_TCP="${CMAKE_CURRENT_LIST_DIR}/pymodbus_rtu_tcp.py")
    add_dependencies(${test} sensor-sim)
    set_tests_properties(${test} PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
