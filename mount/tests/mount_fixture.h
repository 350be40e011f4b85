// A site with the VOB "vob1" and the view "v1", the texts the mount library
// prints collected by kind, `vd` and the mount probe run as processes of
// their own, and the tag registry changed as another host's tools would.
#pragma once

#include "verdane/vob_testing.h"

#include "core/faultplan.h"
#include "core/process.h"
#include "imsg.h"
#include "mntrpc.h"
#include "ntpfxmap.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <array>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace mount_test {

class MountTest : public verdane::testing::VobTest {
protected:
    void SetUp() override {
        VobTest::SetUp();
        ASSERT_EQ(0, imsg_get_redirect_procs(IMSG_KIND_COUNT, saved_, &saved_context_));
        const auto procs = collectors(std::make_index_sequence<IMSG_KIND_COUNT>());
        ASSERT_EQ(0, imsg_set_redirect_procs(procs.data(), IMSG_KIND_COUNT, this));
        ASSERT_EQ(0, tlvd_fault_reset());
    }
    void TearDown() override {
        imsg_set_redirect_procs(saved_, IMSG_KIND_COUNT, saved_context_);
        VobTest::TearDown();
    }

    // The texts printed so far, with their kinds; emptied.
    std::vector<std::pair<int, std::string>> take() { return std::exchange(printed_, {}); }
    // Whether the text was printed (as the kind, when given) since the last take.
    bool printed(const std::string& text, int kind = -1) const {
        for (const auto& [k, t] : printed_)
            if (t == text && (kind < 0 || k == kind)) return true;
        return false;
    }
    bool nothing_printed() const { return printed_.empty(); }
    std::string all_printed() const {
        std::string s;
        for (const auto& [k, t] : printed_) s += std::to_string(k) + ": " + t;
        return s;
    }

    struct Run {
        int exit_code;
        std::string output;
    };
    static Run run(const std::string& program, const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / program, args);
        options.capture_output = true;
        options.merge_error = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_TRUE(r.started) << program;
        return {r.exit_code, r.output};
    }
    static void vd(const std::vector<std::string>& args) {
        const Run r = run("vd", args);
        EXPECT_EQ(r.exit_code, 0) << r.output;
    }
    static Run probe(const std::vector<std::string>& args) { return run("mount_probe", args); }

    // Runs an update of the tag registry's VOB tags with bound values ?1, ?2, ...
    static void update_tag(const std::string& sql, const std::vector<std::string>& values = {}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open((vdstore::verdane_dir() / "registry.db").c_str(), &db));
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr)) << sqlite3_errmsg(db);
        for (size_t i = 0; i < values.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), values[i].c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(SQLITE_DONE, sqlite3_step(st)) << sqlite3_errmsg(db);
        EXPECT_EQ(1, sqlite3_changes(db)) << sql;
        sqlite3_finalize(st);
        sqlite3_close(db);
    }

    // Whether the prefix map holds the path.
    static bool mapped(const std::string& path) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "%s", path.c_str());
        return ntpfxmap_convert(buf, sizeof buf) == 0;
    }

    static bool is_mounted(const std::string& tag) {
        const auto t = vdstore::Registry::vob_tag(tag);
        EXPECT_TRUE(t) << tag;
        return t && t->mounted;
    }
    std::string storage() const { return vob_->storage().string(); }

private:
    template <int Kind>
    static int collect(void* context, const char* text) {
        static_cast<MountTest*>(context)->printed_.emplace_back(Kind, text);
        return 0;
    }
    template <size_t... K>
    static std::array<imsg_redirect_proc_t, IMSG_KIND_COUNT> collectors(std::index_sequence<K...>) {
        return {&collect<static_cast<int>(K)>...};
    }

    imsg_redirect_proc_t saved_[IMSG_KIND_COUNT] = {};
    void* saved_context_ = nullptr;
    std::vector<std::pair<int, std::string>> printed_;
};

}  // namespace mount_test
