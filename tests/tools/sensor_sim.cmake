# The simulated sensor, driven through its pty with whole frames, and checked
# against Modbus clients written elsewhere. Built where tools/ is (POSIX).
if(NOT TARGET sensor-sim)
    return()
endif()

hb_core_test(tst_sensor_sim ${CMAKE_CURRENT_LIST_DIR}/tst_sensor_sim.cpp)
target_compile_definitions(tst_sensor_sim PRIVATE SENSOR_SIM_PATH="$<TARGET_FILE:sensor-sim>")
target_link_libraries(tst_sensor_sim PRIVATE sensor_sim_core)
add_dependencies(tst_sensor_sim sensor-sim)

hb_core_test(tst_sensor_climate ${CMAKE_CURRENT_LIST_DIR}/tst_sensor_climate.cpp)
target_link_libraries(tst_sensor_climate PRIVATE sensor_sim_core)

foreach(client pymodbus mbpoll)
    hb_python_test(sensor_sim_interop_${client} ${CMAKE_CURRENT_LIST_DIR}/interop_${client}.py
                   ARGS $<TARGET_FILE:sensor-sim> TIMEOUT 120)
endforeach()
