set(HB_MEASURE_FAKE ${CMAKE_CURRENT_LIST_DIR}/../support/FakeComm.h)
hb_test(tst_query ${CMAKE_CURRENT_LIST_DIR}/tst_query.cpp ${HB_MEASURE_FAKE})
hb_test(tst_polling ${CMAKE_CURRENT_LIST_DIR}/tst_polling.cpp ${HB_MEASURE_FAKE})
hb_test(tst_query_pty ${CMAKE_CURRENT_LIST_DIR}/tst_query_pty.cpp)
