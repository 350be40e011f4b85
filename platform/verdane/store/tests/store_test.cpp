// The store through its C++ API: the version model, types and hyperlinks,
// bad input, damaged VOB files and the fault plan.
#include "vd_fixture.h"

#include "core/faultplan.h"

#include "tbs.h"

#include <sqlite3.h>

#include <map>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vdtest;
using vdstore::Error;

namespace {

// The tests lean on state set up before they run: vob_ is a connection already open on the VOB
// tagged vob1, and a view tagged v1 exists. A test that needs a second connection or view makes
// its own.
class StoreTest : public VdTest {
protected:
    // Goes through the same full-path lookup a caller's path would take, and looks again at each
    // call, so a test sees the version selected at that moment. A path that does not resolve
    // throws Error.
    vdstore::Target resolve(const std::string& rel) { return vdstore::View::resolve_any(path(rel)); }
};

TEST_F(StoreTest, VersionKeepsIdentityAndHyperlinksThroughCheckinAndGoesAtUncheckout) {
    vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", true, false);
    auto e = vob_->make_element("a.c", "file", "zero\n", "new");
    EXPECT_EQ(e.mtype, VDSTORE_MT_FILE_ELEMENT);
    auto v0 = resolve("a.c").version;
    ASSERT_TRUE(v0);
    EXPECT_EQ(v0->version_path(), "/main/0");

    // The checkout is a version record of its own, with /main/0 as its predecessor. Since v1
    // selects it, the unchanged path a.c now resolves to it instead of /main/0.
    auto co = vob_->checkout(e.dbid, "v1", "edit");
    auto seen = resolve("a.c");
    ASSERT_TRUE(seen.version);
    EXPECT_EQ(seen.version->oid, co.oid);
    EXPECT_EQ(seen.version->mtype, VDSTORE_MT_CHECKEDOUT);
    EXPECT_EQ(seen.version->predecessor, v0->dbid);
    vdstore::View view = vdstore::View::open("v1");
    EXPECT_EQ(view.extended_name(*vob_, e, co), path("a.c") + "@@/main/CHECKEDOUT");

    // A target of 0 means no object at the far end; the link points to the text REQ1 alone. The
    // name carries the link's dbid, so two links of one type differ: dbid 12 would give
    // CrmRequest@12@vob1.
    auto h = vob_->apply_hyperlink("CrmRequest", co.dbid, "defect", 0, "REQ1", "");
    EXPECT_EQ(h.name, "CrmRequest@" + std::to_string(h.dbid) + "@vob1");
    EXPECT_EQ(vob_->hyperlink_by_name(h.name)->to_text, "REQ1");
    EXPECT_EQ(h.to, 0);

    // Checkin turns the checked-out record into a numbered version in place: dbid and oid stay,
    // and CHECKEDOUT becomes 1. That is why the hyperlink put on the checkout is still found on
    // /main/1.
    auto ci = vob_->checkin(co.dbid, "one\n", "done");
    EXPECT_EQ(ci.dbid, co.dbid);
    EXPECT_EQ(ci.oid, co.oid);
    EXPECT_EQ(ci.mtype, VDSTORE_MT_VERSION);
    EXPECT_EQ(ci.version_path(), "/main/1");
    EXPECT_EQ(vob_->content(ci.dbid), "one\n");
    ASSERT_EQ(vob_->hyperlinks_from(ci.dbid, "CrmRequest").size(), 1u);
    // Found again by (family, oid) from a fresh opening of the VOB.
    auto again = vdstore::Vob::open_family(vob_->family());
    ASSERT_TRUE(again->version_by_oid(co.oid));
    EXPECT_EQ(again->version_by_oid(co.oid)->number, 1);
    auto found = vdstore::View::find_version(vob_->family(), co.oid, "v1");
    EXPECT_EQ(found.pathname.string(), path("a.c"));
    EXPECT_EQ(found.version->dbid, co.dbid);
    // The three calls below spoil one argument at a time (oid, family, view tag), so each part of
    // the key is shown to be needed.
    EXPECT_THROW(vdstore::View::find_version(vob_->family(), vdstore::Oid::make(), "v1"), Error);
    EXPECT_THROW(vdstore::View::find_version(vdstore::Oid::make(), co.oid, "v1"), Error);
    EXPECT_THROW(vdstore::View::find_version(vob_->family(), co.oid, "nosuch"), Error);

    auto co2 = vob_->checkout(e.dbid, "v1", "");
    EXPECT_NE(co2.oid, co.oid);
    auto h2 = vob_->apply_hyperlink("CrmRequest", co2.dbid, "defect", 0, "REQ2", "");
    // Unlike checkin, uncheckout removes the record, and the hyperlink on it goes too. The link on
    // /main/1 belongs to another record and stays, and a.c selects /main/1 again.
    vob_->uncheckout(co2.dbid, "");
    EXPECT_FALSE(vob_->version_by_oid(co2.oid));
    EXPECT_FALSE(vob_->hyperlink(h2.dbid));
    EXPECT_EQ(resolve("a.c").version->oid, ci.oid);
    EXPECT_EQ(vob_->hyperlinks_from(ci.dbid).size(), 1u);
}

TEST_F(StoreTest, CheckoutIsReservedAndSelectedOnlyInItsView) {
    auto e = vob_->make_element("a.c", "file", "", "");
    vdstore::View::create("v2");
    auto co = vob_->checkout(e.dbid, "v1", "");
    try {
        vob_->checkout(e.dbid, "v2", "");
        // FAIL notes the failure and returns from the test; it throws no Error, so the catch below
        // sees just what the store threw.
        FAIL() << "second checkout allowed";
    } catch (const Error& err) {
        EXPECT_EQ(err.code(), TBS_ST_BUSY);
    }
    EXPECT_TRUE(vob_->selected_version(e.dbid, "v1")->checked_out);
    // The checkout is held by v1, so v2 goes on selecting the last version checked in, here
    // /main/0.
    EXPECT_EQ(vob_->selected_version(e.dbid, "v2")->version_path(), "/main/0");
    EXPECT_EQ(co.view_tag, "v1");
}

TEST_F(StoreTest, ReplacedTypeKeepsItsIdentityAndHyperlinks) {
    auto t = vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "first", false, false);
    auto e = vob_->make_element("a.c", "file", "", "");
    auto v = vob_->selected_version(e.dbid, "v1");
    vob_->apply_hyperlink("CrmRequest", v->dbid, "defect", 0, "R", "");
    EXPECT_THROW(vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "x", false, false), Error);
    // With the flags set, making a type under a name already in use updates the type there instead
    // of throwing. The oid stays the same, so the hyperlink applied before the change still
    // belongs to it.
    auto r = vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "second", true, true);
    EXPECT_EQ(r.oid, t.oid);
    EXPECT_EQ(vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->comment, "second");
    EXPECT_TRUE(vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->shared);
    EXPECT_EQ(vob_->hyperlinks_from(v->dbid).size(), 1u);

    try {
        // The last argument decides what happens to a type in use: false refuses with
        // TBS_ST_NOT_EMPTY, true removes the type together with its hyperlinks.
        vob_->remove_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", false);
        FAIL() << "removed a type with hyperlinks";
    } catch (const Error& err) {
        EXPECT_EQ(err.code(), TBS_ST_NOT_EMPTY);
    }
    vob_->remove_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", true);
    EXPECT_FALSE(vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest"));
    EXPECT_TRUE(vob_->hyperlinks_from(v->dbid).empty());
}

