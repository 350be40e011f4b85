// The trigger mechanism through `vd` processes, with the trigger probe as the
// action: selection, context, series, refusal, the version model, the program
// folder; and two `vd` processes at once on one VOB.
#include "vd_fixture.h"

#include "core/faultplan.h"

#include <set>

using namespace vdtest;

namespace {

// Checks triggers by running `vd` as a child process and comparing three things: its exit code,
// the records the probe left in the log, and the element state read in the test's own process. The
// log's path reaches the probe through the environment that vd() sets up. Since the probe appends,
// a test with several phases clears the log before the phase it wants to count. Trigger types
// outlive the command that made them, so the table tests remove theirs after each row.
class TriggerTest : public VdTest {
protected:
    // The arguments carry what differs between tests: when the trigger fires, optional
    // restrictions, the action, and the type's name last. A fatal failure here leaves only this
    // helper, not the calling test.
    void mktrtype(const std::vector<std::string>& args) {
        std::vector<std::string> w = {"mktrtype", "-element", "-all"};
        w.insert(w.end(), args.begin(), args.end());
        ASSERT_EQ(vd(w).rc, 0);
    }
    // Reads the store directly, so it shows what the finished `vd` process left behind. Also false
    // when the path selects no version.
    bool checked_out(const std::string& rel) {
        auto t = vdstore::View::resolve_any(path(rel));
        return t.version && t.version->checked_out;
    }
};

TEST_F(TriggerTest, SelectionByOperationWhenAndRestriction) {
    // No element is put on a branch of type rel. It exists so that a restriction can name a type
    // that does not match f.c on main.
    ASSERT_EQ(vd({"mkbrtype", "rel@vob1"}).rc, 0);
    ASSERT_EQ(vd({"mkeltype", "text@vob1"}).rc, 0);
    make_files({"f.c"});
    make_files({"t.txt"}, "text");
    struct Case {
        std::vector<std::string> trigger;  // options of mktrtype before the name
        std::string op;                    // vd command run on the element
        std::string element;
        bool fires;
    } cases[] = {
        {{"-preop", "checkout"}, "checkout", "f.c", true},
        {{"-preop", "checkin"}, "checkout", "f.c", false},
        {{"-postop", "checkout"}, "checkout", "f.c", true},
        {{"-preop", "checkin,checkout"}, "checkout", "f.c", true},
        {{"-preop", "checkout", "-brtype", "rel"}, "checkout", "f.c", false},
        {{"-preop", "checkout", "-brtype", "rel,main"}, "checkout", "f.c", true},
        {{"-preop", "checkout", "-eltype", "text"}, "checkout", "f.c", false},
        {{"-preop", "checkout", "-eltype", "text"}, "checkout", "t.txt", true},
        {{"-preop", "checkout", "-eltype", "file", "-brtype", "main"}, "checkout", "f.c", true},
        {{"-preop", "uncheckout"}, "uncheckout", "f.c", true},
        {{"-preop", "checkin"}, "checkin", "f.c", true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op + " " + c.element + " case " + std::to_string(n));
        // The trace above reads n before this line raises it, so "case 4" in a failure belongs to
        // the type tr4.
        const std::string name = "tr" + std::to_string(n++) + "@vob1";
        std::vector<std::string> args = c.trigger;
        args.insert(args.end(), {"-execwin", "trigger_probe.exe", name});
        mktrtype(args);
        // checkin and uncheckout need a checked-out element. This preparation runs before the log
        // is cleared, so only the operation under test is counted.
        if (c.op != "checkout") {
            ASSERT_EQ(vd({"checkout", path(c.element)}).rc, 0);
        }
        clear_log();
        EXPECT_EQ(vd({c.op, path(c.element)}).rc, 0);
        auto recs = records();
        // A row that must not fire leaves no log file at all, which records() reads as an empty
        // list.
        EXPECT_EQ(recs.size(), c.fires ? 1u : 0u);
        if (c.fires && !recs.empty()) {
            EXPECT_EQ(recs[0].env[VDSTORE_ENV_OP_KIND], c.op);
        }
        // The type goes before the cleanup, so the row's trigger cannot fire on the cancel below.
        ASSERT_EQ(vd({"rmtype", "trtype:" + name}).rc, 0);
        // Only the checkout rows leave something to cancel; after a checkin or uncheckout row the
        // element is no longer checked out.
        if (checked_out(c.element)) {
            ASSERT_EQ(vd({"uncheckout", "-rm", path(c.element)}).rc, 0);
        }
    }
}

TEST_F(TriggerTest, ActionOfTheClientPlatformOnlyAndNoOpsStartNothing) {
    make_files({"a.c"});
    // The UNIX action would fail the checkout if it ran; the no-op names no
    // program of the installation, so starting it would fail too.
    mktrtype({"-preop", "checkout", "-execwin", "trigger_probe.exe win", "-execunix", "trigger_probe.exe exit=5",
              "w@vob1"});
    mktrtype({"-preop", "checkout", "-execwin", "cmd /c set NULL_V1_TRIGGER=-silent", "-execunix",
              "echo set NULL_V1_TRIGGER=-silent > /dev/null", "noop@vob1"});
    ASSERT_EQ(vd({"checkout", path("a.c")}).rc, 0);
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // The probe writes "argv [win]" and records() cuts the four letters of "argv", hence the
    // leading space.
    EXPECT_EQ(recs[0].argv, " [win]");
    ASSERT_EQ(vd({"uncheckout", "-rm", path("a.c")}).rc, 0);

    // From here the same types run their -execunix actions. The probe logs before it ends with 5,
    // so the refused checkout still leaves a record.
    set_reg(VDSTORE_REG_TRIGGER_PLATFORM, "unix");
    clear_log();
    EXPECT_NE(vd({"checkout", path("a.c")}).rc, 0);
    recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].argv, " [exit=5]");
    EXPECT_FALSE(checked_out("a.c"));
}

