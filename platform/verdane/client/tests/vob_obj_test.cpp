// Objects, events, locks, attributes and values of the VOB service, against
// sites built with vd.
#include "client_fixture.h"

#include "credutl.h"
#include "sysutl.h"
#include "vob.h"

#include <cstring>
#include <fstream>

namespace vdclient_test {
namespace {

// Drives the C calls of the service through h_ and checks their answers against vob_, which reads
// the same site from the C++ side. Each test first builds its objects with the helpers, vd
// commands or vob_ itself, then makes the calls and compares statuses, out parameters and stored
// state. Objects are passed around as dbids, which the helpers look up by path or by type name.
// Many steps inside a test build on the state left by the step before, so their order matters. Out
// parameters often start at a value the call should not give, so that a call which writes nothing
// is noticed.
class VobObjTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The reset comes before the first service call, so a fault armed by an earlier test
        // cannot make the resolve below fail. As a fatal assertion in SetUp, a failure here keeps
        // the test body from running with a null h_.
        ASSERT_EQ(0, tlvd_fault_reset());
        ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &h_));
    }

    // A checked-in element with versions 0 and 1; answers its dbid.
    int64_t element(const std::string& name, const std::string& comment = "made") {
        // The sizes matter to the stored status test: version 0 holds "one\n", 4 bytes, and the
        // append before the checkin makes version 1 "one\ntwo\n", 8 bytes.
        std::ofstream(path(name)) << "one\n";
        vd({"mkelem", "-c", comment, path(name)});
        vd({"checkout", "-nc", path(name)});
        std::ofstream(path(name), std::ios::app) << "two\n";
        vd({"checkin", "-nc", path(name)});
        // Looks the dbid up in the store instead of parsing vd output. The result is dereferenced
        // unchecked, so a failed mkelem shows up here.
        return vob_->element_by_path(name)->dbid;
    }
    int64_t version(int64_t element, const std::string& vpath) { return vob_->version_by_path(element, vpath)->dbid; }
    // Dereferences the lookup without a check, so the type must exist. A test that expects a type
    // to be gone calls find_type itself and tests the result.
    int64_t type(int mtype, const std::string& name) { return vob_->find_type(mtype, name)->dbid; }
    std::string name(int64_t dbid) {
        char buf[256];
        // Must be EXPECT, not ASSERT: a fatal assertion returns without a value and does not
        // compile in a function that returns a string.
        EXPECT_EQ(0, vob_obj_get_name(h_, dbid, sizeof buf, buf));
        return buf;
    }

    vob_handle_t h_ = nullptr;
};

