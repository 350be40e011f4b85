// VOB queries, walks, protection, replicas, selectors and resolution,
// against sites built with vd in processes of their own.
#include "client_fixture.h"

#include "credutl.h"
#include "sysutl.h"
#include "vob.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>

#include <unistd.h>

namespace vdclient_test {
namespace {

namespace fs = std::filesystem;

// The tests compare two readings of one site: the answers of the vob_ client calls, and what vob_,
// the direct reader of the store, gives for the same object. Most changes are made by the vd
// program, so the client has to pick up state it did not write itself.
class VobCoreTest : public ClientTest {
protected:
    // Uses EXPECT because the ASSERT macros need a function returning void. When resolving fails,
    // the caller gets what the call left in h, which starts as null, and the test runs on.
    vob_handle_t handle(const char* tag = "vob1") {
        vob_handle_t h = nullptr;
        EXPECT_EQ(0, vob_resolve_vob(tag, 0, &h));
        return h;
    }
    // The sqlite3 program on PATH; empty when there is none.
    static std::string sqlite3_program() {
        const char* path = std::getenv("PATH");
        // An unset PATH falls back to the two usual directories, so the search below has at least
        // one entry to try.
        std::string dirs = path ? path : "/usr/bin:/bin";
        // The bound is <= so that an entry ending at the end of the string is handled the same way
        // as the others. For "/a:/b", at goes 0, 3, 6, and 6 is past the length 5, which ends the
        // loop.
        for (size_t at = 0; at <= dirs.size();) {
            size_t end = dirs.find(':', at);
            if (end == std::string::npos) end = dirs.size();
            const fs::path p = fs::path(dirs.substr(at, end - at)) / "sqlite3";
            // Empty entries are skipped. Without the size check, an entry such as the middle one
            // of "/a::/b" would give the relative path "sqlite3" and find a program in the current
            // directory.
            if (dirs.substr(at, end - at).size() && ::access(p.c_str(), X_OK) == 0) return p.string();
            at = end + 1;
        }
        return {};
    }
    // Turns a Unix path into the backslash spelling that the client calls also take. The string is
    // passed by value, so the caller's copy keeps its slashes.
    static std::string slashes_to_back(std::string s) {
        std::replace(s.begin(), s.end(), '/', '\\');
        return s;
    }
};

TEST_F(VobCoreTest, SelectorsParseAndBuildByKind) {
    struct Case {
        const char* text;
        // default_kind counts where the text has no kind prefix: "REL2@vob1" becomes a label type
        // because the default says so, while "lbtype:REL1@\vob1" is a label type in spite of its
        // default of 1. With default 0, the path "C:\views\a.c" stays VOB_OBJSEL_DEFAULT, so a
        // drive letter is not read as a kind.
        int default_kind, kind;
        // The name ends at the @ before the context, except for path names: "dir\a.c@@\main\3"
        // stays whole and has an empty context. A leading backslash in the context is kept as
        // written.
        const char* name;
        const char* context;
    } cases[] = {
        {"lbtype:REL1@\\vob1", 1, VOB_OBJSEL_LBTYPE, "REL1", "\\vob1"},
        {"brtype:dev", 1, VOB_OBJSEL_BRTYPE, "dev", ""},
        {"hltype:CrmRequest@vob1", 0, VOB_OBJSEL_HLTYPE, "CrmRequest", "vob1"},
        {"eltype:file@vob1", 1, VOB_OBJSEL_ELTYPE, "file", "vob1"},
        {"attype:Size@vob1", 1, VOB_OBJSEL_ATTYPE, "Size", "vob1"},
        {"trtype:tl_ci_trigger@\\vob1", 1, VOB_OBJSEL_TRTYPE, "tl_ci_trigger", "\\vob1"},
        {"vob:\\vob1", 1, VOB_OBJSEL_VOB, "\\vob1", ""},
        {"\\vob1", 4, VOB_OBJSEL_VOB, "\\vob1", ""},
        {"dir\\a.c@@\\main\\3", 1, VOB_OBJSEL_PNAME, "dir\\a.c@@\\main\\3", ""},
        {"C:\\views\\a.c", 0, VOB_OBJSEL_DEFAULT, "C:\\views\\a.c", ""},
        {"REL2@vob1", VOB_OBJSEL_LBTYPE, VOB_OBJSEL_LBTYPE, "REL2", "vob1"},
        {"dbid:0", 1, VOB_OBJSEL_DBID, "0", ""},
    };
    // Goes round trip: parse the text, build a selector from the parts, then parse that again. The
    // parts are compared and not the texts, so the built selector may be spelled differently from
    // the one given.
    for (const Case& c : cases) {
        int kind = -1;
        char name[1024], context[1024];
        ASSERT_EQ(0, vob_utl_parse_objsel(c.text, c.default_kind, &kind, sizeof name, name, sizeof context, context))
            << c.text;
        EXPECT_EQ(c.kind, kind) << c.text;
        EXPECT_STREQ(c.name, name) << c.text;
        EXPECT_STREQ(c.context, context) << c.text;
        char built[1024];
        ASSERT_EQ(0, vob_utl_create_objsel(kind, name, context, sizeof built, built)) << c.text;
        int again = -1;
        char n2[1024], c2[1024];
        // Parses with the same default kind as before, so that a built text without a prefix would
        // still be read the same way.
        ASSERT_EQ(0, vob_utl_parse_objsel(built, c.default_kind, &again, sizeof n2, n2, sizeof c2, c2)) << built;
        EXPECT_EQ(kind, again) << built;
        EXPECT_STREQ(name, n2) << built;
        EXPECT_STREQ(context, c2) << built;
    }
    int kind = 0;
    // Eight bytes are chosen for the size check below: LONGNAME has eight characters and needs a
    // ninth byte for the terminating zero. The malformed texts before it are refused as invalid,
    // not as too long.
    char name[8], context[8];
    for (const char* bad : {"", "xyztype:foo", "lbtype:", "lbtype:@vob1"})
        EXPECT_EQ(TBS_ST_INVALID, vob_utl_parse_objsel(bad, 1, &kind, sizeof name, name, sizeof context, context)) << bad;
    EXPECT_EQ(VDCL_ST_TOO_SMALL, vob_utl_parse_objsel("lbtype:LONGNAME", 1, &kind, sizeof name, name, sizeof context, context));
    char built[16];
    // The size passed is 8 although the array has 16 bytes, so the limit has to come from the
    // argument. REL1 and \vob1 together already make nine characters.
    EXPECT_EQ(VDCL_ST_TOO_SMALL, vob_utl_create_objsel(VOB_OBJSEL_LBTYPE, "REL1", "\\vob1", 8, built));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_utl_create_objsel(99, "REL1", "", sizeof built, built));
}

TEST_F(VobCoreTest, KindsNamesAndMetaTypesConvert) {
    struct Case {
        const char* word;
        // An mtype of 0 means that the kind has no meta type of its own, as for pname, oid and
        // dbid, which say how an object is named and not what it is.
        int kind, mtype;
    } cases[] = {
        {"pname", 1, 0},   {"oid", 2, 0},     {"dbid", 3, 0},    {"vob", 4, 1},
        {"eltype", 5, 13}, {"brtype", 6, 14}, {"attype", 7, 15}, {"trtype", 8, 17},
        {"lbtype", 9, 20}, {"hltype", 10, 16}, {"hlink", 11, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.kind, vob_utl_str_to_objsel_kind(c.word)) << c.word;
        EXPECT_STREQ(c.word, vob_utl_objsel_kind_to_str(c.kind));
        EXPECT_EQ(c.mtype, vob_utl_objsel_kind_to_mtype(c.kind)) << c.word;
        // The way back is tried just for kinds with a meta type. It could not work for pname:
        // several meta types lead to that kind, as the loop below shows, while pname itself leads
        // to 0.
        if (c.mtype) EXPECT_EQ(c.kind, vob_utl_mtype_to_objsel_kind(c.mtype)) << c.word;
    }
    // An unknown word gives kind 0 and no error code. The upper case "LBTYPE" is unknown too, so
    // the words are case-sensitive.
    EXPECT_EQ(0, vob_utl_str_to_objsel_kind(""));
    EXPECT_EQ(0, vob_utl_str_to_objsel_kind("LBTYPE"));
    EXPECT_STREQ("unknown", vob_utl_objsel_kind_to_str(42));
    // The loop variable fs hides the namespace alias fs inside this loop.
    for (int fs : {2, 3, 5, 6, 8, 11}) EXPECT_EQ(VOB_OBJSEL_PNAME, vob_utl_mtype_to_objsel_kind(fs)) << fs;
    EXPECT_EQ(0, vob_utl_mtype_to_objsel_kind(9));
    EXPECT_STREQ("label type", vob_utl_mtype_to_str(20));
    EXPECT_STREQ("version", vob_utl_mtype_to_str(3));
    EXPECT_STREQ("unknown", vob_utl_mtype_to_str(99));
}

TEST_F(VobCoreTest, SelectorsAndPathsResolveToWhatVdMade) {
    // Clears the call counts, so that the exact count checked at the end of the test includes no
    // earlier calls.
    ASSERT_EQ(0, tlvd_fault_reset());
    vd({"mklbtype", "-nc", "REL1@vob1"});
    vd({"mkhltype", "-nc", "CrmRequest@vob1"});
    const std::string file = path("a.c");
    { std::ofstream(file) << "one\n"; }
    vd({"mkelem", "-nc", file});
    // Checking out, appending and checking in makes /main/1, which the view then selects and from
    // which the branch dev is made below.
    vd({"co", "-nc", file});
    { std::ofstream(file, std::ios::app) << "two\n"; }
    vd({"ci", "-nc", file});
    vd({"mkbrtype", "-nc", "dev@vob1"});
    vd({"mkbranch", "-nc", "dev", file + "@@/main/1"});

    vob_handle_t h = handle();
    // Read after the vd commands are done, since these ids are the expected values for the table.
    auto elem = vob_->element_by_path("a.c");
    ASSERT_TRUE(elem);
    auto v1 = vob_->version_by_path(elem->dbid, "/main/1");
    auto dev = vob_->find_branch(elem->dbid, "dev");
    ASSERT_TRUE(v1 && dev);
    const int64_t lb = vob_->find_type(VDSTORE_MT_LABEL_TYPE, "REL1")->dbid;
    const int64_t hl = vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->dbid;
    const std::string win = slashes_to_back(file);
    struct Case {
        // A std::string and not a char pointer, because several selectors are put together at run
        // time from ids and the site's paths.
        std::string text;
        // Kind 0 leaves the choice to the text. The expected object depends on both: "\vob1\a.c"
        // asked for as a VOB gives the VOB itself, the bare path asked for as kind 1 gives the
        // version the view selects, and the same path with "@@" after it gives the element.
        int kind;
        int64_t dbid;
        int mtype;
    } cases[] = {
        {"lbtype:REL1@\\vob1", 0, lb, VDSTORE_MT_LABEL_TYPE},
        {"REL1@vob1", VOB_OBJSEL_LBTYPE, lb, VDSTORE_MT_LABEL_TYPE},
        {"vob:\\vob1", 0, vob_->dbid(), VDSTORE_MT_VOB},
        {"\\vob1\\a.c", VOB_OBJSEL_VOB, vob_->dbid(), VDSTORE_MT_VOB},
        {"dbid:" + std::to_string(lb) + "@vob1", 0, lb, VDSTORE_MT_LABEL_TYPE},
        {"oid:" + vob_->object(hl)->oid.text() + "@vob1", 0, hl, VDSTORE_MT_HYPERLINK_TYPE},
        {win + "@@", 1, elem->dbid, VDSTORE_MT_FILE_ELEMENT},
        {win + "@@\\main\\1", 1, v1->dbid, VDSTORE_MT_VERSION},
        {win + "@@\\main\\dev", 0, dev->dbid, VDSTORE_MT_BRANCH},
        {file, 1, v1->dbid, VDSTORE_MT_VERSION},
    };
    for (const Case& c : cases) {
        vob_handle_t out = nullptr;
        vob_dbid_t dbid = 0;
        tbs_oid_t oid{};
        int mtype = 0;
        // The last three outputs are passed as null, as a caller may do with results it does not
        // need.
        ASSERT_EQ(0, vob_resolve_general(c.text.c_str(), c.kind, nullptr, 0, &out, &dbid, &oid, &mtype, nullptr,
                                         nullptr, nullptr))
            << c.text;
        EXPECT_EQ(h, out) << c.text;
        EXPECT_EQ(c.dbid, dbid) << c.text;
        EXPECT_EQ(c.mtype, mtype) << c.text;
        // The object id is compared as its 16 raw bytes, because the client and the store use
        // different types for it.
        EXPECT_EQ(0, std::memcmp(vob_->object(c.dbid)->oid.bytes.data(), oid.bytes, 16)) << c.text;
    }
    // A name without context in a given VOB, with only the dbid asked for.
    vob_dbid_t slot = 0;
    // With VOB_RESOLVE_IN_VOB the handle is an input that supplies the missing context.
    ASSERT_EQ(0, vob_resolve_general("CrmRequest", VOB_OBJSEL_HLTYPE, h, VOB_RESOLVE_IN_VOB, nullptr, &slot, nullptr,
                                     nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(hl, slot);
    vob_dbid_t dbid = 0;
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_resolve_general("lbtype:NOPE@vob1", 0, nullptr, 0, nullptr, &dbid, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr));
    // The same name and handle without the flag are invalid: the handle alone does not serve as
    // the context.
    EXPECT_EQ(TBS_ST_INVALID, vob_resolve_general("CrmRequest", VOB_OBJSEL_HLTYPE, h, 0, nullptr, &dbid, nullptr,
                                                  nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_resolve_general("\\nosuch", VOB_OBJSEL_VOB, nullptr, 0, nullptr, &dbid, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr));

    vob_handle_t out = nullptr;
    // A version selector is accepted where an element is asked for, and gives the element that the
    // version belongs to.
    ASSERT_EQ(0, vob_resolve_elem((win + "@@\\main\\1").c_str(), 0, &out, &dbid));
    EXPECT_EQ(elem->dbid, dbid);
    ASSERT_EQ(0, vob_resolve_ver(file.c_str(), 0, &out, &dbid));
    EXPECT_EQ(v1->dbid, dbid);
    // Version 0 has to be named explicitly, since the bare path above gives the selected version,
    // /main/1.
    ASSERT_EQ(0, vob_resolve_ver((win + "@@\\main\\0").c_str(), 0, &out, &dbid));
    EXPECT_EQ(vob_->version_by_path(elem->dbid, "/main/0")->dbid, dbid);
    // A missing version in a known element is "not found", while a path outside the site, as in
    // the next call, is "invalid".
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_resolve_ver((file + "@@/main/7").c_str(), 0, &out, &dbid));
    EXPECT_EQ(TBS_ST_INVALID, vob_resolve_elem("/nowhere/a.c", 0, &out, &dbid));

    char tag[256];
    ASSERT_EQ(0, vob_utl_get_view_from_path(win.c_str(), 1, sizeof tag, tag, nullptr, nullptr, nullptr, nullptr,
                                            nullptr, nullptr, nullptr));
    EXPECT_STREQ("v1", tag);
    EXPECT_EQ(1003, vob_utl_get_view_from_path("/nowhere", 1, sizeof tag, tag, nullptr, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr));
    // Of the two calls with the hyperlink type kind, 10, one passed VOB_RESOLVE_IN_VOB and the
    // other passed 0. The count of 1 thus shows that the arguments are part of the key under which
    // calls are counted.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.vob.resolve_general(kind=10,flags=1)"));
}

TEST_F(VobCoreTest, TypeWalksInBatchesOfThirtyTwoAndOne) {
    ASSERT_EQ(0, tlvd_fault_reset());
    std::vector<std::string> args{"mklbtype", "-nc"};
    // 33 is one more than the largest batch allowed, so the walk in batches of 32 needs a second
    // batch with a single item.
    for (int i = 0; i < 33; ++i) args.push_back("L" + std::to_string(i) + "@vob1");
    vd(args);
    vob_handle_t h = handle();
    std::set<int64_t> expected;
    for (const auto& t : vob_->types(VDSTORE_MT_LABEL_TYPE)) expected.insert(t.dbid);
    ASSERT_EQ(33u, expected.size());

    // Batches of 1 give 33 calls with one id and a last one with none, 34 in all.
    for (int batch : {32, 1}) {
        std::vector<int64_t> got;
        std::vector<int> sizes;
        vob_cursor_t cursor = nullptr;
        vob_dbid_t ids[VOB_MAX_BATCH];
        int count = -1;
        do {
            ASSERT_EQ(0, vob_ob_next_objs(h, VDSTORE_MT_LABEL_TYPE, &cursor, batch, ids, &count));
            sizes.push_back(count);
            got.insert(got.end(), ids, ids + count);
            // Stops a walk whose cursor never becomes null. The longest correct walk here makes 34
            // calls, which is below 40.
            ASSERT_LE(sizes.size(), 40u);
        } while (cursor);
        // The cursor becomes null on a call that returns nothing, not on the one returning the
        // last item. A caller must therefore go on until the cursor is null, even after a short
        // batch.
        EXPECT_EQ(0, sizes.back());
        EXPECT_EQ(std::set<int64_t>(got.begin(), got.end()), expected) << batch;
        // The set comparison above would hide an id returned twice; the length of the list does
        // not.
        EXPECT_EQ(33u, got.size());
        if (batch == 32) EXPECT_EQ((std::vector<int>{32, 1, 0}), sizes);
    }
    EXPECT_EQ(3, tlvd_fault_calls("verdane.vob.ob_next_objs(mtype=20,max=32)"));

    // Abandoned mid-walk and closed; a closed cursor cannot be walked on.
    vob_cursor_t cursor = nullptr;
    vob_dbid_t ids[VOB_MAX_BATCH];
    int count = 0;
    ASSERT_EQ(0, vob_ob_next_objs(h, VDSTORE_MT_LABEL_TYPE, &cursor, 5, ids, &count));
    ASSERT_NE(nullptr, cursor);
    // Closing sets the caller's cursor to null, so a copy is kept to show what happens to the old
    // value.
    vob_cursor_t stale = cursor;
    ASSERT_EQ(0, vob_ob_cursor_close(h, &cursor));
    EXPECT_EQ(nullptr, cursor);
    // Closing a null cursor succeeds, while closing the stale copy below is a bad handle.
    EXPECT_EQ(0, vob_ob_cursor_close(h, &cursor));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_ob_next_objs(h, VDSTORE_MT_LABEL_TYPE, &stale, 5, ids, &count));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_ob_cursor_close(h, &stale));