TEST_F(TriggerTest, ContextAndArgumentVector) {
    make_files({"a.c"});
    // The runs of two and three spaces test that words are split without empty ones between them:
    // three arguments are expected.
    mktrtype({"-postop", "checkout", "-execwin", "trigger_probe.exe  -entitydef   defect \"x\";$(y)", "co@vob1"});
    mktrtype({"-postop", "checkin", "-execwin", "TRIGGER_PROBE.EXE", "ci@vob1"});
    // No shell: the words arrive as they stand, quotes and metacharacters included.
    ASSERT_EQ(vd({"checkout", "-c", "my change", path("a.c")}).rc, 0);
    // An upper-case name is another program: the after-trigger fails, the checkin stands.
    EXPECT_EQ(vd({"checkin", path("a.c")}).rc, 0);
    EXPECT_FALSE(checked_out("a.c"));
    // Two commands ran but one record is expected: the checkin's action never reached the probe.
    auto recs = records();
    ASSERT_EQ(recs.size(), 1u);
    EXPECT_EQ(recs[0].argv, " [-entitydef] [defect] [\"x\";$(y)]");
    auto& env = recs[0].env;
    EXPECT_EQ(env[VDSTORE_ENV_PN], path("a.c"));
    EXPECT_EQ(env[VDSTORE_ENV_XPN], path("a.c") + "@@/main/CHECKEDOUT");
    EXPECT_EQ(env[VDSTORE_ENV_VIEW_TAG], "v1");
    EXPECT_EQ(env[VDSTORE_ENV_OP_KIND], "checkout");
    EXPECT_EQ(env[VDSTORE_ENV_WHEN], "post");
    EXPECT_EQ(env[VDSTORE_ENV_TRTYPE], "co");
    EXPECT_EQ(env[VDSTORE_ENV_VOB_TAG], "vob1");
    EXPECT_EQ(env[VDSTORE_ENV_VOB_FAMILY], vob_->family().text());
    EXPECT_EQ(env[VDSTORE_ENV_COMMENT], "my change");
    EXPECT_EQ(env[VDSTORE_ENV_ELTYPE], "file");
    EXPECT_EQ(env[VDSTORE_ENV_BRTYPE], "main");
    auto t = vdstore::View::resolve_any(path("a.c"));
    EXPECT_EQ(env[VDSTORE_ENV_VERSION_OID], t.version->oid.text());  // the checked-in version keeps it
    // count() is needed here, as operator[] would insert the missing key and answer an empty
    // string.
    EXPECT_EQ(env.count(VDSTORE_ENV_SERIES_ID), 0u);
}

