# Benchmark of a checkin through the trigger programs (bench_triggers).
find_package(benchmark REQUIRED)
add_executable(triggers_bench ${CMAKE_SOURCE_DIR}/bench/triggers_bench.cpp)
set_target_properties(triggers_bench PROPERTIES OUTPUT_NAME bench_triggers)
target_link_libraries(triggers_bench PRIVATE tlvd_vdstore tlvd_vdbase tlvd_atl vdauto_testing SQLite::SQLite3
  benchmark::benchmark GTest::gtest)
tracklow_use_testing(triggers_bench)
target_compile_definitions(triggers_bench PRIVATE TLVDINT_MODULE="$<TARGET_FILE:TLVDInt>"
  COCI_RESOURCES_MODULE="$<TARGET_FILE:tltrigger_coci_resources>")
add_dependencies(triggers_bench tltrigger_coci tltrigger_unco TLVDInt vd vdauto tracklow_automation bench_cxx_noop)
# A C++ program that does nothing, with the C++ runtime loaded.
add_executable(bench_cxx_noop ${CMAKE_SOURCE_DIR}/bench/noop/cxx_noop.cpp)
target_link_options(bench_cxx_noop PRIVATE -Wl,--no-as-needed)
target_compile_definitions(triggers_bench PRIVATE CXX_NOOP="$<TARGET_FILE:bench_cxx_noop>")
