# Registry, modules and resources: tests, test fixtures and tools.
add_executable(win_registry_helper ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures/registry_helper.cpp)
target_link_libraries(win_registry_helper PRIVATE tlvd_win)

tlvd_add_test(win_registry_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/registry_test.cpp LIBS tlvd_win SQLite::SQLite3)
target_compile_definitions(win_registry_test PRIVATE REGISTRY_HELPER="$<TARGET_FILE:win_registry_helper>")
add_dependencies(win_registry_test win_registry_helper)

# The registry tool.
add_executable(tlvdreg ${CMAKE_CURRENT_SOURCE_DIR}/tools/reg/tlvdreg.cpp)
target_link_libraries(tlvdreg PRIVATE tlvd_win)
target_compile_definitions(win_registry_test PRIVATE TLVDREG="$<TARGET_FILE:tlvdreg>")
add_dependencies(win_registry_test tlvdreg)