    vob_cursor_t fresh = nullptr;
    for (int bad : {-1, 0, 33})
        EXPECT_EQ(VDCL_ST_BAD_BATCH, vob_ob_next_objs(h, VDSTORE_MT_LABEL_TYPE, &fresh, bad, ids, &count)) << bad;
    // A refused batch size must not open a walk, or the caller would be left with a cursor to
    // close.
    EXPECT_EQ(nullptr, fresh);
    // Versions are not walked through this call, although they have a meta type.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_ob_next_objs(h, VDSTORE_MT_VERSION, &fresh, 5, ids, &count));

    // Makes the next call fail once with 1002. The fired count below proves that the code came
    // from this setting and not from a real error.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ob_next_objs", 1002, 1));
    EXPECT_EQ(1002, vob_ob_next_objs(h, VDSTORE_MT_LABEL_TYPE, &fresh, 5, ids, &count));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.ob_next_objs"));
}

// A VOB found by id follows what another process does to the tag registry
// and to the VOB's storage, from the next call on; asked twice, each answer
// is the same.
TEST_F(VobCoreTest, AVobByIdFollowsRegistryAndStorageChangesByAnotherProcess) {
    // The registry is changed with the sqlite3 program, so that the writes come from another
    // process. Without the program the test is skipped, not failed.
    const std::string sqlite = sqlite3_program();
    if (sqlite.empty()) GTEST_SKIP() << "sqlite3 is not installed";
    vd({"mkvob", "-tag", "vob2"});
    // Taken before the first change. Later successful lookups must give this same handle, even
    // after the tag was gone or the storage moved.
    const vob_handle_t h = handle();
    const fs::path storage = vdstore::Registry::vob_tag("vob1")->storage;
    // Lies beside the original storage, so moving it is a rename within one directory.
    const fs::path moved = storage.parent_path() / "moved.vbs";
    const fs::path other = vdstore::Registry::vob_tag("vob2")->storage;
    const std::string db = (vdstore::verdane_dir() / "registry.db").string();
    // Error output is merged into the captured text, so a failed statement shows its reason in the
    // test's message.
    auto sql = [&](const std::string& text) {
        core::ProcessOptions options(sqlite, {db, text});
        options.capture_output = true;
        options.merge_error = true;
        const core::ProcessResult r = core::run_process(options);
        EXPECT_EQ(0, r.exit_code) << text << ": " << r.output;
    };
    auto set_storage = [&](const fs::path& to) { sql("UPDATE vob_tags SET storage = '" + to.string() + "' WHERE tag = 'vob1'"); };
    // The VOB can be looked up by its own id or by its family id. Both are tried at each step and
    // must give the same result.
    tbs_oid_t own{}, family{};
    std::memcpy(own.bytes, vob_->oid().bytes.data(), 16);
    std::memcpy(family.bytes, vob_->family().bytes.data(), 16);

    // The order of the steps matters, as each starts from the files and rows the one before left.
    // The removed tag row waits in the table kept until it is put back, and the last step leaves
    // tag and storage as they were at the start. The step with the other VOB gives bad data and
    // not "not found", because the directory exists but holds a VOB with another id.
    struct Step {
        const char* what;
        std::function<void()> change;
        int code;
    } steps[] = {
        {"unchanged", [] {}, 0},
        {"tag removed", [&] { sql("CREATE TABLE kept AS SELECT * FROM vob_tags WHERE tag = 'vob1'; DELETE FROM vob_tags WHERE tag = 'vob1'"); }, TBS_ST_NOT_FOUND},
        {"tag registered again", [&] { sql("INSERT INTO vob_tags SELECT * FROM kept; DROP TABLE kept"); }, 0},
        {"storage moved, the tag not", [&] { fs::rename(storage, moved); }, TBS_ST_NOT_FOUND},
        {"another VOB in its storage", [&] { fs::rename(other, storage); }, TBS_ST_BAD_DATA},
        {"the other VOB back in its own", [&] { fs::rename(storage, other); }, TBS_ST_NOT_FOUND},
        {"tag follows the move", [&] { set_storage(moved); }, 0},
        {"storage moved back", [&] { fs::rename(moved, storage); set_storage(storage); }, 0},
        {"storage removed", [&] { fs::rename(storage, moved); }, TBS_ST_NOT_FOUND},
        {"storage restored", [&] { fs::rename(moved, storage); }, 0},
    };
    for (const Step& s : steps) {
        s.change();
        for (int again = 0; again < 2; ++again)
            for (const tbs_oid_t* id : {&own, &family}) {
                vob_handle_t back = nullptr;
                int is_replica = -1;
                EXPECT_EQ(s.code, vob_ob_vob_oid_to_vobh(id, &back, &is_replica)) << s.what;
                // After an expected error the outputs are not looked at; just the code is checked.
                if (s.code != 0) continue;
                EXPECT_EQ(h, back) << s.what;
                EXPECT_EQ(0, is_replica) << s.what;
            }
    }
}

