# The core links Qt Core alone: a test of it loads no Gui, Widgets or SerialPort.
add_test(NAME core_links_qt_core_only
         COMMAND sh -c "ldd \"$1\" | grep -q libQt6Core && ! ldd \"$1\" | grep -E 'libQt6(Gui|Widgets|SerialPort)'"
                 sh $<TARGET_FILE:tst_exchange>)

hb_core_test(tst_exchange ${CMAKE_CURRENT_LIST_DIR}/tst_exchange.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/ModelFixture.h)
hb_core_test(tst_settingspath ${CMAKE_CURRENT_LIST_DIR}/tst_settingspath.cpp)
hb_core_test(tst_fileguard ${CMAKE_CURRENT_LIST_DIR}/tst_fileguard.cpp)
hb_core_test(tst_quitsignals ${CMAKE_CURRENT_LIST_DIR}/tst_quitsignals.cpp)
hb_core_test(tst_master ${CMAKE_CURRENT_LIST_DIR}/tst_master.cpp)
hb_core_test(tst_numbers ${CMAKE_CURRENT_LIST_DIR}/tst_numbers.cpp)
hb_core_test(tst_frames ${CMAKE_CURRENT_LIST_DIR}/tst_frames.cpp)
hb_core_test(tst_portoptions ${CMAKE_CURRENT_LIST_DIR}/tst_portoptions.cpp)
hb_core_test(tst_receivebuffer ${CMAKE_CURRENT_LIST_DIR}/tst_receivebuffer.cpp)
hb_core_test(tst_commsettings ${CMAKE_CURRENT_LIST_DIR}/tst_commsettings.cpp ${CMAKE_CURRENT_SOURCE_DIR}/support/CommSetFiles.h)
hb_core_test(tst_recorder ${CMAKE_CURRENT_LIST_DIR}/tst_recorder.cpp)
