hb_core_test(tst_frames ${CMAKE_CURRENT_LIST_DIR}/tst_frames.cpp)
