// Test support: every test gets a private site directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

namespace tlvd::testing {

// Makes a fresh temporary site, points TLVD_SITE at it for the life of the
// object and removes it afterwards.
class ScopedSite {
public:
    ScopedSite();
    ~ScopedSite();
    ScopedSite(const ScopedSite&) = delete;
    ScopedSite& operator=(const ScopedSite&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    std::string previous_;
    bool had_previous_ = false;
};

// GoogleTest fixture owning a ScopedSite.
class SiteTest : public ::testing::Test {
protected:
    const std::filesystem::path& site() const { return site_.path(); }

private:
    ScopedSite site_;
};

// Runs body in a forked child with a process group of its own and answers
// its exit code; -1 when it ended otherwise or had not ended after `seconds`
// (its group is then killed), so that a call that hangs fails the test
// instead of the suite.
int run_bounded(const std::function<int()>& body, unsigned seconds = 60);

// Directory of the build tree (TLVD_BUILD_DIR, set by CTest).
std::filesystem::path build_dir();

}  // namespace tlvd::testing