// An action that cannot be started counts as a failing before-trigger: the checkout is refused and
// nothing is logged.
TEST_F(TriggerTest, ProgramsOnlyFromTheInstallationFolder) {
    make_files({"a.c"});
    struct Case {
        const char* action;
        bool runs;
    } cases[] = {
        {"trigger_probe.exe", true},
        {"trigger_probe", true},
        {"trigger_probe.EXE", true},
        {"/bin/true", false},
        {"./trigger_probe", false},
        {"bin/trigger_probe", false},
        {"..\\bin\\trigger_probe.exe", false},
        {"true", false},  // on the search path, not in the folder
        {"nosuch.exe", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        const std::string name = "p" + std::to_string(n++) + "@vob1";
        mktrtype({"-preop", "checkout", "-execwin", c.action, name});
        clear_log();
        const int rc = vd({"checkout", path("a.c")}).rc;
        EXPECT_EQ(rc == 0, c.runs);
        EXPECT_EQ(records().size(), c.runs ? 1u : 0u);
        if (rc == 0) {
            ASSERT_EQ(vd({"uncheckout", "-rm", path("a.c")}).rc, 0);
        }
        ASSERT_EQ(vd({"rmtype", "trtype:" + name}).rc, 0);
    }
    // Without the installation's folder nothing starts.
    mktrtype({"-preop", "checkout", "-execwin", "trigger_probe.exe", "last@vob1"});
    // This key holds the installation path that install_build_tree stored. The action is the one
    // that ran in the first row, so the refusal comes from the missing path.
    ASSERT_EQ(win::reg_delete_tree(HKEY_LOCAL_MACHINE, core::to_utf16(VDSTORE_REG_KEY)), 0);
    clear_log();
    EXPECT_NE(vd({"checkout", path("a.c")}).rc, 0);
    EXPECT_TRUE(records().empty());
}

TEST_F(TriggerTest, SeriesVariablesForSeveralElementsOnly) {
    make_files({"a.c", "b.c", "c.c"});
    mktrtype({"-preop", "checkout", "-execwin", "trigger_probe.exe", "s@vob1"});
    ASSERT_EQ(vd({"checkout", path("a.c"), path("b.c"), path("c.c")}).rc, 0);
    auto recs = records();
    ASSERT_EQ(recs.size(), 3u);
    std::set<std::string> ids;
    // Indexed by position in the command: the first of three elements has begin 1 and end 0, the
    // middle 0 and 0, the last 0 and 1.
    const char* begin[] = {"1", "0", "0"};
    const char* end[] = {"0", "0", "1"};
    for (size_t i = 0; i < 3; ++i) {
        ids.insert(recs[i].env[VDSTORE_ENV_SERIES_ID]);
        EXPECT_EQ(recs[i].env[VDSTORE_ENV_BEGIN_SERIES], begin[i]) << i;
        EXPECT_EQ(recs[i].env[VDSTORE_ENV_END_SERIES], end[i]) << i;
    }
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_FALSE(ids.begin()->empty());
    // c.c stays checked out, as the next command names only the other two.
    ASSERT_EQ(vd({"uncheckout", "-rm", path("a.c"), path("b.c")}).rc, 0);

    clear_log();
    ASSERT_EQ(vd({"checkout", path("a.c"), path("b.c")}).rc, 0);
    recs = records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[0].env[VDSTORE_ENV_SERIES_ID], recs[1].env[VDSTORE_ENV_SERIES_ID]);
    EXPECT_NE(recs[0].env[VDSTORE_ENV_SERIES_ID], *ids.begin()) << "a fresh id per command";
    EXPECT_EQ(recs[1].env[VDSTORE_ENV_END_SERIES], "1");

    // One element: no series variables, even when vd inherited some.
    ASSERT_EQ(vd({"uncheckout", "-rm", path("a.c"), path("b.c")}).rc, 0);
    clear_log();
    ASSERT_EQ(vd({"checkout", path("a.c")}, {{VDSTORE_ENV_SERIES_ID, "old"}, {VDSTORE_ENV_BEGIN_SERIES, "0"}}).rc, 0);
    recs = records();
    ASSERT_EQ(recs.size(), 1u);
    // An absent variable and an empty one both pass; the inherited "old" and "0" must not come
    // through.
    EXPECT_EQ(recs[0].env.count(VDSTORE_ENV_SERIES_ID) ? recs[0].env[VDSTORE_ENV_SERIES_ID] : "", "");
    EXPECT_EQ(recs[0].env.count(VDSTORE_ENV_BEGIN_SERIES) ? recs[0].env[VDSTORE_ENV_BEGIN_SERIES] : "", "");
}

