/*
 * Gives a test its own site directory by pointing the TLVD_SITE environment variable at it, and
 * runs calls that may hang in a forked child under a deadline. The variable belongs to the whole
 * process, so nested sites must end in reverse order for the outer value to return.
 */
#include "site_fixture.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <thread>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tlvd::testing {

ScopedSite::ScopedSite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tlvd-site-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary site");
    path_ = tmpl;
    if (const char* old = std::getenv("TLVD_SITE")) {
        previous_ = old;
        had_previous_ = true;
    }
    setenv("TLVD_SITE", path_.c_str(), 1);
}

ScopedSite::~ScopedSite() {
    // A variable that was not set before is removed again rather than left empty.
    if (had_previous_) setenv("TLVD_SITE", previous_.c_str(), 1);
    else unsetenv("TLVD_SITE");
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

int run_bounded(const std::function<int()>& body, unsigned seconds) {
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    // Parent and child both set the group, so it exists before the kill whichever runs first.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::_exit(body());
    }
    ::setpgid(pid, pid);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::filesystem::path build_dir() {
    const char* d = std::getenv("TLVD_BUILD_DIR");
    return d ? std::filesystem::path(d) : std::filesystem::current_path();
}

}  // namespace tlvd::testing