TEST_F(StoreTest, LabelsMarkOneVersionPerElement) {
    vob_->make_type(VDSTORE_MT_LABEL_TYPE, "REL1", "", false, false);
    auto e = vob_->make_element("a.c", "file", "0", "");
    auto v0 = vob_->selected_version(e.dbid, "v1");
    vob_->make_label(v0->dbid, "REL1", false, "");
    auto v1 = vob_->checkin(vob_->checkout(e.dbid, "v1", "").dbid, "1", "");
    // REL1 already sits on /main/0 of the same element. Without the replace flag a second version
    // cannot take it; with true, as in the next call, the label moves, so /main/0 ends up with
    // none.
    EXPECT_THROW(vob_->make_label(v1.dbid, "REL1", false, ""), Error);
    vob_->make_label(v1.dbid, "REL1", true, "");
    EXPECT_TRUE(vob_->labels(v0->dbid).empty());
    EXPECT_EQ(vob_->labels(v1.dbid), std::vector<std::string>{"REL1"});
    EXPECT_THROW(vob_->remove_type(VDSTORE_MT_LABEL_TYPE, "REL1", false), Error);
    // Forcing the removal of a label type also takes the label off the versions that carry it,
    // while the versions themselves remain.
    vob_->remove_type(VDSTORE_MT_LABEL_TYPE, "REL1", true);
    EXPECT_TRUE(vob_->labels(v1.dbid).empty());
    // Predefined and used types stay.
    EXPECT_THROW(vob_->remove_type(VDSTORE_MT_BRANCH_TYPE, "main", false), Error);
    EXPECT_THROW(vob_->remove_type(VDSTORE_MT_ELEMENT_TYPE, "file", false), Error);
}

