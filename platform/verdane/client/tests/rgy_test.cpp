// Registry entries: lookups of each kind against tags and objects that `vd`
// made in another process, the fields of an entry, walks in batches, given-up
// cursors, refused batch sizes and the fault points.
#include "client_fixture.h"

#include "rgy.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace fs = std::filesystem;

namespace vdclient_test {
namespace {

tbs_uuid_t uuid_of(const vdstore::Uuid& u) {
    tbs_uuid_t out;
    std::copy(u.bytes.begin(), u.bytes.end(), out.bytes);
    return out;
}

std::string text_field(rgy_entry_t e, int field) {
    const char* t = nullptr;
    EXPECT_EQ(0, rgy_getstring_from_entry_const(e, field, &t)) << field;
    return t ? t : "";
}

vdstore::Uuid uuid_field(rgy_entry_t e, int field) {
    tbs_uuid_t u{};
    EXPECT_EQ(0, rgy_getuuid_from_entry_fast(e, field, &u)) << field;
    vdstore::Uuid out;
    std::copy(u.bytes, u.bytes + 16, out.bytes.begin());
    return out;
}

// Every entry a walk of the kind answers, in batches of `max`; the batch
// counts go to *batches.
std::vector<std::string> walk_tags(int kind, int max, std::vector<int>* batches) {
    std::vector<std::string> tags;
    rgy_cursor_t cursor = nullptr;
    std::vector<rgy_entry_t> entries(max);
    for (int guard = 0; guard < 1000; ++guard) {
        int count = -1;
        EXPECT_EQ(0, rgy_get_entry(kind, 0, nullptr, &cursor, max, entries.data(), &count));
        batches->push_back(count);
        if (count == 0) break;
        EXPECT_NE(cursor, nullptr) << "a call that answers entries leaves the cursor open";
        for (int i = 0; i < count; ++i) {
            tags.push_back(text_field(entries[i], RGY_FIELD_TAG));
            EXPECT_EQ(0, rgy_delete_entry(&entries[i]));
        }
    }
    EXPECT_EQ(cursor, nullptr) << "the call that finds no entry closes the cursor";
    return tags;
}

class RgyTest : public ClientTest {};

TEST_F(RgyTest, TagEntriesHoldWhatVdRegistered) {
    vd({"mkvob", "-tag", "vob2", "-c", "second vob", "-region", "east"});
    auto vob2 = vdstore::Registry::vob_tag("vob2");
    ASSERT_TRUE(vob2);

    rgy_cursor_t cursor = nullptr;
    rgy_entry_t entries[2] = {};
    int count = -1;
    ASSERT_EQ(0, rgy_findbystring_entry(RGY_KIND_VOB_TAG, 0, "east", RGY_FIELD_TAG, "vob2", &cursor, 2, entries,
                                        &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_TAG), "vob2");
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_REGION), "east");
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_COMMENT), "second vob");
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_ACCESS), "public");
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_GLOBAL_PATH), vob2->storage.string());
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_HOST), vdstore::current_host());
    EXPECT_EQ(uuid_field(entries[0], RGY_FIELD_FAMILY_UUID), vob2->family);
    EXPECT_EQ(uuid_field(entries[0], RGY_FIELD_REPLICA_UUID), vob2->replica);
    // A uuid field also reads as its text.
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_FAMILY_UUID), vob2->family.text());
    EXPECT_EQ(text_field(entries[0], RGY_FIELD_REPLICA_UUID), vob2->replica.text());
    const char* absent = nullptr;
    EXPECT_EQ(RGY_ST_NO_FIELD, rgy_getstring_from_entry_const(entries[0], RGY_FIELD_STRINGS, &absent));
    EXPECT_EQ(RGY_ST_NO_FIELD, rgy_getstring_from_entry_const(entries[0], RGY_FIELD_STORAGE_PATH, &absent));

    // The lookup left the cursor open; its next call finds nothing and closes it.
    ASSERT_NE(cursor, nullptr);
    ASSERT_EQ(0, rgy_findbystring_entry(RGY_KIND_VOB_TAG, 0, "east", RGY_FIELD_TAG, "vob2", &cursor, 2, entries + 1,
                                        &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cursor, nullptr);

    EXPECT_EQ(0, rgy_delete_entry(&entries[0]));
    EXPECT_EQ(entries[0], nullptr);

    // Tags made without a comment have no comment field.
    for (int kind : {RGY_KIND_VOB_TAG, RGY_KIND_VIEW_TAG}) {
        const char* tag = kind == RGY_KIND_VOB_TAG ? "vob1" : "v1";
        ASSERT_EQ(0, rgy_findbystring_entry(kind, 0, nullptr, RGY_FIELD_TAG, tag, &cursor, 2, entries, &count));
        ASSERT_EQ(count, 1) << tag;
        EXPECT_EQ(RGY_ST_NO_FIELD, rgy_getstring_from_entry_const(entries[0], RGY_FIELD_COMMENT, &absent)) << tag;
        EXPECT_EQ(0, rgy_delete_entry(&entries[0]));
        EXPECT_EQ(0, rgy_close_cursor(cursor));
        cursor = nullptr;
    }
}

