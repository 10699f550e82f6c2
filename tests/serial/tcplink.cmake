# RTU over TCP, and the link that picks serial or TCP by the device: on the
# loopback, against the simulator behind socat and pymodbus's TCP server with
# its RTU framer.
if(NOT TARGET sensor-sim)
    return()
endif()

hb_serial_test(tst_tcplink ${CMAKE_CURRENT_LIST_DIR}/tst_tcplink.cpp)
target_include_directories(tst_tcplink PRIVATE ${PROJECT_SOURCE_DIR}/tests/tools)
target_compile_definitions(tst_tcplink PRIVATE
    SENSOR_SIM_PATH="$<TARGET_FILE:sensor-sim>"
    PYTHON3_PATH="${HB_PYTHON3}"
    PYMODBUS_RTU_TCP="${CMAKE_CURRENT_LIST_DIR}/pymodbus_rtu_tcp.py")
add_dependencies(tst_tcplink sensor-sim)
set_tests_properties(tst_tcplink PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
