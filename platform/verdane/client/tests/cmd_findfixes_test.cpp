// The versions between two configurations, against a site built with vd.
#include "client_fixture.h"

#include "cmd.h"

#include <fstream>
#include <set>

namespace vdclient_test {
namespace {

// a.c: /main/0..3, L1 on 1, L2 on 3, branch dev from /main/1 with dev/1.
// b.c: /main/0..2, L1 and L2 on 2. sub/c.c: /main/0..1, L2 on 1 only.
class FindFixesTest : public ClientTest {
protected:
    // Builds the history step by step. The order matters, as each label goes on the version that
    // is the latest when mklabel runs: a later revise leaves the label behind on the older
    // version.
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_EQ(0, tlvd_fault_reset());
        std::ofstream(path("a.c")) << "a\n";
        std::ofstream(path("b.c")) << "b\n";
        vd({"mkelem", "-nc", path("a.c"), path("b.c")});
        vd({"mkelem", "-nc", "-eltype", "directory", path("sub")});
        std::ofstream(path("sub/c.c")) << "c\n";
        vd({"mkelem", "-nc", path("sub/c.c")});
        vd({"mklbtype", "-nc", "L1@vob1", "L2@vob1"});
        vd({"mkbrtype", "-nc", "dev@vob1"});
        // mkelem has made /main/0 of each file, so this makes /main/1 of all three; L1 then goes
        // on that version of a.c.
        revise({"a.c", "b.c", "sub/c.c"});
        vd({"mklabel", "-nc", "L1", path("a.c")});
        // Makes /main/2 of a.c and b.c. Both labels go on it for b.c, which therefore has nothing
        // between L1 and L2.
        revise({"a.c", "b.c"});
        vd({"mklabel", "-nc", "L1", path("b.c")});
        vd({"mklabel", "-nc", "L2", path("b.c"), path("sub/c.c")});
        // Takes a.c alone to /main/3 for L2, leaving /main/2 and /main/3 above L1.
        revise({"a.c"});
        vd({"mklabel", "-nc", "L2", path("a.c")});
        // The branch starts at /main/1, below the two newest versions on main; mkbranch gives
        // dev/0 and the checkout and checkin give dev/1.
        vd({"mkbranch", "-nc", "dev", path("a.c") + "@@/main/1"});
        vd({"checkout", "-nc", "-branch", "dev", path("a.c")});
        vd({"checkin", "-nc", path("a.c")});
    }

    // Makes one new version of each file on the branch the view selects, with a line added between
    // checkout and checkin.
    void revise(const std::vector<std::string>& rels) {
        std::vector<std::string> co{"checkout", "-nc"}, ci{"checkin", "-nc"};
        for (const auto& r : rels) {
            co.push_back(path(r));
            ci.push_back(path(r));
        }
        vd(co);
        for (const auto& r : rels) std::ofstream(path(r), std::ios::app) << "more\n";
        vd(ci);
    }

    // Passed to the callbacks as their data. stop_after counts the "start" entry too, so 2 stops
    // after the first version; a negative value never stops.
    struct Found {
        std::vector<std::string> versions;  // "<element path> <version path>", in call order
        vob_handle_t vob = nullptr;
        int stop_after = -1;
    };

    // The version callback. It looks both ids up in the fixture's own VOB and marks a version that
    // belongs to another element, so that a mixed-up pair fails the comparison of texts. A nonzero
    // return ends the search.
    static int collect(vob_handle_t vob, vob_dbid_t version, vob_dbid_t element, void* data) {
        auto* f = static_cast<Found*>(data);
        f->vob = vob;
        auto v = vob_of_test()->version(version);
        auto e = vob_of_test()->element(element);
        f->versions.push_back((e ? e->path : "?") + " " + (v ? v->version_path() : "?") +
                              (v && v->element != element ? " (other element)" : ""));
        return f->stop_after >= 0 && int(f->versions.size()) >= f->stop_after;
    }
    // collect is a plain function pointer without a fixture object, so it reaches the VOB through
    // current_, which find sets before each search.
    static vdstore::Vob* vob_of_test() { return current_->vob_.get(); }

