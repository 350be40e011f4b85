tlvd_add_test(win_guid_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/guid_test.cpp LIBS tlvd_win)
