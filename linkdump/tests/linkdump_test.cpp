// linkdump run as a program against a VOB made with `vd`, whose "CrmRequest"
// hyperlinks the checkout trigger program made: the file's lines agree with
// what `vd describe` shows, usage and exit codes, batches, the times of a
// line, and every failing outside call with its own message.
#include "support.h"

#include "tbs.h"

#include <sqlite3.h>

#include <ctime>
#include <set>

using namespace triggers_test;

namespace {

// Runs linkdump as a separate program and checks its exit code, its printed output and the file it
// writes. The fixture makes a VOB with a hyperlink type and a checkout trigger; its helpers then
// create elements and hyperlinks, start the program and cut its file into lines. Two parameterised
// suites reuse the fixture, one for bad command lines and one for outside calls made to fail one
// at a time. Tests that use faults build their data first and reset the fault state just before
// the run they examine.
const std::string kUsage =
    "Usage: linkdump -v <vob_storage> -n <hltype_name> -f <output_file_name> {-t <view_tag>}\n";

// Binary mode keeps the bytes as written. A file that cannot be opened reads as an empty string.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Empty pieces are kept, so the result has one item more than there are separators: "a, , b" cut
// at ", " gives "a", "" and "b", and an empty text gives one empty item.
std::vector<std::string> split(const std::string& s, const std::string& sep) {
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t next; (next = s.find(sep, at)) != std::string::npos; at = next + sep.size())
        out.push_back(s.substr(at, next - at));
    out.push_back(s.substr(at));
    return out;
}

// The ctime form, without its line break, of a time in UTC.
std::string utc_text(time_t t) {
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[64];
    // %e pads a one-digit day with a blank, as ctime does: time 0 gives "Thu Jan  1 00:00:00
    // 1970".
    std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm);
    return buf;
}

class LinkdumpTest : public TriggerTest {
protected:
    void SetUp() override {
        TriggerTest::SetUp();
        // A fatal failure in the base class's SetUp only returns from that function, so it has to
        // be asked for here before its site is used.
        if (HasFatalFailure()) return;
        ASSERT_EQ(0, vdx({"mkvob", "-tag", kVob, "-nc"}).rc);
        // tag, storage, "family", uuid, "region", region
        std::istringstream line(vdx({"lsvob", kVob}).out);
        std::string tag, word;
        // The fields are read up to the next white space, so this relies on a storage path without
        // blanks. The checks on tag and "family" catch a changed layout before storage_ and
        // family_ are used.
        line >> tag >> storage_ >> word >> family_;
        ASSERT_EQ(kVob, tag);
        ASSERT_EQ("family", word);
        ASSERT_EQ(0, vdx({"mkhltype", "-shared", "-c", "Tracklow Integration", "CrmRequest@" + kVob}).rc);
        ASSERT_EQ(0, vdx({"mktrtype", "-c", "Tracklow Integration", "-element", "-all", "-postop", "checkout",
                          "-execwin", "tltrigger_coci.exe -entitydef defect", "-execunix",
                          "tlvd_trigger -entitydef defect", "tl_co_trigger@" + kVob})
                         .rc);
        // Only the path is set; no file is made, which lets the usage tests check that the program
        // did not create one.
        out_ = site() / "links.txt";
    }

    // A file element of the VOB in the view v1; answers its path.
    std::string element(const std::string& rel) {
        const std::string p = (view_root_ / kVob / rel).string();
        std::ofstream(p) << "content of " << rel << "\n";
        EXPECT_EQ(0, vdx({"mkelem", "-nc", p}).rc) << rel;
        return p;
    }
    // Checks the element out, the trigger program associating the requests
    // with the checked-out version as the dialog's answer chooses them.
    void associate(const std::string& pname, const std::vector<std::string>& ids) {
        // The answer has to be ready before the checkout, because the trigger program asks for it
        // while the checkout command runs.
        answers({choose(ids)});
        Outcome r = vdx({"checkout", "-nc", pname});
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(0, r.rc) << r.out;
    }

    Outcome linkdump(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env = {}) {
        // The program prints local times and the tests compare them with utc_text, so its zone is
        // fixed whatever the host's is.
        env.emplace_back("TZ", "UTC");
        return start(program("linkdump"), args, std::move(env), {"VERDANE_VIEW_TAG"});
    }
    // A listing of the type into out_ in the view v1.
    Outcome list(const std::string& type = "CrmRequest") {
        return linkdump({"-v", storage_, "-n", type, "-f", out_.string(), "-t", "v1"});
    }

