# End-to-end tests: the real hygrobench process, observed and driven through a
# probe preloaded into it, against the simulated sensor and a foreign server.

find_package(Qt6 REQUIRED COMPONENTS Network)

add_library(hygrobench_probe SHARED ${CMAKE_CURRENT_LIST_DIR}/probe/Probe.cpp)
target_link_libraries(hygrobench_probe PRIVATE Qt6::Widgets Qt6::Network)

# Debian's interpreter, where python3-pymodbus is installed, before any other.
find_program(HB_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HB_PYTHON3)
    find_program(HB_PYTHON3 python3 REQUIRED)
endif()

set(HB_E2E_ENV
    "HYGROBENCH_EXE=$<TARGET_FILE:hygrobench>"
    "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
    "QT_QPA_PLATFORM=offscreen"
    "PYTHONDONTWRITEBYTECODE=1")
if(TARGET sensor-sim)
    list(APPEND HB_E2E_ENV "HYGROBENCH_SIM=$<TARGET_FILE:sensor-sim>")
endif()

function(hb_e2e_test name)
    add_test(NAME e2e_${name}
             COMMAND ${HB_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/test_${name}.py -v
             WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR})
    set_tests_properties(e2e_${name} PROPERTIES
        ENVIRONMENT "${HB_E2E_ENV}" SKIP_RETURN_CODE 77 TIMEOUT 300)
endfunction()

hb_e2e_test(interop_pymodbus)
if(TARGET sensor-sim)
    foreach(name startup query polling device faults line traffic recording)
        hb_e2e_test(${name})
    endforeach()
endif()
