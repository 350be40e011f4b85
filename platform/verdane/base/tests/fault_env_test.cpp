// Runs with TLVD_VDBASE_FAULTS set by the test registration: the plan is in
// force from the process's first call.
#include "sysutl.h"
#include "vdbase_fault.h"

#include <gtest/gtest.h>

TEST(FaultEnvTest, PlanReadAtFirstCall) {
    EXPECT_EQ(sysutl_myloginname(), nullptr);
    EXPECT_EQ(sysutl_myloginname(), nullptr);
    EXPECT_NE(sysutl_myloginname(), nullptr);
    EXPECT_EQ(vdbase_fault_fired("sysutl_myloginname"), 2);
    char buf[64];
    EXPECT_EQ(sysutl_get_homedir("root", sizeof buf, buf), 0);
    EXPECT_EQ(vdbase_fault_fired("sysutl_get_homedir"), 1);
}
