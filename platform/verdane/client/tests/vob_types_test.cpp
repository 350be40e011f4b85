// Types through the VOB service, against sites built with vd.
#include "client_fixture.h"

#include "vob.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace vdclient_test {
namespace {

// Works the type calls through the handle h_ and checks what they did by reading the store through
// vob_. Types come from vd commands or from the create calls, are found with id(), and are then
// read, redefined or deleted by dbid. The fault state is reset before each test, which lets a test
// assert exact call counts. A refused call is followed, where it matters, by a look at the store
// to show that nothing changed.
class VobTypesTest : public ClientTest {
protected:
    void SetUp() override {
        // The base set-up has to run first, since the tag vob1 is resolved against the site. A
        // failed ASSERT in SetUp keeps the test body from running with a null h_.
        ClientTest::SetUp();
        ASSERT_EQ(0, tlvd_fault_reset());
        ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &h_));
    }
    vob_dbid_t id(int mtype, const std::string& name) {
        auto t = vob_->find_type(mtype, name);
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. A
        // missing type is reported by name and the caller goes on with dbid 0.
        EXPECT_TRUE(t) << name;
        return t ? t->dbid : 0;
    }
    // Every dbid a walk of the hyperlink type's attribute types hands out in
    // batches of max, and the number of calls it took.
    std::vector<vob_dbid_t> attr_walk(vob_dbid_t hltype, int max, int* calls) {
        std::vector<vob_dbid_t> out;
        // A null cursor starts the walk. The same variable goes into each call, which carries the
        // position from batch to batch.
        vob_cursor_t cursor = nullptr;
        *calls = 0;
        for (;;) {
            vob_dbid_t ids[VOB_MAX_BATCH] = {};
            int count = -1;
            EXPECT_EQ(0, vob_type_next_attr_types(h_, hltype, &cursor, max, ids, &count));
            ++*calls;
            // The end is told by an empty batch, not by a short one, and that last call is counted
            // too. Ten types in batches of 4 take 4 calls: 4, 4, 2 and 0.
            if (count == 0) break;
            // A batch that hands out something leaves the cursor open, even when it reached the
            // end of the list.
            EXPECT_NE(nullptr, cursor);
            EXPECT_LE(count, max);
            out.insert(out.end(), ids, ids + count);
            // Stops a walk that does not end after 101 calls, so that the test fails and does not
            // hang.
            if (*calls > 100) break;
        }
        EXPECT_EQ(nullptr, cursor);
        return out;
    }
    // A file element a.c of the element type.
    void mkelem(const std::string& eltype = "file") {
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // mkelem reads the file.
        std::ofstream(path("a.c")) << "text\n";
        vd({"mkelem", "-nc", "-eltype", eltype, path("a.c")});
    }
    vob_handle_t h_ = nullptr;
};

std::string text_of(const vob_value_t* v) { return v && v->kind == 4 && v->data.text ? v->data.text : "<none>"; }

