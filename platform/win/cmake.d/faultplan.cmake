# The fault plan: its tool and its tests.
add_executable(tlvdfault ${CMAKE_CURRENT_SOURCE_DIR}/tools/fault/tlvdfault.cpp)
target_link_libraries(tlvdfault PRIVATE tlvd_win)

tlvd_add_test(win_faultplan_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/faultplan_test.cpp
  LIBS tlvd_win SQLite::SQLite3)
target_compile_definitions(win_faultplan_test PRIVATE TLVDFAULT="$<TARGET_FILE:tlvdfault>")
add_dependencies(win_faultplan_test tlvdfault)
