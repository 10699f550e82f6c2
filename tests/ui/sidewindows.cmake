# The trend's line broken where no reading was taken for a while, and the
# traffic window naming a Modbus TCP line.
hb_window_test(tst_trendgap ${CMAKE_CURRENT_LIST_DIR}/tst_trendgap.cpp)
target_link_libraries(tst_trendgap PRIVATE hygrobench_trend_window) # its code linked in, not the module
hb_window_test(tst_trafficline ${CMAKE_CURRENT_LIST_DIR}/tst_trafficline.cpp)
target_link_libraries(tst_trafficline PRIVATE hb_simlink)
