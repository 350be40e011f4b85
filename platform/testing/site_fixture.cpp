/*
 * Points TLVD_SITE at a fresh temporary directory while a ScopedSite lives, then restores it, and
 * finds the build directory from the environment.
 */
#include "site_fixture.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace tlvd::testing {

ScopedSite::ScopedSite() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tlvd-site-XXXXXX").string();
    // mkdtemp writes the final name into tmpl itself.
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a temporary site");
    path_ = tmpl;
    if (const char* old = std::getenv("TLVD_SITE")) {
        previous_ = old;
        had_previous_ = true;
    }
    setenv("TLVD_SITE", path_.c_str(), 1);
}

ScopedSite::~ScopedSite() {
    if (had_previous_) setenv("TLVD_SITE", previous_.c_str(), 1);
    else unsetenv("TLVD_SITE");
    // With an error code, a failed removal does not throw from the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::filesystem::path build_dir() {
    const char* d = std::getenv("TLVD_BUILD_DIR");
    return d ? std::filesystem::path(d) : std::filesystem::current_path();
}

}  // namespace tlvd::testing
