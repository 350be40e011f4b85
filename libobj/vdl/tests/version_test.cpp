// Versions and branches against a VOB made with `vd`: predecessors on the
// main and a sprouted branch, a checked-out version, labels, the version a
// view selects and checkouts, each cross-checked with `vd describe`.
#include "element_fixture.h"

#include "vdl_version.h"
#include "vdl_view_tag.h"

#include <algorithm>
#include <sstream>

namespace libobj_test {
namespace {

// Each test starts with d/a.c checked out on the main branch, so beside the numbered versions
// there is a CHECKEDOUT one whose predecessor is /main/2.
class VersionTest : public ElementTest {
protected:
    void SetUp() override {
        // The base fixture goes first: the checkout below needs its VOB and element.
        ElementTest::SetUp();
        vd({"co", "-nc", path("d/a.c")});
        // Taken from the store rather than the library, so tests compare against an independent
        // value. The lookup has a result only once the checkout above is done.
        co_ = vob_->checked_out_version(vob_->main_branch(elem_)->dbid)->dbid;
    }
    // Uses EXPECT because a fatal assertion cannot be used in a function that returns a value;
    // after a failed load the test goes on with whatever handle came back.
    VDL_Version version(int64_t dbid) const {
        GCL_Status status;
        VDL_Version v(status, vob1_, dbid);
        EXPECT_EQ(0, status.code());
        return v;
    }
    static std::string text(const GCL_String& s) { return s.chars(); }
    // Builds the text that describe prints after "Labels:", for instance "REL1, REL2". An empty
    // list gives "", the same as line() gives when that line is absent.
    static std::string names(const ADT_TCollection<VDL_LabelType>& list) {
        std::vector<std::string> out;
        for (uint32_t i = 0; i < list.Length(); ++i) {
            GCL_Status status;
            GCL_String n;
            list[i].name(status, n);
            out.push_back(n.chars());
        }
        // Sorting takes the order of the label walk out of the comparison.
        std::sort(out.begin(), out.end());
        std::string joined;
        for (const std::string& n : out) joined += (joined.empty() ? "" : ", ") + n;
        return joined;
    }
    // The line of `vd describe` that begins with the prefix, without it; empty when none.
    static std::string line(const std::string& described, const std::string& prefix) {
        std::istringstream in(described);
        // The first matching line wins, and the prefix includes its indentation: "  branch: "
        // applied to "  branch: /main/dev" gives "/main/dev".
        for (std::string l; std::getline(in, l);)
            if (l.rfind(prefix, 0) == 0) return l.substr(prefix.size());
        // Tests use this to check for absence: comparing with "" means that describe printed no
        // such line.
        return "";
    }

