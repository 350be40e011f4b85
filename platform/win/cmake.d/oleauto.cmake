# Automation types, error info, temporary folder, processes, files, text conversion and the include check.
foreach(t bstr variant safearray errorinfo tempdir process fileapi stringapiset processthreadsapi include_check)
  tlvd_add_test(win_${t}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/${t}_test.cpp LIBS tlvd_win)
endforeach()
