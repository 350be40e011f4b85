// Elements, versions, branches, labels and hyperlinks through the VOB
// service, against sites built with vd.
#include "client_fixture.h"

#include "cmd.h"
#include "vob.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>

namespace vdclient_test {
namespace {

// a.c with /main/0../main/2 and the branch dev sprouting from /main/1 with
// /main/dev/0 and /main/dev/1.
class VobElemTest : public ClientTest {
protected:
    // The base class goes first because it sets up the site that the vd commands work on. ASSERT
    // stops the setup at the first failed step, before elem is read from an element that might not
    // exist.
    void SetUp() override {
        ClientTest::SetUp();
        ASSERT_EQ(0, tlvd_fault_reset());
        // The unnamed stream is destroyed at the end of the statement, which writes and closes the
        // file before vd reads it.
        std::ofstream(path("a.c")) << "one\n";
        vd({"mkelem", "-nc", path("a.c")});
        // mkelem makes /main/0 and each round adds one version, so two rounds end at /main/2.
        for (int i = 0; i < 2; ++i) {
            vd({"co", "-nc", path("a.c")});
            vd({"ci", "-nc", path("a.c")});
        }
        // The branch type has to exist before a branch of that type can be made.
        vd({"mkbrtype", "-nc", "dev@vob1"});
        vd({"mkbranch", "-nc", "dev", path("a.c") + "@@/main/1"});
        // Making the branch gives just /main/dev/0. This checkout on dev and the following checkin
        // add /main/dev/1.
        vd({"co", "-nc", "-branch", "dev", path("a.c")});
        vd({"ci", "-nc", path("a.c")});
        ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &vob));
        elem = vob_->element_by_path("a.c")->dbid;
    }
    // Takes the form with forward slashes, such as "/main/dev/1". The version must exist, because
    // the result is dereferenced without a check.
    vob_dbid_t ver(const std::string& p) { return vob_->version_by_path(elem, p)->dbid; }
    vob_dbid_t type(int mtype, const std::string& name) { return vob_->find_type(mtype, name)->dbid; }
    // Every handle of a walk of the type in batches of max, and the counts.
    std::vector<int> walk_counts(vob_dbid_t hltype, const std::vector<int>& batches, std::vector<vob_hlink_handle_t>* got,
                                 vob_cursor_t* cursor) {
        // The caller owns the cursor and the list of handles, so one walk can be spread over
        // several calls and others made in between. The counts come back in call order, including
        // the 0 of a closing call.
        std::vector<int> counts;
        for (int max : batches) {
            vob_hlink_handle_t h[VOB_MAX_BATCH] = {};
            int n = -1;
            // EXPECT and not ASSERT, because the function returns a value.
            EXPECT_EQ(0, vob_hltype_next_hlinks(vob, hltype, cursor, max, h, &n));
            counts.push_back(n);
            got->insert(got->end(), h, h + n);
        }
        return counts;
    }

    // The client's handle, to be told apart from vob_, which reads the store directly and supplies
    // the expected values.
    vob_handle_t vob = nullptr;
    // The id of a.c, under which ver() looks up its paths.
    vob_dbid_t elem = 0;
};