    // The standard output holds this text as it is, while the output file has one more line break
    // after it. Hence the added "\n" wherever file contents are compared, and the size plus 1 in
    // lines().
    std::string header() const { return "\n<VOB_TAG: " + kVob + ",  VOB_ID: " + family_ + ">\n"; }
    std::string found(int n) const { return header() + "\t--->Found: " + std::to_string(n) + " hyperlinks!\n"; }
    // The file's hyperlink lines, after its header.
    std::vector<std::string> lines() const {
        const std::string text = read_file(out_);
        EXPECT_EQ(0u, text.find(header() + "\n")) << text;
        std::vector<std::string> out;
        // substr throws when its start lies beyond the end. The min turns a file shorter than the
        // header into an empty list, after the check above has recorded the failure.
        std::istringstream in(text.substr(std::min(text.size(), header().size() + 1)));
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    }

    // Runs one statement on the VOB's store file.
    void store_sql(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(SQLITE_OK, sqlite3_open((fs::path(storage_) / "vob.db").c_str(), &db));
        char* err = nullptr;
        EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err)) << (err ? err : "") << sql;
        sqlite3_free(err);
        // The statement must change at least one row. An UPDATE or DELETE that matches nothing
        // succeeds in SQLite, and the test would then go on with unchanged data.
        EXPECT_GT(sqlite3_changes(db), 0) << sql;
        sqlite3_close(db);
    }

    // The VOB with one association, for the failure cases.
    void one_association() {
        associate(element("a.c"), {"DEF0001"});
        // This good listing also leaves a filled output file behind, so a later run that ends with
        // an empty file is shown to have truncated it.
        ASSERT_EQ(0, list().rc);
        ASSERT_EQ(1u, lines().size());
    }

    const std::string kVob = "ldvob";
    std::string storage_, family_;
    fs::path out_;
};

TEST_F(LinkdumpTest, EveryLineAgreesWithWhatDescribeShowsForTheVersion) {
    // A percent sign in a path is written as it stands.
    const std::vector<std::string> files = {element("a.c"), element("100%s%n%d.c")};
    associate(files[0], {"DEF0001", "DEF0002"});
    associate(files[1], {"DEF0003"});

    Outcome r = list();
    ASSERT_EQ(0, r.rc) << r.out;
    EXPECT_EQ(found(3), r.out);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(3u, got.size()) << read_file(out_);

    std::set<std::string> seen_paths, seen_ids;
    for (const std::string& line : got) {
        SCOPED_TRACE(line);
        // The eight fields are the version's path, its object id, the VOB tag, the from-text, the
        // to-text, the version's time, the hyperlink's creation time and the hyperlink's name. The
        // separator is a comma with a blank, so no field may contain that pair.
        const std::vector<std::string> f = split(line, ", ");
        ASSERT_EQ(8u, f.size());
        const std::string d = describe(f[0]);
        // The first line names the version ("version" or "checked-out version").
        EXPECT_NE(std::string::npos, d.substr(0, d.find('\n') + 1).find(" \"" + f[0] + "\"\n")) << d;
        EXPECT_NE(std::string::npos, d.find("  object id: " + f[1] + "\n")) << d;
        EXPECT_EQ(kVob, f[2]);
        EXPECT_NE(std::string::npos,
                  d.find("    " + f[7] + " -> (none)  from-text \"" + f[3] + "\"  to-text \"" + f[4] + "\"\n"))
            << d;
        EXPECT_EQ("defect", f[3]);
        EXPECT_NE("unset", f[6]);
        // Cutting at "@@" drops the version part and leaves the element's path, which can be
        // compared with the paths the test made.
        seen_paths.insert(f[0].substr(0, f[0].find("@@")));
        seen_ids.insert(f[4]);
    }
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()), seen_paths);
    EXPECT_EQ((std::set<std::string>{"DEF0001", "DEF0002", "DEF0003"}), seen_ids);

    // The set view serves when no -t is given; the file is written anew.
    const std::string first = read_file(out_);
    // If the program appended to the file or left it alone, this extra line would still be there
    // and the comparison with the first listing would fail.
    std::ofstream(out_, std::ios::app) << "left over from before\n";
    r = linkdump({"-v", storage_, "-n", "CrmRequest", "-f", out_.string()}, {{"VERDANE_VIEW_TAG", "v1"}});
    ASSERT_EQ(0, r.rc) << r.out;
    EXPECT_EQ(first, read_file(out_));
}

