hb_core_test(tst_address ${CMAKE_CURRENT_LIST_DIR}/tst_address.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceState.h)
hb_core_test(tst_calibration ${CMAKE_CURRENT_LIST_DIR}/tst_calibration.cpp ${CMAKE_CURRENT_LIST_DIR}/DeviceState.h)
hb_serial_test(tst_device_pty ${CMAKE_CURRENT_LIST_DIR}/tst_device_pty.cpp)
