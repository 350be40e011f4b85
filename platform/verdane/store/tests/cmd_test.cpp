// The command interpreter: its word rule, the type commands exactly as the
// configuration program sends them through cmdsyn_exec, their refusals, and
// --help.
#include "vd_fixture.h"

#include "cmdsyn.h"
#include "vdstore/cmd.h"
#include "core/faultplan.h"

using namespace vdtest;

namespace {

// Runs command lines in-process through cmdsyn_exec, with one storage area made per test and
// handed to each call. Tests that need a separate process use vd() from the base fixture instead.
class CmdTest : public VdTest {
protected:
    int exec(const std::string& line) { return cmdsyn_exec(line.c_str(), area_); }

    void SetUp() override {
        VdTest::SetUp();
        area_ = stg_create_area(4096);
    }
    void TearDown() override { stg_delete_area(&area_); }

    // Opens the VOB by tag on each call, so a check looks at what the command stored and not at an
    // object held from before it.
    std::optional<vdstore::TriggerType> trtype(const std::string& name) {
        return vdstore::Vob::open_tag("vob1")->trigger_type(name);
    }

    stg_area_t area_ = nullptr;
};

// Quotes group characters but do not end a word: in a"b c"d the quoted part joins its neighbours
// to give "ab cd". An empty pair of quotes still yields an empty word, and a backslash is an
// ordinary character, so the blank after it separates.
TEST(SplitCommand, WordsQuotesAndNoEscapes) {
    struct Case {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {
        {"lstype hltype:CrmRequest@vob1", {"lstype", "hltype:CrmRequest@vob1"}},
        {"  a \t b  ", {"a", "b"}},
        {"mkhltype -c \"Tracklow Integration\" X@v", {"mkhltype", "-c", "Tracklow Integration", "X@v"}},
        {"a\"b c\"d e", {"ab cd", "e"}},
        {"a \"\" b", {"a", "", "b"}},
        {"-execwin \"cmd /c set NULL_V1_TRIGGER=-silent\"", {"-execwin", "cmd /c set NULL_V1_TRIGGER=-silent"}},
        {"a\\ b", {"a\\", "b"}},
        {"", {}},
    };
    for (const Case& c : cases) {
        auto w = vdstore::split_command(c.line);
        ASSERT_TRUE(w) << c.line;
        EXPECT_EQ(*w, c.words) << c.line;
    }
    // An unclosed quote gives no result at all, which differs from the empty line above, whose
    // result is an empty list.
    EXPECT_FALSE(vdstore::split_command("mkhltype -c \"open X@v"));
}

// The configuration program's command lines, in the order it sends them.
TEST_F(CmdTest, ConfigurationCommandsMakeTestAndRemoveTypes) {
    // The trigger commands below restrict to main and rel, and mktrtype refuses an unknown branch
    // type, so rel has to exist first. The main type needs no such step.
    ASSERT_EQ(exec("mkbrtype -nc rel@vob1"), 0);
    // The exit status of lstype serves as the existence test: nonzero before the type is made, 0
    // after.
    EXPECT_NE(exec("lstype hltype:CrmRequest@vob1"), 0);
    EXPECT_EQ(exec("mkhltype -shared -c \"Tracklow Integration\" CrmRequest@vob1"), 0);
    EXPECT_EQ(exec("lstype hltype:CrmRequest@vob1"), 0);
    auto hl = vdstore::Vob::open_tag("vob1")->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest");
    ASSERT_TRUE(hl);
    EXPECT_EQ(hl->comment, "Tracklow Integration");
    EXPECT_TRUE(hl->shared);
    EXPECT_EQ(exec("mkhltype -replace -shared -c \"Tracklow Integration\" CrmRequest@vob1"), 0);
    // Replacing redefines the type in place: the object id must stay the same as before the second
    // mkhltype.
    EXPECT_EQ(vdstore::Vob::open_tag("vob1")->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->oid, hl->oid);

    // An action with options is quoted so that it reaches mktrtype as one word; the single-word
    // actions of the next command need no quotes.
    const char* co =
        "mktrtype -c \"Tracklow Integration\" -element -all -postop checkout -execwin \"tltrigger_coci.exe -entitydef "
        "defect\" -execunix \"tlvd_trigger -entitydef defect\" -brtype main,rel tl_co_trigger@vob1";
    const char* unco =
        "mktrtype -c \"Tracklow Integration\" -element -all -preop uncheckout -execwin tltrigger_unco.exe -execunix "
        "tlvd_trigger -brtype main,rel tl_unco_trigger@vob1";
    const char* ci =
        "mktrtype -c \"Tracklow Integration\" -element -all -preop checkin -execwin \"tltrigger_coci.exe -required "
        "-entitydef defect\" -execunix \"tlvd_trigger -required -entitydef defect\" tl_ci_trigger@vob1";
    const char* postci =
        "mktrtype -c \"Tracklow Integration\" -element -all -postop checkin -execwin \"cmd /c set "
        "NULL_V1_TRIGGER=-silent\" -execunix \"echo set NULL_V1_TRIGGER=-silent > /dev/null\" tl_postci_trigger@vob1";
    for (const char* line : {co, unco, ci, postci}) EXPECT_EQ(exec(line), 0) << line;

    // The last field counts one restriction per listed name, so "-brtype main,rel" gives 2 and a
    // command without -brtype gives 0.
    struct Want {
        const char* name;
        bool pre;
        const char* op;
        const char* win;
        const char* unix;
        size_t restrictions;
    } wants[] = {
        {"tl_co_trigger", false, "checkout", "tltrigger_coci.exe -entitydef defect", "tlvd_trigger -entitydef defect", 2},
        {"tl_unco_trigger", true, "uncheckout", "tltrigger_unco.exe", "tlvd_trigger", 2},
        {"tl_ci_trigger", true, "checkin", "tltrigger_coci.exe -required -entitydef defect",
         "tlvd_trigger -required -entitydef defect", 0},
        {"tl_postci_trigger", false, "checkin", "cmd /c set NULL_V1_TRIGGER=-silent",
         "echo set NULL_V1_TRIGGER=-silent > /dev/null", 0},
    };
    for (const Want& w : wants) {
        auto t = trtype(w.name);
        ASSERT_TRUE(t) << w.name;
        EXPECT_EQ(t->type.comment, "Tracklow Integration");
        EXPECT_EQ(t->pre, w.pre) << w.name;
        EXPECT_EQ(t->ops, std::vector<std::string>{w.op}) << w.name;
        ASSERT_EQ(t->actions.size(), 2u) << w.name;
        // Both platforms' actions are stored whatever the client platform is, in the order of the
        // command line; the choice between them is made when the trigger runs.
        EXPECT_EQ(t->actions[0].kind, VDSTORE_ACTION_EXECWIN);
        EXPECT_EQ(t->actions[0].text, w.win);
        EXPECT_EQ(t->actions[1].kind, VDSTORE_ACTION_EXECUNIX);
        EXPECT_EQ(t->actions[1].text, w.unix);
        ASSERT_EQ(t->restrictions.size(), w.restrictions) << w.name;
        if (w.restrictions) {
            EXPECT_EQ(t->restrictions[0].kind, VDSTORE_RESTRICT_BRTYPE);
            EXPECT_EQ(t->restrictions[0].name, "main");
            EXPECT_EQ(t->restrictions[1].name, "rel");
        }
    }

    // The removal sequence: test, remove with -rmall; a second test fails.
    for (const char* name : {"tl_co_trigger", "tl_ci_trigger", "tl_postci_trigger"}) {
        // The closing lstype shows that rmtype really removed the type and did not merely answer
        // 0.
        const std::string n = std::string(name) + "@vob1";
        EXPECT_EQ(exec("lstype trtype:" + n), 0);
        EXPECT_EQ(exec("rmtype -rmall trtype:" + n), 0);
        EXPECT_NE(exec("lstype trtype:" + n), 0);
    }
    EXPECT_EQ(exec("rmtype -rmall trtype:tl_unco_trigger@vob1"), 0);
    // Works without -rmall because no hyperlink of this type was made.
    EXPECT_EQ(exec("rmtype hltype:CrmRequest@vob1"), 0);
    EXPECT_NE(exec("lstype hltype:CrmRequest@vob1"), 0);
}

// Each line must fail with its own message, and the state afterwards must be as it was before the
// loop. The type made first is what the "already exists" case collides with.
TEST_F(CmdTest, RefusalsSayWhyAndChangeNothing) {
    ASSERT_EQ(exec("mkhltype -c \"Tracklow Integration\" CrmRequest@vob1"), 0);
    // Starts and ends with a blank so that it can be joined directly between "mktrtype" and the
    // rest of the line.
    const std::string tr = " -element -all -preop checkin -execwin \"trigger_probe.exe\" ";
    struct Case {
        std::string line;
        const char* says;
    } cases[] = {
        {"mkhltype -bogus X@vob1", "Unrecognized option"},
        {"mkhltype -c \"Tracklow Integration\" CrmRequest@vob1", "already exists"},
        {"mkhltype X@nosuchvob", "Unable to locate VOB"},
        {"mkhltype -c a -nc X@vob1", "mutually exclusive"},
        {"mkhltype -c \"open X@vob1", "Unterminated"},
        {"lstype hltype:Nope@vob1", "not found"},
        {"rmtype hltype:Nope@vob1", "Unable to find"},
        {"rmtype Nope@vob1", "Not a type selector"},
        {"mktrtype" + tr + "-brtype main,nosuch T@vob1", "branch type \"nosuch\""},
        {"mktrtype" + tr + "-eltype nosuch T@vob1", "element type \"nosuch\""},
        {"mktrtype -element -all -execwin x T@vob1", "-preop"},
        {"mktrtype -element -all -preop merge -execwin x T@vob1", "Unknown operation"},
        {"mktrtype -element -all -preop checkin T@vob1", "No action"},
        {"mktrtype -all -preop checkin -execwin x T@vob1", "-element"},
        {"mktrtype" + tr + "-bogus T@vob1", "Unrecognized option"},
        {"mktrtype" + tr + "T@nosuchvob", "Unable to locate VOB"},
        {"frobnicate x", "Unrecognized command"},
    };
    vdtest::ImsgCapture cap;
    for (const Case& c : cases) {
        // Without this, text left by an earlier case could satisfy the search for this one.
        cap.clear();
        EXPECT_NE(exec(c.line), 0) << c.line;
        EXPECT_NE(cap.text().find(c.says), std::string::npos) << c.line << " said: " << cap.text();
    }
    auto vob = vdstore::Vob::open_tag("vob1");
    EXPECT_FALSE(vob->find_type(VDSTORE_MT_HYPERLINK_TYPE, "X"));
    // Several refused lines name T and are wrong in one point only, so an empty list shows that no
    // half-checked definition was stored.
    EXPECT_TRUE(vob->trigger_types().empty());
    EXPECT_EQ(vob->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->comment, "Tracklow Integration");

    // An existing trigger type without -replace; with it, the new definition.
    ASSERT_EQ(exec("mktrtype" + tr + "T@vob1"), 0);
    EXPECT_NE(exec("mktrtype" + tr + "T@vob1"), 0);
    // The new definition differs in timing, operation and action, so the two checks below can tell
    // a replacement from a kept old type: pre turns from true to false and the first action
    // becomes "y".
    EXPECT_EQ(exec("mktrtype -replace -element -all -postop checkout -execwin y T@vob1"), 0);
    EXPECT_FALSE(trtype("T")->pre);
    EXPECT_EQ(trtype("T")->actions.at(0).text, "y");
}

// The hyperlink on a.c is what blocks the plain removal. With -rmall the type goes and the
// hyperlink with it, so describe no longer prints a Hyperlinks section.
TEST_F(CmdTest, HyperlinkTypeWithHyperlinksIsRemovedOnlyWithRmall) {
    ASSERT_EQ(exec("mkhltype CrmRequest@vob1"), 0);
    make_files({"a.c"});
    ASSERT_EQ(vd({"mkhlink", "-ftext", "defect", "-ttext", "REQ1", "CrmRequest", path("a.c")}).rc, 0);
    VdRun d = vd({"describe", path("a.c")});
    EXPECT_NE(d.out.find("from-text \"defect\"  to-text \"REQ1\""), std::string::npos) << d.out;
    EXPECT_NE(exec("rmtype hltype:CrmRequest@vob1"), 0);
    // The refused removal must leave the type in place.
    EXPECT_EQ(exec("lstype hltype:CrmRequest@vob1"), 0);
    EXPECT_EQ(exec("rmtype -rmall hltype:CrmRequest@vob1"), 0);
    EXPECT_EQ(vd({"describe", path("a.c")}).out.find("Hyperlinks"), std::string::npos);
}

TEST_F(CmdTest, HelpOnTheCommandAndEachSubcommand) {
    VdRun top = vd({"--help"});
    EXPECT_EQ(top.rc, 0);
    // rfind with position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(top.out.rfind("Usage: vd", 0), 0u) << top.out;
    const char* cmds[] = {"mkvob", "mkview", "lsvob", "lsview", "mkelem", "checkout", "checkin", "uncheckout",
                          "describe", "lstype", "mkhltype", "mkbrtype", "mkeltype", "mklbtype", "rmtype",
                          "mktrtype", "mkhlink", "rmhlink", "mklabel", "help"};
    for (const char* c : cmds) {
        // The two leading blanks keep a name from being found inside a longer one: "checkout"
        // would otherwise be satisfied by the line for "uncheckout".
        EXPECT_NE(top.out.find(std::string("  ") + c), std::string::npos) << c;
        VdRun r = vd({c, "--help"});
        EXPECT_EQ(r.rc, 0) << c;
        EXPECT_EQ(r.out.rfind(std::string("Usage: ") + c, 0), 0u) << r.out;
    }
    // The short form co must show the help of the full command name.
    EXPECT_EQ(vd({"co", "--help"}).out.rfind("Usage: checkout", 0), 0u);
}

TEST_F(CmdTest, ListingsOfTypes) {
    ASSERT_EQ(exec("mkhltype -c \"Tracklow Integration\" CrmRequest@vob1"), 0);
    ASSERT_EQ(exec("mkhltype Other@vob1"), 0);
    VdRun r = vd({"lstype", "-short", "-kind", "hltype", "-invob", "vob1"});
    EXPECT_EQ(r.rc, 0);
    EXPECT_EQ(r.out, "CrmRequest\nMerge\nOther\n");
    r = vd({"lstype", "-short", "-kind", "brtype", "-invob", "vob1"});
    EXPECT_EQ(r.out, "main\n");
    r = vd({"lstype", "-kind", "eltype", "-invob", "vob1"});
    EXPECT_NE(r.out.find("element type \"directory\""), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("element type \"file\""), std::string::npos) << r.out;
    // The merge type is predefined. Inside the view the VOB need not be named.
    core::ProcessOptions spec(vd_program(), {"lstype", "-short", "-kind", "hltype"});
    spec.cwd = path("");
    spec.capture_output = true;
    EXPECT_EQ(core::run_process(spec).output, "CrmRequest\nMerge\nOther\n");
}

TEST_F(CmdTest, PlannedCommandFaultFires) {
    ASSERT_EQ(tlvd_fault_reset(), 0);
    ASSERT_EQ(tlvd_fault_set("verdane.cmd.mkhltype", 42, 1), 0);
    EXPECT_EQ(exec("mkhltype CrmRequest@vob1"), 42);
    EXPECT_FALSE(vdstore::Vob::open_tag("vob1")->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest"));
    EXPECT_EQ(exec("mkhltype CrmRequest@vob1"), 0);
    EXPECT_EQ(tlvd_fault_calls("verdane.cmd.mkhltype"), 2);
    EXPECT_EQ(tlvd_fault_fired("verdane.cmd.mkhltype"), 1);
    // A fault planned here fires in a vd process, and is counted there.
    ASSERT_EQ(tlvd_fault_set("verdane.vob.mktype", 9, -1), 0);
    EXPECT_EQ(vd({"mkbrtype", "rel@vob1"}).rc, 9);
    EXPECT_EQ(vd({"mkbrtype", "rel@vob1"}).rc, 9);
    EXPECT_EQ(tlvd_fault_fired("verdane.vob.mktype"), 2);
    EXPECT_FALSE(vdstore::Vob::open_tag("vob1")->find_type(VDSTORE_MT_BRANCH_TYPE, "rel"));
}

}  // namespace