TEST_F(LinkdumpTest, ATypeWithoutHyperlinksGivesTheHeaderAndACountOfNothing) {
    // The VOB does hold a hyperlink, but of the other type, so a count of 0 shows that the listing
    // is limited to the type asked for.
    associate(element("a.c"), {"DEF0001"});
    ASSERT_EQ(0, vdx({"mkhltype", "-nc", "Other@" + kVob}).rc);
    Outcome r = list("Other");
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ(found(0), r.out);
    EXPECT_EQ(header() + "\n", read_file(out_));
}

TEST_F(LinkdumpTest, ThirtyThreeHyperlinksComeInTwoBatches) {
    // The hyperlinks are made directly on version 0 with mkhlink, without a checkout and so
    // without the trigger. Their to-texts run from DEF1000 to DEF1032, all different.
    const std::string v = element("a.c") + "@@/main/0";
    for (int i = 0; i < 33; ++i)
        ASSERT_EQ(0, vdx({"mkhlink", "-nc", "-ftext", "defect", "-ttext", "DEF" + std::to_string(1000 + i),
                          "CrmRequest", v})
                         .rc);
    // Reset after the hyperlinks are made, so that the calls counted below are those of the
    // listing alone.
    ASSERT_EQ(0, tlvd_fault_reset());
    Outcome r = list();
    EXPECT_EQ(0, r.rc);
    EXPECT_EQ(found(33), r.out);
    std::set<std::string> ids;
    for (const std::string& line : lines()) ids.insert(split(line, ", ").at(4));
    // A set drops repeats, so 33 entries mean that no hyperlink was lost or listed twice where one
    // batch ends and the next begins.
    EXPECT_EQ(33u, ids.size());
    // 32, 1, and the call that finds the walk's end.
    EXPECT_EQ(3, tlvd_fault_calls("verdane.vob.hltype_next_hlinks(max=32)"));
}

TEST_F(LinkdumpTest, TheTwoTimesOfALineAreEachTheirOwnAndAMissingCreationEventIsUnset) {
    const std::string f = element("a.c");
    associate(f, {"DEF0001", "DEF0002"});
    // The version's events at one time, the hyperlinks' creations at another;
    // the second hyperlink loses its creation event.
    const time_t version_time = 86400 * 400 + 3600, link_time = 86400 * 9000 + 42;
    // version_time is 400 days and one hour after the epoch, "Fri Feb  5 01:00:00 1971", which
    // also tests the padded day. link_time falls on 23 August 1994 at 00:00:42, so swapped fields
    // cannot go unnoticed.
    store_sql("UPDATE events SET time = " + std::to_string(version_time) +
              " WHERE object IN (SELECT from_obj FROM hyperlinks)");
    store_sql("UPDATE events SET time = " + std::to_string(link_time) + " WHERE object IN (SELECT dbid FROM hyperlinks)");
    // The highest dbid is the hyperlink expected on the second line, so the first line still shows
    // a creation time for contrast.
    store_sql("DELETE FROM events WHERE object = (SELECT max(dbid) FROM hyperlinks)");

    Outcome r = list();
    ASSERT_EQ(0, r.rc) << r.out;
    const std::vector<std::string> got = lines();
    ASSERT_EQ(2u, got.size());
    const std::vector<std::string> a = split(got[0], ", "), b = split(got[1], ", ");
    ASSERT_EQ(8u, a.size());
    ASSERT_EQ(8u, b.size());
    EXPECT_EQ(utc_text(version_time), a[5]);
    EXPECT_EQ(utc_text(link_time), a[6]);
    EXPECT_EQ(utc_text(version_time), b[5]);
    EXPECT_EQ("unset", b[6]);
}

// The arguments use placeholders because the cases are built outside any fixture object, while the
// storage path and the output file are known only once SetUp has run.
struct UsageCase {
    const char* name;
    std::vector<std::string> args;  // "@S" is the storage path, "@F" the output file
};
// GoogleTest finds this overload by its name and prints the case's name in failure reports instead
// of the raw bytes of the struct.
void PrintTo(const UsageCase& c, std::ostream* os) { *os << c.name; }

class LinkdumpUsageTest : public LinkdumpTest, public ::testing::WithParamInterface<UsageCase> {};

TEST_P(LinkdumpUsageTest, PrintsTheUsageAndEndsWithOne) {
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args) args.push_back(a == "@S" ? storage_ : a == "@F" ? out_.string() : a);
    Outcome r = linkdump(args);
    EXPECT_EQ(1, r.rc);
    // getopt's own complaint, if any, comes first on the standard error.
    ASSERT_GE(r.out.size(), kUsage.size());
    // Only the tail of the output is compared, which leaves room for a getopt complaint before the
    // usage text.
    EXPECT_EQ(kUsage, r.out.substr(r.out.size() - kUsage.size())) << r.out;
    // No file may appear, so the arguments have to be checked before the output file is opened.
    EXPECT_FALSE(fs::exists(out_));
}

