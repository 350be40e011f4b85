// View tags: loading by tag, view id and path, missing and duplicate
// registrations, the region cursor in batches, and name resolution.
#include "libobj_fixture.h"

#include "vdl_view_tag.h"
#include "view.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace libobj_test {
namespace {

// Reads one text field through a pointer to its getter, so one helper serves all of them. The
// getter's status is dropped here: use this where only the text matters.
GCL_String text_of(const VDL_ViewTag& tag, void (VDL_ViewTag::*get)(GCL_Status&, GCL_String&) const) {
    GCL_Status s;
    GCL_String out;
    (tag.*get)(s, out);
    return out;
}

std::string name_of(const VDL_ViewTag& tag) { return text_of(tag, &VDL_ViewTag::tag_name).chars(); }

// Copies the store's uuid bytes into the library's id type, so ids from both sides can be compared
// directly.
VDL_Oid oid_of(const vdstore::Uuid& u) {
    tbs_oid_t o;
    std::copy(u.bytes.begin(), u.bytes.end(), o.bytes);
    return VDL_Oid(o);
}

// The working directory and the set view, put back afterwards.
class ViewTagTest : public LibobjTest {
protected:
    void SetUp() override {
        // Must come first: it makes the site that the working directory moves to below.
        LibobjTest::SetUp();
        cwd_ = fs::current_path();
        // The site lies in no view, so a test finds one only after moving into a view or setting
        // one.
        fs::current_path(site());
        // The text is copied into set_ before the variable is removed, because the returned
        // pointer need not stay valid after that.
        const char* set = std::getenv(VIEW_SET_VIEW_VARIABLE);
        // Kept apart from the text: a variable set to an empty string must be put back as set, not
        // removed.
        had_set_ = set != nullptr;
        if (set) set_ = set;
        ::unsetenv(VIEW_SET_VIEW_VARIABLE);
    }
    void TearDown() override {
        // Tests may end inside a view or at the site, so the directory is put back whichever it
        // was.
        fs::current_path(cwd_);
        if (had_set_)
            ::setenv(VIEW_SET_VIEW_VARIABLE, set_.c_str(), 1);
        else
            ::unsetenv(VIEW_SET_VIEW_VARIABLE);
    }

    // A second tag of v1's view with its own root (made or not).
    void second_tag_of_v1(const std::string& tag, bool root_exists) {
        // A root of its own is what lets a test decide whether this second registration leads to
        // an existing view.
        const fs::path root = site() / ("root_" + tag);
        if (root_exists) fs::create_directories(root);
        // Copies v1's row, so region, uuid and host agree and only tag and root differ: one view,
        // registered twice.
        registry_sql("INSERT INTO view_tags(tag, region, uuid, root, comment, host, snapshot) SELECT '" + tag +
                     "', region, uuid, '" + root.string() + "', '', host, 0 FROM view_tags WHERE tag = 'v1'");
    }