TEST_F(VobElemTest, PredecessorsBranchesAndIdTextsBothWays) {
    struct Case {
        const char* id;       // the version's id text
        const char* branch;   // its branch
        const char* pred;     // its predecessor; null: none
    } cases[] = {
        {"\\main\\0", "\\main", nullptr},
        {"\\main\\1", "\\main", "/main/0"},
        {"\\main\\2", "\\main", "/main/1"},
        {"\\main\\dev\\0", "\\main\\dev", "/main/1"},
        {"\\main\\dev\\1", "\\main\\dev", "/main/dev/0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // pred starts at -1 because 0 is a real answer: it means that the version has no
        // predecessor.
        vob_dbid_t v = 0, by_slash = 0, pred = -1, br = 0, e = 0;
        // The same version is asked for with backslashes and with forward slashes. Both are
        // accepted, but the text the client gives back always has backslashes in these cases.
        ASSERT_EQ(0, vob_elem_idstr_to_version(vob, elem, c.id, &v));
        std::string slashed = c.id;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        ASSERT_EQ(0, vob_elem_idstr_to_version(vob, elem, slashed.c_str(), &by_slash));
        EXPECT_EQ(v, by_slash);
        EXPECT_EQ(v, ver(slashed));
        char buf[1024];
        ASSERT_EQ(0, vob_ver_get_idstr(vob, v, sizeof buf, buf));
        EXPECT_STREQ(c.id, buf);
        ASSERT_EQ(0, vob_ver_get_pred_ver(vob, v, &pred));
        // Version 0 of a branch follows the version the branch sprouts from, so \main\dev\0 has
        // /main/1 as its predecessor. \main\0 has none and gives 0.
        EXPECT_EQ(c.pred ? ver(c.pred) : 0, pred);
        ASSERT_EQ(0, vob_ver_get_branch(vob, v, &br));
        ASSERT_EQ(0, vob_branch_get_pname(vob, br, sizeof buf, buf));
        EXPECT_STREQ(c.branch, buf);
        ASSERT_EQ(0, vob_ver_get_elem(vob, v, &e));
        EXPECT_EQ(elem, e);
        ASSERT_EQ(0, vob_branch_get_elem(vob, br, &e));
        EXPECT_EQ(elem, e);
    }
    // The local main is the id of the main branch.
    vob_dbid_t dev = vob_->find_branch(elem, "dev")->dbid, main = vob_->main_branch(elem)->dbid, v = 0;
    ASSERT_EQ(0, vob_branch_get_pred_ver(vob, dev, &v));
    EXPECT_EQ(ver("/main/1"), v);
    // v still holds the id of /main/1 here, so the 0 checked next was written by the call. The
    // main branch sprouts from no version.
    ASSERT_EQ(0, vob_branch_get_pred_ver(vob, main, &v));
    EXPECT_EQ(0, v);
    // The latest version is the one with the highest number on that branch alone: /main/2 is not
    // affected by the versions on dev.
    ASSERT_EQ(0, vob_branch_get_latest_ver(vob, dev, &v));
    EXPECT_EQ(ver("/main/dev/1"), v);
    ASSERT_EQ(0, vob_branch_get_latest_ver(vob, main, &v));
    EXPECT_EQ(ver("/main/2"), v);

    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_elem_idstr_to_version(vob, elem, "\\main\\9", &v));
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_ver_get_pred_ver(vob, elem, &v));  // an element is no version
    // "\main\2" has seven characters and does not fit into five bytes.
    char small[5];
    EXPECT_EQ(VDCL_ST_TOO_SMALL, vob_ver_get_idstr(vob, ver("/main/2"), sizeof small, small));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_ver_get_elem(nullptr, ver("/main/2"), &v));

    // The failure is set for one call and uses a code that this call would not give for a valid
    // version, so the result can be told from a real answer.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ver_get_pred_ver", TBS_ST_IO, 1));
    EXPECT_EQ(TBS_ST_IO, vob_ver_get_pred_ver(vob, ver("/main/2"), &v));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.ver_get_pred_ver"));
    // One call for each of the five cases. The buffer size is part of the key, so changing the
    // size of buf changes what must be counted here.
    EXPECT_EQ(5, tlvd_fault_calls("verdane.vob.branch_get_pname(size=1024)"));
}

TEST_F(VobElemTest, CheckoutsAndTheVersionAViewSelects) {
    vd({"mkview", "-tag", "v2"});
    const std::string cs = (view_root_.parent_path() / "dev.cs").string();
    // The view v2 selects the newest version on dev, while v1 selects on main, so one element
    // gives different answers in the two views.
    std::ofstream(cs) << "element * /main/dev/LATEST\n";
    vd({"setcs", "-tag", "v2", cs});
    // Made in v1. The checkout belongs to that view and must not show up in v2.
    vd({"co", "-nc", path("a.c")});
    const vob_dbid_t co = vob_->checked_out_version(vob_->main_branch(elem)->dbid)->dbid;

    int out = -1;
    ASSERT_EQ(0, vob_ver_is_checked_out(vob, co, &out));
    EXPECT_EQ(1, out);
    ASSERT_EQ(0, vob_ver_is_checked_out(vob, ver("/main/2"), &out));
    EXPECT_EQ(0, out);
    char buf[64];
    ASSERT_EQ(0, vob_ver_get_idstr(vob, co, sizeof buf, buf));
    // A checked-out version has no number yet, and the word CHECKEDOUT stands in its place.
    EXPECT_STREQ("\\main\\CHECKEDOUT", buf);
    vob_dbid_t v = 0;
    // The predecessor is the version that was checked out, as it would be for the version a
    // checkin makes.
    ASSERT_EQ(0, vob_ver_get_pred_ver(vob, co, &v));
    EXPECT_EQ(ver("/main/2"), v);

    struct Case {
        const char* view;
        // With 0 the view's checkout is returned where there is one; with 1 it is passed over for
        // the checked-in version. In v1 this gives the checkout or /main/2. In v2, without a
        // checkout of its own, both give /main/dev/1.
        unsigned char checked_in;
        vob_dbid_t want;
    } cases[] = {{"v1", 0, co}, {"v1", 1, ver("/main/2")}, {"v2", 0, ver("/main/dev/1")}, {"v2", 1, ver("/main/dev/1")}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.view) + (c.checked_in ? " checked in" : ""));
        ASSERT_EQ(0, vob_elem_get_view_version(vob, elem, c.view, c.checked_in, &v));
        EXPECT_EQ(c.want, v);
    }
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_elem_get_view_version(vob, elem, "nosuch", 0, &v));
    // Two of the four cases ask for checked-in versions. The lookup in the unknown view passed 0
    // and is not counted.
    EXPECT_EQ(2, tlvd_fault_calls("verdane.vob.elem_get_view_version(checked_in=1)"));
}

