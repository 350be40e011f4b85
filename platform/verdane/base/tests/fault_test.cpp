#include "imsg.h"
#include "stg.h"
#include "strutl.h"
#include "sysutl.h"
#include "core/faultplan.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class FaultTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
};

TEST_F(FaultTest, PlannedFaultFiresTheGivenTimesWithoutSideEffects) {
    ASSERT_NE(sysutl_myloginname(), nullptr);
    ASSERT_EQ(tlvd_fault_set("verdane.sysutl.myloginname", 1, 2), 0);
    EXPECT_EQ(sysutl_myloginname(), nullptr);
    EXPECT_EQ(sysutl_myloginname(), nullptr);
    EXPECT_NE(sysutl_myloginname(), nullptr);  // spent after two
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.myloginname"), 2);
    EXPECT_EQ(tlvd_fault_calls("verdane.sysutl.myloginname"), 4);

    tbs_sid_t sid{};
    sid.bytes[0] = 0x77;
    ASSERT_EQ(tlvd_fault_set("verdane.sysutl.user_to_usid", 1234, -1), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sysutl_user_to_usid("root", 0, &sid), 1234);
    EXPECT_EQ(sid.bytes[0], 0x77);  // untouched
    ASSERT_EQ(tlvd_fault_set("verdane.sysutl.user_to_usid", 0, 0), 0);  // removed
    EXPECT_EQ(sysutl_user_to_usid("root", 0, &sid), 0);
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.user_to_usid"), 3);
}

TEST_F(FaultTest, FaultedPrintReachesNoProcedure) {
    ASSERT_EQ(tlvd_fault_set("verdane.imsg.print", 7, 1), 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(imsg_print(0, "lost\n", -1), 7);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tlvd_fault_fired("verdane.imsg.print"), 1);
}

TEST_F(FaultTest, WithoutPlanNothingIsCountedOrFailed) {
    ASSERT_EQ(tlvd_fault_set("verdane.stg.create_area", 1, -1), 0);
    tlvd_fault_off();
    stg_area_t area = stg_create_area(64);
    EXPECT_NE(area, nullptr);
    stg_delete_area(&area);
    EXPECT_EQ(tlvd_fault_calls("verdane.stg.create_area"), 0);
    ASSERT_EQ(tlvd_fault_set("verdane.strutl.extract_head", 20, 1), 0);  // makes the plan anew
    char out[256];
    EXPECT_EQ(strutl_extract_head("t", out, sizeof out), 20);
    EXPECT_EQ(tlvd_fault_fired("verdane.strutl.extract_head"), 1);
    EXPECT_EQ(tlvd_fault_calls("verdane.stg.create_area"), 0);
}

TEST_F(FaultTest, CountersShowCallsNotMade) {
    stg_area_t area = stg_create_area(64);
    stg_area_strdup(area, "x");
    stg_delete_area(&area);
    EXPECT_EQ(tlvd_fault_calls("verdane.stg.area_strdup"), 1);
    EXPECT_EQ(tlvd_fault_calls("verdane.stg.alloc"), 0);  // internal use is not counted
    EXPECT_EQ(tlvd_fault_calls("verdane.stg.delete_area"), 1);
    EXPECT_EQ(tlvd_fault_calls("never_called"), 0);
    EXPECT_EQ(tlvd_fault_set("", 1, 1), 1);
}

// A plan belongs to its site: a process that moves to another site meets
// that site's plan, and the first one's again when it comes back.
TEST_F(FaultTest, PlanBelongsToItsSite) {
    ASSERT_EQ(tlvd_fault_set("verdane.sysutl.myhostname", 1, -1), 0);
    EXPECT_EQ(sysutl_myhostname(), nullptr);
    const char* first = std::getenv("TLVD_SITE");
    ASSERT_NE(first, nullptr);
    const std::string first_site = first;
    {
        tlvd::testing::ScopedSite other;  // no plan here
        EXPECT_NE(sysutl_myhostname(), nullptr);
        EXPECT_EQ(tlvd_fault_calls("verdane.sysutl.myhostname"), 0);
        ASSERT_EQ(tlvd_fault_reset(), 0);
        ASSERT_EQ(tlvd_fault_set("verdane.sysutl.mygroupname", 3, 1), 0);
        EXPECT_EQ(sysutl_mygroupname(), nullptr);
        EXPECT_NE(sysutl_myhostname(), nullptr);
        EXPECT_EQ(tlvd_fault_calls("verdane.sysutl.myhostname"), 1);
    }
    ASSERT_EQ(first_site, std::getenv("TLVD_SITE"));
    EXPECT_EQ(sysutl_myhostname(), nullptr);
    EXPECT_NE(sysutl_mygroupname(), nullptr);  // the other site's fault
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.myhostname"), 2);
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.mygroupname"), 0);
}
