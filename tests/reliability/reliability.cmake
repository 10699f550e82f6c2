# Reliability tests of the real hygrobench process against the simulated
# sensor: the fault matrix, the soak, comm.set under SIGKILL, and comm.set on a
# full disk or as something other than a regular file.
# The full soak: HB_SOAK_POLLS=10000 ctest -R reliability_soak --output-on-failure
# (about nine minutes; without the variable it runs 1,000 polls).

if(NOT TARGET sensor-sim)
    return()
endif()

# Read Timer2's state from inside the program, preloaded beside the probe.
add_library(hygrobench_timerpeek SHARED ${CMAKE_CURRENT_LIST_DIR}/TimerPeek.cpp)
target_link_libraries(hygrobench_timerpeek PRIVATE Qt6::Widgets Qt6::Network hygrobench_compiler_settings)

set(HB_REL_ENV
    "HYGROBENCH_EXE=$<TARGET_FILE:hygrobench>"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
    "HYGROBENCH_TIMERPEEK=$<TARGET_FILE:hygrobench_timerpeek>"
    "HYGROBENCH_SIM=$<TARGET_FILE:sensor-sim>"
    "QT_QPA_PLATFORM=offscreen")

function(hb_reliability_test name)
    hb_python_test(reliability_${name} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/test_${name}.py ${ARGN}
                   ARGS -v ENVIRONMENT ${HB_REL_ENV} WORKING_DIRECTORY ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
endfunction()

hb_reliability_test(fault_matrix TIMEOUT 420)
hb_reliability_test(soak TIMEOUT 1200)
hb_reliability_test(commset_crash)
hb_reliability_test(settings_faults)
hb_reliability_test(file_faults TIMEOUT 600)
hb_reliability_test(noisy_line TIMEOUT 900)
