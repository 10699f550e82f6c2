# The simulated sensors in process: a Link on the simulator's own pure pieces,
# a library any test may link (a target is found wherever it is defined).
# Built where tools/ is (POSIX).
if(NOT TARGET sensor_sim_core)
    return()
endif()

add_library(hb_simlink STATIC ${PROJECT_SOURCE_DIR}/tests/support/SimLink.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/SimLink.h)
target_include_directories(hb_simlink PUBLIC ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(hb_simlink PUBLIC hygrobench_core sensor_sim_core)
target_link_libraries(hb_simlink PRIVATE hygrobench_compiler_settings)

hb_core_test(tst_simlink ${CMAKE_CURRENT_LIST_DIR}/tst_simlink.cpp)
target_link_libraries(tst_simlink PRIVATE hb_simlink)
