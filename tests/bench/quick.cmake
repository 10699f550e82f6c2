# Every benchmark in its quick mode, so they keep working: the test passes
# when each ran and produced its figures. The figures are judged on nothing;
# a missed goal is no failure. (Left out of the sanitized build: valgrind and
# the sanitizers do not run together, and its timings would mean nothing.)
if(NOT HYGROBENCH_SANITIZE)
    find_program(HB_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
    if(NOT HB_PYTHON3)
        find_program(HB_PYTHON3 python3 REQUIRED)
    endif()
    add_test(NAME bench_quick
             COMMAND ${HB_PYTHON3} ${PROJECT_SOURCE_DIR}/bench/run.py ${CMAKE_BINARY_DIR} --quick
                     --out ${CMAKE_BINARY_DIR}/bench-quick/RESULTS.md)
    # Alone, so that it neither slows the timing-minded tests nor is slowed by them.
    set_tests_properties(bench_quick PROPERTIES TIMEOUT 900 RUN_SERIAL TRUE)
endif()