TEST_F(VobObjTest, NamesIdsAndPathNamesOfElementsVersionsAndTypes) {
    const int64_t a = element("a.c");
    const int64_t v1 = version(a, "/main/1");
    vd({"mkbrtype", "-nc", "dev@vob1"});
    const int64_t dev = type(VDSTORE_MT_BRANCH_TYPE, "dev");

    EXPECT_EQ("a.c", name(a));
    EXPECT_EQ("/main/1", name(v1));
    EXPECT_EQ("dev", name(dev));
    EXPECT_EQ("vob1", name(vob_->dbid()));

    // Round trip from dbid to oid and back has to end at the same version. The null oid names no
    // object and answers not found.
    tbs_oid_t oid{};
    ASSERT_EQ(0, vob_obj_get_oid(h_, v1, &oid));
    vob_dbid_t back = 0;
    ASSERT_EQ(0, vob_obj_oid_to_dbid(h_, &oid, &back));
    EXPECT_EQ(v1, back);
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_obj_oid_to_dbid(h_, &TBS_OID_NULL, &back));

    // exists starts at 1, so the 0 checked below proves that the call writes its answer even when
    // it also returns not found.
    int mtype = 0, exists = 1;
    ASSERT_EQ(0, vob_obj_get_mtype(h_, v1, &mtype));
    EXPECT_EQ(VDSTORE_MT_VERSION, mtype);
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_obj_exists(h_, 999999, &exists));
    EXPECT_EQ(0, exists);
    vob_dbid_t t = 0;
    ASSERT_EQ(0, vob_obj_get_type(h_, a, &t));
    EXPECT_EQ(type(VDSTORE_MT_ELEMENT_TYPE, "file"), t);
    // An element has an element type to report, here "file", but a version is refused as invalid
    // and not traced back to its element.
    EXPECT_EQ(TBS_ST_INVALID, vob_obj_get_type(h_, v1, &t));

    int pre = 0;
    // "main" is there without any mkbrtype in this test and counts as predefined, while "dev",
    // made above, does not.
    ASSERT_EQ(0, vob_obj_is_predefined(h_, type(VDSTORE_MT_BRANCH_TYPE, "main"), &pre));
    EXPECT_EQ(1, pre);
    ASSERT_EQ(0, vob_obj_is_predefined(h_, dev, &pre));
    EXPECT_EQ(0, pre);

    char buf[1024];
    // The two calls differ only in the flags, 770 against 768. The extra bit, 2, is what adds
    // "@@/main/1" to the path.
    ASSERT_EQ(0, vob_obj_to_pname_flags(h_, v1, "v1", 0, 770, sizeof buf, buf));
    EXPECT_EQ(path("a.c") + "@@/main/1", buf);
    ASSERT_EQ(0, vob_obj_to_pname_flags(h_, v1, "v1", 0, 768, sizeof buf, buf));
    EXPECT_EQ(path("a.c"), buf);
    // An element has no version to append, so its path comes back bare, although this call goes
    // through the flags form with 770, as the last test shows by its call count.
    ASSERT_EQ(0, vob_obj_to_pname(h_, a, "v1", sizeof buf, buf));
    EXPECT_EQ(path("a.c"), buf);
    // With the tag flag the path starts at "/vob1" and not at the view's directory, so the
    // expected text is a constant and needs no path().
    ASSERT_EQ(0, vob_obj_to_pname1(h_, v1, "v1", VOB_PN_VOB_TAG | VOB_PN_VERSION_EXT, sizeof buf, buf));
    EXPECT_STREQ("/vob1/a.c@@/main/1", buf);
    // Three different refusals: the rooted flag on its own is a bad argument, a branch type has no
    // path at all, and a 4-byte buffer cannot hold the path of v1.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_obj_to_pname_flags(h_, v1, "v1", 0, VOB_PN_ROOTED, sizeof buf, buf));
    EXPECT_EQ(TBS_ST_INVALID, vob_obj_to_pname(h_, dev, "v1", sizeof buf, buf));
    EXPECT_EQ(VDCL_ST_TOO_SMALL, vob_obj_to_pname(h_, v1, "v1", 4, buf));

    ASSERT_EQ(0, vob_obj_get_selector(h_, dev, sizeof buf, buf));
    EXPECT_STREQ("brtype:dev@vob1", buf);
    ASSERT_EQ(0, vob_obj_get_tag(h_, dev, sizeof buf, buf));
    EXPECT_STREQ("vob1", buf);
    vob_dbid_t master = 0;
    ASSERT_EQ(0, vob_obj_get_master(h_, v1, &master));
    EXPECT_EQ("vob1", name(master));

    // A rename keeps the dbid: dev answers with the new name, and the old name no longer finds a
    // type. Taking the name of another branch type fails as existing, and elements cannot be
    // renamed by this call.
    ASSERT_EQ(0, vob_obj_set_name(h_, dev, 0, "feature", nullptr, nullptr, 0, nullptr));
    EXPECT_EQ("feature", name(dev));
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_BRANCH_TYPE, "dev"));
    EXPECT_EQ(TBS_ST_EXISTS, vob_obj_set_name(h_, dev, 0, "main", nullptr, nullptr, 0, nullptr));
    EXPECT_EQ(TBS_ST_NOT_SUPPORTED, vob_obj_set_name(h_, a, 0, "b.c", nullptr, nullptr, 0, nullptr));
}

