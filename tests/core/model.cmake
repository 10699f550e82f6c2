# The designed window's model over the scripted line, with no window.
set(HB_MODEL_TESTS ${CMAKE_CURRENT_LIST_DIR}/model)
hb_core_test(tst_query ${HB_MODEL_TESTS}/tst_query.cpp ${HB_MODEL_TESTS}/MeasureFixture.h)
hb_core_test(tst_polling ${HB_MODEL_TESTS}/tst_polling.cpp ${HB_MODEL_TESTS}/MeasureFixture.h)
hb_core_test(tst_reply ${HB_MODEL_TESTS}/tst_reply.cpp ${HB_MODEL_TESTS}/MeasureFixture.h)
hb_core_test(tst_address ${HB_MODEL_TESTS}/tst_address.cpp ${HB_MODEL_TESTS}/DeviceState.h)
hb_core_test(tst_calibration ${HB_MODEL_TESTS}/tst_calibration.cpp ${HB_MODEL_TESTS}/DeviceState.h)
hb_core_test(tst_startup ${HB_MODEL_TESTS}/tst_startup.cpp)
hb_core_test(tst_portselection ${HB_MODEL_TESTS}/tst_portselection.cpp
             ${CMAKE_CURRENT_SOURCE_DIR}/support/CommSetFiles.h)
