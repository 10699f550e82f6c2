hb_core_test(tst_commsettings ${CMAKE_CURRENT_LIST_DIR}/tst_commsettings.cpp ${CMAKE_CURRENT_LIST_DIR}/CommSetFiles.h)
