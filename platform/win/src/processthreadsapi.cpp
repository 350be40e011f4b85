// Processes in Windows shape over start_process / wait_process: a command
// line split by the Windows rules, process and thread handles in the kernel
// handle table, waits with a timeout.
#include "win/processthreadsapi.h"

#include "kernel_object.h"
#include "core/process.h"
#include "win/process.h"
#include "core/utf.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

bool blank(char16_t c) { return c == u' ' || c == u'\t'; }

// The command line's tokens. The first (the program's name) ends at a blank
// outside quotes and takes backslashes literally; the others follow the
// quote and backslash rules.
std::vector<std::u16string> split_command_line(std::u16string_view line) {
    std::vector<std::u16string> out;
    size_t i = 0;
    std::u16string name;
    bool quoted = false;
    // Quotes toggle and are dropped, while backslashes are copied: "a b"\c d gives the name a b\c
    // and leaves d for the loop below.
    for (; i < line.size() && (quoted || !blank(line[i])); ++i) {
        if (line[i] == u'"') quoted = !quoted;
        else name += line[i];
    }
    // Added even when empty, so index 0 is the program's name for every line and callers can skip
    // it.
    out.push_back(name);
    for (;;) {
        while (i < line.size() && blank(line[i])) ++i;
        // Trailing blanks end the list without adding an empty argument.
        if (i == line.size()) break;
        std::u16string arg;
        quoted = false;
        while (i < line.size() && (quoted || !blank(line[i]))) {
            // The run of backslashes is counted first because its meaning depends on whether a
            // quote follows it.
            size_t slashes = 0;
            while (i < line.size() && line[i] == u'\\') ++slashes, ++i;
            if (i < line.size() && line[i] == u'"') {
                // Before a quote each pair gives one backslash, and an odd one left over makes the
                // quote literal: \\\" gives \".
                arg.append(slashes / 2, u'\\');
                if (slashes % 2) {
                    arg += u'"';
                } else if (quoted && i + 1 < line.size() && line[i + 1] == u'"') {
                    // A doubled quote inside quotes gives one literal quote and quoting stays on,
                    // so "a""b" gives a"b. The extra step here passes the first quote of the pair.
                    arg += u'"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
                ++i;
            } else {
                // With no quote after them, backslashes stand for themselves. The character that
                // follows is left to the next round, since it may be a blank that ends the
                // argument.
                arg.append(slashes, u'\\');
                if (slashes == 0 && i < line.size()) arg += line[i++];
            }
        }
        // Reached for "" as well, which therefore passes an empty argument.
        out.push_back(arg);
    }
    return out;
}

// The entries of an environment block, each "name=value".
template <class Char>
std::vector<std::string> environment_block(const Char* block) {
    std::vector<std::string> out;
    // An empty entry ends the block, so a block that starts with a terminator gives no entries.
    for (const Char* p = block; *p;) {
        const std::basic_string<Char> entry(p);
        if constexpr (sizeof(Char) == 1) out.push_back(entry);
        else out.push_back(core::to_utf8(entry));
        p += entry.size() + 1;
    }
    return out;
}

// A started process: reaped at most once, by whichever call sees it end.
struct ProcessState {
    explicit ProcessState(pid_t pid_) : pid(pid_) {}
    ~ProcessState() {
        // Zero milliseconds means one poll: an exit that already happened is collected, but a
        // running process does not hold up the destructor.
        if (!ended) ended_within(0);
    }

    // Whether the process ended within ms milliseconds (INFINITE: waits).
    // False with *error set when it cannot be waited for.
    bool ended_within(DWORD ms, DWORD* error = nullptr) {
        // Held from the check through the reaping, so calls through different handles cannot both
        // reap the process.
        std::lock_guard<std::mutex> lock(mutex);
        if (ended) return true;
        // A timed wait goes on to wait_process only after the exit was seen; INFINITE skips the
        // polling and blocks there instead.
        if (ms != INFINITE && !exits_within(ms, error)) return false;
        const core::ProcessResult r = core::wait_process(pid);
        if (r.error) {
            if (error) *error = win::kernel::error_from_errno(r.error);
            return false;
        }
        // From here on calls answer from the stored code and leave the pid alone, which the system
        // may give to another process once it is reaped.
        ended = true;
        exit_code = DWORD(r.exit_code);
        return true;
    }

    // Polls, without reaping, until the process has exited or ms passed.
    bool exits_within(DWORD ms, DWORD* error) {
        // The steady clock keeps the timeout right when the system time is changed.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        DWORD pause = 1;
        for (;;) {
            // Cleared on each round: with WNOHANG, waitid also succeeds when nothing has exited,
            // and only a nonzero si_pid tells the two apart.
            siginfo_t info{};
            // WNOWAIT leaves the child waitable, so wait_process can still fetch its exit code.
            if (::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0) {
                if (errno == EINTR) continue;
                if (error) *error = win::kernel::error_from_errno(errno);
                return false;
            }
            if (info.si_pid != 0) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now()).count();
            // Tested after the poll, so a timeout of 0 still looks once. Leaving *error untouched
            // marks this as a timeout, not a failure.
            if (left <= 0) return false;
            // The pauses run 1, 2, 4, 8, then 10 ms, each cut to the time left so the sleep does
            // not aim past the deadline.
            Sleep(std::min<DWORD>(pause, DWORD(left)));
            pause = std::min<DWORD>(pause * 2, 10);
        }
    }

    const pid_t pid;
    std::mutex mutex;
    bool ended = false;
    DWORD exit_code = STILL_ACTIVE;
};

