# FakeComm.h declares a QObject, so it is listed for moc with the tests that use it.
set(HB_UI_FAKE ${CMAKE_CURRENT_LIST_DIR}/../support/FakeComm.h)
hb_test(tst_window ${CMAKE_CURRENT_LIST_DIR}/tst_window.cpp ${HB_UI_FAKE})
hb_test(tst_portlist ${CMAKE_CURRENT_LIST_DIR}/tst_portlist.cpp ${HB_UI_FAKE})
hb_test(tst_messagebox ${CMAKE_CURRENT_LIST_DIR}/tst_messagebox.cpp)
hb_test(tst_fontchoice ${CMAKE_CURRENT_LIST_DIR}/tst_fontchoice.cpp)
