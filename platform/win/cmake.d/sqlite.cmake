tlvd_add_test(win_sqlite_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/sqlite_test.cpp
  LIBS tlvd_win tlvd_testing SQLite::SQLite3)