TEST_F(TriggerTest, FailingBeforeTriggerRefusesThatElementOnly) {
    ASSERT_EQ(vd({"mkeltype", "text@vob1"}).rc, 0);
    make_files({"a.c"});
    make_files({"b.txt"}, "text");
    ASSERT_EQ(vd({"checkout", path("a.c"), path("b.txt")}).rc, 0);
    mktrtype({"-preop", "checkin", "-eltype", "text", "-execwin", "trigger_probe.exe exit=3", "refuse@vob1"});
    // One refused element makes the whole command fail, although a.c is checked in.
    EXPECT_NE(vd({"checkin", path("a.c"), path("b.txt")}).rc, 0);
    EXPECT_FALSE(checked_out("a.c"));
    EXPECT_TRUE(checked_out("b.txt"));
    // The exit status is seen as 8 bits: 256 reads as 0 and lets it pass.
    mktrtype({"-replace", "-preop", "checkin", "-eltype", "text", "-execwin", "trigger_probe.exe exit=256",
              "refuse@vob1"});
    EXPECT_EQ(vd({"checkin", path("b.txt")}).rc, 0);
    EXPECT_FALSE(checked_out("b.txt"));
}

TEST_F(TriggerTest, FailingAfterTriggerIsReportedNotUndone) {
    make_files({"a.c"});
    mktrtype({"-postop", "checkout", "-execwin", "trigger_probe.exe exit=2", "post@vob1"});
    // The trigger runs once the checkout is done, so its status 2 changes neither the exit code
    // nor the state.
    EXPECT_EQ(vd({"checkout", path("a.c")}).rc, 0);
    EXPECT_TRUE(checked_out("a.c"));
    EXPECT_EQ(records().size(), 1u);
}

TEST_F(TriggerTest, VersionModelSeenByTriggerPrograms) {
    ASSERT_EQ(vd({"mkhltype", "CrmRequest@vob1"}).rc, 0);
    make_files({"a.c"});
    mktrtype({"-postop", "checkout", "-execwin", "trigger_probe.exe hlink=CrmRequest", "co@vob1"});
    mktrtype({"-preop", "checkin", "-execwin", "trigger_probe.exe", "ci@vob1"});
    mktrtype({"-postop", "checkin", "-execwin", "trigger_probe.exe", "postci@vob1"});
    mktrtype({"-preop", "uncheckout", "-execwin", "trigger_probe.exe", "unco@vob1"});
    ASSERT_EQ(vd({"checkout", path("a.c")}).rc, 0);
    ASSERT_EQ(vd({"checkin", path("a.c")}).rc, 0);
    // Expected in order: after checkout, before checkin, after checkin. The uncheckout trigger has
    // not fired yet.
    auto recs = records();
    ASSERT_EQ(recs.size(), 3u);
    // The logged version starts with the object id, 36 characters long.
    const std::string oid = recs[0].version.substr(0, 36);
    // The probe applies the link before it counts, so its own link is already included.
    EXPECT_EQ(recs[0].version, oid + " checked_out=1 hlinks=1");  // found by path after checkout
    EXPECT_EQ(recs[1].version, oid + " checked_out=1 hlinks=1");  // before checkin
    EXPECT_EQ(recs[2].version, oid + " checked_out=0 hlinks=1");  // after: same identity
    EXPECT_EQ(recs[2].env[VDSTORE_ENV_XPN], path("a.c") + "@@/main/1");

    clear_log();
    ASSERT_EQ(vd({"checkout", path("a.c")}).rc, 0);
    // Kept before the cancel, as the path selects another version afterwards.
    const auto co = vdstore::View::resolve_any(path("a.c")).version;
    ASSERT_EQ(vd({"uncheckout", "-rm", path("a.c")}).rc, 0);
    recs = records();
    ASSERT_EQ(recs.size(), 2u);
    EXPECT_EQ(recs[1].version, co->oid.text() + " checked_out=1 hlinks=1");  // still there before the cancel
    auto vob = vdstore::Vob::open_tag("vob1");
    EXPECT_FALSE(vob->version_by_oid(co->oid));
    // With the checkout gone, the view falls back to the version of the first checkin.
    EXPECT_EQ(vdstore::View::resolve_any(path("a.c")).version->oid.text(), oid);
}

