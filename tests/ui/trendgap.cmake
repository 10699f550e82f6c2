# The trend's line broken where no reading was taken for a while.
hb_window_test(tst_trendgap ${CMAKE_CURRENT_LIST_DIR}/tst_trendgap.cpp)