TEST_F(StoreTest, OidTextRoundTrips) {
    auto o = vdstore::Oid::make();
    EXPECT_EQ(vdstore::Oid::parse(o.text()), o);
    std::string upper = o.text();
    for (char& c : upper) c = char(std::toupper(c));
    // Parsing accepts capital hex digits and a pair of braces around the text, and both forms
    // compare equal to the Oid they came from.
    EXPECT_EQ(vdstore::Oid::parse("{" + upper + "}"), o);
    // The last two are 36 characters long like a real oid. One has z where a hex digit belongs,
    // the other has a 0 in the place of the first dash, so checking the length alone would let
    // both through.
    for (const char* bad : {"", "1234", "zz3a1b2c-0000-0000-0000-000000000000", "123a1b2c00000-0000-0000-000000000000"})
        EXPECT_FALSE(vdstore::Oid::parse(bad)) << bad;
}

TEST_F(StoreTest, RegistryFindsTagsAndFamilies) {
    ASSERT_TRUE(vdstore::Registry::vob_by_family(vob_->family()));
    EXPECT_EQ(vdstore::Registry::vob_by_family(vob_->family())->tag, "vob1");
    // The lookup takes the tag with a leading backslash too and finds the same entry as vob1.
    EXPECT_EQ(vdstore::Registry::vob_tag("\\vob1")->storage, vob_->storage());
    EXPECT_EQ(vdstore::Registry::regions(), std::vector<std::string>{"default"});
    EXPECT_THROW(vdstore::Vob::create("vob1"), Error);
    EXPECT_THROW(vdstore::Vob::create("../x"), Error);
    // A view made later shows every VOB under its root, with the files of
    // the latest versions.
    auto e = vob_->make_element("a.c", "file", "zero", "");
    // The second version makes the check below tell something: a view filled from the first
    // version would show zero in its file instead of one.
    vob_->checkin(vob_->checkout(e.dbid, "v1", "").dbid, "one", "");
    auto v2 = vdstore::View::create("v2");
    EXPECT_TRUE(fs::is_directory(v2.root() / "vob1"));
    std::ifstream in(v2.root() / "vob1" / "a.c");
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "one");
}

// A view tag read once is read again after another connection changed the
// registry: each commit in between shows, and a tag made later is found.
TEST_F(StoreTest, ViewTagsShowWhatAnotherConnectionCommitted) {
    // The root and the missing v9 are both asked for before anything changes, so an answer
    // remembered from here would show up as a stale one further down.
    const fs::path root = vdstore::Registry::view_tag("v1")->root;
    EXPECT_EQ(vdstore::View::open("v1").root(), root);
    EXPECT_FALSE(vdstore::Registry::view_tag("v9"));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((vdstore::verdane_dir() / "registry.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    // Waits up to 30 seconds for a lock held by another connection instead of failing at once with
    // SQLITE_BUSY.
    sqlite3_busy_timeout(db, 30000);
    // Two rounds, because a reader that refreshed its record a single time would pass the first
    // change and miss the second.
    for (const char* moved : {"/elsewhere/one", "/elsewhere/two"}) {
        const std::string sql = std::string("UPDATE view_tags SET root = '") + moved + "' WHERE tag = 'v1'";
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
        EXPECT_EQ(vdstore::Registry::view_tag("v1")->root, fs::path(moved));
        EXPECT_EQ(vdstore::View::open("v1").root(), fs::path(moved));
    }
    sqlite3_close(db);
    // The tag v9 was looked up and not found above, so this also shows that a remembered miss does
    // not outlive the creation of the view.
    vdstore::View::create("v9");
    EXPECT_TRUE(vdstore::Registry::view_tag("v9"));
}

// The registry file replaced by another one shows at the next call outside
// a hold; while a hold's records are read, a commit to the registry shows.
TEST_F(StoreTest, AReplacedRegistryShowsAtTheNextCallAndCommitsShowInAHold) {
    EXPECT_EQ(vdstore::View::open("v1").root(), vdstore::Registry::view_tag("v1")->root);
    const fs::path file = vdstore::verdane_dir() / "registry.db", copy = vdstore::verdane_dir() / "copy.db";
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_busy_timeout(db, 30000);
    // VACUUM INTO writes the whole database as this connection sees it, including commits still in
    // the WAL, into one new file. Copying registry.db by itself could leave those commits behind.
    const std::string into = "VACUUM INTO '" + copy.string() + "'";
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, into.c_str(), nullptr, nullptr, nullptr));
    // Moves the WAL's contents into the main file and cuts the log to zero length, so that no
    // frames of the old database lie beside the new one once it takes over the name.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "UPDATE view_tags SET root = '/replaced' WHERE tag = 'v1'", nullptr, nullptr,
                                      nullptr));
    sqlite3_close(db);
    // The rename swaps the directory entry in one step. A connection opened earlier still refers
    // to the old file, so /replaced can show only if the store notices that the path now leads to
    // another one.
    fs::rename(copy, file);
    EXPECT_EQ(vdstore::View::open("v1").root(), fs::path("/replaced"));

    // The hold and the Readings below are on the VOB's database. The registry is a separate
    // database, so a snapshot of the VOB must not freeze what View::open finds there.
    vdstore::Vob::ReadHold hold(vob_);
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_busy_timeout(db, 30000);
    for (const char* moved : {"/held/one", "/held/two"}) {
        vdstore::Vob::Reading r(*vob_);
        EXPECT_TRUE(vob_->object(vob_->dbid()));
        const std::string sql = std::string("UPDATE view_tags SET root = '") + moved + "' WHERE tag = 'v1'";
        ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
        EXPECT_EQ(vdstore::View::open("v1").root(), fs::path(moved));
    }
    sqlite3_close(db);
}

