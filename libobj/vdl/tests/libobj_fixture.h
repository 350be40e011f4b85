// A site with the VOB "vob1" and the view "v1", `vd` run as a process of its
// own, the fault plan's counters, the registry file and the internal-error
// log at hand.
#pragma once

#include "verdane/vob_testing.h"

#include "core/faultplan.h"
#include "core/process.h"
#include "gcl_status.h"

#include <sqlite3.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace libobj_test {

class LibobjTest : public verdane::testing::VobTest {
protected:
    void SetUp() override {
        VobTest::SetUp();
        ASSERT_EQ(0, tlvd_fault_reset());
    }

    static int run(const std::string& program, const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / program, args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        EXPECT_TRUE(r.started) << program;
        EXPECT_EQ(r.exit_code, 0) << program << ": " << r.output;
        return r.exit_code;
    }
    static void vd(const std::vector<std::string>& args) { run("vd", args); }

    // Runs SQL on the tag registry, as another host's tools would.
    static void registry_sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open((vdstore::verdane_dir() / "registry.db").c_str(), &db));
        char* error = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error)) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The internal-error log of this user in the site.
    std::string int_error_log() const {
        std::ifstream in(site() / "vdbase" / std::to_string(::geteuid()) / "int_error.log");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    static long calls(const char* name) { return tlvd_fault_calls(name); }
    static long calls(const std::string& name) { return tlvd_fault_calls(name.c_str()); }
    static std::string messages(const GCL_Status& s) { return s.message().chars(); }
};

}  // namespace libobj_test