// Follows two types: Pri is made by vd, read, redefined and removed under one dbid, while Level is
// made from a record.
TEST_F(VobTypesTest, AttributeTypeRecordsReadCreateRedefineAndDelete) {
    // The bounds differ on purpose: -gt must read back as an exclusive lower bound and -le as an
    // inclusive upper one. The enumeration is unsorted to show that its order is kept.
    vd({"mkattype", "-nc", "-vtype", "integer", "-default", "5", "-gt", "1", "-le", "9", "-enum", "7,2,5", "Pri@vob1"});
    const vob_dbid_t pri = id(VDSTORE_MT_ATTRIBUTE_TYPE, "Pri");

    // Read back in the heap area and in an area of the caller's.
    vob_attype_vinfo_t r{};
    ASSERT_EQ(0, vob_attype_get_info(h_, pri, VDCL_HEAP_AREA, &r));
    EXPECT_EQ(1, r.kind);
    ASSERT_TRUE(r.default_value && r.lower && r.upper);
    EXPECT_EQ(5, r.default_value->number);
    EXPECT_EQ(1, r.lower->number);
    EXPECT_EQ(1, r.lower_exclusive);
    EXPECT_EQ(9, r.upper->number);
    EXPECT_EQ(0, r.upper_exclusive);
    ASSERT_EQ(3, r.value_count);
    EXPECT_EQ(7, r.values[0].number);
    EXPECT_EQ(2, r.values[1].number);
    EXPECT_EQ(5, r.values[2].number);
    // A record read into the heap area is released by this call, which also clears the list
    // pointer and the count.
    EXPECT_EQ(0, vob_attype_free_vinfo(&r));
    EXPECT_EQ(nullptr, r.values);
    EXPECT_EQ(0, r.value_count);
    stg_area_t area = stg_create_area(0);
    ASSERT_EQ(0, vob_attype_get_info(h_, pri, area, &r));
    EXPECT_EQ(9, r.upper->number);
    // The values lie in the area and go with it, so this record is not passed to
    // vob_attype_free_vinfo. Its pointers are dead until the next call fills r.
    stg_delete_area(&area);

    // A string type from quoted texts; the store holds the texts unquoted.
    const char* values[] = {"\"low\"", "\"high\""};
    // The bounds are each followed by their exclusive flag, here null and 0 for none. With 1 as
    // the last argument the surrounding quotes are taken off, so "low" in quotes becomes the bare
    // text low.
    ASSERT_EQ(0, vob_attype_strs_to_vinfo("string", "\"low\"", nullptr, 0, nullptr, 0, values, 2, 1, &r));
    EXPECT_EQ("low", text_of(r.default_value));
    EXPECT_EQ(nullptr, r.lower);
    vob_dbid_t level = 0;
    ASSERT_EQ(0, vob_attype_create(h_, "Level", VOB_OCCURS_NULL, VOB_GLOBALNESS_NONE, 0, VOB_MASTER_SHARED, &r,
                                   nullptr, nullptr, &level));
    // The name is taken, so the create is refused. It gets level as its out argument again, and
    // the comparison with lv->type.dbid below needs the first dbid still in it.
    EXPECT_EQ(TBS_ST_EXISTS, vob_attype_create(h_, "Level", 0, 0, 0, 0, &r, nullptr, nullptr, &level));
    EXPECT_EQ(0, vob_attype_free_vinfo(&r));
    auto lv = vob_->attribute_type("Level");
    ASSERT_TRUE(lv);
    EXPECT_EQ(level, lv->type.dbid);
    EXPECT_EQ(std::vector<std::string>({"low", "high"}), lv->allowed);
    EXPECT_EQ("low", lv->default_value.value_or(""));
    EXPECT_TRUE(lv->type.shared);

    // Redefinition: new bounds, the same identity, the master kind kept.
    ASSERT_EQ(0, vob_attype_strs_to_vinfo("integer", nullptr, "0", 0, "100", 1, nullptr, 0, 1, &r));
    // The record replaces the whole value description: the old default 5 and the list 7, 2, 5 are
    // gone afterwards, not merged with the new bounds.
    ASSERT_EQ(0, vob_attype_redefine(h_, pri, VOB_OCCURS_NULL, VOB_GLOBALNESS_AS_IS, 0, VOB_MASTER_NULL, &r, "",
                                     nullptr));
    EXPECT_EQ(0, vob_attype_free_vinfo(&r));
    auto p = vob_->attribute_type("Pri");
    ASSERT_TRUE(p);
    EXPECT_EQ(pri, p->type.dbid);
    EXPECT_EQ("0", p->lower.value_or(""));
    EXPECT_FALSE(p->lower_exclusive);
    EXPECT_EQ("100", p->upper.value_or(""));
    EXPECT_TRUE(p->upper_exclusive);
    EXPECT_TRUE(p->allowed.empty());
    EXPECT_FALSE(p->default_value);

    // A record whose values are of another kind than its own.
    ASSERT_EQ(0, vob_attype_strs_to_vinfo("string", "x", nullptr, 0, nullptr, 0, nullptr, 0, 0, &r));
    // Now the record claims kind 1, integer, while its default is still a string of kind 4.
    r.kind = 1;
    EXPECT_EQ(TBS_ST_INVALID, vob_attype_redefine(h_, pri, 0, 3, 0, 0, &r, nullptr, nullptr));
    // The true kind is put back before the free, so the record is released as it was built.
    r.kind = 4;
    EXPECT_EQ(0, vob_attype_free_vinfo(&r));
    // The lower bound set before is still there, so the refused redefinition changed nothing.
    EXPECT_EQ("0", vob_->attribute_type("Pri")->lower.value_or(""));

    // Removal: a type in use needs rmall.
    vd({"mkattr", "-nc", "Pri", "50", "vob:vob1"});
    EXPECT_EQ(TBS_ST_NOT_EMPTY, vob_attype_delete(h_, pri, 0, nullptr, nullptr));
    EXPECT_EQ(0, vob_attype_delete(h_, pri, 1, nullptr, nullptr));
    EXPECT_FALSE(vob_->attribute_type("Pri"));
    // Once the type is gone its dbid is unknown to both delete and read.
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_attype_delete(h_, pri, 1, nullptr, nullptr));
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_attype_get_info(h_, pri, VDCL_HEAP_AREA, &r));
    // A dbid that exists but belongs to a branch type is invalid, not missing.
    EXPECT_EQ(TBS_ST_INVALID, vob_attype_get_info(h_, id(VDSTORE_MT_BRANCH_TYPE, "main"), VDCL_HEAP_AREA, &r));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_attype_get_info(nullptr, level, VDCL_HEAP_AREA, &r));
    // A null area is refused; the heap has to be asked for with VDCL_HEAP_AREA.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_attype_get_info(h_, level, nullptr, &r));
}