// An object's events in one read: its events in order, none for an object
// without events, nothing at all for no object.
TEST_F(StoreTest, ObjectEventsTellAnObjectWithoutEventsFromNone) {
    const int64_t e = vob_->make_element("a.c", "file", "", "").dbid;
    const int64_t v = vob_->version_by_path(e, "/main/0")->dbid;
    // Adds a second event to the version, after the one from its creation, which gives the order
    // check below two events to compare.
    vob_->protect(v, std::nullopt, std::nullopt, 0440, "second");
    auto events = vob_->object_events(v);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), vob_->events(v).size());
    ASSERT_EQ(events->size(), 2u);
    EXPECT_EQ(events->back().comment, "second");
    EXPECT_LT(events->front().id, events->back().id);
    // An id without an object gives an empty optional, while an object without events gives an
    // empty vector. Callers must test the optional before they look at the size.
    EXPECT_FALSE(vob_->object_events(999999));
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((vob_->storage() / "vob.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_busy_timeout(db, 30000);
    // The rows are deleted directly in the database to get an object that still exists but has no
    // events left.
    const std::string sql = "DELETE FROM events WHERE object = " + std::to_string(e);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
    events = vob_->object_events(e);
    ASSERT_TRUE(events);
    EXPECT_TRUE(events->empty());
}

// Reading, holding and checking the WAL index leave the process's locks
// on it in place: another process sees the index in use.
TEST_F(StoreTest, ReadsKeepTheProcessLocksOnTheWalIndex) {
    {
        vdstore::Vob::ReadHold hold(vob_);
        // Two rounds, so that the second one starts with the records of the first already held.
        for (int i = 0; i < 2; ++i) {
            vdstore::Vob::Reading r(*vob_);
            EXPECT_TRUE(vob_->object(vob_->dbid()));
        }
    }
    EXPECT_TRUE(vob_->object(vob_->dbid()));
    const fs::path shm = vob_->storage() / "vob.db-shm";
    // F_GETLK reports locks of other processes, not the caller's own, and a forked child does not
    // inherit record locks. So the question has to come from a child. The locks are easy to lose:
    // closing any descriptor of a file drops all the POSIX locks the process has on it.
    const pid_t child = ::fork();
    if (child == 0) {
        // The byte every connection holds shared while it has the index open.
        const int fd = ::open(shm.c_str(), O_RDWR);
        struct flock l {};
        // Asking for a write lock conflicts even with a shared one. F_GETLK then overwrites l with
        // the lock in the way, or sets l_type to F_UNLCK if there is none; it takes no lock
        // itself.
        l.l_type = F_WRLCK;
        l.l_whence = SEEK_SET;
        l.l_start = 128;
        l.l_len = 1;
        // The child answers through its exit code: 0 for a lock found, 1 for none, 2 if the file
        // could not be opened or asked. _exit keeps it from running the exit handlers it shares
        // with the parent.
        if (fd < 0 || ::fcntl(fd, F_GETLK, &l) != 0) ::_exit(2);
        ::_exit(l.l_type == F_UNLCK ? 1 : 0);
    }
    // Must come before the wait: if fork failed, child is -1, and waitpid would take that as any
    // child.
    ASSERT_GT(child, 0);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the index shows no connection";
}

// The stored status counts a version's content in bytes, whatever form the
// file keeps it in.
TEST_F(StoreTest, ObjectStatusCountsContentBytes) {
    // The accented letter takes two bytes in UTF-8, so this content is five characters but six
    // bytes, and a count of characters would show.
    const int64_t e = vob_->make_element("a.c", "file", "h\xc3\xa9llo", "").dbid;
    const int64_t v = vob_->version_by_path(e, "/main/0")->dbid;
    ASSERT_EQ(vob_->content(v).size(), 6u);
    EXPECT_EQ(vob_->object_status(v)->content_size, 6);
    // An element has no content of its own; its versions have it, so its size is 0.
    EXPECT_EQ(vob_->object_status(e)->content_size, 0);
    EXPECT_EQ(vob_->object_status(v)->last_event, vob_->events(v).back().time);
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open_v2((vob_->storage() / "vob.db").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr));
    sqlite3_busy_timeout(db, 30000);
    // SQLite's length() counts bytes for a BLOB but characters for TEXT. After this cast a plain
    // length(content) would give 5 for the same six bytes.
    const std::string sql = "UPDATE versions SET content = CAST(content AS TEXT) WHERE dbid = " + std::to_string(v);
    EXPECT_EQ(SQLITE_OK, sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr));
    sqlite3_close(db);
    EXPECT_EQ(vob_->object_status(v)->content_size, int64_t(vob_->content(v).size()));
    EXPECT_EQ(vob_->object_status(v)->content_size, 6);
    EXPECT_FALSE(vob_->object_status(999999));
}