TEST_F(VobObjTest, AttributesAreAddedWalkedInBatchesAndDropped) {
    const int64_t a = element("a.c");
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        vdstore::AttributeType def;
        // Numbering from 100 gives every name three digits, Tag100 to Tag139, so name order and
        // creation order agree. With plain numbers "Tag10" would sort before "Tag9".
        def.type.name = "Tag" + std::to_string(100 + i);
        def.kind = vdstore::kValueString;
        vob_->make_attribute_type(def, false);
        vob_->set_attribute(a, def.type.name, "value" + std::to_string(i), false, "");
    }
    // Walks the same 40 attributes twice, once with the largest batch and once singly, to show
    // that the batch size changes neither order nor content.
    for (int batch : {32, 1}) {
        vob_cursor_t cursor = nullptr;
        vob_dbid_t types[VOB_MAX_BATCH];
        vob_value_t values[VOB_MAX_BATCH];
        int count = 0, seen = 0;
        std::vector<int> batches;
        do {
            // The cursor carries the position from one call to the next. It starts null, and a
            // count of 0 ends the walk, after which the cursor must be null again.
            ASSERT_EQ(0, vob_obj_next_attrs(h_, a, &cursor, batch, 1, types, values, &count));
            for (int i = 0; i < count; ++i, ++seen) {
                // seen runs on across batches while i restarts in each, so the first entry of the
                // second batch of 32 is compared with Tag132 and "value32".
                EXPECT_EQ(types[i], type(VDSTORE_MT_ATTRIBUTE_TYPE, "Tag" + std::to_string(100 + seen)));
                ASSERT_EQ(vdstore::kValueString, values[i].kind);
                EXPECT_EQ("value" + std::to_string(seen), values[i].data.text);
            }
            batches.push_back(count);
        } while (count > 0);
        EXPECT_EQ(n, seen);
        EXPECT_EQ(nullptr, cursor);
        // With 32 the counts are 32, 8, 0, since 40 is 32 + 8; with 1 they are forty ones and a 0.
        // The end is a separate empty batch, not a short one.
        std::vector<int> expected = batch == 32 ? std::vector<int>{32, 8} : std::vector<int>(n, 1);
        expected.push_back(0);
        EXPECT_EQ(expected, batches);
    }
    vob_cursor_t cursor = nullptr;
    // One slot more than the largest batch, because 33 is passed below. Both 0 and 33 fall just
    // outside the accepted range and are refused.
    vob_dbid_t types[VOB_MAX_BATCH + 1];
    int count = 0;
    EXPECT_EQ(VDCL_ST_BAD_BATCH, vob_obj_next_attrs(h_, a, &cursor, 0, 0, types, nullptr, &count));
    EXPECT_EQ(VDCL_ST_BAD_BATCH, vob_obj_next_attrs(h_, a, &cursor, 33, 0, types, nullptr, &count));

    // The lower bound of 0 is what makes the later -1 invalid, even when replacing.
    vd({"mkattype", "-nc", "-vtype", "integer", "-ge", "0", "Size@vob1"});
    const int64_t size = type(VDSTORE_MT_ATTRIBUTE_TYPE, "Size");
    vob_value_t value{};
    ASSERT_EQ(0, vob_val_str_to_value(vdstore::kValueInteger, "12", VDCL_HEAP_AREA, &value));
    int replaced = -1;
    // Without the replace flag a second add fails as existing. With it the add succeeds and sets
    // replaced to 1, whereas the first add reported 0.
    ASSERT_EQ(0, vob_obj_add_attr(h_, a, size, "", &replaced, &value, 0, nullptr, nullptr));
    EXPECT_EQ(0, replaced);
    EXPECT_EQ(TBS_ST_EXISTS, vob_obj_add_attr(h_, a, size, "", &replaced, &value, 0, nullptr, nullptr));
    value.number = 13;
    // A type dbid of 0 makes the call find the type by its name; the other adds pass the dbid and
    // an empty name.
    ASSERT_EQ(0, vob_obj_add_attr(h_, a, 0, "Size", &replaced, &value, VOB_ATTR_REPLACE, nullptr, nullptr));
    EXPECT_EQ(1, replaced);
    value.number = -1;
    EXPECT_EQ(TBS_ST_INVALID, vob_obj_add_attr(h_, a, size, "", &replaced, &value, VOB_ATTR_REPLACE, nullptr, nullptr));
    auto attrs = vob_->attributes(a);
    // 40 tags plus Size. Size was added last yet comes first, because "Size" sorts before
    // "Tag100", and its value is still 13 after the refused -1.
    ASSERT_EQ(size_t(n + 1), attrs.size());
    EXPECT_EQ("13", attrs.front().value);
    ASSERT_EQ(0, vob_obj_drop_attr(h_, a, size, nullptr, nullptr));
    EXPECT_EQ(size_t(n), vob_->attributes(a).size());
    // The third argument has to be an attribute type; the element's own dbid is refused as
    // invalid.
    EXPECT_EQ(TBS_ST_INVALID, vob_obj_drop_attr(h_, a, a, nullptr, nullptr));
}