// Takes each value text through the whole round: text to record, record to type, and type back to
// record.
TEST_F(VobTypesTest, ValueTextsOfEachKindAndTheirRefusals) {
    // The number column is compared for integer and time only. Real and opaque rows carry 0 there
    // and are checked against fixed values in the loop.
    struct Case {
        const char* kind;
        const char* text;
        int status;
        int64_t number;
    } cases[] = {
        {"integer", "-42", 0, -42},      {"integer", "4x", TBS_ST_INVALID, 0}, {"time", "86400", 0, 86400},
        {"time", "yesterday-ish", TBS_ST_INVALID, 0}, {"real", "2.5", 0, 0}, {"real", "", TBS_ST_INVALID, 0},
        {"opaque", "ab\"c", 0, 0},       {"colour", "red", TBS_ST_INVALID, 0}, {nullptr, "1", TBS_ST_INVALID, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.kind ? c.kind : "(none)") + " " + c.text);
        vob_attype_vinfo_t r{};
        ASSERT_EQ(c.status, vob_attype_strs_to_vinfo(c.kind, c.text, nullptr, 0, nullptr, 0, nullptr, 0, 1, &r));
        // Refused rows end here with no default set. This also keeps the row with a null kind away
        // from the string comparisons below, which need a kind.
        if (c.status) {
            EXPECT_EQ(nullptr, r.default_value);
            continue;
        }
        ASSERT_TRUE(r.default_value);
        // The kind picks the field to read: data.real for real, data.bytes with size for opaque,
        // and number for integer and time. Opaque bytes are built into a string by size, not by a
        // terminating zero.
        if (std::string(c.kind) == "real") EXPECT_DOUBLE_EQ(2.5, r.default_value->data.real);
        else if (std::string(c.kind) == "opaque") EXPECT_EQ(std::string("ab\"c"), std::string(static_cast<char*>(r.default_value->data.bytes), r.default_value->size));
        else EXPECT_EQ(c.number, r.default_value->number);
        // The record makes a type whose stored default reads back the same.
        vob_dbid_t t = 0;
        // One text of each kind is accepted, so the names, such as T_integer, do not clash in the
        // VOB.
        const std::string name = std::string("T_") + c.kind;
        ASSERT_EQ(0, vob_attype_create(h_, name.c_str(), 0, 0, 0, 0, &r, nullptr, nullptr, &t));
        // The built record is released before r is filled again, so what is compared next was read
        // from the store.
        EXPECT_EQ(0, vob_attype_free_vinfo(&r));
        ASSERT_EQ(0, vob_attype_get_info(h_, t, VDCL_HEAP_AREA, &r));
        ASSERT_TRUE(r.default_value);
        if (std::string(c.kind) == "real") EXPECT_DOUBLE_EQ(2.5, r.default_value->data.real);
        else if (std::string(c.kind) == "opaque") EXPECT_EQ(4u, r.default_value->size);
        else EXPECT_EQ(c.number, r.default_value->number);
        EXPECT_EQ(0, vob_attype_free_vinfo(&r));
    }
    // The count of 2 covers a null second entry, which is a bad argument, as is the negative count
    // after it.
    const char* values[] = {"1", nullptr};
    vob_attype_vinfo_t r{};
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_attype_strs_to_vinfo("integer", nullptr, nullptr, 0, nullptr, 0, values, 2, 0, &r));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_attype_strs_to_vinfo("integer", nullptr, nullptr, 0, nullptr, 0, values, -1, 0, &r));
    // The store's own checks: bounds of a string type, a default outside the bounds.
    ASSERT_EQ(0, vob_attype_strs_to_vinfo("integer", "20", "0", 0, "10", 0, nullptr, 0, 0, &r));
    vob_dbid_t t = 0;
    EXPECT_EQ(TBS_ST_INVALID, vob_attype_create(h_, "Out", 0, 0, 0, 0, &r, nullptr, nullptr, &t));
    EXPECT_EQ(0, vob_attype_free_vinfo(&r));
    EXPECT_FALSE(vob_->attribute_type("Out"));
}