TEST_F(VobCoreTest, FlagsTagIdsAndWellKnownObjectsComeFromTheVob) {
    // Differs from vob1 in both flags, so a call giving a fixed answer would fail for one of the
    // two VOBs.
    vd({"mkvob", "-tag", "pv", "-pvob", "-replicated"});
    vob_handle_t a = handle(), p = handle("pv");
    auto pv = vdstore::Vob::open_tag("pv");
    struct Case {
        vob_handle_t h;
        int pvob, replicated;
        const char* tag;
        vdstore::Vob* vob;
    } cases[] = {{a, 0, 0, "vob1", vob_.get()}, {p, 1, 1, "pv", pv.get()}};
    for (const Case& c : cases) {
        // Starts as neither 0 nor 1, so a call that succeeds without writing the flag is noticed.
        int flag = -1;
        ASSERT_EQ(0, vob_ob_is_pvob(c.h, &flag));
        EXPECT_EQ(c.pvob, flag) << c.tag;
        ASSERT_EQ(0, vob_ob_is_replicated(c.h, &flag));
        EXPECT_EQ(c.replicated, flag) << c.tag;
        char buf[256];
        ASSERT_EQ(0, vob_ob_get_tag(c.h, sizeof buf, buf));
        EXPECT_STREQ(c.tag, buf);
        ASSERT_EQ(0, vob_ob_get_mount_dir_pname(c.h, 0, nullptr, sizeof buf, buf));
        // The mount directory is the tag with a backslash before it: "\vob1" for vob1.
        EXPECT_EQ("\\" + std::string(c.tag), buf);
        tbs_oid_t r{};
        ASSERT_EQ(0, vob_ob_get_replica_oid(c.h, &r));
        EXPECT_EQ(0, std::memcmp(c.vob->replica().bytes.data(), r.bytes, 16));
        vob_handle_t back = nullptr;
        int is_replica = -1;
        // The same lookup takes a replica id or a VOB id, and is_replica tells which one it was: 1
        // here, 0 for the VOB's own id below.
        ASSERT_EQ(0, vob_ob_vob_oid_to_vobh(&r, &back, &is_replica));
        EXPECT_EQ(c.h, back);
        EXPECT_EQ(1, is_replica);
        tbs_oid_t own{};
        std::memcpy(own.bytes, c.vob->oid().bytes.data(), 16);
        ASSERT_EQ(0, vob_ob_vob_oid_to_vobh(&own, &back, &is_replica));
        EXPECT_EQ(c.h, back);
        EXPECT_EQ(0, is_replica);
    }
    // "vob1" needs five bytes with its terminating zero.
    char small[3];
    EXPECT_EQ(VDCL_ST_TOO_SMALL, vob_ob_get_tag(a, sizeof small, small));
    int flag = 0;
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_ob_is_pvob(nullptr, &flag));

    struct Wk {
        int number;
        // A dbid of 0 means that the VOB has no such object. The call still succeeds, as for
        // VOB_WK_HLTYPE_GUARD and for 17, so callers must check the id and not just the code.
        // Number 0, tried at the end, is an error instead.
        int64_t dbid;
    } wks[] = {
        {VOB_WK_VOB, vob_->dbid()},
        {VOB_WK_ROOT_DIR, vob_->element_by_path("")->dbid},
        {VOB_WK_ELTYPE_FILE, vob_->find_type(VDSTORE_MT_ELEMENT_TYPE, "file")->dbid},
        {VOB_WK_ELTYPE_DIR, vob_->find_type(VDSTORE_MT_ELEMENT_TYPE, "directory")->dbid},
        {VOB_WK_BRTYPE_MAIN, vob_->find_type(VDSTORE_MT_BRANCH_TYPE, "main")->dbid},
        {VOB_WK_HLTYPE_MERGE, vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "Merge")->dbid},
        {VOB_WK_HLTYPE_GUARD, 0},
        {17, 0},
    };
    for (const Wk& w : wks) {
        vob_dbid_t dbid = -1;
        ASSERT_EQ(0, vob_ob_get_wk_obj(a, w.number, &dbid)) << w.number;
        EXPECT_EQ(w.dbid, dbid) << w.number;
        EXPECT_NE(-1, dbid);
    }
    vob_dbid_t dbid = 0;
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_ob_get_wk_obj(a, 0, &dbid));
}