TEST_F(VobObjTest, LocksObsoleteAndGuard) {
    vd({"mkbrtype", "-nc", "dev@vob1"});
    const int64_t dev = type(VDSTORE_MT_BRANCH_TYPE, "dev");
    stg_area_t area = stg_create_area(0);
    vob_lock_info_t lock{};
    // An object without a lock answers 1002 here, not 0 with an empty record. The guard flag call
    // below still succeeds and reports the same state as 0.
    EXPECT_EQ(1002, vob_obj_get_lock(h_, dev, 0, area, &lock));
    int flag = -1;
    ASSERT_EQ(0, vob_obj_get_guard_flag(h_, dev, &flag));
    EXPECT_EQ(0, flag);

    vd({"lock", "-nusers", "alice,bob", "-nc", "brtype:dev@vob1"});
    ASSERT_EQ(0, vob_obj_get_lock(h_, dev, 0, area, &lock));
    ASSERT_EQ(2u, lock.nusers);
    EXPECT_STREQ("alice", lock.users[0]);
    EXPECT_STREQ("bob", lock.users[1]);
    EXPECT_EQ(0u, lock.obsolete);
    ASSERT_EQ(0, vob_obj_get_guard_flag(h_, dev, &flag));
    EXPECT_EQ(1, flag);
    vob_event_handle_t ev = nullptr;
    ASSERT_EQ(0, vob_obj_find_eventh(h_, dev, VOB_EVENT_LOCK, &ev));

    vob_event_info_t info{};
    // Fills the record for the current caller, then only the comment is changed. The same record
    // goes into the unlock and both locks, which is how "retired" ends up as the lock's comment.
    ASSERT_EQ(0, vob_event_info_get_curr(h_, area, &info));
    info.comment = "retired";
    ASSERT_EQ(0, vob_obj_unlock(h_, dev, nullptr, &info));
    EXPECT_EQ(1002, vob_obj_get_lock(h_, dev, 0, area, &lock));
    // The lock is already gone, so a second unlock must not pass as a success.
    EXPECT_NE(0, vob_obj_unlock(h_, dev, nullptr, &info));
    // The third argument asks for an obsolete lock. It shows in both the obsolete query and the
    // lock record, and it names no exempt users.
    ASSERT_EQ(0, vob_obj_lock(h_, dev, 1, 0, nullptr, 0, nullptr, &info));
    ASSERT_EQ(0, vob_obj_get_obsolete(h_, dev, 0, &flag));
    EXPECT_EQ(1, flag);
    ASSERT_EQ(0, vob_obj_get_lock(h_, dev, 0, area, &lock));
    EXPECT_EQ(0u, lock.nusers);
    EXPECT_EQ(1u, lock.obsolete);
    EXPECT_EQ("retired", vob_->lock_of(dev)->comment);
    const char* users[] = {"carol"};
    // Locks again without unlocking first. The new lock replaces the old one: the obsolete mark is
    // cleared and carol becomes the only exempt user.
    ASSERT_EQ(0, vob_obj_lock(h_, dev, 0, 0, users, 1, nullptr, &info));
    ASSERT_EQ(0, vob_obj_get_obsolete(h_, dev, 0, &flag));
    EXPECT_EQ(0, flag);
    EXPECT_EQ(std::vector<std::string>{"carol"}, vob_->lock_of(dev)->exempt);
    stg_delete_area(&area);
}

TEST_F(VobObjTest, EventsAreFoundWalkedAndTheirCommentsChanged) {
    const int64_t a = element("a.c", "first words");
    stg_area_t area = stg_create_area(0);
    vob_event_handle_t created = nullptr, again = nullptr;
    ASSERT_EQ(0, vob_obj_find_eventh(h_, a, VOB_EVENT_CREATE, &created));
    // Asking twice for the same event gives the same handle, so handles can be compared directly.
    // The filtered walk near the end relies on this too.
    ASSERT_EQ(0, vob_obj_find_eventh(h_, a, VOB_EVENT_CREATE, &again));
    EXPECT_EQ(created, again);
    vob_event_info_t info{};
    ASSERT_EQ(0, vob_event_get_info(h_, created, area, &info));
    EXPECT_STREQ("first words", info.comment);
    EXPECT_EQ(VOB_EVENT_CREATE, info.kind);
    EXPECT_EQ(vdstore::current_user(), info.user);
    EXPECT_EQ(vdstore::current_host(), info.host);
    EXPECT_EQ(a, info.object);
    // The element was never locked, so there is no lock event to find.
    EXPECT_EQ(1002, vob_obj_find_eventh(h_, a, VOB_EVENT_LOCK, &again));

    // The cases build on each other, so their order is fixed: "second" replaces the original text,
    // "third" goes after it and "zero" in front, each joined by a newline.
    struct Case {
        int mode;
        const char* text;
        const char* expect;
    } cases[] = {{VOB_COMMENT_REPLACE, "second", "second"},
                 {VOB_COMMENT_APPEND, "third", "second\nthird"},
                 {VOB_COMMENT_PREPEND, "zero", "zero\nsecond\nthird"}};
    for (const auto& c : cases) {
        ASSERT_EQ(0, vob_event_change_comment(h_, created, c.text, nullptr, c.mode)) << c.mode;
        // Reads the event afresh from the object after each change, so the new text must have
        // reached the store.
        ASSERT_EQ(0, vob_obj_find_event(h_, a, VOB_EVENT_CREATE, area, &info));
        EXPECT_STREQ(c.expect, info.comment) << c.mode;
    }
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_event_change_comment(h_, created, "x", nullptr, 4));

    vd({"mkattype", "-nc", "Note@vob1"});
    // Three attribute events give the walk more than one batch of 2 to fetch. The trailing "@@"
    // names the element itself, and -replace lets the later rounds set an attribute that is
    // already there.
    for (int i = 0; i < 3; ++i) vd({"mkattr", "-replace", "-c", "note " + std::to_string(i), "Note", "x", path("a.c@@")});
    // Taken after the comment changes and the mkattr runs, so that both lists describe the same
    // events.
    const auto stored = vob_->events(a);
    vob_cursor_t cursor = nullptr;
    vob_event_handle_t handles[VOB_MAX_BATCH];
    std::vector<std::string> comments;
    int count = 0;
    do {
        ASSERT_EQ(0, vob_obj_next_evenths(h_, a, VOB_EVENT_ANY, &cursor, 2, handles, &count));
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(0, vob_event_get_info(h_, handles[i], area, &info));
            comments.push_back(info.comment);
        }
    } while (count > 0);
    ASSERT_EQ(stored.size(), comments.size());
    for (size_t i = 0; i < stored.size(); ++i) EXPECT_EQ(stored[i].comment, comments[i]);
    // Starts a new walk with the cursor left by the finished one. There is room for 32, but the
    // kind filter lets only the creation event through.
    ASSERT_EQ(0, vob_obj_next_evenths(h_, a, VOB_EVENT_CREATE, &cursor, 32, handles, &count));
    EXPECT_EQ(1, count);
    EXPECT_EQ(created, handles[0]);
    // A handle of another sort, here the vob handle, must be recognised and refused, not read as
    // an event.
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_event_get_info(h_, reinterpret_cast<vob_event_handle_t>(h_), area, &info));
    stg_delete_area(&area);
}