// REL comes from vd and is redefined step by step; the types made in the loop cover each
// occurrence code. Branch types follow with their narrower rules.
TEST_F(VobTypesTest, LabelAndBranchTypesTheirOccurrenceMasterKindAndRemoval) {
    // No sharing is asked for, so the master kind is expected to read as unshared.
    vd({"mklbtype", "-nc", "-pbranch", "REL@vob1"});
    const vob_dbid_t rel = id(VDSTORE_MT_LABEL_TYPE, "REL");
    int v = -1;
    ASSERT_EQ(0, vob_type_get_occurs(h_, rel, &v));
    EXPECT_EQ(VOB_OCCURS_VER_PER_BRANCH, v);
    ASSERT_EQ(0, vob_type_get_master_kind(h_, rel, &v));
    EXPECT_EQ(VOB_MASTER_UNSHARED, v);
    ASSERT_EQ(0, vob_type_get_globalness(h_, rel, &v));
    EXPECT_EQ(VOB_GLOBALNESS_NONE, v);

    // Each occurrence code makes the store's occurrence and reads back.
    const struct {
        int code, store, answer;
    } occurs[] = {{VOB_OCCURS_NULL, vdstore::kLabelPerElement, VOB_OCCURS_VER_PER_ELEM},
                  {VOB_OCCURS_VER_PER_ELEM, vdstore::kLabelPerElement, VOB_OCCURS_VER_PER_ELEM},
                  {VOB_OCCURS_VER_PER_BRANCH, vdstore::kLabelPerBranch, VOB_OCCURS_VER_PER_BRANCH},
                  {VOB_OCCURS_VER_PER_VER, vdstore::kLabelPerVersion, VOB_OCCURS_VER_PER_VER}};
    for (const auto& o : occurs) {
        // The code goes into the name, so code 3 makes L3 and each create gets a name of its own.
        const std::string name = "L" + std::to_string(o.code);
        vob_dbid_t t = 0;
        ASSERT_EQ(0, vob_lbtype_create(h_, name.c_str(), o.code, VOB_GLOBALNESS_NONE, 0, VOB_MASTER_SHARED, "v1",
                                       nullptr, &t));
        auto rec = vob_->find_type(VDSTORE_MT_LABEL_TYPE, name);
        ASSERT_TRUE(rec);
        EXPECT_EQ(t, rec->dbid);
        EXPECT_EQ(o.store, rec->occurs) << name;
        EXPECT_TRUE(rec->shared);
        ASSERT_EQ(0, vob_type_get_occurs(h_, t, &v));
        EXPECT_EQ(o.answer, v);
    }
    // Redefinition keeps the identity; master kind 0 keeps the kind.
    ASSERT_EQ(0, vob_lbtype_redefine(h_, rel, VOB_OCCURS_VER_PER_VER, VOB_GLOBALNESS_AS_IS, 0, VOB_MASTER_NULL, "",
                                     nullptr));
    EXPECT_EQ(vdstore::kLabelPerVersion, vob_->find_type(VDSTORE_MT_LABEL_TYPE, "REL")->occurs);
    // REL was made unshared, and the null master kind left it so. The next call names a kind and
    // does change it.
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_LABEL_TYPE, "REL")->shared);
    ASSERT_EQ(0, vob_lbtype_redefine(h_, rel, VOB_OCCURS_VER_PER_VER, VOB_GLOBALNESS_AS_IS, 0, VOB_MASTER_SHARED, "",
                                     nullptr));
    EXPECT_TRUE(vob_->find_type(VDSTORE_MT_LABEL_TYPE, "REL")->shared);
    EXPECT_EQ(rel, id(VDSTORE_MT_LABEL_TYPE, "REL"));

    // Refusals, none of which changes the type.
    const struct {
        int occurs, globalness, reserved, master, status;
    } bad[] = {{4, 3, 0, 0, TBS_ST_INVALID}, {-1, 3, 0, 0, TBS_ST_INVALID}, {1, VOB_GLOBALNESS_GLOBAL, 0, 0, TBS_ST_NOT_SUPPORTED},
               {1, 7, 0, 0, TBS_ST_INVALID}, {1, 3, 1, 0, TBS_ST_INVALID}, {1, 3, 0, 3, TBS_ST_INVALID}};
    for (const auto& b : bad) {
        EXPECT_EQ(b.status, vob_lbtype_redefine(h_, rel, b.occurs, b.globalness, b.reserved, b.master, "", nullptr));
        vob_dbid_t t = 0;
        EXPECT_EQ(b.status, vob_lbtype_create(h_, "Bad", b.occurs, b.globalness, b.reserved, b.master, "", nullptr, &t));
    }
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_LABEL_TYPE, "Bad"));
    // REL still has the occurrence from the last accepted redefinition, so no refused row was
    // applied in part.
    EXPECT_EQ(vdstore::kLabelPerVersion, vob_->find_type(VDSTORE_MT_LABEL_TYPE, "REL")->occurs);
    // The dbid exists but is a label type, so the branch type call finds it invalid. The next call
    // uses a dbid that no type has.
    EXPECT_EQ(TBS_ST_INVALID, vob_brtype_redefine(h_, rel, 1, 3, 0, "", nullptr));
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_type_get_occurs(h_, 99999, &v));

    // A labelled type is removed only with rmall.
    mkelem();
    vd({"mklabel", "-nc", "REL", path("a.c")});
    EXPECT_EQ(TBS_ST_NOT_EMPTY, vob_lbtype_delete(h_, rel, 0, "", nullptr));
    // With rmall set, the label goes along with its type.
    EXPECT_EQ(0, vob_lbtype_delete(h_, rel, 1, "", nullptr));
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_LABEL_TYPE, "REL"));

    // Branch types: one per element.
    vob_dbid_t dev = 0;
    ASSERT_EQ(0, vob_brtype_create(h_, "dev", VOB_OCCURS_VER_PER_ELEM, VOB_GLOBALNESS_NONE, 0, "", nullptr, &dev));
    EXPECT_EQ(dev, id(VDSTORE_MT_BRANCH_TYPE, "dev"));
    ASSERT_EQ(0, vob_type_get_occurs(h_, dev, &v));
    EXPECT_EQ(VOB_OCCURS_VER_PER_ELEM, v);
    // A label type may occur once per branch, a branch type may not. The three refused creates are
    // given dev as out argument, and the redefinition after them needs its dbid unchanged.
    EXPECT_EQ(TBS_ST_INVALID, vob_brtype_create(h_, "fix", VOB_OCCURS_VER_PER_BRANCH, 0, 0, "", nullptr, &dev));
    EXPECT_EQ(TBS_ST_EXISTS, vob_brtype_create(h_, "dev", 0, 0, 0, "", nullptr, &dev));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_brtype_create(h_, "", 0, 0, 0, "", nullptr, &dev));
    EXPECT_EQ(0, vob_brtype_redefine(h_, dev, VOB_OCCURS_NULL, VOB_GLOBALNESS_AS_IS, 0, "", nullptr));
    // Here rmall does not help: main is refused even with it, whereas dev, which nothing uses,
    // goes without it.
    EXPECT_EQ(TBS_ST_NOT_EMPTY, vob_brtype_delete(h_, id(VDSTORE_MT_BRANCH_TYPE, "main"), 1, "", nullptr));
    EXPECT_EQ(0, vob_brtype_delete(h_, dev, 0, "", nullptr));
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_BRANCH_TYPE, "dev"));
}