    int find(const std::vector<std::string>& paths, int whole, const char* base, const char* final_sel, Found* f,
             int recurse = 1) {
        current_ = this;
        std::vector<const char*> p;
        // Only the pointers are stored; the strings in paths have to outlive the call.
        for (const auto& s : paths) p.push_back(s.c_str());
        cmd_findfixes_args_t a{};
        a.area = VDCL_HEAP_AREA;
        a.paths = p.data();
        a.path_count = int(p.size());
        a.whole_vob = whole;
        a.recurse = recurse;
        a.base_selector = base;
        a.final_selector = final_sel;
        a.call_start = 1;
        // Records the start as an entry of its own, which lets the tests see that it comes once
        // and ahead of the versions.
        a.start = [](void* d) { static_cast<Found*>(d)->versions.push_back("start"); return 0; };
        a.version = collect;
        a.data = f;
        return cmd_findfixes(&a);
    }

    // The path as the wizard writes it: the view root, then "\vob\element".
    std::string wpath(const std::string& rel) const {
        // With "sub/c.c" the result ends in "\vob1\sub\c.c"; with an empty rel it ends in "\vob1",
        // the VOB itself.
        std::string r = rel;
        std::replace(r.begin(), r.end(), '/', '\\');
        return view_root_.string() + "\\vob1" + (r.empty() ? "" : "\\" + r);
    }

    static inline FindFixesTest* current_ = nullptr;
};

TEST_F(FindFixesTest, EachSelectorFormFindsTheVersionsBetween) {
    using V = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string path;
        int whole;
        const char* base;
        const char* final_sel;
        V expected;  // after "start"
    };
    // The base version is left out and the final one is included. From /main/0 to dev/LATEST the
    // line runs through /main/1, dev/0 and dev/1, so /main/2 and /main/3 are not found. sub/c.c
    // has no L1, and its versions are then listed from /main/0 on.
    const Case cases[] = {
        {"two labels", "a.c", 0, "L1", "L2", {"a.c /main/2", "a.c /main/3"}},
        {"first version to latest", "a.c", 0, "\\main\\0", "\\main\\LATEST", {"a.c /main/1", "a.c /main/2", "a.c /main/3"}},
        {"a branch from its start", "a.c", 0, "...\\dev\\0", "...\\dev\\LATEST", {"a.c /main/dev/1"}},
        {"main to a branch", "a.c", 0, "\\main\\0", "...\\dev\\LATEST",
         {"a.c /main/1", "a.c /main/dev/0", "a.c /main/dev/1"}},
        {"label to latest, nothing new", "b.c", 0, "L1", "\\main\\LATEST", {}},
        {"free selector texts", "a.c", 0, "/main/1", "\\main\\dev\\LATEST", {"a.c /main/dev/0", "a.c /main/dev/1"}},
        {"label on only some elements", "sub/c.c", 0, "L1", "L2", {"sub/c.c /main/0", "sub/c.c /main/1"}},
        {"a directory and what is below it", "sub", 0, "L1", "L2", {"sub/c.c /main/0", "sub/c.c /main/1"}},
        {"the whole VOB", "", 1, "L1", "L2",
         {"a.c /main/2", "a.c /main/3", "sub/c.c /main/0", "sub/c.c /main/1"}},
        {"backwards finds nothing", "a.c", 0, "L2", "L1", {}},
    };
    for (const auto& c : cases) {
        Found f;
        EXPECT_EQ(0, find({wpath(c.path)}, c.whole, c.base, c.final_sel, &f)) << c.what;
        V expected{"start"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        // A search over several elements is compared without regard to order, but "start" must
        // still be first. The comma puts both sorts under the one if, and std::min keeps the
        // second within bounds when nothing was recorded.
        if (c.path.empty() || c.path == "sub") std::sort(expected.begin() + 1, expected.end()),
            std::sort(f.versions.begin() + std::min<size_t>(1, f.versions.size()), f.versions.end());
        EXPECT_EQ(f.versions, expected) << c.what;
        // Only the version callback sets f.vob, so there is a handle to compare only where
        // versions were expected.
        if (!c.expected.empty()) {
            vob_handle_t h = nullptr;
            ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &h));
            EXPECT_EQ(f.vob, h) << c.what;
        }
    }
}