TEST_F(VobObjTest, RecordsStayReadableAfterTheirAreaIsEmptied) {
    const int64_t a = element("a.c", "kept comment");
    vd({"lock", "-nusers", "alice", "-nc", path("a.c@@")});
    stg_area_t area = stg_create_area(0);
    vob_event_info_t info{};
    vob_lock_info_t lock{};
    ASSERT_EQ(0, vob_obj_find_event(h_, a, VOB_EVENT_CREATE, area, &info));
    ASSERT_EQ(0, vob_obj_get_lock(h_, a, 0, area, &lock));
    // Emptying the area and allocating from it again gives its memory a chance to be reused. Text
    // that the records still pointed to there could then be overwritten, which the checks below
    // would notice.
    stg_free_area(area, 1);
    (void)stg_alloc(area, 64);
    EXPECT_STREQ("kept comment", info.comment);
    EXPECT_EQ(vdstore::current_user(), info.user);
    ASSERT_EQ(1u, lock.nusers);
    EXPECT_STREQ("alice", lock.users[0]);
    stg_delete_area(&area);
}

TEST_F(VobObjTest, ValuesConvertCompareAndFree) {
    struct Case {
        int kind;
        const char* text;
        int status;
        const char* back;  // text form, quoted strings
    } cases[] = {
        {vdstore::kValueInteger, "42", 0, "42"},       {vdstore::kValueInteger, "-7", 0, "-7"},
        {vdstore::kValueInteger, "4x", TBS_ST_INVALID, nullptr}, {vdstore::kValueInteger, "99999999999", TBS_ST_INVALID, nullptr},
        {vdstore::kValueReal, "2.5", 0, "2.5"},        {vdstore::kValueReal, "", TBS_ST_INVALID, nullptr},
        {vdstore::kValueTime, "1700000000", 0, "1700000000"},
        {vdstore::kValueString, "\"quoted\"", 0, "\"quoted\""}, {vdstore::kValueString, "plain", 0, "\"plain\""},
        {vdstore::kValueOpaque, "ab\x01", 0, "ab\x01"}, {9, "1", VDCL_ST_BAD_ARGUMENT, nullptr},
    };
    for (const auto& c : cases) {
        vob_value_t v{};
        ASSERT_EQ(c.status, vob_val_str_to_value(c.kind, c.text, VDCL_HEAP_AREA, &v)) << c.text;
        // A failed conversion left no value to print or free.
        if (c.status) continue;
        EXPECT_EQ(c.kind, v.kind);
        char* text = nullptr;
        ASSERT_EQ(0, vob_val_value_to_str(&v, VOB_VAL_QUOTED, VDCL_HEAP_AREA, &text));
        EXPECT_STREQ(c.back, text) << c.text;
        // The text and the value are separate heap allocations, so each is released by its own
        // call. Freeing the value also sets its kind back to 0.
        stg_free(text);
        vob_val_free_value(&v);
        EXPECT_EQ(0, v.kind);
    }

    auto value = [](int kind, const char* text) {
        vob_value_t v{};
        EXPECT_EQ(0, vob_val_str_to_value(kind, text, VDCL_HEAP_AREA, &v));
        return v;
    };
    struct Order {
        int kind;
        const char *a, *b;
        // Chosen so that a wrong comparison shows: 3 is below 10 as a number but above it as text,
        // "b" is above "ab" although shorter, and "ab" is below "abc" as its prefix.
        int order;
    } orders[] = {{vdstore::kValueInteger, "3", "10", -1}, {vdstore::kValueInteger, "10", "10", 0},
                  {vdstore::kValueReal, "2.5", "-1", 1},   {vdstore::kValueString, "abc", "abd", -1},
                  {vdstore::kValueString, "b", "ab", 1},   {vdstore::kValueOpaque, "ab", "abc", -1},
                  {vdstore::kValueTime, "5", "5", 0}};
    for (const auto& o : orders) {
        vob_value_t a = value(o.kind, o.a), b = value(o.kind, o.b);
        int order = 9, equal = 9;
        ASSERT_EQ(0, vob_val_cmp_value(&a, &b, &order));
        EXPECT_EQ(o.order, order) << o.a << " " << o.b;
        ASSERT_EQ(0, vob_val_eq_value(&a, &b, &equal));
        // Equality has to agree with the ordering: equal is 1 exactly when order is 0.
        EXPECT_EQ(o.order == 0, equal == 1) << o.a << " " << o.b;
        vob_val_free_value(&a);
        vob_val_free_value(&b);
    }
    // Values of different kinds have no order, so the comparison fails, but the equality call
    // succeeds and simply answers that they are not equal.
    vob_value_t i = value(vdstore::kValueInteger, "1"), s = value(vdstore::kValueString, "1");
    int order = 0, equal = 1;
    EXPECT_EQ(TBS_ST_INVALID, vob_val_cmp_value(&i, &s, &order));
    ASSERT_EQ(0, vob_val_eq_value(&i, &s, &equal));
    EXPECT_EQ(0, equal);
    vob_val_free_value(&s);

    stg_area_t area = stg_create_area(0);
    vob_value_t in_area{};
    ASSERT_EQ(0, vob_val_str_to_value(vdstore::kValueString, "x", area, &in_area));
    EXPECT_EQ(0, in_area.number);
    // Freeing a value made in an area has to work as well, and it comes before the area is
    // deleted.
    vob_val_free_value(&in_area);
    stg_delete_area(&area);
}