TEST_F(RgyTest, LookupsOfEachKindFindTheirEntries) {
    vd({"mkview", "-tag", "v2", "-region", "east"});
    const auto v1 = *vdstore::Registry::view_tag("v1");
    const auto vob1 = *vdstore::Registry::vob_tag("vob1");
    struct Case {
        const char* what;
        int kind;
        const char* region;
        int field;
        std::string text;             // a text lookup when not empty
        vdstore::Uuid uuid;           // else a uuid lookup
        int found;
        int check_field;              // a text field the entry found holds
        std::string check;
    };
    const Case cases[] = {
        {"view tag by name", RGY_KIND_VIEW_TAG, "default", RGY_FIELD_TAG, "v1", {}, 1, RGY_FIELD_GLOBAL_PATH, v1.root.string()},
        {"view tag of another region", RGY_KIND_VIEW_TAG, "default", RGY_FIELD_TAG, "v2", {}, 0, 0, ""},
        {"view tag in any region", RGY_KIND_VIEW_TAG, nullptr, RGY_FIELD_TAG, "v2", {}, 1, RGY_FIELD_REGION, "east"},
        {"view tag by uuid", RGY_KIND_VIEW_TAG, "default", RGY_FIELD_VIEW_UUID, "", v1.uuid, 1, RGY_FIELD_TAG, "v1"},
        {"view object by uuid", RGY_KIND_VIEW_OBJECT, nullptr, RGY_FIELD_VIEW_UUID, "", v1.uuid, 1, RGY_FIELD_STORAGE_PATH, v1.root.string()},
        {"VOB tag by family", RGY_KIND_VOB_TAG, "default", RGY_FIELD_FAMILY_UUID, "", vob1.family, 1, RGY_FIELD_TAG, "vob1"},
        {"VOB object by family", RGY_KIND_VOB_OBJECT, nullptr, RGY_FIELD_FAMILY_UUID, "", vob1.family, 1, RGY_FIELD_STORAGE_PATH, vob1.storage.string()},
        {"VOB object by replica", RGY_KIND_VOB_OBJECT, nullptr, RGY_FIELD_REPLICA_UUID, "", vob1.replica, 1, RGY_FIELD_GLOBAL_PATH, vob1.storage.string()},
        {"unknown VOB tag", RGY_KIND_VOB_TAG, nullptr, RGY_FIELD_TAG, "nosuch", {}, 0, 0, ""},
        {"VOB family as a view uuid", RGY_KIND_VIEW_OBJECT, nullptr, RGY_FIELD_VIEW_UUID, "", vob1.family, 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rgy_cursor_t cursor = nullptr;
        rgy_entry_t entries[2] = {};
        int count = -1;
        const tbs_uuid_t u = uuid_of(c.uuid);
        const int rc = c.text.empty()
                           ? rgy_findbyuuid_entry(c.kind, 0, c.region, c.field, &u, &cursor, 2, entries, &count)
                           : rgy_findbystring_entry(c.kind, 0, c.region, c.field, c.text.c_str(), &cursor, 2, entries,
                                                    &count);
        ASSERT_EQ(rc, 0);
        ASSERT_EQ(count, c.found);
        EXPECT_EQ(cursor != nullptr, c.found > 0);
        if (c.found) {
            EXPECT_EQ(text_field(entries[0], c.check_field), c.check);
        }
        for (int i = 0; i < count; ++i) EXPECT_EQ(0, rgy_delete_entry(&entries[i]));
        if (cursor) {
            EXPECT_EQ(0, rgy_close_cursor(cursor));
        }
    }
}

TEST_F(RgyTest, ObjectEntriesFollowTheViewsAndVobsThemselves) {
    vd({"mkview", "-tag", "v2"});
    const auto v2 = *vdstore::Registry::view_tag("v2");
    fs::remove_all(v2.root);
    const tbs_uuid_t u = uuid_of(v2.uuid);
    for (int kind : {RGY_KIND_VIEW_TAG, RGY_KIND_VIEW_OBJECT}) {
        rgy_cursor_t cursor = nullptr;
        rgy_entry_t e[2] = {};
        int count = -1;
        ASSERT_EQ(0, rgy_findbyuuid_entry(kind, 0, nullptr, RGY_FIELD_VIEW_UUID, &u, &cursor, 2, e, &count));
        EXPECT_EQ(count, kind == RGY_KIND_VIEW_TAG ? 1 : 0) << "kind " << kind;
        for (int i = 0; i < count; ++i) rgy_delete_entry(&e[i]);
        if (cursor) rgy_close_cursor(cursor);
    }
}

TEST_F(RgyTest, WalksAnswerEveryTagInBatchesOf32AndOf1) {
    std::vector<std::string> expected{"v1"};
    for (int i = 0; i < 39; ++i) {
        const std::string tag = "w" + std::to_string(100 + i);
        vdstore::View::create(tag);
        expected.push_back(tag);
    }
    std::sort(expected.begin(), expected.end());

    std::vector<int> batches;
    EXPECT_EQ(walk_tags(RGY_KIND_VIEW_TAG, 32, &batches), expected);
    EXPECT_EQ(batches, (std::vector<int>{32, 8, 0}));

    batches.clear();
    EXPECT_EQ(walk_tags(RGY_KIND_VIEW_TAG, 1, &batches), expected);
    ASSERT_EQ(batches.size(), 41u);
    EXPECT_EQ(std::count(batches.begin(), batches.end(), 1), 40);
    EXPECT_EQ(batches.back(), 0);
}

TEST_F(RgyTest, AnEmptyWalkClosesAtOnce) {
    rgy_cursor_t cursor = nullptr;
    rgy_entry_t e[32];
    int count = -1;
    ASSERT_EQ(0, rgy_get_entry(RGY_KIND_VIEW_TAG, 0, "nosuchregion", &cursor, 32, e, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(cursor, nullptr);
}

TEST_F(RgyTest, AGivenUpCursorIsClosedOnceAndLeavesOtherWalksAlone) {
    vd({"mkvob", "-tag", "vob2"});
    rgy_cursor_t abandoned = nullptr;
    rgy_entry_t e[2] = {};
    int count = 0;
    ASSERT_EQ(0, rgy_get_entry(RGY_KIND_VOB_TAG, 0, nullptr, &abandoned, 1, e, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(text_field(e[0], RGY_FIELD_TAG), "vob1");
    rgy_delete_entry(&e[0]);

    std::vector<int> batches;
    EXPECT_EQ(walk_tags(RGY_KIND_VOB_TAG, 1, &batches), (std::vector<std::string>{"vob1", "vob2"}));

    EXPECT_EQ(0, rgy_close_cursor(abandoned));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, rgy_close_cursor(abandoned));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, rgy_get_entry(RGY_KIND_VOB_TAG, 0, nullptr, &abandoned, 1, e, &count));
}

TEST_F(RgyTest, BatchSizesOutsideTheRangeAreRefused) {
    for (int max : {-1, 0, RGY_MAX_BATCH + 1}) {
        rgy_cursor_t cursor = nullptr;
        rgy_entry_t e[RGY_MAX_BATCH + 1] = {};
        int count = 7;
        EXPECT_EQ(VDCL_ST_BAD_BATCH, rgy_get_entry(RGY_KIND_VOB_TAG, 0, nullptr, &cursor, max, e, &count)) << max;
        EXPECT_EQ(VDCL_ST_BAD_BATCH,
                  rgy_findbystring_entry(RGY_KIND_VOB_TAG, 0, nullptr, RGY_FIELD_TAG, "vob1", &cursor, max, e, &count))
            << max;
        EXPECT_EQ(cursor, nullptr);
        EXPECT_EQ(e[0], nullptr);
    }
}

TEST_F(RgyTest, EntriesOfTheCallersOwnKeepTheirFields) {
    rgy_entry_t e = nullptr;
    ASSERT_EQ(0, rgy_create_entry(RGY_KIND_VOB_TAG, 0, &e));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(0, rgy_setstring_in_entry(e, RGY_FIELD_STRINGS, "a,,b"));
    char buf[8];
    EXPECT_EQ(0, rgy_getstring_from_entry(e, RGY_FIELD_STRINGS, sizeof buf, buf));
    EXPECT_STREQ(buf, "a,,b");
    EXPECT_EQ(VDCL_ST_TOO_SMALL, rgy_getstring_from_entry(e, RGY_FIELD_STRINGS, 4, buf));
    EXPECT_EQ(RGY_ST_NO_FIELD, rgy_getstring_from_entry(e, RGY_FIELD_TAG, sizeof buf, buf));
    tbs_uuid_t u;
    EXPECT_EQ(RGY_ST_NO_FIELD, rgy_getuuid_from_entry(e, RGY_FIELD_FAMILY_UUID, &u));

    rgy_entry_t copy = e;
    EXPECT_EQ(0, rgy_delete_entry(&e));
    EXPECT_EQ(e, nullptr);
    EXPECT_EQ(RGY_ST_WRITE_FAILED, rgy_setstring_in_entry(copy, RGY_FIELD_TAG, "x"));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, rgy_delete_entry(&copy));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, rgy_create_entry(4, 0, &e));
}

TEST_F(RgyTest, InformationByUuidAnswersTheFieldsOfTheFirstEntryHoldingIt) {
    const auto vob1 = *vdstore::Registry::vob_tag("vob1");
    const tbs_uuid_t replica = uuid_of(vob1.replica), family = uuid_of(vob1.family);
    char buf[1024];
    ASSERT_EQ(0, rgy_getinfo_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &replica, RGY_FIELD_STORAGE_PATH, sizeof buf, buf));
    EXPECT_EQ(std::string(buf), vob1.storage.string());
    ASSERT_EQ(0, rgy_getinfo_by_uuid(RGY_KIND_VOB_TAG, "default", &family, RGY_FIELD_HOST, 64, buf));
    EXPECT_EQ(std::string(buf), vdstore::current_host());
    tbs_uuid_t out{};
    ASSERT_EQ(0, rgy_getuuid_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &replica, RGY_FIELD_FAMILY_UUID, &out));
    EXPECT_TRUE(std::equal(out.bytes, out.bytes + 16, family.bytes));

    const tbs_uuid_t unknown = uuid_of(vdstore::Uuid::make());
    EXPECT_EQ(VDCL_ST_NO_ENTRY, rgy_getinfo_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &unknown, 5, sizeof buf, buf));
    EXPECT_EQ(VDCL_ST_NO_ENTRY, rgy_getuuid_by_uuid(RGY_KIND_VOB_OBJECT, nullptr, &unknown, 16, &out));
    EXPECT_EQ(VDCL_ST_NO_ENTRY, rgy_getinfo_by_uuid(RGY_KIND_VOB_TAG, "east", &family, RGY_FIELD_HOST, 64, buf));
}