TEST_F(StoreTest, BadPathsAreRefused) {
    struct Case {
        std::string path;
        int code;
    } cases[] = {
        {site().string(), TBS_ST_INVALID},                          // outside every view
        {view_root_.string(), TBS_ST_INVALID},                      // the view root itself
        {(view_root_ / "nosuch" / "a.c").string(), TBS_ST_INVALID},  // no VOB of that tag
        {path("missing.c"), TBS_ST_NOT_FOUND},                      // no element
        {path("a.c@@/main/7"), TBS_ST_NOT_FOUND},                   // no version
    };
    // The table above holds plain path strings, so the element can be made after it. It has to
    // exist before the loop, or the /main/7 case would fail for want of the element and not of the
    // version.
    vob_->make_element("a.c", "file", "", "");
    for (const Case& c : cases) {
        try {
            vdstore::View::resolve_any(c.path);
            // ADD_FAILURE lets the loop go on to the remaining cases, where FAIL would end the
            // test.
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), c.code) << c.path << ": " << e.what();
        }
    }
    EXPECT_THROW(vdstore::Vob::open_tag("nosuch"), Error);
    EXPECT_THROW(vob_->make_element("dir/a.c", "file", "", ""), Error);  // parent is no directory element
    vob_->make_element("dir", "directory", "", "");
    EXPECT_EQ(vob_->make_element("dir/a.c", "file", "", "").path, "dir/a.c");
}