// The stored file status: the content's size, the last event's time, and
// the owner's and group's ids; a name without an account answers "don't
// care", and an account found once is found again after such a name.
TEST_F(VobObjTest, StoredStatusShowsSizeLastEventAndAccounts) {
    const int64_t a = element("a.c");
    const int64_t v0 = version(a, "/main/0"), v1 = version(a, "/main/1");
    struct Case {
        int64_t dbid;
        // The element has no content of its own, hence 0; the other two sizes are what element()
        // wrote, 4 and 8 bytes.
        uint32_t size;
    } cases[] = {{a, 0}, {v0, 4}, {v1, 8}};
    tbs_sid_t me{}, my_group{};
    ASSERT_EQ(0, sysutl_user_to_usid(vdstore::current_user().c_str(), 0, &me));
    ASSERT_EQ(0, sysutl_group_to_gsid(vdstore::current_group().c_str(), 0, &my_group));
    for (const Case& c : cases) {
        vob_fstat_t st{};
        ASSERT_EQ(0, vob_obj_get_stored_fstat_db(h_, c.dbid, 0, &st));
        EXPECT_EQ(c.size, st.size) << c.dbid;
        // The status holds the time in 32 bits, so the stored time is narrowed in the same way
        // before comparing.
        EXPECT_EQ(static_cast<int32_t>(vob_->events(c.dbid).back().time), st.time) << c.dbid;
        EXPECT_EQ(0, std::memcmp(&me, &st.owner, sizeof me));
        EXPECT_EQ(0, std::memcmp(&my_group, &st.group, sizeof my_group));
    }
    // Only v1 gets the unknown names. v0 keeps its real owner, which is why it can serve
    // afterwards for the repeated lookup.
    vob_->protect(v1, std::string("no-such-account-x"), std::string("no-such-group-x"), std::nullopt, "");
    vob_fstat_t st{};
    ASSERT_EQ(0, vob_obj_get_stored_fstat_db(h_, v1, 0, &st));
    EXPECT_EQ(0, std::memcmp(&CREDUTL_SID_DONTCARE, &st.owner, sizeof st.owner));
    EXPECT_EQ(0, std::memcmp(&CREDUTL_SID_DONTCARE, &st.group, sizeof st.group));
    ASSERT_EQ(0, vob_obj_get_stored_fstat_db(h_, v0, 0, &st));
    EXPECT_EQ(0, std::memcmp(&me, &st.owner, sizeof me));
    vob_fstat_t none{};
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_obj_get_stored_fstat_db(h_, 999999, 0, &none));
}

