# FakeComm.h declares a QObject, so it is listed for moc with the tests that use it.
set(HB_DEVICE_FAKE ${CMAKE_CURRENT_LIST_DIR}/../support/FakeComm.h)
hb_test(tst_address ${CMAKE_CURRENT_LIST_DIR}/tst_address.cpp ${HB_DEVICE_FAKE})
hb_test(tst_calibration ${CMAKE_CURRENT_LIST_DIR}/tst_calibration.cpp ${HB_DEVICE_FAKE})
hb_test(tst_device_pty ${CMAKE_CURRENT_LIST_DIR}/tst_device_pty.cpp)
