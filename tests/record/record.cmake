hb_core_test(tst_recorder ${CMAKE_CURRENT_LIST_DIR}/tst_recorder.cpp)
hb_window_test(tst_traffic ${CMAKE_CURRENT_LIST_DIR}/tst_traffic.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/WindowFixture.h)
