// Registry entries and entry tags: string lists with empty pieces, tag
// fields written into and read from platform entries, failed reads and
// writes that keep their code, and the entry record.
#include "libobj_fixture.h"

#include "vdl_registry.h"

#include <sstream>

namespace libobj_test {
namespace {

using StringList = VDL_RegistryEntryRep::StringList;

std::vector<std::string> items(const StringList& list) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < list.Length(); ++i) out.push_back(list[i].chars());
    return out;
}

void fill(StringList& list, const std::vector<std::string>& texts) {
    list.Clear();
    for (const auto& t : texts) list.Append(GCL_String(t.c_str()));
}

// A field of a platform entry; "(absent)" when it has none.
std::string field(rgy_entry_t e, int f) {
    const char* t = nullptr;
    const int rc = rgy_getstring_from_entry_const(e, f, &t);
    return rc == RGY_ST_NO_FIELD ? "(absent)" : rc == 0 ? t : "(failed)";
}

class RegistryTest : public LibobjTest {};

TEST_F(RegistryTest, StringListsRoundTripWithEmptyPieces) {
    struct Case {
        std::vector<std::string> list;
        const char* stored;
        std::vector<std::string> back;
    } cases[] = {
        {{"a", "", "b"}, "a,,b", {"a", "", "b"}},
        {{"", "x", ""}, ",x,", {"", "x", ""}},
        {{"one"}, "one", {"one"}},
        {{}, "(absent)", {}},
        {{""}, "(absent)", {}},  // joins to nothing: no field written
    };
    for (const Case& c : cases) {
        GCL_Status s;
        VDL_RgyEntryInfo info(s, RGY_KIND_VOB_TAG);
        ASSERT_EQ(s.code(), 0);
        VDL_RegistryEntry entry(new VDL_RegistryEntryRep);
        fill(*entry.strings(), c.list);
        entry.store_fields(s, info);
        EXPECT_EQ(s.code(), 0) << c.stored;
        EXPECT_EQ(field(info.entry(), RGY_FIELD_STRINGS), c.stored);
        s.set_code(9);
        const VDL_RegistryEntry back(new VDL_RegistryEntryRep(s, info.entry()));
        EXPECT_EQ(s.code(), 0) << c.stored;
        StringList* copy = nullptr;
        back.get_strings(s, copy);
        EXPECT_EQ(items(*copy), c.back) << c.stored;
        delete copy;
    }
    // A field that is there but empty is one empty piece.
    GCL_Status s;
    VDL_RgyEntryInfo info(s, RGY_KIND_VOB_TAG);
    ASSERT_EQ(0, rgy_setstring_in_entry(info.entry(), RGY_FIELD_STRINGS, ""));
    VDL_RegistryEntryRep back(s, info.entry());
    EXPECT_EQ(items(*back.strings()), std::vector<std::string>{""});
}