TEST_F(RgyTest, DefaultRegion) {
    char buf[64];
    ASSERT_EQ(0, rgy_get_default_region(sizeof buf, buf));
    EXPECT_EQ(std::string(buf), vdstore::Registry::vob_tag("vob1")->region);
    EXPECT_EQ(VDCL_ST_TOO_SMALL, rgy_get_default_region(3, buf));
}

TEST_F(RgyTest, PlannedFaultsFailTheCallAndCountersShowItsArguments) {
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.get_entry", 4242, 1));
    rgy_cursor_t cursor = nullptr;
    rgy_entry_t e[32];
    int count = -1;
    EXPECT_EQ(4242, rgy_get_entry(RGY_KIND_VIEW_TAG, 0, nullptr, &cursor, 32, e, &count));
    EXPECT_EQ(cursor, nullptr);
    EXPECT_EQ(1, tlvd_fault_fired("verdane.rgy.get_entry"));

    ASSERT_EQ(0, rgy_get_entry(RGY_KIND_VIEW_TAG, 0, nullptr, &cursor, 32, e, &count));
    ASSERT_EQ(count, 1);
    rgy_delete_entry(&e[0]);
    ASSERT_EQ(0, rgy_get_entry(RGY_KIND_VIEW_TAG, 0, nullptr, &cursor, 32, e, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(3, tlvd_fault_calls("verdane.rgy.get_entry"));
    EXPECT_EQ(2, tlvd_fault_calls("verdane.rgy.get_entry(kind=1,flags=0,max=32)"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.rgy.get_entry(kind=1,flags=0,max=1)"));

    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.findbystring_entry(kind=3,flags=0,max=2)", 99, 1));
    EXPECT_EQ(0, rgy_findbystring_entry(RGY_KIND_VOB_TAG, 0, nullptr, RGY_FIELD_TAG, "x", &cursor, 1, e, &count));
    EXPECT_EQ(99, rgy_findbystring_entry(RGY_KIND_VOB_TAG, 0, nullptr, RGY_FIELD_TAG, "x", &cursor, 2, e, &count));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.rgy.findbystring_entry(kind=3,flags=0,max=2)"));
}

}  // namespace
}  // namespace vdclient_test