// Reads the two element types src and directory, then checks which creations, redefinitions and
// removals are refused.
TEST_F(VobTypesTest, ElementTypesManagerSupertypesAndGlobalType) {
    vd({"mkeltype", "-nc", "src@vob1"});
    const vob_dbid_t src = id(VDSTORE_MT_ELEMENT_TYPE, "src");
    const vob_dbid_t dir = id(VDSTORE_MT_ELEMENT_TYPE, "directory");
    char buf[64];
    vob_dbid_t provider = 0;
    // The provider is the type that the manager name comes from, here src itself.
    ASSERT_EQ(0, vob_type_find_mgr_name(h_, src, &provider, sizeof buf, buf));
    EXPECT_STREQ("text_file", buf);
    EXPECT_EQ(src, provider);
    ASSERT_EQ(0, vob_type_find_mgr_name(h_, dir, &provider, sizeof buf, buf));
    EXPECT_STREQ("directory", buf);
    // The name text_file needs ten bytes with its terminating zero, so a size of 4 is too small.
    EXPECT_EQ(VDCL_ST_TOO_SMALL, vob_type_find_mgr_name(h_, src, &provider, 4, buf));
    EXPECT_EQ(TBS_ST_INVALID, vob_type_find_mgr_name(h_, id(VDSTORE_MT_BRANCH_TYPE, "main"), &provider, sizeof buf, buf));

    int first = -1, ptime = -1, merge = -1;
    // The out values start at -1, so a value that was not written cannot pass for the expected 0.
    ASSERT_EQ(0, vob_eltype_get_info(h_, src, &first, &ptime));
    EXPECT_EQ(VDSTORE_MT_FILE_ELEMENT, first);
    EXPECT_EQ(0, ptime);
    ASSERT_EQ(0, vob_eltype_get_info(h_, dir, &first, &ptime));
    EXPECT_EQ(VDSTORE_MT_DIR_ELEMENT, first);
    ASSERT_EQ(0, vob_eltype_get_mergetype(h_, src, &merge));
    EXPECT_EQ(0, merge);

    // No type has a supertype: the first call ends the walk.
    vob_cursor_t cursor = nullptr;
    vob_dbid_t super = 0;
    int count = -1;
    // An empty walk succeeds with count 0 and leaves the cursor null, so there is nothing to
    // close.
    ASSERT_EQ(0, vob_type_next_supertypes(h_, src, &cursor, 1, &super, &count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(nullptr, cursor);
    // An unknown type is an error and not an empty walk. A batch size of 0 is refused as well.
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_type_next_supertypes(h_, 99999, &cursor, 1, &super, &count));
    EXPECT_EQ(VDCL_ST_BAD_BATCH, vob_type_next_supertypes(h_, src, &cursor, 0, &super, &count));

    vob_handle_t gvob = nullptr;
    vob_dbid_t gdbid = 0;
    // A type local to its VOB is its own global type, so the answer is the same handle and the
    // same dbid.
    ASSERT_EQ(0, vob_type_find_gtype(h_, src, &gvob, &gdbid));
    EXPECT_EQ(h_, gvob);
    EXPECT_EQ(src, gdbid);

    // Creation and redefinition take the own manager only, and nothing the
    // store cannot hold.
    vob_dbid_t t = 0;
    // The manager may be named, as here, or left null, as in the redefinition that follows.
    ASSERT_EQ(0, vob_eltype_create(h_, "doc", "text_file", 0, VOB_GLOBALNESS_NONE, 0, 0, 0, 0, 0, "", nullptr, &t));
    EXPECT_EQ(t, id(VDSTORE_MT_ELEMENT_TYPE, "doc"));
    EXPECT_EQ(0, vob_eltype_redefine(h_, t, nullptr, 0, VOB_GLOBALNESS_AS_IS, 0, 0, 0, 0, 0, "", nullptr));
    // A reserved value other than 0 is invalid; the other rows ask for something not supported.
    // The first row names directory, a manager that exists but is not accepted for these types.
    const struct {
        const char* manager;
        vob_dbid_t supertype;
        int reserved, ptime, merge, status;
    } bad[] = {{"directory", 0, 0, 0, 0, TBS_ST_NOT_SUPPORTED}, {nullptr, src, 0, 0, 0, TBS_ST_NOT_SUPPORTED},
               {nullptr, 0, 1, 0, 0, TBS_ST_INVALID},            {nullptr, 0, 0, 1, 0, TBS_ST_NOT_SUPPORTED},
               {nullptr, 0, 0, 0, 2, TBS_ST_NOT_SUPPORTED}};
    for (const auto& b : bad) {
        EXPECT_EQ(b.status, vob_eltype_create(h_, "bad", b.manager, b.supertype, 0, b.reserved, 0, 0, b.ptime, b.merge,
                                              "", nullptr, &t));
        EXPECT_EQ(b.status, vob_eltype_redefine(h_, src, b.manager, b.supertype, 3, b.reserved, 0, 0, b.ptime,
                                                b.merge, "", nullptr));
    }
    // The rows shared the name bad, and none of the creates left a type behind.
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_ELEMENT_TYPE, "bad"));

    mkelem("src");
    // Deleting an element type with elements is refused even with rmall set to 1. The type doc has
    // none and goes without it.
    EXPECT_EQ(TBS_ST_NOT_EMPTY, vob_eltype_delete(h_, src, 1, "", nullptr));
    EXPECT_EQ(0, vob_eltype_delete(h_, id(VDSTORE_MT_ELEMENT_TYPE, "doc"), 0, "", nullptr));
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_ELEMENT_TYPE, "doc"));
}

