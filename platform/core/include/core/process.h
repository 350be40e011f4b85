// Starting programs (by absolute path, with an argument vector, never through
// a shell) and waiting for them.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace core {

struct ProcessOptions {
    ProcessOptions() = default;
    ProcessOptions(std::filesystem::path program_, std::vector<std::string> args_ = {})
        : program(std::move(program_)), args(std::move(args_)) {}

    std::filesystem::path program;   // absolute; a relative path is refused (no search)
    std::vector<std::string> args;   // argv[1..]; argv[0] is the program path
    std::vector<std::pair<std::string, std::string>> env;  // added to, or replacing in, this environment
    std::vector<std::string> unset_env;  // names left out of the inherited environment
    std::filesystem::path cwd;       // empty: this process's working directory
    bool capture_output = false;     // collect standard output into ProcessResult::output
    bool merge_error = false;        // with capture_output: standard error is collected with it
    // Descriptors that become the child's standard input, output and error
    // (-1: this process's own); captured output takes precedence.
    int stdin_fd = -1, stdout_fd = -1, stderr_fd = -1;
};

struct ProcessResult {
    bool started = false;  // false: error holds the errno of the failed start
    int error = 0;
    int exit_code = -1;    // the 8-bit exit status, or 128 + signal
    int signal = 0;        // the signal that ended it, 0 when it exited
    std::string output;    // standard output, when captured
};

// Starts the program and answers its pid, or -1 with *error set to an errno.
// With out_fd given, the child's standard output (and, with merge_error, its
// standard error) is a pipe whose read end is stored there (close-on-exec).
pid_t start_process(const ProcessOptions& options, int* error, int* out_fd = nullptr);

// Waits for pid to end (retrying on EINTR).
ProcessResult wait_process(pid_t pid);

// start_process, reading the output when captured, then wait_process.
ProcessResult run_process(const ProcessOptions& options);

}  // namespace core
