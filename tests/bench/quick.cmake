# Every benchmark in its quick mode, so they keep working: the test passes
# when each ran and produced its figures. The figures are judged on nothing;
# a missed goal is no failure. (Left out of the sanitized build: valgrind and
# the sanitizers do not run together, and its timings would mean nothing.)
if(NOT HYGROBENCH_SANITIZE)
    # Alone, so that it neither slows the timing-minded tests nor is slowed by them.
    hb_python_test(bench_quick ${PROJECT_SOURCE_DIR}/bench/run.py
                   ARGS ${CMAKE_BINARY_DIR} --quick --out ${CMAKE_BINARY_DIR}/bench-quick/RESULTS.md
                   TIMEOUT 900 RUN_SERIAL)
endif()