TEST_F(VobCoreTest, StorageGivesTheReplicaThatRegisters) {
    const std::string stg = vob_->storage().string();
    tbs_uuid_t replica{}, family{};
    ASSERT_EQ(0, vob_ob_stg_pname_to_replica_uuid(stg.c_str(), &replica));
    ASSERT_EQ(0, vob_ob_stg_pname_to_vob_uuid(stg.c_str(), &family));
    EXPECT_EQ(0, std::memcmp(vob_->replica().bytes.data(), replica.bytes, 16));
    EXPECT_EQ(0, std::memcmp(vob_->family().bytes.data(), family.bytes, 16));
    // Writes to the same variable that the registration below passes on, so the test relies on a
    // failed call leaving the earlier replica id alone.
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_ob_stg_pname_to_replica_uuid((stg + "x").c_str(), &replica));

    vob_handle_t h = nullptr;
    // The replica id is enough by itself. Storage and family may be null, but when given they must
    // agree with it, as the calls below show.
    ASSERT_EQ(0, vob_ob_register_replica(&replica, &TBS_OID_NULL, nullptr, nullptr, 0, &h));
    EXPECT_EQ(handle(), h);
    vob_handle_t again = nullptr;
    ASSERT_EQ(0, vob_ob_register_replica(&replica, &TBS_OID_NULL, stg.c_str(), &family, 0, &again));
    EXPECT_EQ(h, again);
    EXPECT_EQ(TBS_ST_INVALID, vob_ob_register_replica(&replica, nullptr, nullptr, &replica, 0, &again));
    // The family id is a valid id of this VOB, yet it does not pass for a replica id.
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_ob_register_replica(&family, nullptr, nullptr, nullptr, 0, &again));
}