TEST_F(RegistryTest, TagFieldsRoundTripAndTheGlobalPathMayBeEmpty) {
    GCL_Status s;
    VDL_RegistryEntryTag tag(new VDL_RegistryEntryTagRep);
    tag.rep()->set_tag_name(GCL_String("t1"));
    tag.rep()->set_region(GCL_String("east"));
    tag.host() = VDL_Host(GCL_String("far"));
    fill(*tag.strings(), {"x", "", "y"});
    VDL_RgyEntryInfo info(s, RGY_KIND_VOB_TAG);
    tag.store_fields(s, info);
    ASSERT_EQ(s.code(), 0) << messages(s);
    const std::map<int, std::string> stored = {
        {RGY_FIELD_TAG, "t1"}, {RGY_FIELD_HOST, "far"}, {RGY_FIELD_GLOBAL_PATH, "<no-gpath>"},
        {RGY_FIELD_COMMENT, ""}, {RGY_FIELD_REGION, "east"}, {RGY_FIELD_STRINGS, "x,,y"}};
    for (const auto& [f, text] : stored) EXPECT_EQ(field(info.entry(), f), text) << f;

    VDL_RegistryEntryTag back(new VDL_RegistryEntryTagRep(s, info.entry()));
    ASSERT_EQ(s.code(), 0);
    GCL_String out("before");
    back.global_path(s, out);
    EXPECT_STREQ(out.chars(), "");
    EXPECT_STREQ(back.rep()->tag_name().chars(), "t1");
    EXPECT_STREQ(back.rep()->region().chars(), "east");
    EXPECT_STREQ(back.rep()->host().name().chars(), "far");
    EXPECT_EQ(items(*back.rep()->strings()), (std::vector<std::string>{"x", "", "y"}));

    // An entry the registry answers, read as a tag.
    rgy_cursor_t cursor = nullptr;
    rgy_entry_t e = nullptr;
    int count = 0;
    ASSERT_EQ(0, rgy_findbystring_entry(RGY_KIND_VOB_TAG, 0, nullptr, RGY_FIELD_TAG, "vob1", &cursor, 1, &e, &count));
    ASSERT_EQ(count, 1);
    VDL_RegistryEntryTag vob1(new VDL_RegistryEntryTagRep(s, e));
    EXPECT_EQ(s.code(), 0);
    EXPECT_STREQ(vob1.rep()->tag_name().chars(), "vob1");
    EXPECT_STREQ(vob1.rep()->host().name().chars(), vdstore::current_host().c_str());
    EXPECT_STREQ(vob1.rep()->comment().chars(), "");  // no comment field
    EXPECT_STREQ(vob1.rep()->region().chars(), vdstore::Registry::default_region().c_str());
    EXPECT_EQ(vob1.rep()->global_path().chars(), vdstore::Registry::vob_tag("vob1")->storage.string());
    rgy_delete_entry(&e);
    rgy_close_cursor(cursor);
}

TEST_F(RegistryTest, ReadsOfTagEntriesWithMissingFields) {
    struct Case {
        const char* what;
        int missing;
        int code;
    } cases[] = {{"no comment", RGY_FIELD_COMMENT, 0}, {"no region", RGY_FIELD_REGION, RGY_ST_NO_FIELD},
                 {"no tag", RGY_FIELD_TAG, RGY_ST_NO_FIELD}, {"no host", RGY_FIELD_HOST, RGY_ST_NO_FIELD}};
    for (const Case& c : cases) {
        GCL_Status s;
        VDL_RgyEntryInfo info(s, RGY_KIND_VIEW_TAG);
        for (int f : {RGY_FIELD_TAG, RGY_FIELD_HOST, RGY_FIELD_GLOBAL_PATH, RGY_FIELD_COMMENT, RGY_FIELD_REGION})
            if (f != c.missing) ASSERT_EQ(0, rgy_setstring_in_entry(info.entry(), f, "v"));
        VDL_RegistryEntryTagRep* rep = new VDL_RegistryEntryTagRep(s, info.entry());
        const VDL_RegistryEntryTag tag(rep);
        EXPECT_EQ(s.code(), c.code) << c.what;
        EXPECT_STREQ(rep->tag_name().chars(), c.code ? "" : "v") << c.what;
        EXPECT_STREQ(rep->comment().chars(), c.missing == RGY_FIELD_COMMENT || c.code ? "" : "v") << c.what;
        EXPECT_FALSE(tag.is_null()) << c.what;  // a body of its own, however empty
    }
}

