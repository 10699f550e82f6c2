hb_serial_test(tst_seriallink ${CMAKE_CURRENT_LIST_DIR}/tst_seriallink.cpp)
hb_serial_test(tst_portname ${CMAKE_CURRENT_LIST_DIR}/tst_portname.cpp)