TEST_F(TriggerTest, PlannedTriggerFaultRefusesWithoutStarting) {
    make_files({"a.c"});
    mktrtype({"-preop", "checkout", "-execwin", "trigger_probe.exe", "t@vob1"});
    ASSERT_EQ(tlvd_fault_reset(), 0);
    ASSERT_EQ(tlvd_fault_set("verdane.trigger.t", 4, 1), 0);
    EXPECT_NE(vd({"checkout", path("a.c")}).rc, 0);
    EXPECT_EQ(tlvd_fault_fired("verdane.trigger.t"), 1);
    EXPECT_TRUE(records().empty());
    EXPECT_EQ(vd({"checkout", path("a.c")}).rc, 0);
    EXPECT_EQ(records().size(), 1u);
    // Two commands ran but the checkout point was reached once: the refused one stopped before it.
    EXPECT_EQ(tlvd_fault_calls("verdane.vob.checkout"), 1);
}

TEST_F(TriggerTest, BadInputGivesNonZeroExit) {
    make_files({"a.c"});
    EXPECT_NE(vd({"checkout", site().string()}).rc, 0);
    // The first folder under the view root is the VOB tag, and no VOB has this one.
    EXPECT_NE(vd({"checkout", (view_root_ / "nosuch" / "a.c").string()}).rc, 0);
    EXPECT_NE(vd({"checkout", path("missing.c")}).rc, 0);
    EXPECT_NE(vd({"checkin", path("a.c")}).rc, 0);  // not checked out
    EXPECT_NE(vd({"lsvob", "nosuch"}).rc, 0);
    EXPECT_NE(vd({"mkelem", path("a.c")}).rc, 0);  // exists
    EXPECT_NE(vd({}).rc, 0);
}

TEST_F(TriggerTest, TwoVdProcessesAtOnceLoseNothing) {
    const int per = 12;
    std::vector<std::string> names[2];
    for (int p = 0; p < 2; ++p)
        for (int i = 0; i < per; ++i) {
            // p0_0.c to p1_11.c: the processes share the VOB but never an element.
            names[p].push_back("p" + std::to_string(p) + "_" + std::to_string(i) + ".c");
            std::ofstream(path(names[p].back())) << "x";
        }
    // Each process makes, checks out and checks in its own elements, one
    // command per step, while the other does the same.
    auto script = [&](int p) {
        std::vector<std::vector<std::string>> cmds;
        for (auto& n : names[p]) {
            cmds.push_back({"mkelem", path(n)});
            cmds.push_back({"checkout", path(n)});
            cmds.push_back({"checkin", path(n)});
            cmds.push_back({"mkhltype", "-replace", "H" + std::to_string(p) + "@vob1"});
        }
        return cmds;
    };
    std::vector<std::vector<std::string>> cmds[2] = {script(0), script(1)};
    int failures = 0;
    // Both processes of a step are started before either is awaited, and both end before the next
    // step, since an element must exist before it is checked out. The scripts are equally long: 12
    // names times 4 commands make 48 steps.
    for (size_t step = 0; step < cmds[0].size(); ++step) {
        pid_t pids[2];
        for (int p = 0; p < 2; ++p) {
            // vd() waits for the process to end, so it cannot overlap two runs.
            core::ProcessOptions spec(vd_program(), cmds[p][step]);
            int err = 0;
            pids[p] = core::start_process(spec, &err);
            ASSERT_GT(pids[p], 0);
        }
        for (pid_t pid : pids) failures += core::wait_process(pid).exit_code != 0;
    }
    EXPECT_EQ(failures, 0);
    auto vob = vdstore::Vob::open_tag("vob1");
    for (int p = 0; p < 2; ++p)
        for (auto& n : names[p]) {
            auto e = vob->element_by_path(n);
            ASSERT_TRUE(e) << n;
            // One checkin after creation gives /main/1; a lost one would leave another path.
            EXPECT_EQ(vob->selected_version(e->dbid, "v1")->version_path(), "/main/1") << n;
        }
}

}  // namespace