TEST_F(VobElemTest, LabelsAreAddedWalkedMovedAndDropped) {
    for (const char* t : {"REL1", "REL2", "REL3"}) vd({"mklbtype", "-nc", std::string(t) + "@vob1"});
    // REL2 is put on first, by vd, so that the order in which labels were added differs from the
    // order expected of the walk.
    vd({"mklabel", "-nc", "REL2", path("a.c") + "@@/main/2"});
    const vob_dbid_t v2 = ver("/main/2"), v1 = ver("/main/1");
    const vob_dbid_t rel1 = type(VDSTORE_MT_LABEL_TYPE, "REL1"), rel2 = type(VDSTORE_MT_LABEL_TYPE, "REL2"),
                     rel3 = type(VDSTORE_MT_LABEL_TYPE, "REL3");
    // moved starts at -1 because 0 is the answer for a label that was on no other version before.
    vob_dbid_t moved = -1, label = 0;
    ASSERT_EQ(0, vob_ver_add_label(vob, v2, rel1, "REL1", &moved, 0, "v1", nullptr, &label));
    EXPECT_EQ(0, moved);
    EXPECT_EQ(label, *vob_->label_id(v2, "REL1"));
    // The label's name may be null, in which case the type alone decides. A name that is given
    // must be the name of the type, as the refused call below shows.
    ASSERT_EQ(0, vob_ver_add_label(vob, v2, rel3, nullptr, &moved, 0, "v1", nullptr, &label));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_ver_add_label(vob, v1, rel3, "REL1", &moved, 0, "v1", nullptr, &label));

    // Walked in batches of 2: 2, 1, then the closing call with none.
    vob_cursor_t cursor = nullptr;
    std::vector<vob_dbid_t> seen;
    std::vector<int> counts;
    for (int i = 0; i < 3; ++i) {
        vob_dbid_t ids[VOB_MAX_BATCH];
        int n = -1;
        ASSERT_EQ(0, vob_ver_next_labels(vob, v2, &cursor, 2, ids, &n));
        counts.push_back(n);
        seen.insert(seen.end(), ids, ids + n);
        // The cursor is still open after the batch with a single label and becomes null on the
        // empty one.
        EXPECT_EQ(i < 2, cursor != nullptr);
    }
    EXPECT_EQ((std::vector<int>{2, 1, 0}), counts);
    // REL2 was added before REL1 but comes second, so the walk does not follow the order of
    // labelling.
    EXPECT_EQ((std::vector<vob_dbid_t>{rel1, rel2, rel3}), seen);

    // A label of the element moves only with replace.
    EXPECT_EQ(TBS_ST_EXISTS, vob_ver_add_label(vob, v1, rel1, "REL1", &moved, 0, "v1", nullptr, &label));
    // With replace set to 1 the label leaves its old version, and moved returns that version, here
    // /main/2.
    ASSERT_EQ(0, vob_ver_add_label(vob, v1, rel1, "REL1", &moved, 1, "v1", nullptr, &label));
    EXPECT_EQ(v2, moved);
    int has = -1;
    ASSERT_EQ(0, vob_ver_has_label(vob, v2, rel1, &has));
    EXPECT_EQ(0, has);
    ASSERT_EQ(0, vob_ver_has_label(vob, v1, rel1, &has));
    EXPECT_EQ(1, has);

    ASSERT_EQ(0, vob_ver_drop_label(vob, v2, rel2, "v1", nullptr));
    // REL1 went to /main/1 and REL2 was dropped, so REL3 is left alone.
    EXPECT_EQ((std::vector<std::string>{"REL3"}), vob_->labels(v2));
    // Dropping is not repeatable: a label that is no longer there is an error, whereas asking for
    // it with vob_ver_has_label simply gives 0.
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_ver_drop_label(vob, v2, rel2, "v1", nullptr));
    ASSERT_EQ(0, vob_ver_has_label(vob, v2, rel2, &has));
    EXPECT_EQ(0, has);

    // The key names an argument, so the failure hits calls with replace=1 and leaves others as
    // they are.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ver_add_label(replace=1)", TBS_ST_ACCESS, 1));
    EXPECT_EQ(TBS_ST_ACCESS, vob_ver_add_label(vob, v2, rel1, "REL1", &moved, 1, "v1", nullptr, &label));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.ver_add_label(replace=1)"));
    // The failed move must change nothing: REL1 is still on /main/1.
    EXPECT_EQ((std::vector<std::string>{"REL1"}), vob_->labels(v1));
    EXPECT_EQ(3, tlvd_fault_calls("verdane.vob.ver_next_labels(max=2)"));
}

