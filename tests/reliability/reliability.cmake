# Reliability tests of the real hygrobench process against the simulated
# sensor: the fault matrix, the soak, comm.set under SIGKILL, and comm.set on a
# full disk or as something other than a regular file.
# The full soak: HB_SOAK_POLLS=10000 ctest -R reliability_soak --output-on-failure
# (about nine minutes; without the variable it runs 1,000 polls).

find_package(Qt6 REQUIRED COMPONENTS Network)

# The probe and the interpreter (HB_PYTHON3) come from the end-to-end tests.
if(NOT TARGET sensor-sim OR NOT TARGET hygrobench_probe OR NOT HB_PYTHON3)
    return()
endif()

# Read Timer2's state from inside the program, preloaded beside the probe.
add_library(hygrobench_timerpeek SHARED ${CMAKE_CURRENT_LIST_DIR}/TimerPeek.cpp)
target_link_libraries(hygrobench_timerpeek PRIVATE Qt6::Widgets Qt6::Network)

set(HB_REL_ENV
    "HYGROBENCH_EXE=$<TARGET_FILE:hygrobench>"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
    "HYGROBENCH_TIMERPEEK=$<TARGET_FILE:hygrobench_timerpeek>"
    "HYGROBENCH_SIM=$<TARGET_FILE:sensor-sim>"
    "QT_QPA_PLATFORM=offscreen"
    "PYTHONDONTWRITEBYTECODE=1")

function(hb_reliability_test name timeout)
    add_test(NAME reliability_${name}
             COMMAND ${HB_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/test_${name}.py -v
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(reliability_${name} PROPERTIES
        ENVIRONMENT "${HB_REL_ENV}" SKIP_RETURN_CODE 77 TIMEOUT ${timeout})
endfunction()

hb_reliability_test(fault_matrix 420)
hb_reliability_test(soak 1200)
hb_reliability_test(commset_crash 300)
hb_reliability_test(settings_faults 300)
hb_reliability_test(file_faults 600)
hb_reliability_test(noisy_line 900)
