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

# The resource compiler: standalone, so that it builds before the platform library.
add_executable(tlvdrc ${CMAKE_CURRENT_SOURCE_DIR}/tools/rc/tlvdrc.cpp ${CMAKE_CURRENT_SOURCE_DIR}/src/strconv.cpp)
target_include_directories(tlvdrc PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/formats)

# A module for the loader and resource tests, with a data file that replaces its texts.
set(win_fixtures ${CMAKE_CURRENT_SOURCE_DIR}/tests/fixtures)
add_library(win_test_module MODULE ${win_fixtures}/test_module.cpp)
target_link_libraries(win_test_module PRIVATE tlvd_win)
tlvd_resources(win_test_module ${win_fixtures}/test_module.rc)
set(win_test_datafile ${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/win_test_module.res)
tlvd_resource_datafile(win_test_module_texts ${win_fixtures}/replacement.rc ${win_test_datafile})

tlvd_add_test(win_module_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/module_test.cpp LIBS tlvd_win)
tlvd_add_test(win_resource_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/resource_test.cpp LIBS tlvd_win)
tlvd_resources(win_resource_test ${win_fixtures}/program.rc)
foreach(t win_module_test win_resource_test)
  add_dependencies(${t} win_test_module win_test_module_texts tlvdrc)
  target_compile_definitions(${t} PRIVATE
    TEST_MODULE="$<TARGET_FILE:win_test_module>"
    TEST_DATAFILE="${win_test_datafile}"
    TEST_FIXTURES="${win_fixtures}"
    TLVDRC="$<TARGET_FILE:tlvdrc>")
endforeach()
