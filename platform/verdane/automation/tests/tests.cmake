# Tests of the automation server. The probe lands in the build's bin folder,
# which the tests give as the installation's program folder.
add_executable(vdauto_probe ${CMAKE_CURRENT_LIST_DIR}/probe.cpp)
target_link_libraries(vdauto_probe PRIVATE tlvd_atl)

tlvd_add_test(vdauto_test
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/binding_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/errors_test.cpp
          ${CMAKE_CURRENT_LIST_DIR}/trigger_test.cpp
  LIBS vdauto_testing tlvd_atl)
vdauto_client(vdauto_test)
target_compile_definitions(vdauto_test PRIVATE TLVDREGSVR="$<TARGET_FILE:tlvdregsvr>")
add_dependencies(vdauto_test vdauto_probe tlvdregsvr vd)
