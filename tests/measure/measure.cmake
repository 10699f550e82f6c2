hb_core_test(tst_query ${CMAKE_CURRENT_LIST_DIR}/tst_query.cpp)
hb_core_test(tst_polling ${CMAKE_CURRENT_LIST_DIR}/tst_polling.cpp)
hb_serial_test(tst_query_pty ${CMAKE_CURRENT_LIST_DIR}/tst_query_pty.cpp)