// One character more than the longest view tag accepted, which AViewTagOf255IsTaken covers from
// the other side.
const std::string kLongTag(256, 't');

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkdumpUsageTest,
    ::testing::Values(UsageCase{"NoArguments", {}}, UsageCase{"OneArgument", {"-v"}},
                      UsageCase{"OnlyTagAndName", {"-t", "v1", "-n", "CrmRequest"}},
                      UsageCase{"NoStorage", {"-n", "CrmRequest", "-f", "@F"}},
                      UsageCase{"NoFile", {"-v", "@S", "-n", "CrmRequest"}},
                      UsageCase{"UnknownOption", {"-v", "@S", "-n", "CrmRequest", "-f", "@F", "-x"}},
                      UsageCase{"OptionWithoutValue", {"-v", "@S", "-n", "CrmRequest", "-f"}},
                      UsageCase{"ArgumentsLeft", {"-v", "@S", "-n", "CrmRequest", "-f", "@F", "extra"}},
                      UsageCase{"ViewTagOf256", {"-v", "@S", "-n", "CrmRequest", "-f", "@F", "-t", kLongTag}}),
    [](const ::testing::TestParamInfo<UsageCase>& i) { return std::string(i.param.name); });

TEST_F(LinkdumpTest, AViewTagOf255IsTaken) {
    // A type without hyperlinks keeps the run to the length check: the tag of 255 letters names no
    // view made here, yet the program must end with 0.
    ASSERT_EQ(0, vdx({"mkhltype", "-nc", "Other@" + kVob}).rc);
    Outcome r = linkdump({"-v", storage_, "-n", "Other", "-f", out_.string(), "-t", std::string(255, 't')});
    EXPECT_EQ(0, r.rc) << r.out;
    EXPECT_EQ(found(0), r.out);
}

TEST_F(LinkdumpTest, AnUnknownTypeLeavesTheFileEmpty) {
    one_association();
    Outcome r = list("NoSuchType");
    // The output has no header and the file is empty though it was filled before: the file is
    // opened before the type is resolved, and the header follows only after that.
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ("Error: vob_obj_resolve : NoSuchType\n", r.out);
    EXPECT_EQ("", read_file(out_));
}

struct FaultCase {
    const char* fault;
    const char* message;  // the whole standard output after the header, or all of it (header false)
    bool header;          // the header was written before the failure
    bool line = false;    // and the hyperlink's line
};
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.fault; }

class LinkdumpFaultTest : public LinkdumpTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(LinkdumpFaultTest, AFailingCallEndsWithItsMessageAndOne) {
    const FaultCase& c = GetParam();
    one_association();
    // The listing inside one_association makes the same outside calls, so the fault is set only
    // after it and the state is cleared first.
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set(c.fault, TBS_ST_IO, 1));
    // The set view, so that its lookup is made.
    Outcome r = linkdump({"-v", storage_, "-n", "CrmRequest", "-f", out_.string()}, {{"VERDANE_VIEW_TAG", "v1"}});
    // Shows that the run really reached the failing call; an exit code of 1 alone could have
    // another cause.
    EXPECT_EQ(1, tlvd_fault_fired(c.fault));
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ((c.header ? header() : std::string()) + c.message, r.out);
    // The file is truncated at each run and keeps what was written.
    if (c.line) EXPECT_EQ(1u, lines().size());
    else EXPECT_EQ(c.header ? header() + "\n" : std::string(), read_file(out_));
}