// Ten attribute types are walked in several batch sizes, then the same walk checks what create and
// redefine stored.
TEST_F(VobTypesTest, HyperlinkTypeAttributeTypesWalkInOrderInAnyBatch) {
    std::vector<std::string> names;
    std::vector<vob_dbid_t> ids;
    std::string list;
    for (int i = 0; i < 10; ++i) {
        // The names run from at9 down to at0, so a walk that sorted by name would give the reverse
        // of ids.
        names.push_back("at" + std::to_string(9 - i));  // not in name order
        vd({"mkattype", "-nc", names.back() + "@vob1"});
        ids.push_back(id(VDSTORE_MT_ATTRIBUTE_TYPE, names.back()));
        // The comma goes before each name but the first, giving at9,at8 and so on for -attype.
        list += (i ? "," : "") + names.back();
    }
    vd({"mkhltype", "-nc", "-foccurs", "2", "-toccurs", "3", "-attype", list, "Link@vob1"});
    const vob_dbid_t link = id(VDSTORE_MT_HYPERLINK_TYPE, "Link");

    int calls = 0;
    EXPECT_EQ(ids, attr_walk(link, VOB_MAX_BATCH, &calls));
    // One batch takes all ten and a second, empty one ends the walk. With a batch of 1 it is ten
    // calls and the empty one, 11 in all.
    EXPECT_EQ(2, calls);
    EXPECT_EQ(ids, attr_walk(link, 1, &calls));
    EXPECT_EQ(11, calls);
    EXPECT_EQ(ids, attr_walk(link, 4, &calls));
    EXPECT_EQ(4, calls);
    // Calls are counted by their max argument, so only the second walk matches. The check has to
    // stand before the calls with max 1 further down, which could add to the count.
    EXPECT_EQ(11, tlvd_fault_calls("verdane.vob.type_next_attr_types(max=1)"));

    vob_cursor_t cursor = nullptr;
    vob_dbid_t buf[VOB_MAX_BATCH];
    int count = 7;
    // Sizes below 1 or above VOB_MAX_BATCH are refused. The cursor stays null, so no walk was
    // opened and the variable can be used again.
    for (int max : {-1, 0, VOB_MAX_BATCH + 1}) {
        EXPECT_EQ(VDCL_ST_BAD_BATCH, vob_type_next_attr_types(h_, link, &cursor, max, buf, &count)) << max;
        EXPECT_EQ(nullptr, cursor);
    }
    // This dbid is an attribute type, which has no list of attribute types to walk.
    EXPECT_EQ(TBS_ST_INVALID, vob_type_next_attr_types(h_, ids[0], &cursor, 1, buf, &count));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_type_next_attr_types(nullptr, link, &cursor, 1, buf, &count));
    // A cursor the walk did not hand out.
    cursor = reinterpret_cast<vob_cursor_t>(h_);
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_type_next_attr_types(h_, link, &cursor, 1, buf, &count));

    int from = -1, to = -1;
    ASSERT_EQ(0, vob_hltype_get_occurs(h_, link, &from, &to));
    EXPECT_EQ(2, from);
    EXPECT_EQ(3, to);

    // A new type with more than 8 attribute types, then redefined with three
    // of them in another order and new limits.
    vob_dbid_t made = 0;
    ASSERT_EQ(0, vob_hltype_create(h_, "Made", 0, 1, VOB_GLOBALNESS_NONE, 0, VOB_MASTER_SHARED, ids.data(), 10, "",
                                   nullptr, &made));
    EXPECT_EQ(names, vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Made")->attypes);
    EXPECT_EQ(ids, attr_walk(made, 3, &calls));
    // These are at2, at7 and at4, in neither creation order nor name order, so the walk can match
    // only if the given order is stored.
    const std::vector<vob_dbid_t> three = {ids[7], ids[2], ids[5]};
    // The list is replaced, not added to: the ten types become three, and the limits become 4 and
    // 0.
    ASSERT_EQ(0, vob_hltype_redefine(h_, made, 4, 0, VOB_GLOBALNESS_AS_IS, 0, VOB_MASTER_NULL, three.data(), 3, "",
                                     nullptr));
    EXPECT_EQ(three, attr_walk(made, VOB_MAX_BATCH, &calls));
    ASSERT_EQ(0, vob_hltype_get_occurs(h_, made, &from, &to));
    EXPECT_EQ(4, from);
    EXPECT_EQ(0, to);
    EXPECT_TRUE(vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Made")->shared);
    // An attribute type that is none, and a negative limit, change nothing.
    const vob_dbid_t wrong[] = {ids[0], link};
    EXPECT_EQ(TBS_ST_INVALID, vob_hltype_redefine(h_, made, 1, 1, 3, 0, 0, wrong, 2, "", nullptr));
    // A null list with count 0 is well formed, so the refusal comes from the limit -1. In the next
    // call a count of 2 promises entries that the null list does not have.
    EXPECT_EQ(TBS_ST_INVALID, vob_hltype_redefine(h_, made, -1, 1, 3, 0, 0, nullptr, 0, "", nullptr));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_hltype_redefine(h_, made, 1, 1, 3, 0, 0, nullptr, 2, "", nullptr));
    EXPECT_EQ(three, attr_walk(made, VOB_MAX_BATCH, &calls));

    mkelem();
    vd({"mkhlink", "-nc", "Made", path("a.c")});
    // The hyperlink on a.c keeps the type in use until rmall removes both.
    EXPECT_EQ(TBS_ST_NOT_EMPTY, vob_hltype_delete(h_, made, 0, "", nullptr));
    EXPECT_EQ(0, vob_hltype_delete(h_, made, 1, "", nullptr));
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Made"));
}

