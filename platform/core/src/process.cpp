#include "core/process.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace core {

namespace {

// This process's environment with the options' additions (a name given
// there replaces the inherited entry of that name).
std::vector<std::string> child_environment(const ProcessOptions& options) {
    std::vector<std::string> out;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& [k, v] : options.env) replaced = replaced || k == name;
        for (const std::string& k : options.unset_env) replaced = replaced || k == name;
        if (!replaced) out.push_back(entry);
    }
    for (const auto& [k, v] : options.env) out.push_back(k + "=" + v);
    return out;
}

}  // namespace

pid_t start_process(const ProcessOptions& options, int* error, int* out_fd) {
    int dummy = 0;
    if (!error) error = &dummy;
    *error = 0;
    if (!options.program.is_absolute()) {
        *error = EINVAL;
        return -1;
    }
    for (const auto& [k, v] : options.env) {
        if (k.empty() || k.find('=') != std::string::npos) {
            *error = EINVAL;
            return -1;
        }
    }
    const std::string program = options.program.string();
    std::vector<std::string> env = child_environment(options);
    std::vector<char*> argv, envp;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdin_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdin_fd, STDIN_FILENO);
    if (options.stdout_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stdout_fd, STDOUT_FILENO);
    if (options.stderr_fd >= 0) posix_spawn_file_actions_adddup2(&actions, options.stderr_fd, STDERR_FILENO);
    int pipefd[2] = {-1, -1};
    if (out_fd) {
        if (::pipe2(pipefd, O_CLOEXEC) != 0) {
            *error = errno;
            posix_spawn_file_actions_destroy(&actions);
            return -1;
        }
        posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
        if (options.merge_error) posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDERR_FILENO);
    }
    if (!options.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.cwd.c_str());

    pid_t pid = -1;
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (out_fd) ::close(pipefd[1]);
    if (rc != 0) {
        if (out_fd) ::close(pipefd[0]);
        *error = rc;
        return -1;
    }
    if (out_fd) *out_fd = pipefd[0];
    return pid;
}

ProcessResult wait_process(pid_t pid) {
    ProcessResult r;
    r.started = true;
    int status = 0;
    pid_t got;
    while ((got = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    if (got < 0) {
        r.error = errno;
        return r;
    }
    if (WIFEXITED(status)) {
        r.exit_code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        r.signal = WTERMSIG(status);
        r.exit_code = 128 + r.signal;
    }
    return r;
}

ProcessResult run_process(const ProcessOptions& options) {
    int error = 0, fd = -1;
    const pid_t pid = start_process(options, &error, options.capture_output ? &fd : nullptr);
    if (pid < 0) {
        ProcessResult r;
        r.error = error;
        return r;
    }
    std::string output;
    if (fd >= 0) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n > 0) {
                output.append(buf, size_t(n));
            } else if (n == 0 || errno != EINTR) {
                break;
            }
        }
        ::close(fd);
    }
    ProcessResult r = wait_process(pid);
    r.output = std::move(output);
    return r;
}

}  // namespace core
