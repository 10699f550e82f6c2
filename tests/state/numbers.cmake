hb_core_test(tst_numbers ${CMAKE_CURRENT_LIST_DIR}/tst_numbers.cpp)