TEST_F(VobObjTest, TriggersProtectionAndHyperlinks) {
    const int64_t a = element("a.c"), b = element("b.c");
    // Attached has to be put on an element by hand, while Everywhere, made with -all, applies to
    // elements without that.
    vd({"mktrtype", "-element", "-nc", "-postop", "checkin", "-execunix", "true", "Attached@vob1"});
    vd({"mktrtype", "-element", "-all", "-nc", "-postop", "checkin", "-execunix", "true", "Everywhere@vob1"});
    const int64_t attached = type(VDSTORE_MT_TRIGGER_TYPE, "Attached"), all = type(VDSTORE_MT_TRIGGER_TYPE, "Everywhere");
    // The 1 after the type makes a repeated add an error; with 0 the same add succeeds quietly.
    // Dropping further down follows the same pattern, with not found as its error.
    ASSERT_EQ(0, vob_obj_add_trigger(h_, a, attached, 1, 0, nullptr, nullptr));
    EXPECT_EQ(TBS_ST_EXISTS, vob_obj_add_trigger(h_, a, attached, 1, 0, nullptr, nullptr));
    EXPECT_EQ(0, vob_obj_add_trigger(h_, a, attached, 0, 0, nullptr, nullptr));
    for (unsigned char with_all : {1, 0}) {
        vob_cursor_t cursor = nullptr;
        vob_dbid_t ids[VOB_MAX_BATCH];
        int count = 0;
        ASSERT_EQ(0, vob_obj_next_triggers(h_, a, with_all, &cursor, 16, ids, &count));
        std::vector<vob_dbid_t> got(ids, ids + count);
        // The flag decides whether triggers that apply to all elements are listed too; they come
        // after the attached ones.
        EXPECT_EQ(with_all ? std::vector<vob_dbid_t>({attached, all}) : std::vector<vob_dbid_t>({attached}), got);
        ASSERT_EQ(0, vob_obj_next_triggers(h_, a, with_all, &cursor, 16, ids, &count));
        EXPECT_EQ(0, count);
    }
    ASSERT_EQ(0, vob_obj_drop_trigger(h_, a, attached, 1, nullptr, nullptr));
    // Empty although Everywhere still applies to a, because vob_ lists only the attached triggers
    // here.
    EXPECT_TRUE(vob_->triggers(a).empty());
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_obj_drop_trigger(h_, a, attached, 1, nullptr, nullptr));
    EXPECT_EQ(0, vob_obj_drop_trigger(h_, a, attached, 0, nullptr, nullptr));
    // The empty path names the root directory. The last number in the add makes it reach the
    // elements below, which is how b gets the trigger without being named.
    const int64_t root = vob_->element_by_path("")->dbid;
    ASSERT_EQ(0, vob_obj_add_trigger(h_, root, attached, 1, 1, nullptr, nullptr));
    EXPECT_EQ(std::vector<std::string>{"Attached"}, vob_->triggers(b));

    // The mask picks the bits to change and the next number gives their values. 07777 covers the
    // whole mode, so the result is 0640 whatever it was before; the -1 pair leaves the owner
    // alone, as checked below.
    ASSERT_EQ(0, vob_obj_protect(h_, a, nullptr, nullptr, 0, -1, -1, 07777, 0640, nullptr, nullptr));
    vob_fstat_t st{};
    ASSERT_EQ(0, vob_obj_get_fstat_db(h_, a, 0, &st));
    EXPECT_EQ(0640u, st.mode);
    EXPECT_EQ(VOB_FTYPE_FILE, static_cast<int>(st.type));
    EXPECT_STREQ(vdstore::current_user().c_str(), sysutl_usid_to_user(&st.owner, 1, 0));
    // Mask 0007 touches only the last digit: 0640 keeps its 06 and 4, and 0005 fills the rest,
    // giving 0645. The call after it passes -1 for mask and mode and must leave that unchanged.
    ASSERT_EQ(0, vob_obj_protect(h_, a, nullptr, nullptr, 0, -1, -1, 0007, 0005, nullptr, nullptr));
    ASSERT_EQ(0, vob_obj_protect_sid(h_, a, nullptr, nullptr, 0, &CREDUTL_SID_DONTCARE, &st.group, -1, -1, nullptr, nullptr));
    ASSERT_EQ(0, vob_obj_get_stored_fstat1(h_, a, &st));
    EXPECT_EQ(0645u, st.mode);
    const int64_t v1 = version(a, "/main/1");
    ASSERT_EQ(0, vob_obj_get_stored_fstat_db(h_, v1, 0, &st));
    EXPECT_EQ(vob_->content(v1).size(), st.size);
    // A group's id is not accepted as an owner.
    EXPECT_EQ(TBS_ST_INVALID, vob_obj_protect_sid(h_, a, nullptr, nullptr, 0, &st.group, nullptr, -1, -1, nullptr, nullptr));

    vd({"mkhltype", "-nc", "Req@vob1"});
    vd({"mkhlink", "-nc", "-ftext", "rec", "-ttext", "7", "Req", path("a.c@@/main/1"), path("b.c@@/main/1")});
    const int64_t req = type(VDSTORE_MT_HYPERLINK_TYPE, "Req"), w1 = version(b, "/main/1");
    // Looks at the one link from both ends: 0 lists links that start at v1, 1 lists those that
    // arrive at w1. The second call in each round ends the walk with a count of 0.
    for (int to : {0, 1}) {
        vob_cursor_t cursor = nullptr;
        vob_hlink_handle_t links[VOB_MAX_BATCH];
        int count = 0;
        ASSERT_EQ(0, vob_obj_next_hlinks(h_, to ? w1 : v1, req, to, &cursor, 32, links, &count));
        EXPECT_EQ(1, count);
        ASSERT_EQ(0, vob_obj_next_hlinks(h_, to ? w1 : v1, req, to, &cursor, 32, links, &count));
        EXPECT_EQ(0, count);
    }
    int has = -1;
    // v1 only starts the link, and with 2 that does not count; w1 only receives it, and with 0 it
    // does.
    ASSERT_EQ(0, vob_obj_has_hlink(h_, v1, req, 2, &has));
    EXPECT_EQ(0, has);
    ASSERT_EQ(0, vob_obj_has_hlink(h_, w1, req, 0, &has));
    EXPECT_EQ(1, has);
    vob_handle_t where = nullptr;
    vob_dbid_t link = 0;
    // The search has a direction: from v1 to w1 finds the link, the reverse does not. Each end
    // comes with its own vob handle, and the vob that holds the link is returned with its dbid.
    ASSERT_EQ(0, vob_obj_find_hlink(h_, v1, h_, w1, req, &where, &link));
    EXPECT_EQ(h_, where);
    EXPECT_EQ(vob_->hyperlinks_from(v1).front().dbid, link);
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_obj_find_hlink(h_, w1, h_, v1, req, &where, &link));
    // A link of type Req joins the two versions, but it does not pass for a merge link.
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_obj_find_wk_hlink(h_, v1, h_, w1, VOB_WK_HLINK_MERGE, &where, &link));
}

