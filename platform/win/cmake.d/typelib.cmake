# Type libraries: the interface generator, its tests and the runtime's tests.
add_executable(tlvdidl ${CMAKE_CURRENT_SOURCE_DIR}/tools/idl/tlvdidl.cpp)
target_include_directories(tlvdidl PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/include ${CMAKE_CURRENT_SOURCE_DIR}/formats)

set(win_idl ${CMAKE_CURRENT_SOURCE_DIR}/tests/idl)
set(win_tlb_dir ${CMAKE_CURRENT_BINARY_DIR}/typelib_tests)

tlvd_add_test(win_dispatch_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/dispatch_test.cpp LIBS tlvd_win)
tlvd_idl(win_dispatch_test ${win_idl}/shapes.idl TLB_OUTPUT ${win_tlb_dir}/dispatch/shapes.tlb)
target_compile_definitions(win_dispatch_test PRIVATE SHAPES_TLB="${win_tlb_dir}/dispatch/shapes.tlb")
tlvd_idl(win_dispatch_test ${win_idl}/counter.idl TLB_OUTPUT ${win_tlb_dir}/dispatch/counter.tlb)

# A layout of IShape other than the compiled one, as a type library only.
set(win_changed_tlb ${win_tlb_dir}/shapes_changed.tlb)
add_custom_command(OUTPUT ${win_changed_tlb}
  COMMAND tlvdidl --tlb ${win_changed_tlb} ${win_idl}/shapes_changed.idl
  DEPENDS tlvdidl ${win_idl}/shapes_changed.idl
  COMMENT "Generating shapes_changed.tlb"
  VERBATIM)
add_custom_target(win_typelib_test_data DEPENDS ${win_changed_tlb})

# A module carrying glue of that other layout, loaded and unloaded by the test.
add_library(win_typelib_glue_module MODULE)
tlvd_idl(win_typelib_glue_module ${win_idl}/shapes_changed.idl TLB_OUTPUT ${win_tlb_dir}/glue_module/shapes_changed.tlb)

tlvd_add_test(win_typelib_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/typelib_test.cpp LIBS tlvd_win)
tlvd_idl(win_typelib_test ${win_idl}/shapes.idl TLB_OUTPUT ${win_tlb_dir}/typelib/shapes.tlb)
# The loaded form of a type library is tested from the inside.
target_include_directories(win_typelib_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
add_dependencies(win_typelib_test win_typelib_test_data tlvdidl win_typelib_glue_module)
target_compile_definitions(win_typelib_test PRIVATE
  SHAPES_TLB="${win_tlb_dir}/typelib/shapes.tlb"
  CHANGED_TLB="${win_changed_tlb}"
  TLVDIDL="$<TARGET_FILE:tlvdidl>"
  GLUE_MODULE="$<TARGET_FILE:win_typelib_glue_module>"
  TEST_IDL_DIR="${win_idl}")