// The process and thread handles share one state, so both see the same end, and it lives until the
// last of them is gone.
struct ProcessHandle : win::kernel::Object {
    explicit ProcessHandle(std::shared_ptr<ProcessState> s) : state(std::move(s)) {}
    std::shared_ptr<ProcessState> state;
};

// The main thread: waitable like its process, which it ends with.
struct ThreadHandle : ProcessHandle {
    using ProcessHandle::ProcessHandle;
};

}  // namespace

// The program comes from lpApplicationName alone; the command line supplies just the arguments
// after its first token. Of the creation flags, only CREATE_UNICODE_ENVIRONMENT is looked at.
BOOL CreateProcessW(LPCWSTR lpApplicationName, LPWSTR lpCommandLine, LPSECURITY_ATTRIBUTES /*lpProcessAttributes*/,
                    LPSECURITY_ATTRIBUTES /*lpThreadAttributes*/, BOOL /*bInheritHandles*/, DWORD dwCreationFlags,
                    LPVOID lpEnvironment, LPCWSTR lpCurrentDirectory, LPSTARTUPINFOW lpStartupInfo,
                    LPPROCESS_INFORMATION lpProcessInformation) {
    if (!lpApplicationName || !lpStartupInfo || !lpProcessInformation) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    core::ProcessOptions options;
    // The objects stay alive (and their descriptors open) until the start.
    std::shared_ptr<win::kernel::Object> standard[3];
    if (lpStartupInfo->dwFlags & STARTF_USESTDHANDLES) {
        const HANDLE handles[3] = {lpStartupInfo->hStdInput, lpStartupInfo->hStdOutput, lpStartupInfo->hStdError};
        int* fds[3] = {&options.stdin_fd, &options.stdout_fd, &options.stderr_fd};
        // With the flag set, all three handles must have a descriptor; one that has none fails the
        // call before anything is started.
        for (int k = 0; k < 3; ++k) {
            standard[k] = win::kernel::find_object(handles[k]);
            *fds[k] = standard[k] ? standard[k]->descriptor() : -1;
            if (*fds[k] < 0) {
                SetLastError(ERROR_INVALID_HANDLE);
                return FALSE;
            }
        }
    }
    std::string program;
    if (!win::kernel::native_path(lpApplicationName, program)) return FALSE;
    // Only absolute paths pass. An empty program is refused too, as its first character then reads
    // as the terminator.
    if (program[0] != '/') {
        SetLastError(ERROR_BAD_PATHNAME);
        return FALSE;
    }
    options.program = program;
    if (lpCommandLine) {
        const std::vector<std::u16string> tokens = split_command_line(lpCommandLine);
        for (size_t k = 1; k < tokens.size(); ++k) options.args.push_back(core::to_utf8(tokens[k]));
    }
    if (lpEnvironment) {
        const std::vector<std::string> entries =
            dwCreationFlags & CREATE_UNICODE_ENVIRONMENT
                ? environment_block(static_cast<const char16_t*>(lpEnvironment))
                : environment_block(static_cast<const char*>(lpEnvironment));
        std::set<std::string> names;
        for (const std::string& e : entries) {
            const size_t eq = e.find('=');
            // An entry without a name, such as =x or plain x, fails the whole call.
            if (eq == std::string::npos || eq == 0) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            // Split at the first equals sign, so A=b=c sets A to b=c.
            options.env.emplace_back(e.substr(0, eq), e.substr(eq + 1));
            names.insert(e.substr(0, eq));
        }
        // The block replaces the environment instead of adding to it: inherited names it does not
        // list are marked for removal.
        for (char** e = environ; e && *e; ++e) {
            const std::string name = std::string(*e).substr(0, std::string(*e).find('='));
            if (!names.count(name)) options.unset_env.push_back(name);
        }
    }
    if (lpCurrentDirectory) {
        std::string cwd;
        if (!win::kernel::native_path(lpCurrentDirectory, cwd)) return FALSE;
        options.cwd = cwd;
    }
    int error = 0;
    const pid_t pid = core::start_process(options, &error);
    if (pid < 0) {
        // ENOENT can mean a missing program or a missing working directory; the access check picks
        // out the directory case.
        SetLastError(error == ENOENT && !options.cwd.empty() && ::access(options.cwd.c_str(), X_OK) != 0
                         ? ERROR_DIRECTORY
                         : win::kernel::error_from_errno(error));
        return FALSE;
    }
    auto state = std::make_shared<ProcessState>(pid);
    lpProcessInformation->hProcess = win::kernel::add(std::make_shared<ProcessHandle>(state));
    lpProcessInformation->hThread = win::kernel::add(std::make_shared<ThreadHandle>(state));
    lpProcessInformation->dwProcessId = DWORD(pid);
    // The main thread is reported under the process's own id.
    lpProcessInformation->dwThreadId = DWORD(pid);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    // Also finds thread handles, since ThreadHandle derives from ProcessHandle.
    std::shared_ptr<ProcessHandle> h = win::kernel::find<ProcessHandle>(hHandle);
    if (!h) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    // Stays 0 when time merely runs out, which separates WAIT_TIMEOUT from WAIT_FAILED below.
    DWORD error = 0;
    if (h->state->ended_within(dwMilliseconds, &error)) return WAIT_OBJECT_0;
    if (error) {
        SetLastError(error);
        return WAIT_FAILED;
    }
    return WAIT_TIMEOUT;
}

BOOL GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
    std::shared_ptr<ProcessHandle> h = win::kernel::find<ProcessHandle>(hProcess);
    // A thread handle passes the lookup as a ProcessHandle, so the second cast is needed to turn
    // it away.
    if (!h || std::dynamic_pointer_cast<ThreadHandle>(h)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    DWORD error = 0;
    // Asks without blocking. This may be the call that reaps the process; the code is kept for
    // later calls.
    if (h->state->ended_within(0, &error)) {
        *lpExitCode = h->state->exit_code;
        return TRUE;
    }
    if (error) {
        SetLastError(error);
        return FALSE;
    }
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
}
