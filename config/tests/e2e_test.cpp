// End to end: tlconfig, run as a program in script mode, configures the VOB;
// then `vd checkout` and `vd checkin` start the trigger programs from the
// trigger types it wrote, and the associations land in both stores.
#include "support.h"

using namespace triggers_test;

namespace {

class ConfigE2eTest : public TriggerTest {
protected:
    // The trigger type's actions, as the command tool describes them.
    std::string actions(const std::string& type) { return vdx({"describe", "trtype:" + type + "@vob1"}).out; }
};

TEST_F(ConfigE2eTest, TlconfigConfiguresTheVobThatTheTriggersThenServe) {
    // The hyperlink type comes from tlconfig, not from the fixture.
    ASSERT_EQ(0, vd({"rmtype", "hltype:CrmRequest@vob1"}));
    // Pick the VOB, then both policies (Help keeps the sheet open), then the
    // first generation on both platforms; OK applies. The UNIX first
    // generation brings its warning.
    answers({R"({"button": "help", "values": {"1015": [0]}})",
             R"({"button": "help", "values": {"1014": true, "1005": true}})",
             R"({"button": "ok", "values": {"1041": true, "1044": true, "1012": "defect"}})", "ok"});
    Outcome run = start(program("tlconfig"), {});
    ASSERT_EQ(run.rc, 0) << run.out;
    ASSERT_EQ(log("sheet").size(), 1u);
    EXPECT_EQ(string_of(log("sheet")[0], "result"), "ok");
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_EQ(messages()[0].text.rfind("The UNIX V1 Base", 0), 0u);

    const std::string ci = actions("tl_ci_trigger");
    EXPECT_NE(ci.find("tltrigger_coci.exe -required -entitydef defect"), std::string::npos) << ci;
    EXPECT_NE(actions("tl_unco_trigger").find("tltrigger_unco.exe"), std::string::npos);

    // Checkout with DEF0001; the checkin requires a request and gets DEF0002.
    std::string f = make_file("a.c");
    clear_log();
    answers({choose({"DEF0001"}), choose({}), "ok", choose({"DEF0002"})});
    ASSERT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, associated(f));
    // No request chosen: -required stops the checkin.
    Outcome refused = vdx({"checkin", "-nc", f});
    EXPECT_NE(refused.rc, 0) << refused.out;
    ASSERT_EQ(messages().size(), 1u);
    EXPECT_NE(messages()[0].text.find("requires"), std::string::npos) << messages()[0].text;
    ASSERT_EQ(0, vdx({"checkin", "-nc", f}).rc);
    EXPECT_EQ(std::vector<std::string>{"DEF0002"}, associated(f));
    expect_agree(f);
    EXPECT_FALSE(change_set_names("DEF0002").empty());
}

// The sheet's default selection, the second generation, names the launcher
// tlvd_launch, which is not part of the system: Verdane reports it missing.
TEST_F(ConfigE2eTest, TheSecondGenerationLauncherIsReportedMissing) {
    answers({R"({"button": "help", "values": {"1015": [0]}})", R"({"button": "ok", "values": {"1014": true}})"});
    Outcome run = start(program("tlconfig"), {});
    ASSERT_EQ(run.rc, 0) << run.out;
    EXPECT_TRUE(messages().empty());
    EXPECT_NE(actions("tl_co_trigger").find("tlvd_launch.bat TLVD\\config.pl -entitydef defect"), std::string::npos)
        << actions("tl_co_trigger");

    std::string f = make_file("b.c");
    Outcome co = vdx({"checkout", "-nc", f});
    EXPECT_NE(co.out.find("Trigger \"tl_co_trigger\" cannot run"), std::string::npos) << co.out;
    EXPECT_NE(co.out.find("tlvd_launch"), std::string::npos) << co.out;
    EXPECT_TRUE(associated(f).empty());
}

}  // namespace