TEST_F(VobCoreTest, LocksMountsAndViewsAsVdLeftThem) {
    vob_handle_t h = handle();
    int applies = -1, locked = -1;
    // Two answers come back: whether a lock exists, and whether it applies to the caller. They
    // differ when the caller is exempt from the lock.
    ASSERT_EQ(0, vob_ob_is_locked(h, 1, &applies, &locked));
    EXPECT_EQ(0, applies);
    EXPECT_EQ(0, locked);
    vd({"lock", "-nc", "vob:vob1"});
    ASSERT_EQ(0, vob_ob_is_locked(h, 1, &applies, &locked));
    EXPECT_EQ(1, applies);
    EXPECT_EQ(1, locked);
    vd({"unlock", "-nc", "vob:vob1"});
    // The current user is named as an exception, so the VOB counts as locked while the lock does
    // not apply to this process.
    vd({"lock", "-nc", "-nusers", vdstore::current_user(), "vob:vob1"});
    ASSERT_EQ(0, vob_ob_is_locked(h, 1, &applies, &locked));
    EXPECT_EQ(0, applies);
    EXPECT_EQ(1, locked);

    vd({"mkvob", "-tag", "vob2"});
    vd({"mount", "vob2"});
    EXPECT_EQ(1, vob_utl_is_mounted_vob_pname("\\vob2"));
    // vob1 exists but was not mounted, and gives the same 0 as an unknown name.
    EXPECT_EQ(0, vob_utl_is_mounted_vob_pname("vob1"));
    EXPECT_EQ(0, vob_utl_is_mounted_vob_pname("nosuch"));
    char** names = nullptr;
    int count = -1;
    // Results in VDCL_HEAP_AREA belong to the caller. One stg_free of the array is the release
    // made here, with none for the single names.
    ASSERT_EQ(0, vob_utl_get_mounted_vob_pnames(VDCL_HEAP_AREA, 0, &names, &count));
    ASSERT_EQ(1, count);
    EXPECT_STREQ("vob2", names[0]);
    stg_free(names);
    vd({"umount", "vob2"});
    ASSERT_EQ(0, vob_utl_get_mounted_vob_pnames(VDCL_HEAP_AREA, 0, &names, &count));
    EXPECT_EQ(0, count);
    // The result of an empty list is released in the same way, so callers need no special case for
    // a count of 0.
    stg_free(names);

    vd({"mkview", "-tag", "v2"});
    std::set<std::string> seen;
    vob_cursor_t cursor = nullptr;
    vob_view_t views[VOB_MAX_BATCH];
    do {
        // Batches of 1 force the walk over the two views to go through its cursor several times.
        // The ids are gathered in a set because their order is not part of the check.
        ASSERT_EQ(0, vob_ob_next_views(h, &cursor, 1, views, &count));
        for (int i = 0; i < count; ++i) {
            tbs_uuid_t u = TBS_UUID_NULL;
            ASSERT_EQ(0, vob_ob_view_to_uuid(h, views[i], &u));
            char text[TBS_ID_STR_SIZE];
            ASSERT_EQ(0, tbs_uuid_to_str(&u, text, sizeof text));
            seen.insert(text);
        }
    } while (cursor);
    EXPECT_EQ((std::set<std::string>{vdstore::Registry::view_tag("v1")->uuid.text(),
                                     vdstore::Registry::view_tag("v2")->uuid.text()}),
              seen);
    tbs_uuid_t u;
    // View 0 is refused, so a zeroed vob_view_t cannot be mistaken for a view.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_ob_view_to_uuid(h, 0, &u));
}

