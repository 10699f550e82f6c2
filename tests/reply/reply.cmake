hb_core_test(tst_reply ${CMAKE_CURRENT_LIST_DIR}/tst_reply.cpp)
