# The build recipe.
#
# A component is a folder with a CMakeLists.txt, named by one plain
# add_subdirectory() line in its parent (the root lists the top folders in
# dependency order). It defines its libraries, modules and programs, and adds
# its tests with add_subdirectory(tests).
#
# A test program is one tlvd_add_test() line in the component's
# tests/CMakeLists.txt, beside the fixtures (helper programs, modules, data
# files) only its tests use. Perl scripts are one tlvd_add_prove_test() line
# each.
#
# A fuzz target is one tlvd_add_fuzz_target() line in tests/fuzz/CMakeLists.txt:
# <name>.cpp defines LLVMFuzzerTestOneInput, <name>/corpus holds its seed
# inputs and <name>/crashes every input that ever crashed it.
#
# A benchmark is an executable named bench_<name> in bench/CMakeLists.txt
# (scripts/bench.sh runs every bin/bench_*).
#
# An automation interface is one tlvd_interface() call beside its description
# (TlvdIdl.cmake): the server links the target and adds
# tlvd_interface_glue(server interface); a client links the target alone.
# Resources are tlvd_resources() (TlvdResources.cmake).
#
# Every link is written where the target is made: the helpers add no
# libraries to the targets they are given.
include(GoogleTest)
include(${CMAKE_CURRENT_LIST_DIR}/TlvdResources.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/TlvdIdl.cmake)

# The CTest label of a component is its top-level folder.
function(tlvd_label out)
  file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" top "${rel}")
  set(${out} ${top} PARENT_SCOPE)
endfunction()

# The environment every test runs in, followed by the test's own entries.
function(tlvd_test_env out)
  set(${out} "TLVD_BUILD_DIR=${CMAKE_BINARY_DIR}" "TLVD_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "TLVD_UI=script" ${ARGN}
      PARENT_SCOPE)
endfunction()

# tlvd_add_test(NAME SOURCES a.cpp b.cpp LIBS x y [ENV K=V ...])
# Builds one GoogleTest program and registers each of its tests with CTest
# under the component's label.
function(tlvd_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main tlvd_testing)
  tlvd_label(label)
  tlvd_test_env(env ${T_ENV})
  # The environment goes through an env wrapper: a list in PROPERTIES would
  # be split into separate properties and only its first entry set.
  set_property(TARGET ${name} PROPERTY CROSSCOMPILING_EMULATOR ${CMAKE_COMMAND} -E env ${env})
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${label} TIMEOUT 300)
endfunction()

# tlvd_add_prove_test(NAME script.t [ENV K=V ...])
# Registers one Perl test script, run by prove with the machine's
# interpreter, under the component's label.
function(tlvd_add_prove_test name script)
  cmake_parse_arguments(T "" "" "ENV" ${ARGN})
  find_program(PROVE_EXECUTABLE prove REQUIRED)
  get_filename_component(script ${script} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  tlvd_label(label)
  tlvd_test_env(env ${T_ENV})
  add_test(NAME ${name} COMMAND ${PROVE_EXECUTABLE} -v ${script})
  set_tests_properties(${name} PROPERTIES LABELS ${label} ENVIRONMENT "${env}" TIMEOUT 300)
endfunction()

# tlvd_add_fuzz_target(NAME LIBS x y [INCLUDE dir...])
# With TLVD_FUZZ, builds the libFuzzer program fuzz_<name> (make fuzz runs
# it). Otherwise builds fuzz_<name>_replay, which runs the target over its
# corpus and crashes folders, and registers it as one CTest test.
function(tlvd_add_fuzz_target name)
  cmake_parse_arguments(F "" "" "LIBS;INCLUDE" ${ARGN})
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  if(TLVD_FUZZ)
    set(target fuzz_${name})
    add_executable(${target} ${name}.cpp)
    target_link_options(${target} PRIVATE -fsanitize=fuzzer)
    add_dependencies(tlvd_fuzz_targets ${target})
  else()
    set(target fuzz_${name}_replay)
    add_executable(${target} ${name}.cpp replay.cpp)
    tlvd_label(label)
    tlvd_test_env(env)
    add_test(NAME ${target} COMMAND ${target} ${dir}/corpus ${dir}/crashes)
    set_tests_properties(${target} PROPERTIES LABELS ${label} ENVIRONMENT "${env}" TIMEOUT 300)
  endif()
  target_include_directories(${target} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${F_INCLUDE})
  target_link_libraries(${target} PRIVATE ${F_LIBS})
endfunction()