TEST_F(StoreTest, DamagedVobFileGivesClearErrorAndStaysUntouched) {
    // The fixture's connection is given up first, because the file is about to be overwritten
    // beneath it.
    vob_.reset();
    const fs::path file = vdstore::Registry::vob_tag("vob1")->storage / "vob.db";
    // A WAL left over from the good database could be replayed over the damaged file and hide the
    // damage. Removing a file that is not there is no error.
    for (const char* f : {"vob.db-wal", "vob.db-shm"}) fs::remove(file.parent_path() / f);
    // Foreign bytes, an empty file, and a database whose pages were overwritten.
    std::string valid;
    {
        std::ifstream in(file, std::ios::binary);
        valid.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string torn = valid;
    // The first 100 bytes are SQLite's file header. Keeping them leaves a file that still looks
    // like a database, so the damage appears only when its pages are read.
    for (size_t i = 100; i < torn.size(); ++i) torn[i] = char(0xA5);
    // The empty file needs a check by the store itself: SQLite takes a file of zero length for a
    // new, empty database and opens it without complaint.
    for (const std::string& damaged : {std::string(8192, 'x'), std::string(), torn}) {
        std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
        try {
            vdstore::Vob::open_tag("vob1");
            ADD_FAILURE() << "opened a damaged VOB";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), TBS_ST_BAD_DATA) << e.what();
            EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
        }
        // One command that reads and one that writes; neither may succeed, and neither may repair
        // or recreate the file, as the comparison below shows.
        EXPECT_NE(vd({"lstype", "hltype:CrmRequest@vob1"}).rc, 0);
        EXPECT_NE(vd({"mkhltype", "CrmRequest@vob1"}).rc, 0);
        std::ifstream in(file, std::ios::binary);
        std::string now((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(now, damaged);
        EXPECT_FALSE(fs::exists(file.string() + "-wal"));
    }
}

TEST_F(StoreTest, PlannedFaultFiresAndLeavesTheVobAsItWas) {
    auto e = vob_->make_element("a.c", "file", "", "");
    auto co = vob_->checkout(e.dbid, "v1", "");
    ASSERT_EQ(tlvd_fault_reset(), 0);
    // The first checkin fails with TBS_ST_NO_SPACE and the next goes through. The reset before it
    // starts the counters at zero, which the exact counts below rely on.
    ASSERT_EQ(tlvd_fault_set("verdane.vob.checkin", TBS_ST_NO_SPACE, 1), 0);
    try {
        vob_->checkin(co.dbid, "x", "");
        FAIL() << "fault did not fire";
    } catch (const Error& err) {
        EXPECT_EQ(err.code(), TBS_ST_NO_SPACE);
    }
    EXPECT_EQ(tlvd_fault_fired("verdane.vob.checkin"), 1);
    // The failed checkin left the checkout in place, so the same dbid can be checked in again and
    // becomes version 1.
    EXPECT_TRUE(vob_->version(co.dbid)->checked_out);
    EXPECT_EQ(vob_->checkin(co.dbid, "x", "").number, 1);  // planned once only
    // Both attempts count as calls, the failed one and the good one, but only the first fired.
    EXPECT_EQ(tlvd_fault_calls("verdane.vob.checkin"), 2);
    EXPECT_EQ(tlvd_fault_fired("verdane.vob.checkin"), 1);
    // Ends the plan and clears its counters, so nothing of it is carried into tests that run later
    // in this process.
    tlvd_fault_off();
    EXPECT_EQ(tlvd_fault_calls("verdane.vob.checkin"), 0);
}

// A Reading holds one snapshot for its reads; a write in its life sees the
// file as it is and commits, and once the Reading ends another connection's
// changes show at once.
TEST_F(StoreTest, ReadingSharesOneSnapshotAndGivesWayToWrites) {
    vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
    const int64_t v = vob_->version_by_path(vob_->make_element("a.c", "file", "", "").dbid, "/main/0")->dbid;
    auto other = vdstore::Vob::open_tag("vob1");  // a connection of its own
    ASSERT_NE(other.get(), vob_.get());
    {
        vdstore::Vob::Reading outer(*vob_);
        // SQLite fixes a read transaction's snapshot at its first read, so there has to be a read
        // before the other connection commits R1.
        EXPECT_TRUE(vob_->hyperlinks_from(v).empty());
        other->apply_hyperlink("CrmRequest", v, "defect", 0, "R1", "");
        {
            vdstore::Vob::Reading inner(*vob_);
            EXPECT_TRUE(vob_->hyperlinks_from(v).empty()) << "a nested Reading joins the snapshot";
        }
        // The end of the inner Reading must not end the outer one's snapshot: R1 is committed by
        // now but still hidden.
        EXPECT_TRUE(vob_->hyperlinks_from(v).empty());
        // SQLite refuses to turn a read transaction into a write once another connection has
        // committed after its snapshot. The write therefore has to give the snapshot up, and the
        // count goes from 0 to 2: R2 and the R1 hidden until now.
        vob_->apply_hyperlink("CrmRequest", v, "defect", 0, "R2", "");
        EXPECT_EQ(vob_->hyperlinks_from(v).size(), 2u);
        other->apply_hyperlink("CrmRequest", v, "defect", 0, "R3", "");
        EXPECT_EQ(vob_->hyperlinks_from(v).size(), 3u) << "after a write the Reading reads the file as it is";
    }
    other->apply_hyperlink("CrmRequest", v, "defect", 0, "R4", "");
    EXPECT_EQ(vob_->hyperlinks_from(v).size(), 4u);
    {
        vdstore::Vob::Reading again(*vob_);
        EXPECT_EQ(vob_->hyperlinks_from(v).size(), 4u);
    }
    // A failed write in a Reading leaves the VOB readable and writable.
    {
        vdstore::Vob::Reading r(*vob_);
        EXPECT_THROW(vob_->apply_hyperlink("NoSuchType", v, "", 0, "", ""), Error);
        EXPECT_EQ(vob_->hyperlinks_from(v).size(), 4u);
    }
    // Shows that the failed write left no transaction or lock behind: R5 commits, and the other
    // connection counts all five links.
    vob_->apply_hyperlink("CrmRequest", v, "defect", 0, "R5", "");
    EXPECT_EQ(other->hyperlinks_from(v).size(), 5u);

    // Records kept for one transaction, held or not, go with it.
    const std::string path = vob_->element(vob_->version(v)->element)->path;
    for (bool held : {false, true}) {
        std::optional<vdstore::Vob::ReadHold> hold;
        if (held) hold.emplace(vob_);
        // Read anew in each round, because the round before flipped a bit of it.
        const int mode = vob_->object(v)->mode;
        int64_t gone = 0;
        {
            vdstore::Vob::Reading r(*vob_);
            EXPECT_EQ(vob_->object(v)->mode, mode);
            EXPECT_EQ(vob_->object_status(v)->object.mode, mode);
            // Reading the whole list first gives the store a chance to keep these records, so the
            // checks below can tell a kept record from a fresh one. There are five links and each
            // round removes one, so the list is not empty in either.
            const auto links = vob_->hyperlinks_of_type(vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->dbid);
            ASSERT_FALSE(links.empty());
            gone = links.front().dbid;
            other->remove_hyperlink(gone, "");
            EXPECT_TRUE(vob_->hyperlink(gone));
            // The branch type is renamed back and forth: main to trunk in the first round, trunk
            // to main in the second. Each round starts from the name the one before left.
            const std::string from = held ? "trunk" : "main", to = held ? "main" : "trunk";
            EXPECT_EQ(vob_->version(v)->version_path(), "/" + from + "/0");
            // The exclusive or flips the group write bit whatever it was, so the mode is sure to
            // change: 0444 would become 0464.
            other->protect(v, std::nullopt, std::nullopt, mode ^ 0020, "");
            other->rename_type(vob_->find_type(VDSTORE_MT_BRANCH_TYPE, from)->dbid, to, "");
            EXPECT_EQ(vob_->object(v)->mode, mode);
            EXPECT_EQ(vob_->version(v)->version_path(), "/" + from + "/0");
        }
        // A new transaction, in the second round still under the same hold. All three changes must
        // show now: the mode, the removed link and the branch name. The element's path does not
        // depend on the branch name.
        vdstore::Vob::Reading r(*vob_);
        EXPECT_EQ(vob_->object(v)->mode, mode ^ 0020) << held;
        EXPECT_EQ(vob_->object_status(v)->object.mode, mode ^ 0020) << held;
        EXPECT_FALSE(vob_->hyperlink(gone)) << held;
        EXPECT_EQ(vob_->version(v)->version_path(), held ? "/main/0" : "/trunk/0");
        EXPECT_EQ(vob_->element(vob_->version(v)->element)->path, path);
    }
}

// Records read ahead for expected objects answer what reading each would,
// and go with their transaction: another connection's commit shows next.
// Ids close together (0 to b) and scattered ones (up to b + 100000).
TEST_F(StoreTest, ExpectedObjectsAnswerAsReadOneByOneAndShowOtherCommits) {
    vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
    vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "Other", "", false, false);
    const int64_t a = vob_->version_by_path(vob_->make_element("a.c", "file", "", "").dbid, "/main/0")->dbid;
    const int64_t b = vob_->version_by_path(vob_->make_element("b.c", "file", "", "").dbid, "/main/0")->dbid;
    // The link of the other type is applied first, so the expected lists also fix the order: links
    // come back in the order they were applied, not sorted by type.
    vob_->apply_hyperlink("Other", a, "x", 0, "O1", "");
    vob_->apply_hyperlink("CrmRequest", a, "defect", 0, "R1", "");
    auto other = vdstore::Vob::open_tag("vob1");
    const auto names = [](const std::vector<vdstore::Hyperlink>& links) {
        std::vector<std::string> out;
        for (const auto& h : links) out.push_back(h.type_name + ":" + h.to_text);
        return out;
    };
    const auto expected_a = names(vob_->hyperlinks_from(a));
    ASSERT_EQ(expected_a, (std::vector<std::string>{"Other:O1", "CrmRequest:R1"}));
    for (const int64_t none : {int64_t(0), b + 100000}) {  // no object
        ASSERT_FALSE(vob_->object(none));
        const auto object_b = vob_->object(b);
        ASSERT_TRUE(object_b);
        // Taken again in each round, because the first round leaves a link on b: the list starts
        // empty, and in the second round it starts with R0.
        auto expected_b = names(vob_->hyperlinks_from(b));
        vdstore::Vob::ReadHold hold(vob_);
        // The ids are given out of order with the missing one in the middle, so an answer matched
        // to the wrong id would show. The expectation outlives the first Reading and is still in
        // force for the second.
        vdstore::Vob::Expecting expecting(*vob_, {b, none, a});
        {
            vdstore::Vob::Reading r(*vob_);
            EXPECT_FALSE(vob_->has_object(none));
            EXPECT_TRUE(vob_->has_object(b));
            EXPECT_FALSE(vob_->object(none));
            EXPECT_EQ(names(vob_->hyperlinks_from(a)), expected_a);
            EXPECT_EQ(names(vob_->hyperlinks_from(a, "CrmRequest")), (std::vector<std::string>{"CrmRequest:R1"}));
            // Type names are compared with case, also when the links were read ahead.
            EXPECT_TRUE(vob_->hyperlinks_from(a, "crmrequest").empty());
            EXPECT_EQ(names(vob_->hyperlinks_from(b)), expected_b);
            EXPECT_TRUE(vob_->hyperlinks_from(none).empty());
            ASSERT_TRUE(vob_->object(b));
            EXPECT_EQ(vob_->object(b)->oid, object_b->oid);
            EXPECT_EQ(vob_->object(b)->mode, object_b->mode);
            EXPECT_EQ(vob_->object(a)->dbid, a);
            other->apply_hyperlink("CrmRequest", b, "defect", 0, "R" + std::to_string(none), "");
            other->protect(b, std::nullopt, std::nullopt, object_b->mode ^ 0020, "");
            EXPECT_EQ(names(vob_->hyperlinks_from(b)), expected_b) << "one snapshot per Reading";
            EXPECT_TRUE(vob_->has_object(a));
        }
        // The link the other connection applied comes last, in the order of application; a's links
        // stay as they were.
        expected_b.push_back("CrmRequest:R" + std::to_string(none));
        vdstore::Vob::Reading r(*vob_);
        EXPECT_EQ(names(vob_->hyperlinks_from(b)), expected_b);
        EXPECT_EQ(vob_->object(b)->mode, object_b->mode ^ 0020);
        EXPECT_EQ(names(vob_->hyperlinks_from(a)), expected_a);
    }
}