TEST_F(VobElemTest, HyperlinksOfATypeWalkInBatchesAndAbandonedCursorsStayTheirVobs) {
    vd({"mkhltype", "-nc", "Link@vob1"});
    // One link is made by vd and has two ends. The 32 made below through the client have a from
    // end and no to object, so the walk meets both sorts.
    vd({"mkhlink", "-nc", "-ftext", "first", "Link", path("a.c") + "@@/main/0", path("a.c") + "@@/main/1"});
    const vob_dbid_t link = type(VDSTORE_MT_HYPERLINK_TYPE, "Link"), from = ver("/main/2");
    // The set sorts by id. The link made first is expected to have the lowest id, which the checks
    // below use to tell it from the others.
    std::set<vob_dbid_t> made{vob_->hyperlinks_of_type(link).at(0).dbid};
    for (int i = 1; i < 33; ++i) {
        vob_dbid_t h = 0;
        const std::string text = "t" + std::to_string(i);
        ASSERT_EQ(0, vob_hlink_create(vob, link, from, text.c_str(), nullptr, nullptr, 0, 0, nullptr, 0, 0, 0, "v1",
                                      "v1", nullptr, &h));
        made.insert(h);
    }
    // 33 different ids, one more than fits into a batch of 32.
    ASSERT_EQ(33u, made.size());

    std::vector<vob_hlink_handle_t> got;
    vob_cursor_t cursor = nullptr;
    EXPECT_EQ((std::vector<int>{32, 1, 0}), walk_counts(link, {32, 1, 1}, &got, &cursor));
    EXPECT_EQ(nullptr, cursor);
    std::set<vob_dbid_t> walked;
    for (vob_hlink_handle_t h : got) {
        // The walk returns handles and not ids, so the id has to be read from the handle before it
        // can be compared with those made.
        vob_hlinkh_info_t info{};
        ASSERT_EQ(0, vob_hlink_hlinkh_get_info(vob, h, &info));
        const vob_dbid_t d = info.hlink;
        walked.insert(d);
        char id[1024];
        ASSERT_EQ(0, vob_hlink_get_idstr(vob, d, sizeof id, id));
        EXPECT_EQ("Link@" + std::to_string(d) + "@vob1", std::string(id));
        // The ids in made rise in the order of making, so the place of an id in the set gives the
        // number in its text: the fifth id is at distance 4 and has the text "t4". The id at
        // distance 0 is vd's link with the text "first".
        const bool first = d == *made.begin();
        EXPECT_EQ(first ? ver("/main/0") : from, info.from);
        // The from end's text first; the made ones have no to-end text.
        EXPECT_EQ(first ? "first" : "t" + std::to_string(std::distance(made.begin(), made.find(d))),
                  std::string(info.text1));
        EXPECT_STREQ("", info.text2);
    }
    // Compares both ways: a link left out and a link that was not made here would each fail.
    EXPECT_EQ(made, walked);

    // An abandoned walk keeps its place while another walks on its own.
    std::vector<vob_hlink_handle_t> a, b;
    // Each walk has a cursor of its own. The first takes 5 of 33 links, the second runs through
    // all 33, and the first then still has 28 to go, neither starting again nor skipping any.
    vob_cursor_t ca = nullptr, cb = nullptr;
    EXPECT_EQ((std::vector<int>{5}), walk_counts(link, {5}, &a, &ca));
    EXPECT_EQ((std::vector<int>{32, 1, 0}), walk_counts(link, {32, 1, 32}, &b, &cb));
    EXPECT_EQ((std::vector<int>{28, 0}), walk_counts(link, {32, 32}, &a, &ca));
    EXPECT_EQ(nullptr, ca);


    vob_hlink_handle_t h[VOB_MAX_BATCH];
    // The cursor is null again after the first walk, and the refused calls below must leave it so.
    int n = 7;
    for (int bad : {-1, 0, 33}) EXPECT_EQ(VDCL_ST_BAD_BATCH, vob_hltype_next_hlinks(vob, link, &cursor, bad, h, &n));
    EXPECT_EQ(TBS_ST_INVALID, vob_hltype_next_hlinks(vob, elem, &cursor, 1, h, &n));  // no type
    EXPECT_EQ(nullptr, cursor);
    vob_hlinkh_info_t info{};
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_hlink_hlinkh_get_info(vob, nullptr, &info));

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.hltype_next_hlinks(max=32)", TBS_ST_IO, 1));
    EXPECT_EQ(TBS_ST_IO, vob_hltype_next_hlinks(vob, link, &cursor, 32, h, &n));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.hltype_next_hlinks(max=32)"));
    // Two calls come from the first walk {32, 1, 1}, one from {32, 1, 32}, and one from the
    // refused call on an element. A call is thus counted even when its arguments are rejected.
    EXPECT_EQ(4, tlvd_fault_calls("verdane.vob.hltype_next_hlinks(max=1)"));

    // A cursor of another walk is no cursor of this one.
    vob_dbid_t ver = 0, ids[VOB_MAX_BATCH];
    // The local ver hides the helper ver() in the rest of this test, so the version is looked up
    // through the client.
    ASSERT_EQ(0, vob_elem_idstr_to_version(vob, elem, "\\main\\0", &ver));
    vd({"mklbtype", "-nc", "WALK@vob1"});
    vd({"mklabel", "-nc", "WALK", path("a.c@@/main/0")});
    vob_cursor_t labels = nullptr;
    int label_count = -1;
    // With a maximum of 1 the label walk cannot be finished by this call, which keeps its cursor
    // open for the misuse below.
    ASSERT_EQ(0, vob_ver_next_labels(vob, ver, &labels, 1, ids, &label_count));
    ASSERT_NE(nullptr, labels);
    vob_hlink_handle_t other[VOB_MAX_BATCH];
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_hltype_next_hlinks(vob, link, &labels, 1, other, &label_count));
}