TEST_F(RegistryTest, FailedReadsAndWritesKeepTheirCode) {
    GCL_Status s;
    VDL_RgyEntryInfo info(s, RGY_KIND_VOB_TAG);
    ASSERT_EQ(0, rgy_setstring_in_entry(info.entry(), RGY_FIELD_STRINGS, "a,b"));
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.getstring_from_entry_const", 7, 1));
    VDL_RegistryEntryRep unread(s, info.entry());
    EXPECT_EQ(s.code(), 7);
    EXPECT_TRUE(unread.strings()->IsEmpty());

    struct Case {
        const char* what;
        bool with_strings;
        int fault_code;
        int code;
        long writes;
        bool freed;
    } cases[] = {
        {"failed write of the list", true, 1001, 1001, 1, true},
        {"failed write of the tag name", false, 1001, 1001, 1, true},
        {"another answer counts as success", true, 7, 0, 6, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        VDL_RgyEntryInfo target(s, RGY_KIND_VOB_TAG);
        VDL_RegistryEntryTag tag(new VDL_RegistryEntryTagRep);
        tag.rep()->set_tag_name(GCL_String("t"));
        if (c.with_strings) fill(*tag.strings(), {"p", "q"});
        ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.setstring_in_entry", c.fault_code, 1));
        tag.store_fields(s, target);
        EXPECT_EQ(s.code(), c.code) << c.what;
        EXPECT_EQ(calls("verdane.rgy.setstring_in_entry"), c.writes) << c.what;
        EXPECT_EQ(target.is_empty(), c.freed) << c.what;
        EXPECT_EQ(calls("verdane.rgy.delete_entry"), c.freed ? 1 : 0) << c.what;
    }
}

TEST_F(RegistryTest, EqualityNullBodiesAndTheEntryRecord) {
    auto make = [](const char* name, const char* region, const char* host, const char* gpath) {
        auto* rep = new VDL_RegistryEntryTagRep;
        rep->set_tag_name(GCL_String(name));
        rep->set_region(GCL_String(region));
        rep->host() = VDL_Host(GCL_String(host));
        rep->set_global_path(GCL_String(gpath));
        return VDL_RegistryEntryTag(rep);
    };
    EXPECT_EQ(make("t", "east", "h1", "/a"), make("t", "east", "h2", "/b"));
    EXPECT_NE(make("t", "east", "h1", "/a"), make("t", "west", "h1", "/a"));
    EXPECT_TRUE(VDL_RegistryEntry().is_null());
    EXPECT_TRUE(VDL_RegistryEntryTag().is_null());
    EXPECT_EQ(VDL_RegistryEntryTag().body(), VDL_RegistryEntryTag().body());
    EXPECT_FALSE(VDL_RegistryEntry(new VDL_RegistryEntryRep).is_null());
    EXPECT_EQ(VDL_RegistryEntry().kind(), 7);
    EXPECT_EQ(VDL_RegistryEntryTag().kind(), 7);
    const VDL_RegistryKeyValue key = VDL_RegistryEntry().key_value();
    EXPECT_EQ(key.code_1(), 41);
    EXPECT_EQ(key.code_2(), 41);
    EXPECT_EQ(key.text_1().length() + key.text_2().length(), 0u);

    GCL_Status s;
    VDL_RgyEntryInfo info;
    EXPECT_TRUE(info.is_empty());
    EXPECT_EQ(info.create(s, RGY_KIND_VIEW_TAG), 0);
    EXPECT_EQ(info.create(s, RGY_KIND_VIEW_TAG), 1067);
    EXPECT_EQ(calls("verdane.rgy.create_entry"), 1);
    ASSERT_EQ(0, tlvd_fault_set("verdane.rgy.delete_entry", 17, 1));
    info.remove();
    EXPECT_TRUE(info.is_empty());
    const std::string log = int_error_log();
    EXPECT_NE(log.find("libobj/vdl \"\\libobj\\vdl\\vdl_rgy_entry_info\" line 128\n"
                       "Failed to delete registry entry info structure.\nStatus value: 17\n"),
              std::string::npos)
        << log;

    std::ostringstream out;
    make("t", "east", "h1", "/a").rep()->print(out);
    EXPECT_NE(out.str().find("UUID: 00000000-0000-0000-0000-000000000000\n"), std::string::npos) << out.str();
    EXPECT_NE(out.str().find("Tag Name:    t\n"), std::string::npos);
    for (const char* line : {"Host:        h1\n", "Global Path: /a\n", "Region:      east\n", "Comment:     \n"})
        EXPECT_NE(out.str().find(line), std::string::npos) << line << out.str();
}

}  // namespace
}  // namespace libobj_test