// The cases down to current_view_info fail before the header is written, so the file stays empty.
// From hltype_next_hlinks on, the header is already in the file. Only the failing close comes
// after the hyperlink's line and the printed count.
INSTANTIATE_TEST_SUITE_P(
    Steps, LinkdumpFaultTest,
    ::testing::Values(
        FaultCase{"verdane.vob.ob_stg_pname_to_replica_uuid", "Error: vob_ob_stg_pname_to_replica_uuid !\n", false},
        FaultCase{"verdane.vob.ob_stg_pname_to_vob_uuid", "Error: vob_ob_stg_pname_to_vob_uuid !\n", false},
        FaultCase{"verdane.rgy.getinfo_by_uuid", "Error: rgy_getinfo_by_uuid !\n", false},
        FaultCase{"verdane.rgy.getuuid_by_uuid", "Error: rgy_getuuid_by_uuid !\n", false},
        FaultCase{"verdane.vob.ob_register_replica", "Error: vob_ob_register_replica !\n", false},
        FaultCase{"verdane.vob.obj_resolve", "Error: vob_obj_resolve : CrmRequest\n", false},
        FaultCase{"verdane.vob.ob_get_tag", "Error: vob_obj_get_tag : CrmRequest\n", false},
        FaultCase{"verdane.view.current_view_info", "Error: view_current_view_info!\n", false},
        FaultCase{"verdane.vob.hltype_next_hlinks", "Error: vob_hltype_next_hlinks !\n", true},
        FaultCase{"verdane.vob.hlink_hlinkh_get_info", "Error: vob_hlink_hlinkh_get_info!\n", true},
        FaultCase{"verdane.vob.obj_to_pname", "Error: vob_obj_to_pname1!\n", true},
        FaultCase{"verdane.vob.hlink_get_idstr", "Error: vob_hlink_get_idstr!\n", true},
        FaultCase{"verdane.vob.obj_get_oid", "Error: vob_obj_get_oid (new)!\n", true},
        FaultCase{"verdane.vob.obj_get_stored_fstat_db", "Error: vob_obj_get_stored_fstat1!\n", true},
        FaultCase{"verdane.vob.obj_get_master", "Error: vob_obj_get_master!\n", true},
        FaultCase{"verdane.vob.obj_get_name", "Error: vob_obj_get_name!\n", true},
        FaultCase{"verdane.unix.nt_fclose", "\t--->Found: 1 hyperlinks!\nFile close error = 7\n", true, true}),
    [](const ::testing::TestParamInfo<FaultCase>& i) {
        // GoogleTest test names may hold only letters, digits and underscores, and should avoid
        // the latter. The part after the last dot is kept without its underscores:
        // "verdane.vob.ob_get_tag" becomes "obgettag". Two cases must not shorten to the same
        // name.
        std::string n = i.param.fault;
        std::string out;
        for (char ch : n.substr(n.rfind('.') + 1))
            if (ch != '_') out += ch;
        return out;
    });

TEST_F(LinkdumpTest, AFailedOpenEndsWithMinusOne) {
    one_association();
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set("verdane.unix.nt_fopen", EACCES, 1));
    Outcome r = list();
    EXPECT_EQ(1, tlvd_fault_fired("verdane.unix.nt_fopen"));
    // An exit status keeps the low eight bits, so -1 arrives as 255. This sets a failed open apart
    // from the other failures, which end with 1.
    EXPECT_EQ(255, r.rc);  // -1
    EXPECT_EQ("File open error = " + std::to_string(EACCES), r.out);
}

TEST_F(LinkdumpTest, AFailedCreationEventLookupIsUnset) {
    one_association();
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_find_event", TBS_ST_IO, 1));
    Outcome r = list();
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.obj_find_event"));
    // A failing event lookup does not end the run, unlike the calls in the fault table: the field
    // reads "unset" and the exit code stays 0.
    EXPECT_EQ(0, r.rc);
    ASSERT_EQ(1u, lines().size());
    EXPECT_EQ("unset", split(lines()[0], ", ").at(6));
}

TEST_F(LinkdumpTest, AFullDiskIsAFailureNeverASuccess) {
    one_association();
    // On Linux /dev/full can be opened, but writing to it fails with ENOSPC. The run therefore
    // gets past the open and must report the write error in place of the count.
    Outcome r = linkdump({"-v", storage_, "-n", "CrmRequest", "-f", "/dev/full", "-t", "v1"});
    EXPECT_EQ(1, r.rc);
    EXPECT_EQ(header() + "File write error = " + std::to_string(ENOSPC) + "\n", r.out);
}

TEST_F(LinkdumpTest, AFailureInTheMiddleKeepsTheLinesWrittenSoFar) {
    const std::string f = element("a.c");
    associate(f, {"DEF0001", "DEF0002"});
    // The second hyperlink claims a master that is no replica of the VOB.
    store_sql("UPDATE objects SET master = zeroblob(16) WHERE dbid = (SELECT max(dbid) FROM hyperlinks)");
    Outcome r = list();
    EXPECT_EQ(1, r.rc);
    // No count is printed after a failure, though one line has already gone to the file.
    EXPECT_EQ(header() + "Error: vob_obj_get_master!\n", r.out);
    const std::vector<std::string> got = lines();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("DEF0001", split(got[0], ", ").at(4));
}

}  // namespace
