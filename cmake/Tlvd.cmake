include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/TlvdResources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TlvdIdl.cmake)

# The CTest label of a component is its top-level folder.
function(tlvd_label out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# tlvd_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [ENV K=V ...])
# Builds one GoogleTest program and registers each of its tests with CTest
# under the component's label.
function(tlvd_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main tlvd_testing)
  tlvd_label(label)
  set(env "TLVD_BUILD_DIR=${CMAKE_BINARY_DIR}" "TLVD_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "TLVD_UI=script" ${T_ENV})
  # The environment goes through an env wrapper: a list in PROPERTIES would
  # be split into separate properties and only its first entry set.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${env})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()
