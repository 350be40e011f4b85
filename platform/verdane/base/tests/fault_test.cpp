/*
 * Drives the fault plan and call counters kept in front of the library's functions: a fault comes
 * from vdbase_fault_set, the environment variable or a plan file in the site, the named function
 * is called, and its answer and counts are compared. Plan and counters are shared by the whole
 * process, so the fixture resets them around each test. A reset also reads the environment and the
 * file again, so a test that changes either one mid-way calls it before relying on the new
 * entries.
 */
#include "imsg.h"
#include "stg.h"
#include "strutl.h"
#include "sysutl.h"
#include "vdbase_fault.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

class FaultTest : public ::testing::Test {
protected:
    void SetUp() override { vdbase_fault_reset(); }
    void TearDown() override {
        // The variable goes first because a reset reads it; in the other order the reset would
        // plan its entries again.
        unsetenv("TLVD_VDBASE_FAULTS");
        vdbase_fault_reset();
    }
};

TEST_F(FaultTest, PlannedFaultFiresTheGivenTimesWithoutSideEffects) {
    ASSERT_NE(sysutl_myloginname(), nullptr);
    // Code 1 for two calls. A function that answers a pointer shows a fired fault as null, not as
    // the code.
    ASSERT_EQ(vdbase_fault_set("sysutl_myloginname", 1, 2), 0);
    EXPECT_EQ(sysutl_myloginname(), nullptr);
    EXPECT_EQ(sysutl_myloginname(), nullptr);
    EXPECT_NE(sysutl_myloginname(), nullptr);  // spent after two
    EXPECT_EQ(vdbase_fault_fired("sysutl_myloginname"), 2);
    // One call before the plan, two failed and one after it was spent: failed calls count, and
    // planning a fault clears no counter.
    EXPECT_EQ(vdbase_call_count("sysutl_myloginname"), 4);

    tbs_sid_t sid{};
    sid.bytes[0] = 0x77;
    ASSERT_EQ(vdbase_fault_set("sysutl_user_to_usid", 1234, -1), 0);
    // A negative count never runs out, so all three calls fail.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sysutl_user_to_usid("root", 0, &sid), 1234);
    EXPECT_EQ(sid.bytes[0], 0x77);  // untouched
    ASSERT_EQ(vdbase_fault_set("sysutl_user_to_usid", 0, 0), 0);  // removed
    EXPECT_EQ(sysutl_user_to_usid("root", 0, &sid), 0);
    // Removing the fault keeps its history: three fired, and the fourth call succeeded.
    EXPECT_EQ(vdbase_fault_fired("sysutl_user_to_usid"), 3);
}