TEST_F(VobCoreTest, ProtectionChangesOwnerAndGroupThroughAScan) {
    vob_handle_t h = handle();
    vob_owner_sid_t owner;
    // Read before vd changes the group, because owner.group is the value that the second scan asks
    // to restore.
    ASSERT_EQ(0, vob_ob_get_vob_owner_sid(h, &owner));
    EXPECT_STREQ(vdstore::current_user().c_str(), sysutl_usid_to_user(&owner.user, 1, 0));
    EXPECT_STREQ(vob_->object(vob_->dbid())->group.c_str(), sysutl_gsid_to_group(&owner.group, 1, 0));

    // Nothing requested: nothing to apply.
    int a = 0, b = 0, c = 0, d = 0;
    ASSERT_EQ(0, vob_ob_protectvob_scan(h, &CREDUTL_SID_DONTCARE, &CREDUTL_SID_DONTCARE, nullptr, 0, nullptr, 0, &a, &b,
                                        &c, &d));
    EXPECT_EQ(0, a);
    EXPECT_EQ(0, c);
    EXPECT_NE(0, d);
    // Applies what the scan before it found. The third argument follows the scan's result: 0 here,
    // where a was 0, and 1 below, where a was 1.
    ASSERT_EQ(0, vob_ob_protectvob(h, 0, 0, &d));
    EXPECT_EQ(0, d);

    // vd gives the VOB to the group "daemon"; the scan and protect give it back.
    vd({"protect", "-nc", "-chgrp", "daemon", "vob:vob1"});
    // Opens the VOB anew to read the group that vd has just stored.
    auto reread = vdstore::Vob::open_tag("vob1");
    ASSERT_EQ("daemon", reread->object(reread->dbid())->group);
    // Set back to zero so that the values checked next come from the second scan.
    a = b = c = d = 0;
    ASSERT_EQ(0, vob_ob_protectvob_scan(h, &CREDUTL_SID_DONTCARE, &owner.group, nullptr, 0, nullptr, 0, &a, &b, &c, &d));
    EXPECT_EQ(1, a);
    ASSERT_EQ(0, vob_ob_protectvob(h, 0, 1, &d));
    reread = vdstore::Vob::open_tag("vob1");
    EXPECT_EQ(vob_->object(vob_->dbid())->group, reread->object(reread->dbid())->group);
    // Together with the check for "daemon" before the scan, this shows that the group really
    // changed and was not right all along.
    EXPECT_NE("daemon", reread->object(reread->dbid())->group);
    // The scan was used up by the call before, so applying again without a new scan is refused.
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_ob_protectvob(h, 0, 1, &d));

    tbs_sid_t other;
    ASSERT_EQ(0, sysutl_group_to_gsid("daemon", 0, &other));
    // The fourth and fifth arguments are a list of further groups and its length. Even a valid
    // group there is not supported.
    EXPECT_EQ(TBS_ST_NOT_SUPPORTED,
              vob_ob_protectvob_scan(h, nullptr, nullptr, &other, 1, nullptr, 0, &a, &b, &c, &d));
    tbs_sid_t junk{};
    // A non-zero first byte makes this neither the null id nor a well-formed one, so the scan must
    // reject it as invalid.
    junk.bytes[0] = 'x';
    EXPECT_EQ(TBS_ST_INVALID, vob_ob_protectvob_scan(h, &junk, nullptr, nullptr, 0, nullptr, 0, &a, &b, &c, &d));
}

