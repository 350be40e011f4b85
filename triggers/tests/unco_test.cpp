// tltrigger_unco started by `vd uncheckout`: every association of the
// checked-out version is removed; a failing step refuses the cancel with
// its own code (the low byte of 0x80040001 to 0x80040005).
#include "support.h"

using namespace triggers_test;

namespace {

// Checks tltrigger_unco in two ways: through a real uncheckout, which shows whether the cancel
// goes ahead, and started directly with a hand-made trigger context, which shows the program's own
// exit code. Each test first makes a checked-out element with known associations, then injects a
// fault or removes a registration where a failure is wanted. Faults and module registrations
// outlast a single run, so they have to be undone before the associations are read back or the
// program is expected to succeed.
class UncoTest : public TriggerTest {
protected:
    // An element checked out with the given associations.
    std::string checked_out(const std::vector<std::string>& ids) {
        std::string f = make_file("a.c");
        answers({choose(ids)});
        EXPECT_EQ(0, vdx({"checkout", "-nc", f}).rc);
        // associated returns its ids sorted, so callers must pass theirs in ascending order.
        EXPECT_EQ(ids, associated(f));
        clear_log();
        return f;
    }
    std::vector<std::pair<std::string, std::string>> context(const std::string& f) const {
        return {{"VERDANE_PN", f},
                {"VERDANE_XPN", f + "@@/main/CHECKEDOUT"},
                {"VERDANE_VIEW_TAG", "v1"},
                {"VERDANE_OP_KIND", "uncheckout"}};
    }
};

// After the cancel the checked-out version can no longer be asked, so the result is read from the
// requests' change sets. The check before it proves that there was something to remove.
TEST_F(UncoTest, TheCancelRemovesEveryAssociation) {
    configure({});
    std::string f = checked_out({"DEF0001", "DEF0002"});
    ASSERT_FALSE(change_set_names("DEF0001").empty());
    Outcome r = vdx({"uncheckout", "-rm", f});
    ASSERT_EQ(0, r.rc) << r.out;
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(change_set_names("DEF0001").empty());
    EXPECT_TRUE(change_set_names("DEF0002").empty());
}

// The direct run gets arguments the program has no use for and must still end with 0. It cancels
// nothing itself, so the real uncheckout can follow.
TEST_F(UncoTest, AVersionWithoutAssociationsIsCancelledAndArgumentsAreIgnored) {
    configure({});
    std::string f = checked_out({});
    EXPECT_EQ(0, start(program("tltrigger_unco"), {"-whatever", "x"}, context(f)).rc);
    EXPECT_EQ(0, vdx({"uncheckout", "-rm", f}).rc);
    EXPECT_TRUE(messages().empty());
}

TEST_F(UncoTest, AFailingRemovalRefusesTheCancelAndTheOthersAreStillRemoved) {
    configure({});
    std::string f = checked_out({"DEF0001", "DEF0002"});
    // The last argument limits the fault to one call: of the two removals one fails and the other
    // goes through.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Hyperlink.Remove", static_cast<int>(E_FAIL), 1));
    answers({"OK"});
    Outcome r = vdx({"uncheckout", "-rm", f});
    EXPECT_NE(0, r.rc);
    EXPECT_EQ(1, tlvd_fault_fired("verdane.Hyperlink.Remove"));
    std::vector<Box> m = messages();
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(0u, m[0].text.find("An error occurred trying to disassociate the Tracklow entities associated with '" + f +
                                 "'.\r\n\r\n"))
        << m[0].text;
    // Only the number is checked, since which of the two is left depends on the order of removal.
    EXPECT_EQ("Verdane-Tracklow Integration", m[0].caption);
    // Still checked out, with one association left.
    EXPECT_EQ(1u, associated(f).size());
    tlvd_fault_off();
    // Run directly, the same failure ends with 5.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Hyperlink.Remove", static_cast<int>(E_FAIL), 1));
    answers({"OK"});
    EXPECT_EQ(5, start(program("tltrigger_unco"), {}, context(f)).rc);
    tlvd_fault_off();
    // With the fault off, the association left by the two failed runs is finally removed.
    EXPECT_EQ(0, start(program("tltrigger_unco"), {}, context(f)).rc);
    EXPECT_TRUE(associated(f).empty());
}

// Walks through exit codes 1 to 4; code 5, a failed removal, has its own test. Every row leaves
// DEF0001 associated, so the next row can reuse the same checkout.
TEST_F(UncoTest, EachFailingStepHasItsCodeAndMessage) {
    configure({});
    std::string f = checked_out({"DEF0001"});
    struct Case {
        const char* name;
        std::function<void()> arrange, undo;
        int rc;
        std::string head;  // the message starts with it
        std::vector<std::string> unset;
        long logoffs;      // a session that was got is logged off
        // Counts how often the OAdSession fault fired, which proves that the second row failed
        // there and not at GetSession, which ends with the same code and message.
        long oad_faults = 0;
    };
    const std::string home = tlvd::testing::build_dir().string();
    const std::vector<Case> cases = {
        {"tracker session", [] { tlvd_fault_set("tracklow.Application2.GetSession", static_cast<int>(E_FAIL), -1); },
         [] {}, 1, "Verdane, Tracklow or the integration is not fully installed.\r\n\r\n", {}, 0},
        {"database session of the tracker session",
         [] { tlvd_fault_set("tracklow.Session.OAdSession", static_cast<int>(E_FAIL), 1); }, [] {}, 1,
         "Verdane, Tracklow or the integration is not fully installed.\r\n\r\n", {}, 1, 1},
        {"outside a trigger", [] {}, [] {}, 2, "This program can only be run from within a Verdane trigger.\r\n\r\n",
         {"VERDANE_PN", "VERDANE_XPN", "VERDANE_VIEW_TAG", "VERDANE_OP_KIND"}, 1},
        {"integration not registered", [] { ASSERT_EQ(S_OK, unregister_module(TLVDINT_MODULE)); },
         [] { ASSERT_EQ(S_OK, register_module(TLVDINT_MODULE)); }, 3,
         "The file '" + f + "' couldn't be accessed by the integration.\r\n\r\n", {}, 1},
        {"request list", [] { tlvd_fault_set("verdane.Version.Hyperlinks", static_cast<int>(E_FAIL), -1); },
         [] { tlvd_fault_off(); }, 4, "An error occured accessing the RequestSet for '" + f + "'.\r\n\r\n", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_log();
        // Counts the tracker's calls from here on.
        ASSERT_EQ(0, tlvd_fault_reset());
        c.arrange();
        answers({"OK"});
        // A row with names to unset gets an empty context and has those names removed from the
        // environment as well, so nothing inherited can pass for a trigger.
        Outcome r = start(program("tltrigger_unco"), {}, c.unset.empty() ? context(f) : decltype(context(f)){}, c.unset);
        // Both counters are read before the faults are switched off and before undo, so that they
        // describe this run alone.
        const long logoffs = tlvd_fault_calls("tracklow.Session.Logoff");
        const long oadFaults = tlvd_fault_fired("tracklow.Session.OAdSession");
        tlvd_fault_off();
        // The module must be registered again, and lasting faults gone, before associated() below
        // opens its own session and integration object.
        c.undo();
        EXPECT_EQ(c.rc, r.rc);
        EXPECT_EQ(c.logoffs, logoffs);
        EXPECT_EQ(c.oad_faults, oadFaults);
        std::vector<Box> m = messages();
        ASSERT_EQ(1u, m.size());
        EXPECT_EQ(0u, m[0].text.find(c.head)) << m[0].text;
        EXPECT_EQ("Verdane-Tracklow Integration", m[0].caption);
        EXPECT_EQ(std::vector<std::string>{"DEF0001"}, associated(f));
    }
}

}  // namespace
