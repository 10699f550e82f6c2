# End-to-end tests: the real hygrobench process, observed and driven through a
# probe preloaded into it, against the simulated sensor and a foreign server.

set(HB_E2E_ENV
    "HYGROBENCH_EXE=$<TARGET_FILE:hygrobench>"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
    "QT_QPA_PLATFORM=offscreen")
if(TARGET sensor-sim)
    list(APPEND HB_E2E_ENV "HYGROBENCH_SIM=$<TARGET_FILE:sensor-sim>")
endif()

set(HB_E2E_TESTS interop_pymodbus)
if(TARGET sensor-sim)
    list(APPEND HB_E2E_TESTS startup query polling device faults line traffic recording reach)
endif()
foreach(name ${HB_E2E_TESTS})
    hb_python_test(e2e_${name} ${CMAKE_CURRENT_LIST_DIR}/test_${name}.py ARGS -v ENVIRONMENT ${HB_E2E_ENV}
                   WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
endforeach()
