# Automation types, error info, temporary folder and processes.
foreach(t bstr variant safearray errorinfo tempdir process)
  tlvd_add_test(win_${t}_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/${t}_test.cpp LIBS tlvd_win)
endforeach()

# Every program of the build answers --help without touching a site.
tlvd_add_test(win_help_test SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/tests/help_test.cpp LIBS tlvd_win)
add_dependencies(win_help_test tl tlload tlstore_probe vd vdauto_probe trigger_probe tlvdidl tlvdrc tlvdreg tlvdregsvr
  win_registry_helper atl_sample_client tlvdint_adder tlvdint_demo_client tltrigger_coci tltrigger_unco
  foundation_env_probe perlext_token_helper)
if(TLVD_BENCH)
  add_dependencies(win_help_test vd_bench_noop bench_cxx_noop)
  target_compile_definitions(win_help_test PRIVATE TLVD_BENCH_PROGRAMS)
endif()
