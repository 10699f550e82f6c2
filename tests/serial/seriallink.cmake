hb_serial_test(tst_seriallink ${CMAKE_CURRENT_LIST_DIR}/tst_seriallink.cpp)
hb_serial_test(tst_portname ${CMAKE_CURRENT_LIST_DIR}/tst_portname.cpp)
# The window's model over the real line on a pty.
hb_serial_test(tst_query_pty ${CMAKE_CURRENT_LIST_DIR}/tst_query_pty.cpp)
hb_serial_test(tst_device_pty ${CMAKE_CURRENT_LIST_DIR}/tst_device_pty.cpp)
