// Start-up, help, language, program name and privilege.
#include "credutl.h"
#include "gu.h"
#include "imsg.h"
#include "ks.h"
#include "ntlang.h"
#include "core/faultplan.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class ServicesTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
    // The user's own folder of the base services.
    fs::path own_folder() const { return site() / "vdbase" / std::to_string(::geteuid()); }
    // Returns the whole log, or an empty string when the file does not exist, since reading a
    // stream that failed to open yields nothing.
    std::string help_log() const {
        std::ifstream in(own_folder() / "help.log");
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
};

TEST_F(ServicesTest, SystemInitPreparesThePrivateFolder) {
    EXPECT_EQ(ks_system_init(), TBS_ST_OK);
    // Start-up may be repeated: a folder that is already there with the right mode is accepted.
    EXPECT_EQ(ks_system_init(), TBS_ST_OK);
    struct stat st{};
    // lstat does not follow links, so the mode is that of the entry itself.
    ASSERT_EQ(::lstat(own_folder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::chmod(own_folder().c_str(), 0755);
    // A folder opened to other users is refused, not silently accepted.
    EXPECT_EQ(ks_system_init(), TBS_ST_ACCESS);
    ASSERT_EQ(tlvd_fault_set("verdane.ks.system_init", 1001, 1), 0);
    // The folder still has mode 0755, so 1001 in place of TBS_ST_ACCESS shows that the planned
    // fault comes first.
    EXPECT_EQ(ks_system_init(), 1001);
    EXPECT_EQ(tlvd_fault_fired("verdane.ks.system_init"), 1);
}

TEST_F(ServicesTest, HelpRequestsReachTheHelpLog) {
    // The finder needs no topic, and the log shows "-" in its place. The context kind without a
    // topic is refused below.
    EXPECT_EQ(gu_help(nullptr, nullptr, GU_HELP_FINDER, 0), TBS_ST_OK);
    EXPECT_EQ(gu_help(nullptr, "vdint_tl/add_defs.htm", GU_HELP_CONTEXT, 0), TBS_ST_OK);
    EXPECT_EQ(gu_help(nullptr, "vdint_tl/config_vobs.htm", GU_HELP_TOPIC, 0), TBS_ST_OK);
    EXPECT_EQ(gu_help(nullptr, nullptr, GU_HELP_CONTEXT, 0), TBS_ST_INVALID);
    EXPECT_EQ(gu_help(nullptr, "x.htm", 2, 0), TBS_ST_INVALID);
    // Exactly three lines: the two refused requests must leave no trace.
    EXPECT_EQ(help_log(), "11 -\n1 vdint_tl/add_defs.htm\n3 vdint_tl/config_vobs.htm\n");
    ASSERT_EQ(tlvd_fault_set("verdane.gu.help", 1001, 1), 0);
    EXPECT_EQ(gu_help(nullptr, "vdint_tl/results.htm", GU_HELP_CONTEXT, 0), 1001);
    EXPECT_EQ(help_log().find("results"), std::string::npos);
    // Five requests before the fault and one with it; refused calls count too.
    EXPECT_EQ(tlvd_fault_calls("verdane.gu.help"), 6);
    EXPECT_EQ(tlvd_fault_fired("verdane.gu.help"), 1);
}

TEST_F(ServicesTest, UiLanguageFollowsTheMessagesLocale) {
    // LC_ALL goes before LC_MESSAGES, and that before LANG, as the third row shows with all three
    // set. The codeset and even the country may be missing, as in "sv". No variable at all, "C"
    // and an unknown language all end at 0x0409.
    struct {
        const char* lc_all;
        const char* lc_messages;
        const char* lang;
        unsigned short id;
    } cases[] = {
        {nullptr, nullptr, "ja_JP.UTF-8", 0x0411}, {nullptr, "de_DE.UTF-8", "ja_JP", 0x0407},
        {"fr_FR", "de_DE", "ja_JP", 0x040c},       {nullptr, nullptr, "C", 0x0409},
        {nullptr, nullptr, nullptr, 0x0409},       {nullptr, nullptr, "xx_YY", 0x0409},
        {nullptr, nullptr, "sv", 0x041d},
    };
    // The order must match that of values[] below, as both are read with the same index.
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string saved[3];
    // Kept apart from the text because a variable that is set but empty differs from one that is
    // unset.
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* v = std::getenv(vars[i]);
        had[i] = v != nullptr;
        if (v) saved[i] = v;
    }
    for (const auto& c : cases) {
        const char* values[] = {c.lc_all, c.lc_messages, c.lang};
        for (int i = 0; i < 3; ++i) {
            if (values[i]) ::setenv(vars[i], values[i], 1);
            else ::unsetenv(vars[i]);
        }
        EXPECT_EQ(nt_get_ui_language(), c.id) << (c.lang ? c.lang : "(none)");
    }
    ::setenv("LANG", "ja_JP", 1);
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    // The low ten bits of a Windows language identifier are the primary language: 0x0411 & 0x3ff
    // is 0x11, or 17.
    EXPECT_EQ(nt_get_ui_language() & 0x3ff, 17);
    // The environment is shared by the whole process, so later tests must find it as it was.
    for (int i = 0; i < 3; ++i) {
        if (had[i]) ::setenv(vars[i], saved[i].c_str(), 1);
        else ::unsetenv(vars[i]);
    }
}

TEST_F(ServicesTest, AppNameIsKeptAsACopy) {
    EXPECT_EQ(imsg_set_app_name(nullptr), 0);
    EXPECT_STREQ(imsg_app_name(), "");
    std::string name = "linkdump";
    EXPECT_EQ(imsg_set_app_name(name.c_str()), 0);
    // Changing the caller's string afterwards shows whether the library kept the pointer or a
    // copy.
    name = "changed";
    EXPECT_STREQ(imsg_app_name(), "linkdump");
    ASSERT_EQ(tlvd_fault_set("verdane.imsg.set_app_name", 1, 1), 0);
    EXPECT_EQ(imsg_set_app_name("other"), 1);
    // A failed call keeps the earlier name instead of clearing it.
    EXPECT_STREQ(imsg_app_name(), "linkdump");
    EXPECT_EQ(tlvd_fault_fired("verdane.imsg.set_app_name"), 1);
}

TEST_F(ServicesTest, PrivilegeIsTheEffectiveUsersOne) {
    // Compares truth values, so the test holds whether it is run by root or by an ordinary user.
    EXPECT_EQ(credutl_is_privileged() != 0, ::geteuid() == 0);
    ASSERT_EQ(tlvd_fault_set("verdane.credutl.is_privileged", 1, 1), 0);
    EXPECT_EQ(credutl_is_privileged(), 0);
    // For an ordinary user the answer is 0 even without the fault, so only this count proves that
    // it fired.
    EXPECT_EQ(tlvd_fault_fired("verdane.credutl.is_privileged"), 1);
}
