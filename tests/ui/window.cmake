hb_window_test(tst_window ${CMAKE_CURRENT_LIST_DIR}/tst_window.cpp)
hb_window_test(tst_portlist ${CMAKE_CURRENT_LIST_DIR}/tst_portlist.cpp)
hb_window_test(tst_messagebox ${CMAKE_CURRENT_LIST_DIR}/tst_messagebox.cpp)
