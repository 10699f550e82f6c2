# Tests of what the windows show that needs no widget: Qt Gui at most, and no
# QApplication.
function(hb_gui_test name source)
    hb_core_test(${name} ${source} ${ARGN})
    target_link_libraries(${name} PRIVATE hygrobench_gui)
endfunction()

hb_gui_test(tst_fontchoice ${CMAKE_CURRENT_LIST_DIR}/tst_fontchoice.cpp)
hb_gui_test(tst_trafficmodel ${CMAKE_CURRENT_LIST_DIR}/tst_trafficmodel.cpp)
hb_gui_test(tst_axisticks ${CMAKE_CURRENT_LIST_DIR}/tst_axisticks.cpp)
hb_gui_test(tst_placement ${CMAKE_CURRENT_LIST_DIR}/tst_placement.cpp)

# The model's test loads no widgets library.
add_test(NAME gui_links_no_widgets
         COMMAND sh -c "ldd \"$1\" | grep -q libQt6Gui && ! ldd \"$1\" | grep -q libQt6Widgets"
                 sh $<TARGET_FILE:tst_trafficmodel>)
