# Automation types, error info, temporary folder and processes.
foreach(t bstr variant safearray errorinfo tempdir process)
  tlvd_add_test(win_${t}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/${t}_test.cpp LIBS tlvd_win)
endforeach()
