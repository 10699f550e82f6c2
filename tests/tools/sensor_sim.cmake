# The simulated sensor, driven through its pty with whole frames, and checked
# against Modbus clients written elsewhere.
hb_core_test(tst_sensor_sim ${CMAKE_CURRENT_LIST_DIR}/tst_sensor_sim.cpp)
target_compile_definitions(tst_sensor_sim PRIVATE SENSOR_SIM_PATH="$<TARGET_FILE:sensor-sim>")
target_include_directories(tst_sensor_sim PRIVATE ${PROJECT_SOURCE_DIR}/tools/sensor-sim)
add_dependencies(tst_sensor_sim sensor-sim)

hb_core_test(tst_sensor_climate ${CMAKE_CURRENT_LIST_DIR}/tst_sensor_climate.cpp
        ${PROJECT_SOURCE_DIR}/tools/sensor-sim/Climate.cpp)
target_include_directories(tst_sensor_climate PRIVATE ${PROJECT_SOURCE_DIR}/tools/sensor-sim)

# Debian's own interpreter, where the packaged pymodbus lives.
find_program(HB_SYSTEM_PYTHON3 python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT HB_SYSTEM_PYTHON3)
    find_program(HB_SYSTEM_PYTHON3 python3)
endif()
foreach(client pymodbus mbpoll)
    add_test(NAME sensor_sim_interop_${client}
             COMMAND ${HB_SYSTEM_PYTHON3} ${CMAKE_CURRENT_LIST_DIR}/interop_${client}.py
                     $<TARGET_FILE:sensor-sim>)
    set_tests_properties(sensor_sim_interop_${client} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120
                         ENVIRONMENT PYTHONDONTWRITEBYTECODE=1)
endforeach()