TEST_F(VobObjTest, FaultsFireAndCallsAreCounted) {
    const int64_t a = element("a.c");
    struct Case {
        const char* point;
        int code;
        std::function<int()> call;
    } cases[] = {
        {"verdane.vob.obj_get_name", 1002, [&] { char b[64]; return vob_obj_get_name(h_, a, sizeof b, b); }},
        {"verdane.vob.obj_find_eventh", 1002, [&] { vob_event_handle_t e; return vob_obj_find_eventh(h_, a, 1, &e); }},
        {"verdane.vob.obj_lock", TBS_ST_ACCESS, [&] { return vob_obj_lock(h_, a, 0, 0, nullptr, 0, nullptr, nullptr); }},
        {"verdane.vob.val_cmp_value", TBS_ST_IO, [&] { vob_value_t v{}; int o; return vob_val_cmp_value(&v, &v, &o); }},
    };
    for (const auto& c : cases) {
        // Armed just before its own call, so the code must come back from that call and the point
        // must report one firing. The codes differ, which shows that the armed code is passed on
        // unchanged.
        ASSERT_EQ(0, tlvd_fault_set(c.point, c.code, 1));
        EXPECT_EQ(c.code, c.call()) << c.point;
        EXPECT_EQ(1, tlvd_fault_fired(c.point)) << c.point;
    }
    // The lock call above returned the injected code, and it must have done so without leaving a
    // lock behind.
    EXPECT_FALSE(vob_->lock_of(a));
    vob_cursor_t cursor = nullptr;
    vob_dbid_t ids[VOB_MAX_BATCH];
    int count = 0;
    ASSERT_EQ(0, vob_obj_next_attrs(h_, a, &cursor, 16, 0, ids, nullptr, &count));
    // The arguments are part of the counted name, so a call with another batch size or with values
    // would be counted elsewhere.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.vob.obj_next_attrs(max=16,values=0)"));
    char buf[1024];
    ASSERT_EQ(0, vob_obj_to_pname(h_, a, "v1", sizeof buf, buf));
    // The short call is counted under the flags form, with 770 as the flags it fills in.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.vob.obj_to_pname_flags(flags=770)"));
}

}  // namespace
}  // namespace vdclient_test