    // The dbid of the checked-out version on the main branch, set anew for each test.
    int64_t co_ = 0;
};

TEST_F(VersionTest, PredecessorsIdsBranchesAndLabelsAgreeWithDescribe) {
    // One row per version of the fixture's element. The library writes ids with backslashes and
    // describe writes slashes, so both spellings appear.
    struct Case {
        const char* version;  // extended name after "@@"
        const char* idstr;
        const char* pred;     // null: none
        const char* branch;
        const char* labels;
        bool checked_out;
    } cases[] = {
        {"/main/0", "\\main\\0", nullptr, "\\main", "", false},
        {"/main/1", "\\main\\1", "/main/0", "\\main", "REL1", false},
        {"/main/2", "\\main\\2", "/main/1", "\\main", "REL2", false},
        // Version 0 of a sub-branch: its sprout version.
        {"/main/dev/0", "\\main\\dev\\0", "/main/1", "\\main\\dev", "", false},
        {"/main/dev/1", "\\main\\dev\\1", "/main/dev/0", "\\main\\dev", "REL1", false},
        {"/main/CHECKEDOUT", "\\main\\CHECKEDOUT", "/main/2", "\\main", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        const std::string xname = path("d/a.c") + "@@" + c.version;
        const std::string described = vd_out({"describe", xname});
        GCL_Status status;
        const VDL_Version v(status, sel(xname), false);
        ASSERT_EQ(0, status.code()) << messages(status);
        // The checked-out version is compared with co_, which the fixture read from the store, and
        // the numbered ones with their looked-up dbid.
        EXPECT_EQ(c.checked_out ? co_ : ver(c.version), v.dbid());

        GCL_String id;
        v.idstr(status, id);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(c.idstr, text(id));
        // The round trip: the id string just produced must lead back to the same version when
        // resolved within the element.
        const VDL_Version by_id(status, VDL_Element(status, vob1_, elem_), id);
        EXPECT_EQ(v.dbid(), by_id.dbid());

        VDL_Version pred;
        // The preset code has to be cleared for /main/0 as well: having no predecessor is a
        // success that yields a null handle, not an error.
        status.set_code(8);
        v.predecessor(status, pred);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(c.pred == nullptr, pred.is_null());
        if (c.pred) EXPECT_EQ(ver(c.pred), pred.dbid());
        // For /main/0 both sides are empty, since describe prints no predecessor line there.
        EXPECT_EQ(c.pred ? c.pred : "", line(described, "  predecessor version: "));

        VDL_Branch br;
        v.branch(status, br);
        ASSERT_EQ(0, status.code());
        GCL_String bp;
        br.pathname(status, bp);
        EXPECT_EQ(c.branch, text(bp));
        std::string slashed = c.branch;
        // Turns "\main\dev" into "/main/dev", the form describe uses.
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        EXPECT_EQ(slashed, line(described, "  branch: "));
        // The element is reached from versions on the sub-branch too, and must be the same one
        // each time.
        VDL_Element e;
        v.element(status, e);
        EXPECT_EQ(elem_, e.dbid());

        ADT_TDynamicCollection<VDL_LabelType, ADT_CUnmanaged> list(8);
        // A negative count asks for all labels.
        v.labels(status, list, -1);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(c.labels, names(list));
        EXPECT_EQ(c.labels, line(described, "  Labels: "));

        // The answer comes back as the return value and the status has to stay 0 for both
        // outcomes, so "not checked out" is no error.
        EXPECT_EQ(c.checked_out, v.is_checked_out(status));
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(c.checked_out ? 3 : 1, v.rep()->creation_event_kind());
        // Checks only whether the line is there; the view it names is checked where a view of its
        // own does the checkout.
        EXPECT_EQ(c.checked_out, !line(described, "  checked out in view ").empty());
    }
}

TEST_F(VersionTest, BranchesLeadToTheirSproutTheirLatestVersionAndTheirType) {
    GCL_Status status;
    const VDL_Branch dev(status, sel(path("d/a.c") + "@@/main/dev"));
    ASSERT_EQ(0, status.code()) << messages(status);
    // The store finds the branch by element and name, the library by extended name; both must
    // arrive at one dbid.
    EXPECT_EQ(vob_->find_branch(elem_, "dev")->dbid, dev.dbid());
    VDL_Version v;
    // For a branch this is the version it sprouts from, the same answer the table above expects
    // for /main/dev/0.
    dev.predecessor(status, v);
    EXPECT_EQ(ver("/main/1"), v.dbid());
    // The handle is reused, so the call must overwrite the sprout version that v still holds.
    dev.latest_version(status, v);
    EXPECT_EQ(ver("/main/dev/1"), v.dbid());
    VDL_BranchType type;
    dev.branch_type(status, type);
    GCL_String name;
    type.name(status, name);
    EXPECT_EQ("dev", text(name));
    VDL_Element e;
    dev.element(status, e);
    EXPECT_EQ(elem_, e.dbid());

    // A branch is no version, a version no branch.
    const VDL_Version not_a_version(status, sel(path("d/a.c") + "@@/main/dev"), false);
    // The wrong kind is reported through the status and leaves the handle null; nothing is thrown.
    EXPECT_EQ(VDL_ST_BAD_KIND, status.code());
    EXPECT_TRUE(not_a_version.is_null());
    // A search, so other messages may stand beside this one; the branch case below requires the
    // whole text to match.
    EXPECT_NE(std::string::npos,
              messages(status).find("Meta-type of object found (\"branch\") is inappropriate for a version.\n"))
        << messages(status);
    const VDL_Branch not_a_branch(status, sel(path("d/a.c") + "@@/main/1"));
    EXPECT_EQ(VDL_ST_BAD_KIND, status.code());
    EXPECT_TRUE(not_a_branch.is_null());
    EXPECT_EQ("Meta-type of object found (\"version\") is inappropriate for a branch.\n", messages(status));
    // The same mismatch by dbid gives the code without a message, unlike the lookup by selector.
    const VDL_Branch by_dbid(status, vob1_, ver("/main/1"));
    EXPECT_EQ(VDL_ST_BAD_KIND, status.code());
    EXPECT_EQ("", messages(status));
    const VDL_Version dbid_of_branch(status, vob1_, dev.dbid());
    EXPECT_EQ(VDL_ST_BAD_KIND, status.code());
    EXPECT_TRUE(dbid_of_branch.is_null());
}

TEST_F(VersionTest, TheLabelWalkTakesAnyNegativeCountAsAllAndStopsAtAPositiveOne) {
    // Twenty labels on /main/2: more than one batch.
    for (int i = 0; i < 20; ++i) {
        const std::string n = "L" + std::to_string(100 + i);
        vob_->make_type(VDSTORE_MT_LABEL_TYPE, n, "", false, false);
        vd({"mklabel", "-nc", n, path("d/a.c") + "@@/main/2"});
    }
    const VDL_Version v = version(ver("/main/2"));
    // The walk fetches up to 16 labels per call. For -1 that is 16, then 5, then a call that finds
    // the end: 3 calls. Asking for 17 takes 16 and 1, and 21 takes 16 and 5, both stopping once
    // the count is reached. 50 is not reached, so the end has to be found, and 0 makes no call.
    struct Case {
        int32_t max;
        uint32_t count;
        long calls;  // of the walk
    } cases[] = {
        {-1, 21, 3}, {-2, 21, 3}, {-100, 21, 3}, {3, 3, 1}, {16, 16, 1}, {17, 17, 2}, {21, 21, 2}, {50, 21, 3}, {0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        // Starts the call counts afresh, so each row sees only its own walk.
        ASSERT_EQ(0, tlvd_fault_reset());
        GCL_Status status;
        status.set_code(4);
        ADT_TDynamicCollection<VDL_LabelType, ADT_CUnmanaged> list(8);
        // A stale entry that has to go: the length must equal the row's count exactly, even for 0,
        // where no call is made.
        list.Append(VDL_LabelType());
        v.labels(status, list, c.max);
        EXPECT_EQ(0, status.code());
        EXPECT_EQ(c.count, list.Length());
        EXPECT_EQ(c.calls, calls("verdane.vob.ver_next_labels"));
    }
    // A batch of three, asked in threes.
    ASSERT_EQ(0, tlvd_fault_reset());
    GCL_Status status;
    ADT_TDynamicCollection<VDL_LabelType, ADT_CUnmanaged> list(8);
    v.labels(status, list, 3);
    // Below a full batch the walk asks for just what is still wanted, so no surplus labels are
    // fetched.
    EXPECT_EQ(1, calls("verdane.vob.ver_next_labels(max=3)")) << "batch of three";

    // A failing call leaves its code; nothing of the walk stays open.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ver_next_labels", TBS_ST_IO, 1));
    v.labels(status, list, -1);
    // The injected code reaches the caller unchanged instead of being taken for the end of the
    // list.
    EXPECT_EQ(TBS_ST_IO, status.code());
}

TEST_F(VersionTest, AttachingAndDetachingLabels) {
    // /main/dev/0 starts out without labels, so whatever describe shows below comes from the calls
    // made here.
    const VDL_Version v = version(ver("/main/dev/0"));
    GCL_Status status;
    const VDL_LabelType rel2(status, vob1_, type(VDSTORE_MT_LABEL_TYPE, "REL2"));
    ASSERT_EQ(0, status.code());
    // REL2 is on /main/2 already: only a replace moves it.
    v.attach_label(status, rel2, GCL_String("move"), false);
    // Requires a failure without fixing its code.
    EXPECT_NE(0, status.code());
    v.attach_label(status, rel2, GCL_String("move"), true);
    EXPECT_EQ(0, status.code());
    const std::string xname = path("d/a.c") + "@@/main/dev/0";
    // A move has two ends, so both are described: the label must show up here and be gone from
    // /main/2.
    EXPECT_EQ("REL2", line(vd_out({"describe", xname}), "  Labels: "));
    EXPECT_EQ("", line(vd_out({"describe", path("d/a.c") + "@@/main/2"}), "  Labels: "));

    v.detach_label(status, rel2, GCL_String("off"));
    EXPECT_EQ(0, status.code());
    EXPECT_EQ("", line(vd_out({"describe", xname}), "  Labels: "));
    // Not attached: status 1 and no drop asked for.
    ASSERT_EQ(0, tlvd_fault_reset());
    v.detach_label(status, rel2, GCL_String("again"));
    EXPECT_EQ(1, status.code());
    EXPECT_EQ(0, calls("verdane.vob.ver_drop_label"));
}

TEST_F(VersionTest, ProtectAndFstatOfVersionsAndBranchesDoNothing) {
    GCL_Status status;
    const VDL_Version v = version(ver("/main/1"));
    const VDL_Branch b(status, vob1_, vob_->find_branch(elem_, "dev")->dbid);
    // Both go into the list by value as the common base type, so the behaviour of versions and
    // branches must hold when the handle's static type no longer tells them apart.
    const std::vector<VDL_FileSysObj> objects = {v, b};
    for (const VDL_FileSysObj& o : objects) {
        // Two start values are needed: a method that set the status to 0 would go unnoticed with 0
        // alone.
        for (int preset : {0, 1234}) {
            ASSERT_EQ(0, tlvd_fault_reset());
            status.reset(preset);
            // An arbitrary marker; still reading 77 afterwards shows that the output was not
            // written.
            uint32_t word = 77;
            o.fstat(status, word);
            EXPECT_EQ(preset, status.code());
            EXPECT_EQ(77u, word);
            o.protect(status, 0400, GCL_String("no"));
            EXPECT_EQ(preset, status.code());
            // Neither request is sent at all, so this is no attempt whose failure gets ignored.
            EXPECT_EQ(0, calls("verdane.vob.obj_protect"));
            EXPECT_EQ(0, calls("verdane.vob.obj_get_fstat_db"));
        }
    }
}

TEST_F(VersionTest, TheVersionAViewSelectsAndCheckouts) {
    GCL_Status status;
    const VDL_Element element(status, vob1_, elem_);
    const VDL_ViewTag v1 = tag("v1");
    VDL_Version selected;
    // With false the view's own checkout is the answer; with true, below, it is the version that
    // was checked out, /main/2.
    view_version(status, element, v1, selected, false);
    EXPECT_EQ(0, status.code());
    EXPECT_EQ(co_, selected.dbid());
    view_version(status, element, v1, selected, true);
    EXPECT_EQ(ver("/main/2"), selected.dbid());
    // Null arguments fail the check.
    view_version(status, VDL_Element(), v1, selected, false);
    EXPECT_EQ(VDL_ST_FAILURE, status.code());

    // The dev branch checked out in a view of its own, through the version.
    vd({"mkview", "-tag", "v2"});
    const std::string cs = (site() / "dev.cs").string();
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // setcs reads it. The CHECKEDOUT rule stands first so that the checkout, once made, wins over
    // the latest version on dev.
    std::ofstream(cs) << "element * CHECKEDOUT\nelement * /main/dev/LATEST\n";
    vd({"setcs", "-tag", "v2", cs});
    const VDL_Version latest = version(ver("/main/dev/1"));
    // The view is given by tag: no path inside v2 is needed for the checkout.
    latest.checkout(status, tag("v2"), GCL_String("through the library"), true, false);
    ASSERT_EQ(0, status.code()) << messages(status);
    const auto dev_co = vob_->checked_out_version(vob_->find_branch(elem_, "dev")->dbid);
    // Fatal on purpose, because the optional is dereferenced right after.
    ASSERT_TRUE(dev_co.has_value());
    // The view's selection has moved from /main/dev/1 to the new checkout without any change to
    // its rules.
    view_version(status, element, tag("v2"), selected, false);
    EXPECT_EQ(dev_co->dbid, selected.dbid());
    const std::string described = vd_out({"describe", path("d/a.c") + "@@/main/dev/CHECKEDOUT"});
    EXPECT_EQ("/main/dev/1", line(described, "  predecessor version: ")) << described;
    EXPECT_EQ("\"v2\"", line(described, "  checked out in view ")) << described;
    // Checked out already.
    latest.checkout(status, tag("v2"), GCL_String("again"), true, false);
    EXPECT_EQ(TBS_ST_BUSY, status.code());
}

TEST_F(VersionTest, AnElementChecksOutTheVersionItsViewSelects) {
    // Undoes the fixture's checkout; with it in place the element would already be checked out in
    // this view.
    vd({"unco", "-rm", path("d/a.c")});
    GCL_Status status;
    // A pathname selector names the view the element is checked out in.
    const VDL_ObjectSelector pathname(status, GCL_String(path("d/a.c").c_str()));
    const VDL_Element element(status, pathname);
    ASSERT_EQ(0, status.code()) << messages(status);
    // Takes no view argument, unlike the checkout of a version, so the element must remember the
    // view found through its selector.
    element.checkout(status, GCL_String("element checkout"), false, false);
    ASSERT_EQ(0, status.code()) << messages(status);
    const std::string described = vd_out({"describe", path("d/a.c")});
    EXPECT_NE(std::string::npos, described.find("checked-out version")) << described;
    // Shows which version was picked: the view selects /main/2, the latest on the main branch.
    EXPECT_EQ("/main/2", line(described, "  predecessor version: ")) << described;
}

}  // namespace
}  // namespace libobj_test
