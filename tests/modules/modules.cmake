# Finding and loading the programs' modules: the loader against a module of
# another version (built here), and copies of the programs without their
# modules.
hb_core_test(tst_moduleloader ${CMAKE_CURRENT_LIST_DIR}/tst_moduleloader.cpp)
target_link_libraries(tst_moduleloader PRIVATE hygrobench_modules)
add_library(hb_wrong_version_module MODULE ${CMAKE_CURRENT_LIST_DIR}/wrong_version_module.cpp)
target_link_libraries(hb_wrong_version_module PRIVATE Qt6::Core hygrobench_compiler_settings)
set_target_properties(hb_wrong_version_module PROPERTIES PREFIX "" OUTPUT_NAME hb-wrong-version
                      CXX_VISIBILITY_PRESET hidden LIBRARY_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:tst_moduleloader>)
target_include_directories(hb_wrong_version_module PRIVATE ${PROJECT_SOURCE_DIR}/src)
add_dependencies(tst_moduleloader hb_wrong_version_module)
target_compile_definitions(tst_moduleloader PRIVATE
    HB_WRONG_VERSION_MODULE="$<TARGET_FILE_NAME:hb_wrong_version_module>")

if(TARGET sensor-sim)
    hb_python_test(modules_missing ${CMAKE_CURRENT_LIST_DIR}/test_modules_missing.py ARGS -v
                   WORKING_DIRECTORY ${CMAKE_CURRENT_LIST_DIR} ENVIRONMENT
        "HYGROBENCH_CLI=$<TARGET_FILE:hygrobench-cli>"
        "HYGROBENCH_EXE=$<TARGET_FILE:hygrobench>"
        "HYGROBENCH_PROBE=$<TARGET_FILE:hygrobench_probe>"
        "HYGROBENCH_SIM=$<TARGET_FILE:sensor-sim>"
        "QT_QPA_PLATFORM=offscreen")
endif()
