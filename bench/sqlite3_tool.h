// The sqlite3 command-line tool as a process of its own, selecting rows from
// a store file: the floor the benchmarks compare their listings against.
#pragma once

#include "core/process.h"

#include <benchmark/benchmark.h>

#include <filesystem>

namespace bench {

// Runs the select on the file once per iteration; the counter gets the
// number of rows, and a wrong number skips the benchmark with an error.
inline void sqlite3_tool(benchmark::State& state, const std::filesystem::path& file, const char* select,
                         int expected, const char* counter) {
    core::ProcessOptions o("/usr/bin/sqlite3", {file.string(), select});
    o.capture_output = true;
    size_t rows = 0;
    for (auto _ : state) {
        core::ProcessResult r = core::run_process(o);
        rows = 0;
        for (char c : r.output) rows += c == '\n';
        if (r.exit_code != 0 || rows != size_t(expected)) state.SkipWithError("wrong answer");
    }
    state.counters[counter] = double(rows);
}

}  // namespace bench