// While a walk is open, the calls between its batches read what another
// process committed meanwhile; neither the open walk nor the closed one
// holds the log between calls (a checkpoint of another connection passes).
TEST_F(VobElemTest, CallsDuringAWalkSeeOtherCommitsAndTheClosedWalkHoldsNothing) {
    vd({"mkhltype", "-nc", "Hold@vob1"});
    // The 33 links leave one item over after a batch of 32, so the walk is still open while the
    // other calls are made.
    for (int i = 0; i < 33; ++i) vd({"mkhlink", "-nc", "-ftext", std::to_string(i), "Hold", path("a.c@@/main/0")});
    const vob_dbid_t hold = type(VDSTORE_MT_HYPERLINK_TYPE, "Hold");
    // 1 while another connection's checkpoint cannot truncate the log.
    const auto checkpoint_busy = [&] {
        // Opens a connection of its own, as another program would. A TRUNCATE checkpoint has to
        // wait for readers of the log, so a transaction the client still held would make it report
        // busy.
        sqlite3* db = nullptr;
        // Stays -1 when the database could not be opened or asked, so a failed question does not
        // pass for the 0 that is expected.
        int busy = -1;
        if (sqlite3_open_v2((vob_->storage() / "vob.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            sqlite3_stmt* q = nullptr;
            if (sqlite3_prepare_v2(db, "PRAGMA wal_checkpoint(TRUNCATE)", -1, &q, nullptr) == SQLITE_OK &&
                sqlite3_step(q) == SQLITE_ROW)
                busy = sqlite3_column_int(q, 0);
            // The statement must be finalized before the connection is closed, since SQLite
            // refuses to close a connection that still has statements.
            sqlite3_finalize(q);
        }
        sqlite3_close(db);
        return busy;
    };
    std::vector<vob_hlink_handle_t> got;
    vob_cursor_t cursor = nullptr;
    EXPECT_EQ((std::vector<int>{32}), walk_counts(hold, {32}, &got, &cursor));
    EXPECT_EQ(0, checkpoint_busy()) << "the open walk holds no transaction between calls";
    char idstr[256];
    vob_hlinkh_info_t info{};
    // A handle from the walk can be used while the walk is open, and reading through it must not
    // start a transaction that stays.
    ASSERT_EQ(0, vob_hlink_hlinkh_get_info(vob, got[0], &info));
    ASSERT_EQ(0, vob_hlink_get_idstr(vob, info.hlink, sizeof idstr, idstr));
    // The second round matters: the first has already read the file, so data kept from then would
    // miss what vd writes now.
    for (int round = 0; round < 2; ++round) {
        vd({"mkhlink", "-nc", "-ftext", "late", "Hold", path("a.c@@/main/1")});
        // The new link is expected last in the list, as the one most recently made.
        const vob_dbid_t late = vob_->hyperlinks_of_type(hold).back().dbid;
        ASSERT_EQ(0, vob_hlink_get_idstr(vob, late, sizeof idstr, idstr)) << round;
        EXPECT_EQ("Hold@" + std::to_string(late) + "@vob1", std::string(idstr));
        // A call that is no walk's reads the file as it is too.
        const std::string later = "Later" + std::to_string(round);
        vd({"mkhltype", "-nc", later + "@vob1"});
        vob_dbid_t found = 0;
        // Looks up a type that did not exist when the walk began.
        EXPECT_EQ(0, vob_obj_resolve(vob, VDSTORE_MT_HYPERLINK_TYPE, later.c_str(), &found)) << round;
        EXPECT_EQ(type(VDSTORE_MT_HYPERLINK_TYPE, later), found);
        // The mode differs in the two rounds, 0640 and then 0444, so an answer left over from the
        // first round fails in the second.
        vd({"protect", "-chmod", round ? "0444" : "0640", path("a.c@@/main/1")});
        vob_fstat_t st{};
        ASSERT_EQ(0, vob_obj_get_stored_fstat_db(vob, ver("/main/1"), 0, &st));
        // The mask keeps the permission bits, as the mode may carry others.
        EXPECT_EQ(round ? 0444u : 0640u, st.mode & 0777) << round;
        EXPECT_EQ(0, checkpoint_busy()) << round;
    }
    // The walk's own items are those of its start.
    EXPECT_EQ((std::vector<int>{1, 0}), walk_counts(hold, {32, 32}, &got, &cursor));
    EXPECT_EQ(nullptr, cursor);
    EXPECT_EQ(0, checkpoint_busy());
}

TEST_F(VobElemTest, CrossVobArrowRecordInformationAndDescriptions) {
    vd({"mkvob", "-tag", "vob2"});
    // Files of vob2 are made through a view too. This one is made after vob2, and its root holds
    // the directory vob2.
    vd({"mkview", "-tag", "w2"});
    const std::string b = (vdstore::View::open("w2").root() / "vob2" / "b.c").string();
    std::ofstream(b) << "b\n";
    vd({"mkelem", "-nc", b});
    // Both VOBs get a type of this name, because a link to another VOB is described with the type
    // of each end's own VOB.
    vd({"mkhltype", "-nc", "Xref@vob1"});
    vd({"mkhltype", "-nc", "Xref@vob2"});
    vd({"mkhlink", "-nc", "-ftext", "here", "-ttext", "there", "Xref", path("a.c") + "@@/main/2", b + "@@/main/0"});
    // A link with a text for its to end but no object there, for comparison with the one that
    // crosses VOBs.
    vd({"mkhlink", "-nc", "-ttext", "only", "Xref", path("a.c") + "@@/main/1"});

    auto vob2 = vdstore::Vob::open_tag("vob2");
    const int64_t b0 = vob2->version_by_path(vob2->element_by_path("b.c")->dbid, "/main/0")->dbid;
    vob_handle_t h2 = nullptr;
    ASSERT_EQ(0, vob_resolve_vob("vob2", 0, &h2));
    const vob_dbid_t xref = type(VDSTORE_MT_HYPERLINK_TYPE, "Xref");
    std::vector<vob_hlink_handle_t> got;
    vob_cursor_t cursor = nullptr;
    ASSERT_EQ((std::vector<int>{2, 0}), walk_counts(xref, {32, 32}, &got, &cursor));
    // Read from the store by its from end, so that the expected link does not depend on the order
    // of the walk.
    const vdstore::Hyperlink cross = vob_->hyperlinks_from(ver("/main/2"), "Xref").at(0);

    vob_hlink_arrow_s arrow;
    // Filled with ones so that the zeros expected below, such as arrow.arrow and the missing to
    // end, must have been written by the call.
    std::memset(&arrow, 0xff, sizeof arrow);
    ASSERT_EQ(0, vob_hlink_hlinkh_get_arrow(vob, got[0], &arrow));
    auto same = [](const tbs_oid_t& a, const vdstore::Oid& o) { return std::memcmp(a.bytes, o.bytes.data(), 16) == 0; };
    EXPECT_EQ(0, arrow.arrow);
    EXPECT_EQ(xref, arrow.hltype);
    // VOBs are given by their family ids, not by local handles or dbids, so the record also makes
    // sense for an end in another VOB.
    EXPECT_TRUE(same(arrow.hlink_vob, vob_->family()));
    EXPECT_TRUE(same(arrow.hlink, cross.oid));
    EXPECT_TRUE(same(arrow.from_vob, vob_->family()));
    EXPECT_TRUE(same(arrow.from_obj, vob_->version(ver("/main/2"))->oid));
    EXPECT_TRUE(same(arrow.to_vob, vob2->family()));
    EXPECT_TRUE(same(arrow.to_obj, vob2->version(b0)->oid));
    ASSERT_EQ(0, vob_hlink_hlinkh_get_arrow(vob, got[1], &arrow));
    // A link without a to object has null ids there, for the VOB as well as the object. The record
    // still holds the values of the crossing link before this call, so they must be cleared.
    EXPECT_TRUE(same(arrow.to_vob, vdstore::Oid{}));
    EXPECT_TRUE(same(arrow.to_obj, vdstore::Oid{}));

    vob_handle_t hv = nullptr;
    vob_dbid_t hd = 0;
    ASSERT_EQ(0, vob_hlink_hlinkh_get_hlink(vob, got[0], &hv, &hd));
    EXPECT_EQ(vob, hv);
    EXPECT_EQ(cross.dbid, hd);

    // The texts in info and the formatted lines are allocated in this area, so the area must last
    // until the last of them has been compared.
    stg_area_t area = stg_create_area(4096);
    vob_hlink_info_s info;
    ASSERT_EQ(0, vob_hlink_get_info(vob, cross.dbid, area, &info));
    EXPECT_EQ(0, info.type_unavailable);
    EXPECT_EQ(cross.dbid, info.hlink);
    EXPECT_EQ(vob, info.from_vob);
    EXPECT_EQ(xref, info.from_hltype);
    EXPECT_EQ(ver("/main/2"), info.from_obj);
    EXPECT_STREQ("here", info.from_text);
    EXPECT_EQ(0, info.to_unavailable);
    EXPECT_EQ(1, info.to_remote);
    // The far end comes with the handle of its own VOB. The ids to_hltype and to_obj are valid
    // together with that handle and not with from_vob.
    EXPECT_EQ(h2, info.to_vob);
    EXPECT_EQ(vob2->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Xref")->dbid, info.to_hltype);
    EXPECT_EQ(b0, info.to_obj);
    EXPECT_STREQ("there", info.to_text);
    char* text = nullptr;
    // The names are supplied by the caller. A null name leaves just the text in quotes, as for the
    // to end here.
    ASSERT_EQ(0, vob_hlink_fmt_info(&info, "a.c@@\\main\\2", nullptr, area, &text));
    EXPECT_EQ(cross.name + ": a.c@@\\main\\2 \"here\" -> \"there\"", std::string(text));

    const vdstore::Hyperlink single = vob_->hyperlinks_from(ver("/main/1"), "Xref").at(0);
    ASSERT_EQ(0, vob_hlink_get_info(vob, single.dbid, area, &info));
    // A to_obj of 0 marks a link with one end. It is neither remote nor unavailable.
    EXPECT_EQ(0, info.to_obj);
    EXPECT_EQ(0, info.to_remote);
    EXPECT_STREQ("only", info.to_text);
    // The second argument chooses the end: 0 formats the to end, after the arrow, and 1 below
    // formats the from end, before it. The from end has no text here, which gives empty quotes.
    ASSERT_EQ(0, vob_hlink_fmt_single_ended_info(&info, 0, "x", area, &text));
    EXPECT_EQ(single.name + ": -> x \"only\"", std::string(text));
    ASSERT_EQ(0, vob_hlink_fmt_single_ended_info(&info, 1, nullptr, area, &text));
    EXPECT_EQ(single.name + ": \"\" ->", std::string(text));

    // The other VOB gone: its end is unavailable.
    vob2.reset();
    std::filesystem::remove_all(vdstore::Registry::vob_tag("vob2")->storage);
    // An end that cannot be reached is no error of the call. It still returns 0 and reports the
    // end through to_unavailable, so callers must check that field before using the to end.
    ASSERT_EQ(0, vob_hlink_get_info(vob, cross.dbid, area, &info));
    EXPECT_EQ(1, info.to_unavailable);
    // "(unavailable)" takes the place of the text "there" as well. The from end is formatted as
    // before.
    ASSERT_EQ(0, vob_hlink_fmt_info(&info, nullptr, nullptr, area, &text));
    EXPECT_EQ(cross.name + ": \"here\" -> (unavailable)", std::string(text));
    stg_delete_area(&area);

    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.hlink_hlinkh_get_arrow", TBS_ST_IO, 1));
    EXPECT_EQ(TBS_ST_IO, vob_hlink_hlinkh_get_arrow(vob, got[0], &arrow));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.hlink_hlinkh_get_arrow"));
}

TEST_F(VobElemTest, MergeHyperlinksAreMadeFoundAndDeleted) {
    const vob_dbid_t m2 = ver("/main/2"), d1 = ver("/main/dev/1"), m0 = ver("/main/0");
    vob_dbid_t h = 0, found = 0;
    // The link goes from the dev version to the main version, the direction of the merge.
    ASSERT_EQ(0, vob_hlink_create_wk(vob, d1, vob, m2, VOB_WK_HLTYPE_MERGE, "v1", "v1", nullptr, &h));
    auto link = vob_->hyperlink(h);
    ASSERT_TRUE(link);
    EXPECT_EQ("Merge", link->type_name);
    EXPECT_EQ(d1, link->from);
    EXPECT_EQ(m2, link->to);
    // The search takes the two versions in either order and finds the same link.
    for (auto [a, b] : {std::pair{m2, d1}, std::pair{d1, m2}}) {
        ASSERT_EQ(0, vob_ver_find_merge(vob, a, b, &found));
        EXPECT_EQ(h, found);
    }
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_ver_find_merge(vob, m0, m2, &found));
    // Number 2 is not the one of the merge type, and the call makes no link for it. h is used
    // again below, so the test relies on this failed call leaving it unchanged.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_hlink_create_wk(vob, d1, vob, m2, 2, "v1", "v1", nullptr, &h));

    ASSERT_EQ(0, vob_hlink_delete(vob, h, "v1", nullptr));
    EXPECT_FALSE(vob_->hyperlink(h));
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_ver_find_merge(vob, m2, d1, &found));
    // A link that is gone cannot be deleted again, so the second call is an error.
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_hlink_delete(vob, h, "v1", nullptr));
    // Just the refused call had wk=2, which shows that rejected calls are counted.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.vob.hlink_create_wk(wk=2)"));
}