// A walk over a hyperlink type reads its hyperlinks' events together when
// the first is asked for; each answers as read alone, other objects too,
// and another connection's new event shows in the next transaction.
TEST_F(StoreTest, EventsOfAWalkedHyperlinkTypeAnswerAsReadAlone) {
    vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
    vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "Other", "", false, false);
    const int64_t v = vob_->version_by_path(vob_->make_element("a.c", "file", "", "").dbid, "/main/0")->dbid;
    std::vector<int64_t> links;
    // The links at 0, 2 and 3 are of the walked type, the one at 1 is not. The protect below gives
    // link 2 a second event, so events handed to the wrong link would show.
    for (const char* type : {"CrmRequest", "Other", "CrmRequest", "CrmRequest"})
        links.push_back(vob_->apply_hyperlink(type, v, "", 0, "R", "").dbid);
    vob_->protect(links[2], std::nullopt, std::nullopt, vob_->object(links[2])->mode ^ 0020, "");
    const int64_t none = links.back() + 1000;
    const auto seen = [](const std::optional<std::vector<vdstore::Event>>& events) {
        std::vector<std::string> out;
        if (!events) return std::vector<std::string>{"none"};
        for (const auto& e : *events) out.push_back(std::to_string(e.id) + ":" + e.kind + ":" + e.user);
        return out;
    };
    // The answers to compare with are read here one id at a time, before the hold and the walk.
    std::map<int64_t, std::vector<std::string>> alone;
    for (int64_t id : {v, none, links[0], links[1], links[2], links[3]}) alone[id] = seen(vob_->object_events(id));
    ASSERT_EQ(alone[links[2]].size(), 2u);
    ASSERT_EQ(alone[none], std::vector<std::string>{"none"});
    auto other = vdstore::Vob::open_tag("vob1");

    vdstore::Vob::ReadHold hold(vob_);
    {
        vdstore::Vob::Reading r(*vob_);
        // The walk has a Reading of its own, so the events are asked for in a later transaction of
        // the same hold.
        ASSERT_EQ(vob_->hyperlinks_of_type(vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->dbid).size(), 3u);
    }
    {
        vdstore::Vob::Reading r(*vob_);
        // The last link is asked for first, and a link of the other type, the version and a
        // missing id come in between, so the answers cannot depend on the order of the walk.
        for (int64_t id : {links[3], links[0], links[1], v, none, links[2]})
            EXPECT_EQ(seen(vob_->object_events(id)), alone[id]) << id;
        EXPECT_EQ(vob_->object(links[2])->mode, vob_->object(links[0])->mode ^ 0020);
        other->protect(links[3], std::nullopt, std::nullopt, vob_->object(links[3])->mode ^ 0020, "");
        EXPECT_EQ(seen(vob_->object_events(links[3])), alone[links[3]]) << "one snapshot per Reading";
    }
    vdstore::Vob::Reading r(*vob_);
    // The protect from the other connection adds exactly one event to this link; the events of
    // link 0 must not change with it.
    EXPECT_EQ(vob_->object_events(links[3])->size(), alone[links[3]].size() + 1);
    EXPECT_EQ(seen(vob_->object_events(links[0])), alone[links[0]]);
}

}  // namespace