TEST_F(FaultTest, FaultedPrintReachesNoProcedure) {
    ASSERT_EQ(vdbase_fault_set("imsg_print", 7, 1), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(imsg_print(0, "lost\n", -1), 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(vdbase_fault_fired("imsg_print"), 1);
}

TEST_F(FaultTest, PlanFromTheEnvironment) {
    // "1x1" is code 1 for one call, while "20" without a count holds for each call. "bogus" has no
    // equals sign and "x=y" no number; the reset answers 1 for the two of them, so its answer is a
    // flag, not a tally.
    setenv("TLVD_VDBASE_FAULTS", "stg_create_area=1x1,strutl_extract_head=20,bogus,x=y", 1);
    EXPECT_EQ(vdbase_fault_reset(), 1);  // malformed entries reported, the good ones planned
    EXPECT_EQ(stg_create_area(64), nullptr);
    stg_area_t area = stg_create_area(64);
    EXPECT_NE(area, nullptr);
    stg_delete_area(&area);
    char out[256];
    EXPECT_EQ(strutl_extract_head("t", out, sizeof out), 20);
    EXPECT_EQ(strutl_extract_head("t", out, sizeof out), 20);
    EXPECT_EQ(vdbase_fault_fired("stg_create_area"), 1);
    EXPECT_EQ(vdbase_fault_fired("strutl_extract_head"), 2);
    EXPECT_EQ(vdbase_call_count("stg_create_area"), 2);
}

TEST_F(FaultTest, CountersShowCallsNotMade) {
    stg_area_t area = stg_create_area(64);
    stg_area_strdup(area, "x");
    stg_delete_area(&area);
    EXPECT_EQ(vdbase_call_count("stg_area_strdup"), 1);
    EXPECT_EQ(vdbase_call_count("stg_alloc"), 0);  // internal use is not counted
    EXPECT_EQ(vdbase_call_count("stg_delete_area"), 1);
    // A name that was never seen counts as 0, while planning a fault for an empty name is refused
    // with 1.
    EXPECT_EQ(vdbase_call_count("never_called"), 0);
    EXPECT_EQ(vdbase_fault_set("", 1, 1), 1);
}

namespace {
void write_plan(const std::filesystem::path& site, const char* text) {
    std::filesystem::create_directories(site / "faults");
    // The stream is a temporary, so the text is flushed and closed at the end of the statement,
    // before a library call can read the file.
    std::ofstream(site / "faults" / "vdbase") << text;
}
}  // namespace

// A plan file in the site, read at the first call under that site; moving
// to another site drops what the old file planned.
TEST_F(FaultTest, PlanFromTheSite) {
    std::string before;
    {
        tlvd::testing::ScopedSite site;
        write_plan(site.path(),
                   "# planned for this site\n"
                   "sysutl_myloginname=1x2\n"
                   "\n"
                   "  stg_create_area = 5 \r\n"
                   "strutl_extract_head=20,stg_malloc=9x1\n");
        EXPECT_EQ(sysutl_myloginname(), nullptr);  // first call under the site reads its file
        EXPECT_EQ(sysutl_myloginname(), nullptr);
        EXPECT_NE(sysutl_myloginname(), nullptr);
        EXPECT_EQ(vdbase_fault_fired("sysutl_myloginname"), 2);
        EXPECT_EQ(stg_create_area(64), nullptr);
        EXPECT_EQ(stg_malloc(8), nullptr);
        char out[256];
        EXPECT_EQ(strutl_extract_head("t", out, sizeof out), 20);
        EXPECT_EQ(vdbase_fault_fired("stg_create_area"), 1);

        // The environment and the API win over the file's entries.
        setenv("TLVD_VDBASE_FAULTS", "stg_create_area=6", 1);
        // Without a count, the file's sysutl_mygroupname entry would fail each call; that is how
        // the single fault set below can be told from it.
        write_plan(site.path(), "stg_create_area=5\nsysutl_mygroupname=1\nsysutl_myhostname=1\nbroken\n");
        EXPECT_EQ(vdbase_fault_reset(), 1);  // the malformed line is reported
        ASSERT_EQ(vdbase_fault_set("sysutl_mygroupname", 3, 1), 0);
        EXPECT_EQ(stg_create_area(64), nullptr);
        EXPECT_EQ(sysutl_mygroupname(), nullptr);
        EXPECT_NE(sysutl_mygroupname(), nullptr);  // the API's single fault, not the file's
        EXPECT_EQ(vdbase_fault_fired("sysutl_mygroupname"), 1);
        EXPECT_EQ(sysutl_myhostname(), nullptr);
        // No reset follows, so the entry already read from the environment stays planned for the
        // next block.
        unsetenv("TLVD_VDBASE_FAULTS");
    }
    {
        tlvd::testing::ScopedSite other;  // no plan file here
        EXPECT_NE(sysutl_mygroupname(), nullptr);
        stg_area_t area = stg_create_area(64);
        EXPECT_EQ(area, nullptr);  // planned by the environment at the reset: kept
        vdbase_fault_set("stg_create_area", 0, 0);
        area = stg_create_area(64);
        EXPECT_NE(area, nullptr);
        stg_delete_area(&area);
        EXPECT_NE(sysutl_myhostname(), nullptr);  // the old site's file planned it
        // The one firing happened under the old site: moving drops the file's entries but not the
        // counters.
        EXPECT_EQ(vdbase_fault_fired("sysutl_myhostname"), 1);
    }
}
