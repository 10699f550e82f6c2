hb_core_test(tst_portselection ${CMAKE_CURRENT_LIST_DIR}/tst_portselection.cpp
             ${CMAKE_CURRENT_LIST_DIR}/../state/CommSetFiles.h)
