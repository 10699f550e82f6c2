hb_test(tst_serialadapter ${CMAKE_CURRENT_LIST_DIR}/tst_serialadapter.cpp)
hb_test(tst_portname ${CMAKE_CURRENT_LIST_DIR}/tst_portname.cpp)