TEST_F(VobElemTest, LinkdumpGivesTheRecordsOfAVersionsHyperlinks) {
    vd({"mkhltype", "-nc", "CrmRequest@vob1"});
    vd({"mkhltype", "-nc", "Link@vob1"});
    const std::string v2 = path("a.c") + "@@/main/2";
    vd({"mkhlink", "-nc", "-ftext", "defect", "-ttext", "TL00001", "CrmRequest", v2});
    vd({"mkhlink", "-nc", "-ftext", "defect", "-ttext", "TL00002", "CrmRequest", v2});
    // One link of this type leaves /main/2 and the next one arrives there, so the directions can
    // be told apart.
    vd({"mkhlink", "-nc", "-ttext", "x", "Link", v2, path("a.c") + "@@/main/0"});
    vd({"mkhlink", "-nc", "-ttext", "in", "Link", path("a.c") + "@@/main/1", v2});
    const vob_dbid_t crm = type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest"), link = type(VDSTORE_MT_HYPERLINK_TYPE, "Link");

    struct Case {
        // 0 stands for links of all types.
        vob_dbid_t hltype;
        // 1 asks for links leaving the version, 2 for those arriving and 0 for both. With both,
        // the leaving ones come first: "x" before "in".
        int direction;
        std::vector<std::pair<vob_dbid_t, std::string>> want;  // type and to text, in order
    } cases[] = {
        {0, 1, {{crm, "TL00001"}, {crm, "TL00002"}, {link, "x"}}},
        {crm, 1, {{crm, "TL00001"}, {crm, "TL00002"}}},
        {0, 2, {{link, "in"}}},
        {link, 0, {{link, "x"}, {link, "in"}}},
    };
    stg_area_t area = stg_create_area(4096);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.hltype) + "/" + std::to_string(c.direction));
        // Runs each case with the heap and with an area, since the two differ in who releases the
        // records.
        for (stg_area_t where : {VDCL_HEAP_AREA, area}) {
            vob_hlink_info_s* recs = nullptr;
            int n = -1;
            ASSERT_EQ(0, cmd_utl_linkdump(vob, ver("/main/2"), c.hltype, c.direction, where, &recs, &n));
            std::vector<std::pair<vob_dbid_t, std::string>> got;
            // A null text is replaced, because a std::string must not be built from a null
            // pointer.
            for (int i = 0; i < n; ++i) got.emplace_back(recs[i].from_hltype, recs[i].to_text ? recs[i].to_text : "(null)");
            EXPECT_EQ(c.want, got);
            // from_obj names the start of the link even when it was found from its other end: for
            // arriving links it is /main/1, not the version asked about.
            if (n > 0) EXPECT_EQ(c.direction == 2 ? ver("/main/1") : ver("/main/2"), recs[0].from_obj);
            // Records on the heap are released by the caller with one call. Those in the area go
            // when the area is deleted after the loop.
            if (where == VDCL_HEAP_AREA) stg_free(recs);
        }
    }
    stg_delete_area(&area);
    vob_hlink_info_s* recs = nullptr;
    int n = -1;
    // A version without links is a success with a count of 0 and a null array, so callers must not
    // read recs[0] before checking n.
    ASSERT_EQ(0, cmd_utl_linkdump(vob, ver("/main/dev/0"), 0, 1, VDCL_HEAP_AREA, &recs, &n));
    EXPECT_EQ(0, n);
    EXPECT_EQ(nullptr, recs);
    // Directions end at 2.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, cmd_utl_linkdump(vob, ver("/main/2"), 0, 3, VDCL_HEAP_AREA, &recs, &n));

    ASSERT_EQ(0, tlvd_fault_set("verdane.cmd.utl_linkdump(hltype=0,direction=1)", TBS_ST_IO, 1));
    EXPECT_EQ(TBS_ST_IO, cmd_utl_linkdump(vob, ver("/main/2"), 0, 1, VDCL_HEAP_AREA, &recs, &n));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.cmd.utl_linkdump(hltype=0,direction=1)"));
    // The case with type 0 and direction 1 ran twice, once for each kind of memory. The version
    // without links and the call made to fail add one each, which gives 4.
    EXPECT_EQ(4, tlvd_fault_calls("verdane.cmd.utl_linkdump(hltype=0,direction=1)"));
}

}  // namespace
}  // namespace vdclient_test