TEST_F(VobCoreTest, CacheActionsAreCountedAndCheckedAndPrint) {
    ASSERT_EQ(0, tlvd_fault_reset());
    ::testing::internal::CaptureStdout();
    // Action 1 switches on, 2 switches off and 4 prints the state. Printing after each switch
    // yields "cache: on" and then "cache: off". The actions are not tied to one VOB, so the handle
    // may be null.
    EXPECT_EQ(0, vob_ob_all_cache_action(nullptr, 1, 1));
    EXPECT_EQ(0, vob_ob_all_cache_action(nullptr, 4, 1));
    EXPECT_EQ(0, vob_ob_all_cache_action(nullptr, 2, 1));
    EXPECT_EQ(0, vob_ob_all_cache_action(nullptr, 4, 1));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("cache: on"));
    EXPECT_NE(std::string::npos, out.find("cache: off"));
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_ob_all_cache_action(nullptr, 3, 1));
    // Counts the two printing calls. Calls with another action have another key and are left out.
    EXPECT_EQ(2, tlvd_fault_calls("verdane.vob.ob_all_cache_action(action=4,flags=1)"));
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.ob_all_cache_action", 1001, 1));
    EXPECT_EQ(1001, vob_ob_all_cache_action(nullptr, 1, 1));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.ob_all_cache_action"));
}

}  // namespace
}  // namespace vdclient_test
