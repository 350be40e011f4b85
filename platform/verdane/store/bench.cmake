# Benchmark of checkins of many elements in one command, with and without a
# trivial before-checkin trigger (vd_bench_noop, an installation program
# that only exits).
if(TLVD_BENCH)
  find_package(benchmark REQUIRED)
  add_executable(vd_bench_noop ${CMAKE_CURRENT_LIST_DIR}/bench_noop.c)
  add_executable(vd_checkin_bench ${CMAKE_SOURCE_DIR}/bench/vd_checkin_bench.cpp)
  set_target_properties(vd_checkin_bench PROPERTIES OUTPUT_NAME bench_vd_checkin)
  target_link_libraries(vd_checkin_bench PRIVATE tlvd_vdstore benchmark::benchmark)
  add_dependencies(vd_checkin_bench vd_bench_noop)
endif()
