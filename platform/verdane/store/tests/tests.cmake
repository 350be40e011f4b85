# Tests of the store, the interpreter and the trigger mechanism. The trigger
# probe lands in the build's bin folder, which the tests give as the
# installation's program folder.
add_executable(trigger_probe ${CMAKE_CURRENT_LIST_DIR}/trigger_probe.cpp)
target_link_libraries(trigger_probe PRIVATE tlvd_vdstore)

foreach(t store cmd trigger)
  tlvd_add_test(vdstore_${t}_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/${t}_test.cpp LIBS tlvd_vdstore)
  add_dependencies(vdstore_${t}_test vd trigger_probe)
endforeach()