    fs::path cwd_;
    std::string set_;
    bool had_set_ = false;
};

TEST_F(ViewTagTest, LoadsTheRegistrationOfATag) {
    vd({"mkview", "-tag", "v2", "-c", "second view", "-region", "east"});
    // Local copies of the store's records. The table below holds references to them, so they must
    // stay alive through the loop.
    const auto v1 = *vdstore::Registry::view_tag("v1");
    const auto v2 = *vdstore::Registry::view_tag("v2");
    struct Case {
        const char* tag;
        const char* region;  // null: the default region
        const vdstore::ViewTag& store;
    } cases[] = {{"v1", nullptr, v1}, {"v2", "east", v2}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        GCL_Status s;
        // A leftover code that a successful load has to clear.
        s.set_code(5);
        // The form without a region has to look up the host's default one first, which the count
        // of region calls at the end of the loop checks.
        const VDL_ViewTag tag = c.region ? VDL_ViewTag(s, GCL_String(c.tag), GCL_String(c.region))
                                         : VDL_ViewTag(s, GCL_String(c.tag));
        ASSERT_EQ(s.code(), 0) << c.tag << ": " << messages(s);
        EXPECT_FALSE(tag.is_null());
        VDL_Oid oid;
        tag.view_oid(s, oid);
        EXPECT_EQ(oid, oid_of(c.store.uuid));
        EXPECT_EQ(name_of(tag), c.tag);
        EXPECT_EQ(text_of(tag, &VDL_ViewTag::region).chars(), c.store.region);
        EXPECT_EQ(text_of(tag, &VDL_ViewTag::host_name).chars(), vdstore::current_host());
        // For these views the storage path and the global path are both the registered root.
        EXPECT_EQ(text_of(tag, &VDL_ViewTag::storage_path).chars(), c.store.root.string());
        EXPECT_EQ(text_of(tag, &VDL_ViewTag::global_path).chars(), c.store.root.string());
        // v1 was made without a comment: its entry has no comment field.
        EXPECT_EQ(text_of(tag, &VDL_ViewTag::comment).chars(), c.store.comment);
        EXPECT_TRUE(tag.view_root_exists());
        // One lookup of the tag and one of its view object, two entries at
        // most each; both entries deleted and both cursors closed.
        EXPECT_EQ(calls("verdane.rgy.findbystring_entry(kind=1,flags=0,max=2)"), 1);
        EXPECT_EQ(calls("verdane.rgy.findbyuuid_entry(kind=0,flags=0,max=2)"), 1);
        EXPECT_EQ(calls("verdane.rgy.delete_entry"), 2);
        EXPECT_EQ(calls("verdane.rgy.close_cursor"), 2);
        EXPECT_EQ(calls("verdane.rgy.get_default_region"), c.region ? 0 : 1);
    }
    // Two tags that were never loaded compare equal.
    EXPECT_EQ(VDL_ViewTag(), VDL_ViewTag());
}

TEST_F(ViewTagTest, MissingAndDuplicateRegistrationsLeaveAClearedTag) {
    vdstore::View::create("v3");
    // The tag stays registered while its view is gone, so the first lookup succeeds and the second
    // finds nothing.
    fs::remove_all(vdstore::Registry::view_tag("v3")->root);
    // This root exists, so v1's uuid now leads to two view objects. Without the directory it would
    // still lead to one, as the test with the tag "zz" shows.
    second_tag_of_v1("v1b", true);
    // Read before the table because the expected message for the duplicate contains it.
    const std::string uuid = vdstore::Registry::view_tag("v1")->uuid.text();
    // The row for v1 in region "east" shows that the region is part of the lookup: the tag exists,
    // but only in the default region.
    struct Case {
        const char* tag;
        const char* region;
        int code;
        std::string message;
        // For v3 the tag entry is deleted and its cursor closed, 1 and 1, and the second lookup
        // cleans up after itself. For v1b there is one tag entry plus two view objects, 3 deletes,
        // over two open cursors.
        long deletes, closes;  // a lookup that finds nothing closes its cursor itself
    } cases[] = {
        {"nope", nullptr, 1002,
         "No entry found in view tag registry for view object with the tag \"nope\".\n", 0, 0},
        {"v1", "east", 1002, "No entry found in view tag registry for view object with the tag \"v1\".\n", 0, 0},
        {"v3", nullptr, 1002,
         "No entry was found in the view object registry for the view with the view tag \"v3\".\n", 1, 1},
        {"v1b", nullptr, 1067,
         "There are multiple view objects in the registry for for the view with this uuid:\n\n\t" + uuid + "\n", 3,
         2},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        GCL_Status s;
        const VDL_ViewTag tag = c.region ? VDL_ViewTag(s, GCL_String(c.tag), GCL_String(c.region))
                                         : VDL_ViewTag(s, GCL_String(c.tag));
        EXPECT_EQ(s.code(), c.code) << c.tag;
        EXPECT_EQ(messages(s), c.message) << c.tag;
        EXPECT_TRUE(tag.is_null()) << c.tag;
        VDL_Oid oid;
        tag.view_oid(s, oid);
        // A tag entry may have been read before the failure, yet the handle must show nothing of
        // it.
        EXPECT_TRUE(oid.is_null()) << c.tag;
        EXPECT_EQ(text_of(tag, &VDL_ViewTag::host_name).length(), 0u) << c.tag;
        // Whatever was found is deleted and every open cursor closed.
        EXPECT_EQ(calls("verdane.rgy.delete_entry"), c.deletes) << c.tag;
        EXPECT_EQ(calls("verdane.rgy.close_cursor"), c.closes) << c.tag;
    }
}

TEST_F(ViewTagTest, AViewUnderTwoTagsAnswersTheFirstWithANotice) {
    // The root is not made, so there are two tags but just one view object, and the load can
    // succeed.
    second_tag_of_v1("zz", false);
    const auto v1 = *vdstore::Registry::view_tag("v1");
    GCL_Status s;
    // Declared outside the block so that the tag outlives the collector.
    VDL_ViewTag tag;
    {
        // Catches what is printed while it is alive, so the tag has to be loaded inside this
        // block.
        GCL_ImsgCollector collector;  // notes the kinds printed
        tag = VDL_ViewTag(s, oid_of(v1.uuid));
        // Two tags for one view are worth a notice but no failure: a warning, no error, and status
        // 0 below.
        EXPECT_TRUE(collector.kind_seen(IMSG_K_WARNING));
        EXPECT_FALSE(collector.kind_seen(IMSG_K_ERROR));
        ASSERT_EQ(collector.output().Length(), 1u);
        EXPECT_STREQ(collector.output()[0].chars(),
                     ("Found multiple tags for this view. To list them, run:\n\tvdtool lsview -uuid " + v1.uuid.text() +
                      "\n")
                         .c_str());
    }
    EXPECT_EQ(s.code(), 0) << messages(s);
    EXPECT_EQ(name_of(tag), "v1");
    EXPECT_EQ(calls("verdane.rgy.findbyuuid_entry(kind=1,flags=0,max=2)"), 1);

    GCL_Status missing;
    // A newly generated id, which no registration has.
    const VDL_ViewTag none(missing, VDL_Oid(VDL_Uuid(VDL_Uuid::Generate{})));
    EXPECT_EQ(missing.code(), 1002);
    // Only the fixed part is searched for, since the id differs from run to run.
    EXPECT_NE(messages(missing).find("No entry found in view tag registry for view object with the object id"),
              std::string::npos);
    EXPECT_TRUE(none.is_null());
}

TEST_F(ViewTagTest, CursorWalksTheRegionInBatchesAndCanBeAbandoned) {
    std::set<std::string> made = {"v1"};
    // Together with v1 this makes 41 tags, more than one batch of 32.
    for (int i = 0; i < 40; ++i) {
        const std::string tag = "w" + std::to_string(i);
        vdstore::View::create(tag);
        made.insert(tag);
    }
    GCL_Status s;
    const GCL_String region = VDL_ViewTag::default_region(s);
    ASSERT_EQ(s.code(), 0);

    // The caller owns the cursor it gets back, hence the unique_ptr.
    std::unique_ptr<ViewTagCursor> all(VDL_ViewTag::region_cursor(region));
    std::unique_ptr<ViewTagCursor> abandoned(VDL_ViewTag::region_cursor(region));
    // A set hides repeats, so it proves that no tag is missing; that none comes twice is shown by
    // the plain count after the reset.
    std::set<std::string> seen;
    int taken = 0;
    for (; !all->is_done(); all->next()) {
        // Each tag has a status of its own, apart from the status of the walk read after the loop.
        EXPECT_EQ(all->current_status()->code(), 0);
        seen.insert(name_of(*all->current()));
        // The second walk goes on beside the first, on its own cursor.
        if (taken < 5 && !abandoned->is_done()) {
            // Takes five tags and then leaves this walk standing in the middle, with its cursor
            // open.
            EXPECT_FALSE(abandoned->current()->is_null());
            abandoned->next();
            ++taken;
        }
    }
    EXPECT_EQ(all->status().code(), 0);
    EXPECT_EQ(seen, made);
    // 41 tags: batches of 32 and 9 for each walk, then the call that ends
    // the complete walk; the abandoned walk is closed when deleted.
    EXPECT_EQ(calls("verdane.rgy.get_entry(kind=1,flags=0,max=32)"), 4);
    // The finished walk may already be counted here, so only the difference made by deleting the
    // abandoned one is compared.
    const long closes = calls("verdane.rgy.close_cursor");
    abandoned.reset();
    EXPECT_EQ(calls("verdane.rgy.close_cursor"), closes + 1);

    // A reset starts the walk over from the first tag.
    all->reset();
    ASSERT_FALSE(all->is_done());
    int again = 0;
    // Counts instead of collecting, so a tag yielded twice would give more than 41.
    for (; !all->is_done(); all->next()) ++again;
    EXPECT_EQ(again, 41);
}

TEST_F(ViewTagTest, TagsWithoutViewObjectsAreYieldedClearedAndLeftOut) {
    vdstore::View::create("v3");
    // Leaves the tag v3 in the registry without a view object behind it.
    fs::remove_all(vdstore::Registry::view_tag("v3")->root);
    GCL_Status s;
    const GCL_String region = VDL_ViewTag::default_region(s);
    std::unique_ptr<ViewTagCursor> cursor(VDL_ViewTag::region_cursor(region));
    std::vector<std::pair<std::string, int>> yielded;
    // A tag that fails to load does not end the walk: it comes out cleared with its own code, and
    // the caller has to look at current_status() to tell.
    for (; !cursor->is_done(); cursor->next())
        yielded.emplace_back(name_of(*cursor->current()), cursor->current_status()->code());
    // v3 comes second with an empty name and the code for a missing registration.
    const std::vector<std::pair<std::string, int>> expected = {{"v1", 0}, {"", 1002}};
    EXPECT_EQ(yielded, expected);

    ADT_TDynamicCollection<VDL_ViewTag> tags(8);
    tags.Append(VDL_ViewTag());  // cleared first
    VDL_ViewTag::region_tags(region, s, tags);
    // The list and the status must be read together: v1 is delivered although the code reports the
    // tag that was left out, so a failing status does not mean an empty list.
    EXPECT_EQ(s.code(), 1002);
    ASSERT_EQ(tags.Length(), 1u);
    EXPECT_EQ(name_of(tags[0]), "v1");

    // A region without view tags: done at once, status 0.
    std::unique_ptr<ViewTagCursor> empty(VDL_ViewTag::region_cursor(GCL_String("nowhere")));
    EXPECT_TRUE(empty->is_done());
    EXPECT_EQ(empty->status().code(), 0);
    // Reuses the status and the list on purpose: the earlier 1002 and the entry for v1 both have
    // to be gone afterwards.
    VDL_ViewTag::region_tags(GCL_String("nowhere"), s, tags);
    EXPECT_EQ(s.code(), 0);
    EXPECT_TRUE(tags.IsEmpty());
}

TEST_F(ViewTagTest, RegistryFailuresReachTheStatus) {
    // Makes one call fail with code 7, before any tag is looked up.
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.get_default_region", 7, 1));
    GCL_Status s;
    const VDL_ViewTag tag(s, GCL_String("v1"));
    EXPECT_EQ(s.code(), 7);
    EXPECT_EQ(messages(s), "Failed to obtain default region information for this host.\n");
    EXPECT_TRUE(tag.is_null());
    // Without a region there is nothing to search in, so the load stops before it asks for the
    // tag.
    EXPECT_EQ(calls("verdane.rgy.findbystring_entry"), 0);

    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.get_entry", 9, 1));
    // The first batch is fetched by the time is_done() answers, so the fault shows at once. A
    // failed walk and an empty region both look done; only status() tells them apart, 9 here
    // against 0.
    std::unique_ptr<ViewTagCursor> cursor(VDL_ViewTag::region_cursor(GCL_String("x")));
    EXPECT_TRUE(cursor->is_done());
    EXPECT_EQ(cursor->status().code(), 9);
    ADT_TDynamicCollection<VDL_ViewTag> tags(8);
    // Set again because the fault fires once and the cursor above has used it up.
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.get_entry", 9, 1));
    VDL_ViewTag::region_tags(GCL_String("x"), s, tags);
    EXPECT_EQ(s.code(), 9);
    EXPECT_NE(messages(s).find("Unable to obtain view tag information from the registry.\n"), std::string::npos);

    // A failing field read clears the tag.
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.getstring_from_entry_const", 11, 1));
    // The entry itself is found, but one unreadable field is enough to clear the whole tag rather
    // than leave it partly filled.
    const VDL_ViewTag unread(s, GCL_String("v1"));
    EXPECT_EQ(s.code(), 11);
    EXPECT_TRUE(unread.is_null());
}

TEST_F(ViewTagTest, NamesOfTheViewsAProcessIsIn) {
    // A directory inside v1, known only at run time.
    const std::string in_view = path("");
    // The pathname decides where the view comes from: "" accepts the set view or the working
    // directory, "/" only the set view, "." only the working directory. Another path is tried
    // first by itself, with the set view to fall back on.
    struct Case {
        const char* what;
        const char* cwd;  // null: the site, in no view
        const char* set;  // the set view, or null
        const char* pathname;
        int code;
        const char* tag;
        const char* message;
    } cases[] = {
        {"nothing", nullptr, nullptr, "", 1003, "", "No view is set, and current working directory is not in a view.\n"},
        {"set view", nullptr, "v1", "", 0, "v1", ""},
        {"slash without a set view", nullptr, nullptr, "/", 1003, "", "No view is set.\n"},
        {"dot outside", nullptr, nullptr, ".", 1003, "", "Current working directory is not in a view.\n"},
        {"dot inside", "view", nullptr, ".", 0, "v1", ""},
        {"cwd inside", "view", nullptr, "", 0, "v1", ""},
        {"path inside", nullptr, nullptr, "view", 0, "v1", ""},
        {"path outside falls back to the set view", nullptr, "v1", "/tmp", 0, "v1", ""},
    };
    for (const Case& c : cases) {
        // Directory and variable are both set up anew for each row, so nothing carries over from
        // the row before.
        fs::current_path(c.cwd ? fs::path(in_view) : site());
        if (c.set)
            ::setenv(VIEW_SET_VIEW_VARIABLE, c.set, 1);
        else
            ::unsetenv(VIEW_SET_VIEW_VARIABLE);
        // The table writes "view" for the directory that is known only at run time; other
        // pathnames are passed on as they are.
        const std::string pathname = std::string(c.pathname) == "view" ? in_view : c.pathname;
        GCL_Status s;
        const GCL_String tag = VDL_ViewTagRep::tag_name_from_path(s, GCL_String(pathname.c_str()), false);
        EXPECT_EQ(s.code(), c.code) << c.what;
        EXPECT_STREQ(tag.chars(), c.tag) << c.what;
        EXPECT_EQ(messages(s), c.message) << c.what;
        GCL_Status quiet;
        // The last argument silences the messages only: the code must be the same as in the call
        // above.
        VDL_ViewTagRep::tag_name_from_path(quiet, GCL_String(pathname.c_str()), true);
        EXPECT_EQ(quiet.code(), c.code) << c.what;
        EXPECT_EQ(messages(quiet), "") << c.what;
    }

    // The handle's forms: the working directory's view, selectors, paths.
    fs::current_path(in_view);
    ::unsetenv(VIEW_SET_VIEW_VARIABLE);
    // With no view set, the tag of the current view comes from the working directory, while asking
    // for the set view alone gives an empty text.
    EXPECT_STREQ(VDL_ViewTag::cwd_tag_name().chars(), "v1");
    EXPECT_STREQ(VDL_ViewTag::current_tag_name().chars(), "v1");
    EXPECT_STREQ(VDL_ViewTag::set_view_tag_name().chars(), "");
    GCL_Status s;
    VDL_ViewTag out;
    // A failure must leave the output null; the same handle is then filled by the successful call
    // for the working directory.
    VDL_ViewTag::of_set_view(s, out);
    EXPECT_EQ(s.code(), 1003);
    EXPECT_TRUE(out.is_null());
    VDL_ViewTag::of_cwd(s, out);
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(name_of(out), "v1");
    // This selector names a type in a VOB and no path, so the view can only come from the working
    // directory, which has to be inside v1 at this point.
    const VDL_ObjectSelector sel(s, GCL_String("brtype:dev@vob1"));
    EXPECT_STREQ(VDL_ViewTag::tag_name_from_selector(sel).chars(), "v1");
    const VDL_ViewTag by_selector(s, sel);
    EXPECT_EQ(name_of(by_selector), "v1");
    const VDL_ViewTag by_path(s, VDL_Pathname(GCL_String(path("a.c").c_str())));
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(name_of(by_path), "v1");
    // Outside any view again, so the empty pathname below has nothing left to find.
    fs::current_path(site());
    const VDL_ViewTag nowhere(s, VDL_Pathname(GCL_String("")));
    EXPECT_EQ(s.code(), 1003);
    EXPECT_TRUE(nowhere.is_null());
}

TEST_F(ViewTagTest, SnapshotTagsAndViewRoots) {
    // The last argument makes this a snapshot view.
    vdstore::View::create("snap", {}, "", "", true);
    GCL_Status s;
    const VDL_ViewTag snap(s, GCL_String("snap"));
    const VDL_ViewTag v1(s, GCL_String("v1"));
    EXPECT_TRUE(snap.is_ws_tag());
    EXPECT_FALSE(v1.is_ws_tag());
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.ws_is_ws_tag", 3, -1));
    // The method has no status to report through, so a failed question reads as "no", even for a
    // snapshot tag that just answered yes.
    EXPECT_FALSE(snap.is_ws_tag());
    // Makes sure the "no" came from the injected failure.
    EXPECT_GT(tlvd_fault_fired("verdane.view.ws_is_ws_tag"), 0);

    EXPECT_TRUE(v1.view_root_exists());
    fs::remove_all(vdstore::Registry::view_tag("v1")->root);
    // The same handle changes its answer, so the directory is looked at on each call and not
    // remembered from loading.
    EXPECT_FALSE(v1.view_root_exists());

    // Copying a tag does not copy what it refers to: the text set through aux shows up in v1.
    VDL_ViewTag aux = v1;
    EXPECT_FALSE(aux.has_aux_string());
    aux.set_aux_string(GCL_String("note"));
    EXPECT_TRUE(v1.has_aux_string());  // one body
}

TEST_F(ViewTagTest, SetCurrentViewRegistersThenSetsTheView) {
    GCL_Status s;
    const VDL_ViewTag v1(s, GCL_String("v1"));
    // Only the first registration fails, so the same call can be tried again below.
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.register_view_tag", 13, 1));
    v1.set_current_view(s);
    EXPECT_EQ(s.code(), 13);
    // The order matters: a view whose registration failed must not become the current one.
    EXPECT_EQ(calls("verdane.view.set_current_view_chdir"), 0);
    v1.set_current_view(s);
    EXPECT_EQ(s.code(), 0);
    // Counts the failed attempt and the successful one, so the second try registers again instead
    // of relying on the first.
    EXPECT_EQ(calls("verdane.view.register_view_tag"), 2);
    EXPECT_GE(calls("verdane.view.register_view_tag(flags=1)"), 1);
    // The set view now names v1 for this process; the fixture puts the variable back afterwards.
    EXPECT_STREQ(VDL_ViewTag::set_view_tag_name().chars(), "v1");
}

}  // namespace
}  // namespace libobj_test