// Reads a trigger type into a record, edits the record in place, writes it back and then tries
// records that must be refused.
TEST_F(VobTypesTest, TriggerTypeRecordFieldByFieldAndRedefined) {
    vd({"mkbrtype", "-nc", "rel@vob1"});
    // The options are mixed on purpose: a UNIX action stands between two Windows ones, and the
    // users are not in name order. Actions, users and restrictions must each read back in the
    // order given.
    vd({"mktrtype", "-nc", "-element", "-all", "-nusers", "zed,amy", "-preop", "checkin,checkout", "-execwin",
        "tltrigger_coci.exe -required", "-execunix", "tlvd_trigger -required", "-execwin", "second.exe", "-brtype",
        "rel,main", "-eltype", "file", "tl_ci@vob1"});
    const vob_dbid_t tr = id(VDSTORE_MT_TRIGGER_TYPE, "tl_ci");
    const vob_dbid_t rel = id(VDSTORE_MT_BRANCH_TYPE, "rel"), main = id(VDSTORE_MT_BRANCH_TYPE, "main");
    const vob_dbid_t file = id(VDSTORE_MT_ELEMENT_TYPE, "file");

    vob_trtype_info_t r{};
    ASSERT_EQ(0, vob_trtype_get_info(h_, tr, VDCL_HEAP_AREA, &r));
    EXPECT_EQ(1, r.pre);
    EXPECT_EQ(1, r.element_all);
    EXPECT_EQ(vdstore::kTriggerElementAll, r.kind);
    EXPECT_EQ(0, r.reserved);
    // Operation n is bit n - 1 of a set spread over eight 32-bit words. Being a set, it does not
    // keep the order in which the operations were listed.
    const uint32_t want_ops = (1u << (VDSTORE_OP_CHECKOUT - 1)) | (1u << (VDSTORE_OP_CHECKIN - 1));
    EXPECT_EQ(want_ops, r.ops[0]);
    for (int w = 1; w < 8; ++w) EXPECT_EQ(0u, r.ops[w]);
    ASSERT_EQ(3, r.action_count);
    EXPECT_EQ(VDSTORE_ACTION_EXECWIN, r.actions[0].kind);
    EXPECT_STREQ("tltrigger_coci.exe -required", r.actions[0].text);
    EXPECT_EQ(VDSTORE_ACTION_EXECUNIX, r.actions[1].kind);
    EXPECT_STREQ("tlvd_trigger -required", r.actions[1].text);
    EXPECT_EQ(VDSTORE_ACTION_EXECWIN, r.actions[2].kind);
    EXPECT_STREQ("second.exe", r.actions[2].text);
    ASSERT_EQ(2, r.user_count);
    EXPECT_STREQ("zed", r.users[0]);
    EXPECT_STREQ("amy", r.users[1]);
    ASSERT_EQ(3, r.restriction_count);
    // The restriction names come back as dbids with a kind, one entry per name: the two branch
    // types first, then the element type.
    EXPECT_EQ(unsigned(VDSTORE_RESTRICT_BRTYPE), r.restrictions[0].kind);
    EXPECT_EQ(rel, r.restrictions[0].type);
    EXPECT_EQ(unsigned(VDSTORE_RESTRICT_BRTYPE), r.restrictions[1].kind);
    EXPECT_EQ(main, r.restrictions[1].type);
    EXPECT_EQ(unsigned(VDSTORE_RESTRICT_ELTYPE), r.restrictions[2].kind);
    EXPECT_EQ(file, r.restrictions[2].type);

    // The record written back, changed: after the operation, on attached
    // elements, without the UNIX action, the first user and the branch
    // restrictions.
    r.pre = 0;
    r.element_all = 0;
    // An assignment, not an or, so checkin and checkout drop out of the set.
    r.ops[0] = 1u << (VDSTORE_OP_UNCHECKOUT - 1);
    // The two texts about to be overwritten are kept aside. After the moves below, entries 1 and 2
    // share one action text and both user slots share one name.
    char* const unix_text = r.actions[1].text;
    char* const first_user = r.users[0];
    r.actions[1] = r.actions[2];
    // Lowering the count is what drops the last entry; the array itself stays as it was allocated.
    r.action_count = 2;
    r.users[0] = r.users[1];
    r.user_count = 1;
    r.restrictions[0] = r.restrictions[2];
    r.restriction_count = 1;
    ASSERT_EQ(0, vob_trtype_redefine(h_, tr, &r, "", nullptr));
    auto t = vob_->trigger_type("tl_ci");
    ASSERT_TRUE(t);
    EXPECT_EQ(tr, t->type.dbid);
    EXPECT_FALSE(t->pre);
    EXPECT_FALSE(t->element_all);
    // The record still holds the kind it was read with, kTriggerElementAll. The stored kind
    // follows element_all, which was set to 0.
    EXPECT_EQ(vdstore::kTriggerElement, t->kind);
    EXPECT_EQ(std::vector<std::string>{"uncheckout"}, t->ops);
    ASSERT_EQ(2u, t->actions.size());
    EXPECT_EQ("second.exe", t->actions[1].text);
    EXPECT_EQ(std::vector<std::string>{"amy"}, t->users);
    ASSERT_EQ(1u, t->restrictions.size());
    EXPECT_EQ(file, t->restrictions[0].type);
    // Restore the record so that every text is freed once.
    r.action_count = 3;
    r.actions[1].text = unix_text;
    r.user_count = 2;
    r.users[0] = first_user;
    // With the counts and saved pointers back, each text is reached once. Restrictions hold only
    // numbers and own no text, so their count can stay at 1.
    EXPECT_EQ(0, vob_trtype_free_info(&r));
    EXPECT_EQ(0, r.action_count);
    EXPECT_EQ(nullptr, r.actions);

    // Records the store cannot take change nothing.
    ASSERT_EQ(0, vob_trtype_get_info(h_, tr, VDCL_HEAP_AREA, &r));
    // Each row changes one thing through spoil. Its second argument is the dbid of the branch type
    // rel, used by the rows that write a restriction. Operation 200 is bit 199, which is bit 7 of
    // word 6, as 6 * 32 + 7 = 199.
    struct Bad {
        const char* what;
        void (*spoil)(vob_trtype_info_t&, vob_dbid_t);
        int status;
    } bad[] = {
        {"operation 1", [](vob_trtype_info_t& x, vob_dbid_t) { x.ops[0] |= 1u; }, TBS_ST_INVALID},
        {"operation 200", [](vob_trtype_info_t& x, vob_dbid_t) { x.ops[6] |= 1u << 7; }, TBS_ST_INVALID},
        {"no operation", [](vob_trtype_info_t& x, vob_dbid_t) { x.ops[0] = 0; }, TBS_ST_INVALID},
        {"action kind 0", [](vob_trtype_info_t& x, vob_dbid_t) { x.actions[0].kind = 0; }, TBS_ST_INVALID},
        {"an element type restriction naming a branch type",
         [](vob_trtype_info_t& x, vob_dbid_t b) { x.restrictions[0] = {VDSTORE_RESTRICT_ELTYPE, b}; }, TBS_ST_INVALID},
        {"restriction kind 15", [](vob_trtype_info_t& x, vob_dbid_t b) { x.restrictions[0] = {15, b}; }, TBS_ST_INVALID},
        {"a missing user list", [](vob_trtype_info_t& x, vob_dbid_t) { x.users = nullptr; }, VDCL_ST_BAD_ARGUMENT},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.what);
        // The copy is never freed itself. A pointer cleared in it, such as users, is still held by
        // r, which is released once after the loop.
        vob_trtype_info_t copy = r;
        b.spoil(copy, rel);
        EXPECT_EQ(b.status, vob_trtype_redefine(h_, tr, &copy, "", nullptr));
        // After each row the store must still show the trigger type as it was last written.
        EXPECT_EQ(std::vector<std::string>{"uncheckout"}, vob_->trigger_type("tl_ci")->ops);
        EXPECT_EQ(1u, vob_->trigger_type("tl_ci")->restrictions.size());
    }
    EXPECT_EQ(0, vob_trtype_free_info(&r));
    // The dbid of a branch type is not accepted as a trigger type.
    EXPECT_EQ(TBS_ST_INVALID, vob_trtype_get_info(h_, rel, VDCL_HEAP_AREA, &r));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_trtype_redefine(h_, tr, nullptr, "", nullptr));

    // In an area of the caller's the record goes with the area.
    stg_area_t area = stg_create_area(0);
    ASSERT_EQ(0, vob_trtype_get_info(h_, tr, area, &r));
    ASSERT_EQ(2, r.action_count);
    EXPECT_STREQ("tltrigger_coci.exe -required", r.actions[0].text);
    // The record was not passed to vob_trtype_free_info, as its texts and lists belong to the
    // area.
    stg_delete_area(&area);
}