TEST_F(FindFixesTest, ANullFinalSelectorIsWhatTheViewSelects) {
    const std::string spec = (view_root_.parent_path() / "l1.cs").string();
    // L1 is on /main/1 of a.c and /main/2 of b.c, so the view selects different version numbers
    // for the two; elements without L1 fall to the second rule.
    std::ofstream(spec) << "element * L1\nelement * /main/LATEST\n";
    vd({"setcs", "-tag", "v1", spec});
    Found f;
    ASSERT_EQ(0, find({wpath("a.c"), wpath("b.c")}, 0, "\\main\\0", nullptr, &f));
    // Counting from /main/0, the search ends at the selected version: one version for a.c and two
    // for b.c, although a.c goes on to /main/3.
    EXPECT_EQ(f.versions, (std::vector<std::string>{"start", "a.c /main/1", "b.c /main/1", "b.c /main/2"}));
}

TEST_F(FindFixesTest, WhatCannotBeSearchedIsRefusedBeforeAnyCallback) {
    struct Case {
        const char* what;
        std::string path;
        const char* base;
        const char* final_sel;
        int status;
    };
    // Names that are well formed but unknown give TBS_ST_NOT_FOUND, text that is no selector gives
    // VDCL_ST_BAD_ARGUMENT, and a path outside any VOB gives TBS_ST_INVALID.
    const Case cases[] = {
        {"unknown label", wpath("a.c"), "NOPE", "L2", TBS_ST_NOT_FOUND},
        {"unknown final label", wpath("a.c"), "L1", "NOPE", TBS_ST_NOT_FOUND},
        {"unknown branch type", wpath("a.c"), "...\\nobranch\\0", "L2", TBS_ST_NOT_FOUND},
        {"unknown type in a branch path", wpath("a.c"), "\\main\\nobranch\\0", "L2", TBS_ST_NOT_FOUND},
        {"a path in no VOB", "/", "L1", "L2", TBS_ST_INVALID},
        {"a malformed selector", wpath("a.c"), "L1/x", "L2", VDCL_ST_BAD_ARGUMENT},
        {"a malformed version number", wpath("a.c"), "\\main\\x", "L2", VDCL_ST_BAD_ARGUMENT},
    };
    for (const auto& c : cases) {
        Found f;
        // A usable path goes first, so the "/" case shows that the later paths are checked before
        // the search of the first begins.
        EXPECT_EQ(c.status, find({wpath("b.c"), c.path}, 0, c.base, c.final_sel, &f)) << c.what;
        // Not even "start" may have been recorded.
        EXPECT_TRUE(f.versions.empty()) << c.what;
        EXPECT_EQ(c.status, cmd_status()) << c.what;
    }
    Found f;
    // A null base is refused, unlike a null final selector, which means the view's selection.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, find({wpath("a.c")}, 0, nullptr, "L2", &f));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, cmd_findfixes(nullptr));
}

TEST_F(FindFixesTest, ACallbackEndsTheSearchAndFaultsAreHonoured) {
    Found f;
    f.stop_after = 2;  // "start" and the first version
    // Ending the search from a callback is no failure: the result is 0, and b.c is never reached.
    EXPECT_EQ(0, find({wpath("a.c"), wpath("b.c")}, 0, "\\main\\0", "\\main\\LATEST", &f));
    EXPECT_EQ(f.versions, (std::vector<std::string>{"start", "a.c /main/1"}));
    EXPECT_EQ(0, cmd_status());
    // Pins the detail text by which a fault plan can pick out this call; the selectors appear in
    // it as the caller wrote them.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.cmd.findfixes(paths=2,whole_vob=0,base=\\main\\0,final=\\main\\LATEST)"));

    // The planned status comes back as the result, before any callback has run.
    ASSERT_EQ(0, tlvd_fault_set("verdane.cmd.findfixes", 1002, 1));
    Found g;
    EXPECT_EQ(1002, find({wpath("a.c")}, 0, "L1", "L2", &g));
    EXPECT_TRUE(g.versions.empty());
    EXPECT_EQ(1, tlvd_fault_fired("verdane.cmd.findfixes"));
}

}  // namespace
}  // namespace vdclient_test
