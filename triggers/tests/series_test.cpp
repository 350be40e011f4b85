// One answer over an element series: the first element's dialog answered
// with "OK for all" writes the series file, the later elements replay it
// without a dialog, the last one deletes it; planted files are neither read
// nor written through.
#include "support.h"

#include "win/tempdir.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace triggers_test;

namespace {

// Runs the built tltrigger_coci as a separate process and judges it from outside: by exit code, ui
// log, resulting associations and the series file left in the temp directory. Most tests set up
// the site with configure, check elements out with checked_out, plant a series file or script
// answers, and then start the program directly with a hand-made trigger context; one goes through
// a real checkin. Since checked_out empties the ui log last, dialogs and messages count only what
// the step under test shows. The series file is shared state: a run that leaves it in place
// decides what the next run replays.
class SeriesTest : public TriggerTest {
protected:
    // The path is worked out in the test process, so it matches only while the started program
    // resolves the same temp directory. GetTempPathW returns the length without the terminating
    // null, which makes n the exact string length.
    fs::path series_file() const {
        char16_t buf[256];
        DWORD n = GetTempPathW(256, buf);
        EXPECT_GT(n, 0u);
        return fs::path(core::to_utf8(std::u16string(buf, n))) / "tlvdint.tmp";
    }
    // Binary mode keeps each "\r\n" as two bytes, so contents can be compared exactly. A file that
    // cannot be opened reads as an empty string.
    static std::string read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // The stream is a temporary, so the file is flushed and closed by the end of the statement,
    // before any program starts.
    void plant(const std::string& content) {
        std::ofstream(series_file(), std::ios::binary | std::ios::trunc) << content;
    }
    // The trigger context of a checkin of the element, as one element of
    // the series "s1".
    std::vector<std::pair<std::string, std::string>> element(const std::string& f, const char* begin,
                                                              const char* end, const char* id = "s1") const {
        return {{"VERDANE_PN", f},           {"VERDANE_XPN", f + "@@/main/CHECKEDOUT"},
                {"VERDANE_VIEW_TAG", "v1"},  {"VERDANE_OP_KIND", "checkin"},
                {"VERDANE_SERIES_ID", id},   {"VERDANE_BEGIN_SERIES", begin},
                {"VERDANE_END_SERIES", end}};
    }
    // The required switch goes in front of -entitydef, the same order that configure writes into
    // the checkin trigger.
    Outcome coci(const std::vector<std::pair<std::string, std::string>>& env, bool required = false) {
        std::vector<std::string> args = {"-entitydef", "defect"};
        if (required) args.insert(args.begin(), "-required");
        return start(program("tltrigger_coci"), args, env);
    }
    // Elements checked out with the given earlier associations.
    std::vector<std::string> checked_out(const std::vector<std::vector<std::string>>& earlier) {
        std::vector<std::string> files, a;
        for (size_t i = 0; i < earlier.size(); ++i) {
            files.push_back(make_file("f" + std::to_string(i) + ".c"));
            a.push_back(choose(earlier[i]));
        }
        // All answers are scripted before the first checkout, one per element and in the same
        // order. An element with no earlier associations still needs its line, because the
        // checkout shows its dialog anyway.
        answers(a);
        for (const auto& f : files) EXPECT_EQ(0, vdx({"checkout", "-nc", f}).rc) << f;
        clear_log();
        return files;
    }
};

// The three elements start with nothing, DEF0003 and DEF0001. One scripted answer has to leave
// exactly DEF0001 and DEF0002 on each, so the replay both adds and removes.
TEST_F(SeriesTest, OneAnswerServesACheckinOfThreeElements) {
    configure({});
    std::vector<std::string> f = checked_out({{}, {"DEF0003"}, {"DEF0001"}});
    answers({choose({"DEF0001", "DEF0002"}, "series")});
    Outcome r = vdx({"checkin", "-nc", f[0], f[1], f[2]});
    ASSERT_EQ(0, r.rc) << r.out;
    EXPECT_EQ(1, dialogs());
    EXPECT_TRUE(messages().empty());
    for (const auto& p : f) {
        EXPECT_EQ((std::vector<std::string>{"DEF0001", "DEF0002"}), associated(p)) << p;
        expect_agree(p);
    }
    // Both sides agree: the earlier DEF0003 is gone from the change set too.
    EXPECT_TRUE(change_set_names("DEF0003").empty());
    // One entry for each of the three elements.
    EXPECT_EQ(3u, change_set_names("DEF0002").size());
    // symlink_status looks at the name itself, so a dangling link left behind would count as
    // existing too.
    EXPECT_FALSE(fs::exists(fs::symlink_status(series_file())));
}

// Beginning "1" with end "0" makes this the first element but not the last, so the file survives
// the run and can be read. The count is written with a leading space, " 3".
TEST_F(SeriesTest, TheFileCarriesTheSeriesIdTheCountAndTheNames) {
    configure({});
    std::vector<std::string> f = checked_out({{}});
    answers({choose({"DEF0001", "DEF0002", "DEF0003"}, "series")});
    ASSERT_EQ(0, coci(element(f[0], "1", "0")).rc);
    EXPECT_EQ("s1\r\n 3\r\nDEF0001\r\nDEF0002\r\nDEF0003\r\n", read(series_file()));
    struct stat st {};
    ASSERT_EQ(0, ::lstat(series_file().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
}

// Each dialog answer selects no record. A row that expects DEF0002 or DEF0003 can therefore get it
// only from the planted file, and a row that expects the dialog ends with no association. Plain
// "ok" also leaves no series file, so a false file_after shows that the planted one was removed.
TEST_F(SeriesTest, ReplayDecisions) {
    configure({});
    std::vector<std::string> f = checked_out({{}, {}});
    struct Case {
        const char* name;
        std::string file;       // planted content
        const char* begin;
        const char* end;
        bool dialog;            // the dialog is shown instead of a replay
        bool file_after;        // the file still exists afterwards
        std::vector<std::string> associated;
        const char* button = "ok";  // the dialog's answer
        int rc = 0;
    };
    const std::vector<Case> cases = {
        {"replay", "s1\r\n 1\r\nDEF0002\r\n", "0", "0", false, true, {"DEF0002"}},
        {"first element shows the dialog", "s1\r\n 1\r\nDEF0002\r\n", "1", "0", true, false, {}},
        {"another series id", "s0\r\n 1\r\nDEF0002\r\n", "0", "0", true, false, {}},
        {"last element deletes the file", "s1\r\n 1\r\nDEF0003\r\n", "0", "1", false, false, {"DEF0003"}},
        {"count is no number", "s1\r\nthree\r\nDEF0002\r\n", "0", "0", true, false, {}},
        {"fewer names than counted", "s1\r\n 2\r\nDEF0002\r\n", "0", "0", true, false, {}},
        {"a cancel deletes the file", "s1\r\n 1\r\nDEF0002\r\n", "1", "0", true, false, {}, "cancel", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Start from no association.
        answers({choose({})});
        // The id "reset" differs from the planted "s1", and no series file exists at this point,
        // so the run shows its dialog and the empty choice clears what the previous row
        // associated.
        ASSERT_EQ(0, coci(element(f[0], "0", "0", "reset")).rc);
        clear_log();
        plant(c.file);
        // The second line is there for a message box, should the run show one; messages are not
        // checked here.
        answers({choose({}, c.button), "OK"});
        Outcome r = coci(element(f[0], c.begin, c.end));
        EXPECT_EQ(c.rc, r.rc);
        EXPECT_EQ(c.dialog ? 1 : 0, dialogs());
        EXPECT_EQ(c.file_after, fs::exists(series_file()));
        EXPECT_EQ(c.associated, associated(f[0]));
        fs::remove(series_file());
    }
}

// Zero is a valid count, not a malformed file: it replays an empty choice. The first run is not
// the last element, so the planted file stays for the second run, which has end "1".
TEST_F(SeriesTest, ACountOfZeroRemovesEveryEarlierAssociation) {
    configure({});
    std::vector<std::string> f = checked_out({{"DEF0001", "DEF0002"}, {"DEF0003"}});
    plant("s1\r\n 0\r\n");
    EXPECT_EQ(0, coci(element(f[0], "0", "0")).rc);
    EXPECT_TRUE(associated(f[0]).empty());
    EXPECT_TRUE(change_set_names("DEF0001").empty());
    // With -required an empty replay ends with 1 and text 102.
    answers({"OK"});
    // DEF0003 is removed although the run ends with 1.
    EXPECT_EQ(1, coci(element(f[1], "0", "1"), true).rc);
    EXPECT_TRUE(associated(f[1]).empty());
    std::vector<Box> m = messages();
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(0u, m[0].text.find("You have not entered any associations.")) << m[0].text;
    // The log was not cleared between the two runs, so this covers both.
    EXPECT_EQ(0, dialogs());
}

// The unknown name stands in the middle, so DEF0003 is associated only if the loop goes on after
// the failure. The exit code still reports it with 2.
TEST_F(SeriesTest, ANameThatNamesNoRecordIsReportedAndTheOthersAreStillAssociated) {
    configure({});
    std::vector<std::string> f = checked_out({{}});
    plant("s1\r\n 3\r\nDEF0001\r\nNOPE\r\nDEF0003\r\n");
    answers({"OK"});
    EXPECT_EQ(2, coci(element(f[0], "0", "0")).rc);
    EXPECT_EQ((std::vector<std::string>{"DEF0001", "DEF0003"}), associated(f[0]));
    std::vector<Box> m = messages();
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(0u, m[0].text.find("An error occurred associating the request NOPE.\r\n\r\n")) << m[0].text;
    EXPECT_EQ("Verdane-Tracklow Integration", m[0].caption);
}

// The module is unregistered only after the checkout, whose own trigger needs it. Associations are
// not checked, because associated() creates the integration object itself.
TEST_F(SeriesTest, AReplayWhoseIntegrationFailsShowsText114AndEndsWith2) {
    configure({});
    std::vector<std::string> f = checked_out({{}});
    plant("s1\r\n 1\r\nDEF0001\r\n");
    // The integration module is no longer registered.
    ASSERT_EQ(S_OK, unregister_module(TLVDINT_MODULE));
    answers({"OK"});
    EXPECT_EQ(2, coci(element(f[0], "0", "0")).rc);
    EXPECT_EQ(0, dialogs());
    std::vector<Box> m = messages();
    ASSERT_EQ(1u, m.size());
    EXPECT_EQ(0u, m[0].text.find("Verdane, Tracklow or the integration are not fully installed\r\n\r\n")) << m[0].text;
    // Some error detail must follow the fixed text; its wording is left open.
    EXPECT_GT(m[0].text.size(), std::string("Verdane, Tracklow or the integration are not fully installed\r\n\r\n").size());
}

// The target holds a valid replay for "s1". Following the link would associate DEF0002 without a
// dialog, and writing through it would change the target's bytes.
TEST_F(SeriesTest, APlantedLinkIsNeitherReadNorWrittenThrough) {
    configure({});
    std::vector<std::string> f = checked_out({{}});
    fs::path target = site() / "elsewhere.txt";
    const std::string planted = "s1\r\n 1\r\nDEF0002\r\n";
    std::ofstream(target, std::ios::binary) << planted;
    fs::create_symlink(target, series_file());
    // Not replayed: the dialog is shown, and its series answer makes a new
    // file in place of the link.
    answers({choose({"DEF0001"}, "series")});
    EXPECT_EQ(0, coci(element(f[0], "0", "0")).rc);
    EXPECT_EQ(1, dialogs());
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, associated(f[0]));
    EXPECT_EQ(planted, read(target));
    EXPECT_FALSE(fs::is_symlink(series_file()));
    EXPECT_EQ("s1\r\n 1\r\nDEF0001\r\n", read(series_file()));
}

// Giving a file away takes root, and root can read it whatever its mode. The dialog therefore has
// to come from a check of the owner, not from a failed open.
TEST_F(SeriesTest, AFileOfAnotherOwnerIsNotRead) {
    if (geteuid() != 0) GTEST_SKIP() << "needs to give a file away";
    configure({});
    std::vector<std::string> f = checked_out({{}});
    plant("s1\r\n 1\r\nDEF0002\r\n");
    ASSERT_EQ(0, ::chown(series_file().c_str(), 65534, 65534));
    answers({choose({})});
    EXPECT_EQ(0, coci(element(f[0], "0", "0")).rc);
    EXPECT_EQ(1, dialogs());
    EXPECT_TRUE(associated(f[0]).empty());
}

// A FIFO at the series file's name is not waited on: it is not replayed,
// and the dialog is shown.
TEST_F(SeriesTest, AFifoIsNotWaitedOn) {
    configure({});
    std::vector<std::string> f = checked_out({{}});
    ASSERT_EQ(0, ::mkfifo(series_file().c_str(), 0600));
    answers({choose({"DEF0001"})});
    // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so
    // the run goes through run_bounded instead of being called directly.
    const int rc = tlvd::testing::run_bounded([&] { return coci(element(f[0], "0", "0")).rc; });
    EXPECT_EQ(0, rc);
    EXPECT_EQ(1, dialogs());
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, associated(f[0]));
}

}  // namespace
