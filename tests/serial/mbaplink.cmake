# Modbus TCP through a gateway: pymodbus's TCP server with its socket framer,
# and gateways scripted in the test on the loopback.
hb_serial_test(tst_mbaplink ${CMAKE_CURRENT_LIST_DIR}/tst_mbaplink.cpp)
target_link_libraries(tst_mbaplink PRIVATE hygrobench_net_qt) # Qt's socket linked in, not the module
target_compile_definitions(tst_mbaplink PRIVATE
    PYTHON3_PATH="${HB_PYTHON3}"
    PYMODBUS_MBAP="${CMAKE_CURRENT_LIST_DIR}/pymodbus_mbap.py"
    PYMODBUS_RTU_TCP="${CMAKE_CURRENT_LIST_DIR}/pymodbus_rtu_tcp.py")
set_tests_properties(tst_mbaplink PROPERTIES ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