// Plans a status at a named point, makes the call that passes it, and checks the result, the
// firing and the effect on the store.
TEST_F(VobTypesTest, PlannedFaultsFireAndAreCounted) {
    vd({"mklbtype", "-nc", "REL@vob1"});
    vd({"mktrtype", "-nc", "-element", "-all", "-preop", "checkout", "-execwin", "a.exe", "T@vob1"});
    const vob_dbid_t rel = id(VDSTORE_MT_LABEL_TYPE, "REL"), tr = id(VDSTORE_MT_TRIGGER_TYPE, "T");
    vob_dbid_t made = 0;
    int v = 0;
    vob_trtype_info_t r{};
    vob_attype_vinfo_t vi{};
    // The calls are held as functions and run one by one in the loop, each only after the plan for
    // its own point is set.
    const struct {
        const char* point;
        std::function<int()> call;
    } calls[] = {
        {"verdane.vob.lbtype_create", [&] { return vob_lbtype_create(h_, "New", 1, 0, 0, 0, "", nullptr, &made); }},
        {"verdane.vob.lbtype_delete", [&] { return vob_lbtype_delete(h_, rel, 0, "", nullptr); }},
        {"verdane.vob.type_get_occurs", [&] { return vob_type_get_occurs(h_, rel, &v); }},
        {"verdane.vob.trtype_get_info", [&] { return vob_trtype_get_info(h_, tr, VDCL_HEAP_AREA, &r); }},
        {"verdane.vob.attype_strs_to_vinfo",
         [&] { return vob_attype_strs_to_vinfo("string", "x", nullptr, 0, nullptr, 0, nullptr, 0, 0, &vi); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.point);
        // Status 1002 is planned for one firing, so it is used up by the call on the next line.
        ASSERT_EQ(0, tlvd_fault_set(c.point, 1002, 1));
        EXPECT_EQ(1002, c.call());
        EXPECT_EQ(1, tlvd_fault_fired(c.point));
    }
    // A call that meets its planned status does no work: New was not made, REL was not deleted,
    // and both records are still as empty as they began.
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_LABEL_TYPE, "New"));
    EXPECT_TRUE(vob_->find_type(VDSTORE_MT_LABEL_TYPE, "REL"));
    EXPECT_EQ(nullptr, r.actions);
    EXPECT_EQ(nullptr, vi.default_value);
    // The store's own fault reaches the caller through a create.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.mktype", TBS_ST_IO, 1));
    EXPECT_EQ(TBS_ST_IO, vob_lbtype_create(h_, "New", 1, 0, 0, 0, "", nullptr, &made));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.mktype"));
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_LABEL_TYPE, "New"));
    // Calls are counted with the arguments that matter.
    EXPECT_EQ(0, vob_lbtype_create(h_, "New", 3, 0, 0, 1, "", nullptr, &made));
    // Only the last create had occurrence 3 and master kind 1. Without arguments the point counts
    // all three creates, the two that failed included.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.vob.lbtype_create(occurs=3,globalness=0,master=1)"));
    EXPECT_EQ(3, tlvd_fault_calls("verdane.vob.lbtype_create"));
}

}  // namespace
}  // namespace vdclient_test
