# The scan for an unknown address and rate, over the simulated sensors in process.
hb_core_test(tst_scanner ${CMAKE_CURRENT_LIST_DIR}/tst_scanner.cpp)
target_link_libraries(tst_scanner PRIVATE hb_simlink)
