// A plan set in the site by one process is met and counted by the processes
// it starts.
#include "sysutl.h"
#include "core/faultplan.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

class FaultChildTest : public tlvd::testing::SiteTest {};

TEST_F(FaultChildTest, PlanOfTheSiteIsMetByAChild) {
    ASSERT_EQ(tlvd_fault_reset(), 0);
    ASSERT_EQ(tlvd_fault_set("verdane.sysutl.myloginname", 1, 2), 0);
    ASSERT_EQ(tlvd_fault_set("verdane.sysutl.get_homedir", 1, -1), 0);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Bit by bit, what the child met.
        int met = 0;
        met |= sysutl_myloginname() == nullptr ? 1 : 0;
        met |= sysutl_myloginname() == nullptr ? 2 : 0;
        met |= sysutl_myloginname() != nullptr ? 4 : 0;
        char buf[64];
        met |= sysutl_get_homedir("root", sizeof buf, buf) == 0 ? 8 : 0;
        ::_exit(met);
    }
    int st = 0;
    ASSERT_EQ(::waitpid(pid, &st, 0), pid);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 15);
    EXPECT_EQ(tlvd_fault_calls("verdane.sysutl.myloginname"), 3);
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.myloginname"), 2);
    EXPECT_EQ(tlvd_fault_fired("verdane.sysutl.get_homedir"), 1);
    EXPECT_NE(sysutl_myloginname(), nullptr);  // spent in the child
}
