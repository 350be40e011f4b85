// The tracking database in one process: schema and package import, field
// changes and their texts, edits, validation, lists, queries, logons and the
// fault plan.
#include "tl_fixture.h"
#include "core/faultplan.h"
#include "core/process.h"

#include <sqlite3.h>

#include <pwd.h>
#include <unistd.h>

#include <algorithm>

using tlstore::Error;
using tlstore::FieldKind;
using tltest::TlTest;

namespace {

// The search is linear and by exact name. The pointer returned points into the record type's own
// fields, so it is good for no longer than the record type the caller holds; an unknown name gives
// null, which callers assert on before reading through it.
const tlstore::FieldDef* find_field(const tlstore::RecordTypeDef& t, const std::string& n) {
    for (const auto& f : t.fields)
        if (f.name == n) return &f;
    return nullptr;
}

// Turns a throwing call into a number that can be compared: the store error's code, or 0 when
// nothing was thrown, so a table of cases can use 0 for success. An exception of another type is
// not caught here and fails the test that called it.
int error_code(const std::function<void()>& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.code();
    }
    return 0;
}

// Expects the stored query text refused with the store's error, nothing else.
void expect_damaged(const std::shared_ptr<tlstore::Database>& db, const std::string& text, const std::string& what) {
    try {
        // The result is dropped, since the throw is what matters. ADD_FAILURE records the failure
        // without throwing by default, so a text that parses is reported and the loops that call
        // this function go on to their next text.
        tlstore::QueryDef::parse(db, text);
        ADD_FAILURE() << what << " parsed";
    } catch (const Error& e) {
        EXPECT_EQ(e.code(), tlstore::kFailed) << what;
        EXPECT_STREQ(e.what(), "A stored query is damaged.") << what;
    } catch (const std::exception& e) {
        // Handlers are tried in order, so the store's own error has to be caught first. Anything
        // that lands here, such as a std::out_of_range leaking from a number conversion, is a
        // failure even though the text was refused.
        ADD_FAILURE() << what << ": " << e.what();
    }
}

}  // namespace

TEST_F(TlTest, NewDatabaseHasTheRequestTypeAndNoPackage) {
    const auto defect = db->record_type("defect");
    // ASSERT rather than EXPECT, because the lines below read through the result and a missing
    // type has to stop the test here.
    ASSERT_TRUE(defect);
    EXPECT_EQ(defect->display_field, "id");
    for (const char* n : {"id", "headline"}) ASSERT_TRUE(find_field(*defect, n)) << n;
    for (const char* n : {"owner", "assign_to"}) {
        const auto* f = find_field(*defect, n);
        ASSERT_TRUE(f) << n;
        EXPECT_EQ(f->kind, FieldKind::Reference);
        EXPECT_EQ(f->ref_type, "users");
    }
    EXPECT_NE(std::find(defect->actions.begin(), defect->actions.end(), "modify"), defect->actions.end());
    ASSERT_TRUE(db->record_type("users"));
    EXPECT_TRUE(find_field(*db->record_type("users"), "login_name"));
    // These absences are the starting point of the import tests: the two types, the field on
    // defect and the package name all have to come from the import.
    EXPECT_FALSE(find_field(*defect, "vd_change_set"));
    EXPECT_FALSE(db->record_type("vd_change_set"));
    EXPECT_FALSE(db->record_type("vd_vob_object"));
    EXPECT_FALSE(db->has_package("verdane"));
}

TEST_F(TlTest, ImportLoadsThePackageOnceAndAtomically) {
    // A failing import (unknown form) leaves nothing behind.
    EXPECT_EQ(error_code([&] { db->import_package(tlstore::parse_package(tltest::package_text()), "defect", "nosuch"); }),
              tlstore::kNotFound);
    // The package text itself is good and the name given last is what fails. If its types stayed
    // behind, the import further down would meet them and could not succeed.
    EXPECT_FALSE(db->record_type("vd_change_set"));
    EXPECT_EQ(error_code([&] { db->import_package(tlstore::parse_package(tltest::package_text()), "nosuch", "defect"); }),
              tlstore::kNotFound);

    import();
    // This import uses the same package text as the two that failed above, so it also proves that
    // those did not record the package name.
    EXPECT_TRUE(db->has_package("verdane"));
    const auto cs = db->record_type("vd_change_set");
    const auto vo = db->record_type("vd_vob_object");
    ASSERT_TRUE(cs && vo);
    ASSERT_EQ(cs->fields.size(), 1u);
    EXPECT_EQ(cs->fields[0].name, "objects");
    EXPECT_EQ(cs->fields[0].kind, FieldKind::ReferenceList);
    EXPECT_EQ(cs->fields[0].ref_type, "vd_vob_object");
    EXPECT_EQ(cs->actions, (std::vector<std::string>{"Add", "Remove"}));
    std::vector<std::string> names;
    for (const auto& f : vo->fields) names.push_back(f.name);
    // Comparing whole vectors pins the order of the fields as well as their names, and any extra
    // field would show up as a difference.
    EXPECT_EQ(names, (std::vector<std::string>{"vob_family_uuid", "object_oid", "name", "dbid"}));
    EXPECT_EQ(find_field(*vo, "dbid")->kind, FieldKind::DbId);
    EXPECT_EQ(vo->actions, (std::vector<std::string>{"Modify"}));
    const auto defect = db->record_type("defect");
    // Besides its own two types, the package changes the existing request type: defect gains a
    // reference field that bears the same name as the type it refers to.
    const auto* ref = find_field(*defect, "vd_change_set");
    ASSERT_TRUE(ref);
    EXPECT_EQ(ref->kind, FieldKind::Reference);
    EXPECT_EQ(ref->ref_type, "vd_change_set");

    // A repeated import is an error, not a silent success. The count on the next line shows that
    // the refused one did not append a second objects field to the type.
    EXPECT_EQ(error_code([&] { import(); }), tlstore::kExists);
    EXPECT_EQ(db->record_type("vd_change_set")->fields.size(), 1u);
}

// Every record type is a table to SQL, with the columns dbid and id of its
// committed records, as the sqlite3 tool sees the database file.
TEST_F(TlTest, RecordTypesAreTablesToSql) {
    import();
    const std::string first = add_defect("One");
    const std::string second = add_defect("Two");
    const std::string version = add_version("oid-1");
    // The entity is kept in a variable to the end of the test, so the record is still under edit
    // while the queries below run. They must show the two committed requests and not this one.
    auto pending = session->create_entity("defect");  // not committed: not listed
    ASSERT_EQ(pending->set_field("headline", "Pending"), "");

    // Runs one select in a separate sqlite3 process on the database file while this process still
    // has it open, so it sees what was committed and not what this connection holds. Error output
    // is merged into the result so that a failed select explains itself in the message. The tool
    // prints one row per line with columns joined by a bar.
    auto sql = [&](const std::string& select) {
        core::ProcessOptions o(SQLITE3_TOOL, {(tlstore::databases_dir() / "demo.tldb").string(), select});
        o.capture_output = true;
        o.merge_error = true;
        const core::ProcessResult r = core::run_process(o);
        EXPECT_EQ(r.exit_code, 0) << select << ": " << r.output;
        return r.output;
    };
    // Takes the expected number from the store itself, so the expectations do not depend on which
    // numbers the records were given.
    const auto dbid = [&](const std::string& type, const std::string& name) {
        return std::to_string(session->get_entity(type, name)->dbid());
    };
    // The expected text puts the first request before the second under an order by dbid, so this
    // also checks that the later record got the higher number.
    EXPECT_EQ(sql("select T1.dbid,T1.id from defect T1 order by T1.dbid"),
              dbid("defect", first) + "|" + first + "\n" + dbid("defect", second) + "|" + second + "\n");
    EXPECT_EQ(sql("select T1.id from defect T1 where (T1.id = '" + second + "')"), second + "\n");
    // A version's display name is its dbid in decimal, so a record numbered 7 would print as 7|7.
    EXPECT_EQ(sql("select T1.dbid,T1.id from vd_vob_object T1"), dbid("vd_vob_object", version) + "|" + version + "\n");
    EXPECT_EQ(sql("select count(*) from vd_change_set"), "0\n");
    EXPECT_EQ(sql("select T1.id from users T1 where T1.id = 'alice'"), "alice\n");

    // A record type may not take the name of one of the database's tables or
    // of another type's table, whatever the case.
    for (const char* name : {"records", "Field_Values", "DEFECT", "Vd_Change_Set"}) {
        // Two of the names belong to the database's own tables and two differ from existing record
        // types just in case. SQLite ignores case in table names, so DEFECT would collide with
        // defect although the strings differ.
        tlstore::Package p;
        // Each round gets its own package name, such as p-records, so that the kExists expected
        // below comes from the record type's name and not from a package name used twice.
        p.name = std::string("p-") + name;
        p.version = "1";
        p.record_types.push_back({name, "", {{"note", FieldKind::ShortText, "", false}}, {}, {}, ""});
        EXPECT_EQ(error_code([&] { db->import_package(p, "defect", "defect"); }), tlstore::kExists) << name;
        // The lookup of record types does take case into account: DEFECT must not be found even
        // though defect exists.
        EXPECT_FALSE(db->record_type(name)) << name;
    }
}

// A database made before the tables existed gets them when it is opened.
TEST_F(TlTest, OlderDatabaseGetsItsTablesWhenOpened) {
    const std::string id = add_defect("Old");
    // Both the database and the session are released before the file is changed behind the store's
    // back, so no connection of this test is open on it with the old schema in hand.
    db.reset();
    session.reset();
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open((tlstore::databases_dir() / "demo.tldb").c_str(), &raw), SQLITE_OK);
        // The tables offered to SQL are views, so dropping them takes away no records. That is why
        // the request made above can still be expected after the views are made again.
        EXPECT_EQ(sqlite3_exec(raw, "DROP VIEW defect; DROP VIEW users", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(raw);
    }
    // Opening alone has to restore the views; nothing else is called on the store before the tool
    // reads the file. The session stays empty from here on, so the check goes through SQL.
    db = tlstore::Database::open("demo");
    core::ProcessOptions o(SQLITE3_TOOL, {(tlstore::databases_dir() / "demo.tldb").string(), "select id from defect"});
    o.capture_output = true;
    const core::ProcessResult r = core::run_process(o);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.output, id + "\n");
}

TEST(PackageFile, BadFilesAreRefusedWithTheLine) {
    const struct {
        const char* text;
        const char* says;
    } cases[] = {
        {"", "empty"},
        {"recordtype x\nend\n", "Line 1"},
        {"package p 1\nrecordtype x\nfield a nokind\nend\n", "'nokind' is not a field kind"},
        {"package p 1\nrecordtype x\nfield a reference\nend\n", "names the record type"},
        {"package p 1\nrecordtype x\nfield a short_text\n", "has no 'end'"},
        {"package p 1\nfield a short_text\n", "outside a record type"},
        {"package p 1\nrecordtype x;drop\nend\n", "not a valid record type name"},
        {"package p 1\nbogus\n", "unknown keyword"},
    };
    for (const auto& c : cases) {
        try {
            tlstore::parse_package(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const Error& e) {
            // Just a part of the message is looked for, so the words around it may change. The
            // part is specific enough to tell one mistake from another: a reference field without
            // a target must not pass as an unknown kind.
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.text << " -> " << e.what();
        }
    }
}

TEST_F(TlTest, FieldChangesAnswerTexts) {
    import();
    auto e = session->create_entity("defect");
    // Kept in a variable of its own because the table below stores a bare pointer to its
    // characters, which has to stay valid while the loop runs.
    const std::string long_text(300, 'x');
    const struct {
        const char* field;
        const char* value;
        const char* says;  // "" accepted
    } cases[] = {
        {"headline", "A crash", ""},
        {"headline", "two\nlines", "line break"},
        {"headline", long_text.c_str(), "longer than"},
        {"description", "two\nlines", ""},
        {"priority", "12", ""},
        {"priority", "12x", "not an integer"},
        {"submit_date", "2026-02-28", ""},
        {"submit_date", "2026-02-30", "not a date"},
        {"owner", "alice", ""},
        {"assign_to", "nobody", "not the name of a users record"},
        {"nosuch", "1", "has no field 'nosuch'"},
        {"vd_change_set", "99", "not the name of a vd_change_set record"},
    };
    // The rows run in order on one entity, and a refused value must leave the one before it in
    // place. Headline is set to A crash and then refused twice; priority takes 12 and refuses 12x.
    // The stored values read back after the commit show that the refusals changed nothing.
    for (const auto& c : cases) {
        const auto t = e->set_field(c.field, c.value);
        // Accepted values need a branch of their own: searching for an empty string succeeds in
        // any text, so the check in the other branch would pass even if set_field had complained.
        if (!*c.says) {
            EXPECT_EQ(t, "") << c.field;
        } else {
            EXPECT_NE(t.find(c.says), std::string::npos) << c.field << " -> " << t;
        }
    }
    EXPECT_EQ(e->field("owner").text, "alice");
    EXPECT_EQ(e->commit(), "");
    // Read through a second entity, so the values come from what was committed and not from the
    // entity that was edited.
    auto again = session->get_entity("defect", e->display_name());
    EXPECT_EQ(again->field("headline").text, "A crash");
    EXPECT_EQ(again->field("priority").text, "12");
    // A date given without a time is stored with midnight added, so what is read back is not the
    // text that was set.
    EXPECT_EQ(again->field("submit_date").text, "2026-02-28 00:00:00");
    EXPECT_EQ(again->field("owner").text, "alice");
    EXPECT_EQ(again->field("assign_to").text, "");
    EXPECT_EQ(again->field("vd_change_set").text, "");
    // The two calls report an unknown field differently: set_field returns a text for the user,
    // while field throws. Callers have to handle both ways.
    EXPECT_EQ(error_code([&] { again->field("nosuch"); }), tlstore::kNotFound);

    auto v = session->create_entity("vd_vob_object");
    EXPECT_NE(v->set_field("dbid", "5").find("set by the tracker"), std::string::npos);
    auto cs = session->create_entity("vd_change_set");
    EXPECT_NE(cs->set_field("objects", "x").find("is a list"), std::string::npos);
    // The commit above ended the edit, so the same entity now refuses changes until an edit is
    // begun again.
    EXPECT_NE(e->set_field("headline", "x").find("not being edited"), std::string::npos);
}

TEST_F(TlTest, EditsLockRevertAndCommit) {
    const auto id = add_defect("first");
    auto a = session->get_entity("defect", id);
    // An unknown action is refused before the edit starts: the entity can be put under edit with a
    // proper action on the next line.
    EXPECT_EQ(error_code([&] { a->begin_edit("nosuch"); }), tlstore::kInvalid);
    session->edit_entity(*a, "modify");
    // A second begin on the same entity is a misuse of that entity (kState), not a conflict over
    // the record, which gives kLocked as tested below.
    EXPECT_EQ(error_code([&] { a->begin_edit("modify"); }), tlstore::kState);

    auto b = db->admin_session()->get_entity("defect", id);
    // With no waiting time the attempt on the locked record fails at once. The setting stays for
    // the rest of the test, so each later edit also proves that the lock was already free when it
    // began.
    db->set_lock_wait(std::chrono::milliseconds(0));
    try {
        b->begin_edit("modify");
        ADD_FAILURE() << "second edit allowed";
    } catch (const Error& x) {
        EXPECT_EQ(x.code(), tlstore::kLocked);
        EXPECT_NE(std::string(x.what()).find("being modified by another user"), std::string::npos) << x.what();
    }

    EXPECT_EQ(a->set_field("headline", "changed"), "");
    EXPECT_EQ(a->field("headline").text, "changed");
    // An uncommitted change is visible through the entity that made it and not through another
    // entity on the same record, even though both use one connection.
    EXPECT_EQ(b->field("headline").text, "first");  // not committed
    // Reverting drops the change, ends the edit and frees the lock; b can be edited right after it
    // without waiting.
    a->revert();
    EXPECT_FALSE(a->editing());
    EXPECT_EQ(a->field("headline").text, "first");

    session->edit_entity(*b, "modify");
    EXPECT_EQ(b->set_field("headline", "second"), "");
    EXPECT_EQ(b->commit(), "");
    // An edit starts from the record as it is now.
    session->edit_entity(*a, "modify");
    // This entity was read while the headline was still first. Had the edit started from those old
    // values, a commit would quietly undo the change b had just stored.
    EXPECT_EQ(a->field("headline").text, "second");
    a.reset();  // dropping an entity under edit frees its lock
    session->edit_entity(*b, "modify");
    b->revert();

    // A record created and reverted is gone; its display name was never used.
    auto n = session->create_entity("defect");
    // The display name is given out when the entity is created, before any commit, so it can be
    // read here and then looked up after the revert.
    const auto name = n->display_name();
    EXPECT_FALSE(name.empty());
    n->revert();
    EXPECT_EQ(error_code([&] { session->get_entity("defect", name); }), tlstore::kNotFound);
    // Edits in this test ended by commit, by revert and by destroying the entity. None of these
    // ways may leave a lock behind.
    EXPECT_TRUE(db->locks().empty());
}

TEST_F(TlTest, ValidationRequiredFieldsAndRefusal) {
    auto e = session->create_entity("defect");
    const auto missing = e->validate();
    EXPECT_NE(missing.find("'headline'"), std::string::npos) << missing;
    // Committing validates by itself and hands back the same text as validate. A refused commit
    // leaves the entity under edit, so the headline can be filled in and the commit tried again on
    // the same entity.
    EXPECT_EQ(e->commit(), missing);
    EXPECT_TRUE(e->editing());
    EXPECT_EQ(e->set_field("headline", "h"), "");
    EXPECT_EQ(e->validate(), "");

    // A refusal text on the record type makes an otherwise valid record fail both validation and
    // commit with exactly that text. Setting it to an empty string lifts it, and the pending
    // entity then commits without its headline being set again.
    db->set_refusal("defect", "Refused by the test.");
    EXPECT_EQ(e->validate(), "Refused by the test.");
    EXPECT_EQ(e->commit(), "Refused by the test.");
    db->set_refusal("defect", "");
    EXPECT_EQ(e->commit(), "");
    EXPECT_EQ(db->record_type("defect")->refusal, "");
}

TEST_F(TlTest, ListFieldsKeepEntriesAsRows) {
    import();
    auto cs = session->create_entity("vd_change_set");
    // A list field is known as a list before it has any entries, so an empty list can be told from
    // an empty text.
    EXPECT_TRUE(cs->field("objects").is_list());
    EXPECT_TRUE(cs->field("objects").list.empty());
    const auto v1 = add_version("o1"), v2 = add_version("o2"), v3 = add_version("o3");
    auto ve = session->get_entity("vd_vob_object", v1);
    EXPECT_EQ(v1, std::to_string(ve->dbid()));
    EXPECT_EQ(ve->field("dbid").text, v1);

    // The same name is added twice on purpose: duplicates are kept as separate entries, and order
    // is the order of adding, so four entries are read back with v1 both first and last.
    for (const auto& v : {v1, v2, v3, v1}) EXPECT_EQ(cs->add_to_list("objects", v), "");
    // Names are checked when they are added, not at commit. The refused one does not enter the
    // list, so the commit still goes through with four entries.
    EXPECT_NE(cs->add_to_list("objects", "12345").find("not the name"), std::string::npos);
    EXPECT_EQ(cs->commit(), "");
    const auto name = cs->display_name();
    auto r = session->get_entity("vd_change_set", name);
    EXPECT_EQ(r->field("objects").list, (std::vector<std::string>{v1, v2, v3, v1}));

    session->edit_entity(*r, "Remove");
    // Each call takes out one occurrence. From v1, v2, v3, v1 the first call leaves one v1 and the
    // second none, so the third has nothing to remove and says so. The other entries keep their
    // order.
    EXPECT_EQ(r->delete_from_list("objects", v1), "");
    EXPECT_EQ(r->delete_from_list("objects", v1), "");
    EXPECT_NE(r->delete_from_list("objects", v1).find("not in the list"), std::string::npos);
    EXPECT_EQ(r->field("objects").list, (std::vector<std::string>{v2, v3}));
    EXPECT_EQ(r->commit(), "");
    EXPECT_EQ(session->get_entity("vd_change_set", name)->field("objects").list, (std::vector<std::string>{v2, v3}));

    // A request points to its change set by display name.
    const auto id = add_defect("with change set");
    auto d = session->get_entity("defect", id);
    session->edit_entity(*d, "modify");
    EXPECT_EQ(d->set_field("vd_change_set", name), "");
    EXPECT_EQ(d->commit(), "");
    EXPECT_EQ(session->get_entity("defect", id)->field("vd_change_set").text, name);
}

// Filters on a list field: equality with one of several names, inequality,
// and a path from the request through its change-set reference; the entries
// without the list read, and the list read alone.
TEST_F(TlTest, ListFiltersFindTheRecordsListingAName) {
    import();
    const auto v1 = add_version("o1"), v2 = add_version("o2"), v3 = add_version("o3"), unlisted = add_version("o4");
    std::vector<std::string> sets;
    // Builds two change sets, the first listing v1 and v2 and the second v3, with one request
    // pointing to each. The fourth version exists but is in no list. The counts below follow from
    // this layout.
    for (const auto& entries : {std::vector<std::string>{v1, v2}, std::vector<std::string>{v3}}) {
        auto cs = session->create_entity("vd_change_set");
        for (const auto& v : entries) EXPECT_EQ(cs->add_to_list("objects", v), "");
        EXPECT_EQ(cs->commit(), "");
        sets.push_back(cs->display_name());
        const auto id = add_defect("with " + sets.back());
        auto d = session->get_entity("defect", id);
        session->edit_entity(*d, "modify");
        EXPECT_EQ(d->set_field("vd_change_set", sets.back()), "");
        EXPECT_EQ(d->commit(), "");
    }
    // Runs a query with a single filter and returns its row count. No result field is built, so
    // counting rows does not depend on any being asked for.
    const auto rows = [&](const std::string& type, const std::string& field, int comparison,
                          std::vector<std::string> values) {
        auto q = session->build_query(type);
        auto node = q->build_filter_operator(tlstore::kOpAnd);
        q->add_filter(*node, field, comparison, std::move(values));
        auto rs = session->result_set(q);
        rs->execute();
        return rs->row_count();
    };
    EXPECT_EQ(1u, rows("vd_change_set", "objects", tlstore::kCmpEq, {v2}));
    // Several values mean any of them: v2 is in the first set and v3 in the second, so both sets
    // match although neither lists both.
    EXPECT_EQ(2u, rows("vd_change_set", "objects", tlstore::kCmpEq, {v2, v3}));
    EXPECT_EQ(0u, rows("vd_change_set", "objects", tlstore::kCmpEq, {unlisted}));
    // A name that no record bears simply matches nothing. Unlike adding such a name to a list,
    // filtering by it is no error.
    EXPECT_EQ(0u, rows("vd_change_set", "objects", tlstore::kCmpEq, {"no-such-name"}));
    // Inequality asks for records that do not list the name at all. The first set is left out
    // because it lists v1, although its other entry v2 differs from v1; comparing entry by entry
    // would have counted both sets.
    EXPECT_EQ(1u, rows("vd_change_set", "objects", tlstore::kCmpNe, {v1}));
    EXPECT_EQ(1u, rows("defect", "vd_change_set.objects", tlstore::kCmpEq, {v3}));
    EXPECT_EQ(0u, rows("defect", "vd_change_set.objects", tlstore::kCmpEq, {unlisted}));
    // A reference by the referenced record's name, alone (leading the query)
    // and beside another filter.
    EXPECT_EQ(1u, rows("defect", "vd_change_set", tlstore::kCmpEq, {sets[1]}));
    EXPECT_EQ(2u, rows("defect", "vd_change_set", tlstore::kCmpEq, {sets[0], sets[1]}));
    EXPECT_EQ(0u, rows("defect", "vd_change_set", tlstore::kCmpEq, {"no-such-name"}));
    const auto both = [&](const std::string& set, const std::string& listed) {
        auto q = session->build_query("defect");
        auto node = q->build_filter_operator(tlstore::kOpAnd);
        q->add_filter(*node, "vd_change_set", tlstore::kCmpEq, {set});
        q->add_filter(*node, "vd_change_set.objects", tlstore::kCmpEq, {listed});
        auto rs = session->result_set(q);
        rs->execute();
        return rs->row_count();
    };
    EXPECT_EQ(1u, both(sets[1], v3));
    // Each filter alone finds one request, but not the same one: the first set's request does not
    // list v3. Joined by and, they find none.
    EXPECT_EQ(0u, both(sets[0], v3));
    EXPECT_EQ(1u, both(sets[0], v1));

    auto cs = session->get_entity("vd_change_set", sets[0]);
    // The value still says it is a list, yet its entries are left unread, although two are stored.
    // An empty list from this call therefore says nothing about the record; list_names gives the
    // real entries.
    const auto bare = cs->field_without_list("objects");
    EXPECT_TRUE(bare.is_list());
    EXPECT_TRUE(bare.list.empty());
    EXPECT_EQ(cs->list_names("objects"), (std::vector<std::string>{v1, v2}));
    auto d = session->get_entity("defect", add_defect("plain"));
    EXPECT_EQ(d->field_without_list("headline").text, "plain");
    // Asking for the entries of a plain field is a wrong use of a known field, which is a
    // different error from naming an unknown one.
    EXPECT_EQ(error_code([&] { d->list_names("headline"); }), tlstore::kInvalid);
    EXPECT_EQ(error_code([&] { d->list_names("nosuch"); }), tlstore::kNotFound);
}

// A connection keeps the record types and fields it read; what another
// connection changes in them, and what a failed import of its own left
// behind, it reads again.
TEST_F(TlTest, TheCatalogueFollowsOtherConnections) {
    // These lookups come first so that this connection has already read the catalogue without the
    // package. If it went on trusting what it read then, the checks after the other connection's
    // import would fail.
    EXPECT_FALSE(db->record_type("vd_change_set"));
    EXPECT_EQ(error_code([&] { session->build_query("vd_change_set"); }), tlstore::kNotFound);
    auto other = tlstore::Database::open("demo");
    other->import_package(tlstore::parse_package(tltest::package_text()), "defect", "defect");
    other->set_refusal("defect", "Refused elsewhere.");
    ASSERT_TRUE(db->record_type("vd_change_set"));
    EXPECT_EQ(db->record_type("defect")->refusal, "Refused elsewhere.");
    auto e = session->create_entity("defect");
    EXPECT_EQ(e->set_field("headline", "h"), "");
    // The refusal was set through the other connection, yet it has to stop this one's record;
    // lifting it there must likewise let the commit below succeed at once.
    EXPECT_EQ(e->validate(), "Refused elsewhere.");
    other->set_refusal("defect", "");
    EXPECT_EQ(e->commit(), "");
    EXPECT_EQ(session->get_entity("defect", e->display_name())->field("vd_change_set").text, "");

    // A failed import of this connection: the types it made are gone again.
    const auto broken =
        tlstore::parse_package("package broken 1\nrecordtype broken_type\n  field f reference no_such_type\nend\n");
    // The new type has a field referring to a type that does not exist, so the import fails on its
    // own contents, while the types named in the call are good.
    EXPECT_EQ(error_code([&] { db->import_package(broken, "defect", "defect"); }), tlstore::kNotFound);
    EXPECT_FALSE(db->record_type("broken_type"));
    EXPECT_FALSE(other->record_type("broken_type"));
}

// A connection that has read a list sees, when it reads it again, what
// another connection committed since: entries added, taken out, replaced
// (the same length with other entries) and a listed record renamed. A list
// already handed out keeps what it was read with.
TEST_F(TlTest, ListsReadAgainShowWhatOtherConnectionsCommitted) {
    import();
    // A listed record that can be renamed is needed at the end of the test. A tag is displayed by
    // its label, which can be edited, while a version is displayed by its number, which cannot be
    // set.
    db->import_package(tlstore::parse_package("package tags 1\n"
                                              "recordtype tag display label\n field label short_text\n action modify\nend\n"
                                              "recordtype bundle\n field items reference_list tag\n action Add\nend\n"),
                       "defect", "defect");
    const auto v1 = add_version("o1"), v2 = add_version("o2"), v3 = add_version("o3"), v4 = add_version("o4");
    auto cs = session->create_entity("vd_change_set");
    for (const auto& v : {v1, v2}) EXPECT_EQ(cs->add_to_list("objects", v), "");
    ASSERT_EQ(cs->commit(), "");

    // The handle returned by open is a temporary here. The session goes on reading through its
    // connection after that handle is gone.
    auto other = tlstore::Database::open("demo")->admin_session();
    auto seen = other->get_entity("vd_change_set", cs->display_name());
    const tlstore::FieldValue held = seen->field("objects");
    EXPECT_EQ(held.list, (std::vector<std::string>{v1, v2}));
    // The entries of a list are not in text, which stays empty; list_text joins them with line
    // breaks when one string is wanted.
    EXPECT_EQ(held.text, "");
    EXPECT_EQ(held.list_text(), v1 + "\n" + v2);

    // Each step starts from the list the one before it left. New entries go to the end and
    // removals keep the order of the rest: in the third step v2, v3 gains v1 and loses v2, giving
    // v3, v1. The length is 2 both before and after, so a reader comparing lengths would miss it.
    const struct {
        std::vector<std::string> add, remove, expect;
    } steps[] = {
        {{v3}, {}, {v1, v2, v3}},
        {{}, {v1}, {v2, v3}},
        {{v1}, {v2}, {v3, v1}},
        {{v4, v4}, {}, {v3, v1, v4, v4}},
        {{}, {v4, v3, v1, v4}, {}},
    };
    for (const auto& st : steps) {
        // The action's name does not limit what may be done under it: entries are removed in this
        // edit too.
        session->edit_entity(*cs, "Add");
        for (const auto& v : st.add) EXPECT_EQ(cs->add_to_list("objects", v), "");
        for (const auto& v : st.remove) EXPECT_EQ(cs->delete_from_list("objects", v), "");
        ASSERT_EQ(cs->commit(), "");
        // The entity is the one fetched before the loop and is not fetched again, so reading the
        // field is what has to notice the other connection's commit.
        EXPECT_EQ(seen->field("objects").list, st.expect);
        EXPECT_EQ(cs->field("objects").list, st.expect);
    }
    EXPECT_EQ(held.list, (std::vector<std::string>{v1, v2}));

    auto tag = session->create_entity("tag");
    EXPECT_EQ(tag->set_field("label", "red"), "");
    ASSERT_EQ(tag->commit(), "");
    auto bundle = session->create_entity("bundle");
    EXPECT_EQ(bundle->add_to_list("items", "red"), "");
    ASSERT_EQ(bundle->commit(), "");
    auto seen_bundle = other->get_entity("bundle", bundle->display_name());
    EXPECT_EQ(seen_bundle->field("items").list, (std::vector<std::string>{"red"}));
    session->edit_entity(*tag, "modify");
    EXPECT_EQ(tag->set_field("label", "blue"), "");
    ASSERT_EQ(tag->commit(), "");
    // The bundle itself was not changed, just the tag it lists. An entry therefore follows the
    // record and shows its present name, and a reader that looked for changes in the bundle alone
    // would still answer red.
    EXPECT_EQ(seen_bundle->field("items").list, (std::vector<std::string>{"blue"}));
}

TEST_F(TlTest, QueriesFilterWithBoundValues) {
    import();
    add_version("o1", "u1");
    const auto hit = add_version("o2", "u1");
    add_version("o2", "u2");
    auto q = session->build_query("vd_vob_object");
    q->build_field("dbid");
    q->build_field("name");
    auto node = q->build_filter_operator(tlstore::kOpAnd);
    // Three versions exist: o1 with u1, o2 with u1 and o2 with u2. Each filter alone matches two
    // of them, and both together leave just the second.
    q->add_filter(*node, "object_oid", tlstore::kCmpEq, {"o2"});
    q->add_filter(*node, "vob_family_uuid", tlstore::kCmpEq, {"u1"});
    auto rs = session->result_set(q);
    // The return value tells the state: 0 before the query has been executed, 1 when standing on a
    // row and 2 past the last one. Columns can be read while on a row; after the end that is a
    // kState error.
    EXPECT_EQ(rs->move_next(), 0);
    rs->execute();
    ASSERT_EQ(rs->move_next(), 1);
    // Columns count from 1, in the order the fields were built.
    EXPECT_EQ(rs->column_value(1), hit);
    EXPECT_EQ(rs->column_value(2), "/vobs/a/o2");
    EXPECT_EQ(rs->move_next(), 2);
    EXPECT_EQ(error_code([&] { rs->column_value(1); }), tlstore::kState);

    // Expected counts come from the three versions above. With or, o1 matches the first and u2 the
    // third, giving 2. A value holding quotes and an OR is compared as one whole string and
    // matches nothing; pasted into the SQL it would have matched everything. A node without
    // filters restricts nothing and gives all 3.
    const struct {
        std::vector<std::pair<std::string, std::string>> filters;
        int op;
        size_t rows;
    } cases[] = {
        {{{"object_oid", "o2"}}, tlstore::kOpAnd, 2},
        {{{"vob_family_uuid", "u1"}, {"object_oid", "o2"}}, tlstore::kOpAnd, 1},
        {{{"vob_family_uuid", "u1"}, {"object_oid", "o1"}, {"name", "/vobs/a/o1"}}, tlstore::kOpAnd, 1},
        {{{"vob_family_uuid", "u1"}, {"object_oid", "nosuch"}}, tlstore::kOpAnd, 0},
        {{{"object_oid", "o1"}, {"vob_family_uuid", "u2"}}, tlstore::kOpOr, 2},
        {{{"object_oid", "o2' OR '1'='1"}}, tlstore::kOpAnd, 0},
        {{{"dbid", hit}}, tlstore::kOpAnd, 1},
        {{}, tlstore::kOpAnd, 3},
    };
    for (const auto& c : cases) {
        auto q2 = session->build_query("vd_vob_object");
        q2->build_field("dbid");
        auto n2 = q2->build_filter_operator(c.op);
        for (const auto& [f, v] : c.filters) q2->add_filter(*n2, f, tlstore::kCmpEq, {v});
        auto r2 = session->result_set(q2);
        r2->execute();
        EXPECT_EQ(r2->row_count(), c.rows) << (c.filters.empty() ? "" : c.filters[0].second);
    }

    // A reference field filters by the referenced display name.
    auto d = session->create_entity("defect");
    EXPECT_EQ(d->set_field("headline", "h"), "");
    EXPECT_EQ(d->set_field("owner", "bob"), "");
    EXPECT_EQ(d->commit(), "");
    add_defect("not bob's");
    auto q3 = session->build_query("defect");
    q3->build_field("id");
    // The node's handle is a temporary, but the query keeps the node, so the filter still applies
    // when the query is executed and just one of the two requests is found.
    q3->add_filter(*q3->build_filter_operator(1), "owner", 1, {"bob"});
    auto r3 = session->result_set(q3);
    r3->execute();
    ASSERT_EQ(r3->move_next(), 1);
    EXPECT_EQ(r3->column_value(1), d->display_name());
    EXPECT_EQ(r3->move_next(), 2);

    // Wrong names and numbers are refused while the query is being built, so none of them has to
    // wait for execute to be noticed.
    EXPECT_EQ(error_code([&] { q->build_field("nosuch"); }), tlstore::kNotFound);
    EXPECT_EQ(error_code([&] { q->add_filter(*node, "nosuch", 1, {"x"}); }), tlstore::kNotFound);
    EXPECT_EQ(error_code([&] { q->add_filter(*node, "name", 42, {"x"}); }), tlstore::kInvalid);
    EXPECT_EQ(error_code([&] { q->build_filter_operator(7); }), tlstore::kInvalid);
    EXPECT_EQ(error_code([&] { session->build_query("nosuch"); }), tlstore::kNotFound);
}

// A result field may follow references to a field of the referenced record.
TEST_F(TlTest, ResultFieldPathsFollowReferences) {
    auto d = session->create_entity("defect");
    EXPECT_EQ(d->set_field("headline", "paths"), "");
    EXPECT_EQ(d->set_field("owner", "bob"), "");
    EXPECT_EQ(d->commit(), "");
    // The error column uses 0 for a path that is accepted, matching what error_code returns when
    // nothing is thrown. An empty reference on the way yields the row with an empty value; the
    // request is not dropped from the result.
    const struct {
        const char* path;
        int error;
        const char* value;
    } cases[] = {
        {"headline", 0, "paths"},
        {"owner.login_name", 0, "bob"},
        {"assign_to.login_name", 0, ""},  // empty reference
        {"owner.nosuch", tlstore::kNotFound, nullptr},
        {"headline.login_name", tlstore::kNotFound, nullptr},  // not a reference
    };
    for (const auto& c : cases) {
        auto q = session->build_query("defect");
        EXPECT_EQ(error_code([&] { q->build_field(c.path); }), c.error) << c.path;
        if (c.error) {
            // A refused path must leave the query as it was, with no half-added column. The same
            // path is then tried as a filter, which must refuse it with the same code.
            EXPECT_TRUE(q->fields().empty()) << c.path;
            EXPECT_EQ(error_code([&] { q->add_filter(*q->build_filter_operator(1), c.path, 1, {"x"}); }), c.error) << c.path;
            continue;
        }
        auto rs = session->result_set(q);
        rs->execute();
        ASSERT_EQ(rs->move_next(), 1) << c.path;
        EXPECT_EQ(rs->column_label(1), c.path);
        EXPECT_EQ(rs->column_value(1), c.value) << c.path;
    }

    // Filters take the same paths; an empty reference on the way reads empty.
    add_defect("nobody's");
    // There are now two requests, one owned by bob and one without an owner, and neither is
    // assigned. So the null test on assign_to finds 2 and the not-null test on owner finds 1. The
    // null comparisons take no values.
    const struct {
        const char* path;
        int comparison;
        std::vector<std::string> values;
        size_t rows;
    } filters[] = {
        {"owner.login_name", tlstore::kCmpEq, {"bob"}, 1},
        {"owner.login_name", tlstore::kCmpEq, {"alice"}, 0},
        {"assign_to.login_name", tlstore::kCmpIsNull, {}, 2},
        {"owner.login_name", tlstore::kCmpIsNotNull, {}, 1},
    };
    for (const auto& f : filters) {
        auto q = session->build_query("defect");
        q->build_field("id");
        q->add_filter(*q->build_filter_operator(1), f.path, f.comparison, f.values);
        auto rs = session->result_set(q);
        rs->execute();
        EXPECT_EQ(rs->row_count(), f.rows) << f.path << " " << f.comparison;
    }
}

TEST_F(TlTest, StoredQueriesByPath) {
    const auto id = add_defect("stored");
    auto q = session->build_query("defect");
    q->build_field("id");
    q->build_field("headline");
    // The value contains a tab, which is also what separates the parts of a stored line. The round
    // trip below would break if the tab were written out as it stands.
    q->add_filter(*q->build_filter_operator(1), "headline", 1, {"stored\tquery? no: stored"});
    auto n = q->root()->add_node(tlstore::kOpOr);
    q->add_filter(*n, "id", 1, {id});
    EXPECT_EQ(error_code([&] { session->query_def("Public Queries/VD Integration"); }), tlstore::kNotFound);
    session->store_query("Public Queries/VD Integration", *q);
    EXPECT_EQ(session->query_list(), (std::vector<std::string>{"Public Queries/VD Integration"}));
    const auto back = session->query_def("Public Queries/VD Integration");
    EXPECT_EQ(back->serialize(), q->serialize());
    EXPECT_EQ(back->fields(), (std::vector<std::string>{"id", "headline"}));
    auto rs = session->result_set(back);
    rs->execute();
    EXPECT_EQ(rs->row_count(), 0u);  // the headline filter and the id filter must both hold
    // An empty part between two slashes makes the path invalid.
    EXPECT_EQ(error_code([&] { session->store_query("bad//path", *q); }), tlstore::kInvalid);
}

TEST_F(TlTest, StoredQueryNestedPastTheLimitIsRefused) {
    // Nodes nest kMaxFilterDepth levels below the top and no deeper.
    auto q = session->build_query("defect");
    q->build_field("id");
    auto node = q->build_filter_operator(tlstore::kOpAnd);
    // Each new node becomes the parent of the next, alternating or and and, so the loop ends at
    // the deepest level allowed. The single filter goes there, and the one row found later shows
    // that it takes effect through the whole chain.
    for (int i = 0; i < tlstore::kMaxFilterDepth; ++i) node = node->add_node(i % 2 ? tlstore::kOpAnd : tlstore::kOpOr);
    q->add_filter(*node, "headline", tlstore::kCmpEq, {"deep"});
    EXPECT_EQ(error_code([&] { node->add_node(tlstore::kOpAnd); }), tlstore::kInvalid);
    add_defect("deep");
    session->store_query("Deep", *q);
    const auto back = session->query_def("Deep");
    EXPECT_EQ(back->serialize(), q->serialize());
    auto rs = session->result_set(back);
    rs->execute();
    EXPECT_EQ(rs->row_count(), 1u);

    // A stored text one level deeper, or far deeper, is damaged; the deep
    // tree is never built (freeing it would overflow the stack).
    for (int levels : {tlstore::kMaxFilterDepth + 2, 200000}) {
        std::string text = "type\tdefect\n";
        // The text is written by hand because add_node refuses to build such a tree. Each line is
        // one level deeper than the one before, so nothing but the depth is wrong.
        for (int d = 0; d < levels; ++d) text += "node\t" + std::to_string(d) + "\t1\n";
        expect_damaged(db, text, std::to_string(levels) + " levels");
    }
}

TEST_F(TlTest, MalformedStoredQueryGivesTheStoreError) {
    // A good beginning with one node at depth 0. The rows that add a line to it are wrong in that
    // line alone, for instance a filter at depth 1 where no such node was opened.
    const std::string top = "type\tdefect\nnode\t0\t1\n";
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"no type first", "field\tid\n"},
        {"two types", "type\tdefect\ntype\tdefect\n"},
        {"unknown line", "type\tdefect\nsort\tid\n"},
        {"node truncated", "type\tdefect\nnode\t0"},
        {"filter truncated", top + "filter\t0\tid"},
        {"depth not a number", "type\tdefect\nnode\tzero\t1\n"},
        {"depth with trailing text", "type\tdefect\nnode\t0x\t1\n"},
        {"depth out of range", "type\tdefect\nnode\t99999999999\t1\n"},
        {"operator out of range", "type\tdefect\nnode\t0\t99999999999\n"},
        {"unknown operator", "type\tdefect\nnode\t0\t7\n"},
        {"node skips a level", top + "node\t2\t1\n"},
        {"filter depth negative", top + "filter\t-1\tid\t1\t1\n"},
        {"filter depth out of range", top + "filter\t18446744073709551617\tid\t1\t1\n"},
        {"filter below no node", top + "filter\t1\tid\t1\t1\n"},
        {"comparison not a number", top + "filter\t0\tid\teq\t1\n"},
        {"comparison out of range", top + "filter\t0\tid\t99999999999\t1\n"},
        {"unknown comparison", top + "filter\t0\tid\t42\t1\n"},
        {"equality without a value", top + "filter\t0\tid\t1\n"},
    };
    for (const auto& c : cases) expect_damaged(db, c.text, c.what);
    // The same texts less their damage parse.
    const auto q = tlstore::QueryDef::parse(db, top + "filter\t0\tid\t1\t1\n");
    ASSERT_TRUE(q->root());
    EXPECT_EQ(q->root()->filters().size(), 1u);
}

TEST_F(TlTest, LogonRules) {
    const std::string secret = "s3cret-Admin";
    EXPECT_EQ(db->logon("admin", secret)->user(), "admin");
    // Wrong password, missing password, unknown user and a user given another's password must all
    // get the same code and the same words, so the answer does not tell which part was wrong.
    for (const auto& [user, pw] : std::vector<std::pair<std::string, std::string>>{
             {"admin", "wrong-Pass"}, {"admin", ""}, {"nobody", secret}, {"alice", ""}, {"alice", secret}}) {
        try {
            db->logon(user, pw);
            ADD_FAILURE() << user << " logged on";
        } catch (const Error& e) {
            EXPECT_EQ(e.code(), tlstore::kLogon);
            EXPECT_NE(std::string(e.what()).find("unknown user or wrong password"), std::string::npos);
            // An empty password is skipped because an empty string is found in any text, which
            // would make the check fail for no reason.
            if (!pw.empty()) {
                EXPECT_EQ(std::string(e.what()).find(pw), std::string::npos);
            }
        }
    }
    // No logon without a name until the operating-system user is mapped.
    EXPECT_EQ(error_code([&] { db->logon(); }), tlstore::kLogon);
    tlstore::UserSetup me;
    me.login = "me";
    // The name of the effective user running the test is looked up at run time, so the mapping
    // works under whatever account that is.
    me.os_user = getpwuid(geteuid())->pw_name;
    db->add_user(me);
    EXPECT_EQ(db->logon()->user(), "me");
    EXPECT_EQ(error_code([&] { db->add_user(me); }), tlstore::kExists);
    // A password left unset is accepted, as the user above shows, while one set to an empty string
    // is refused. The two must not be treated alike.
    tlstore::UserSetup empty;
    empty.login = "empty";
    empty.password = "";
    EXPECT_EQ(error_code([&] { db->add_user(empty); }), tlstore::kInvalid);

    // The password is nowhere in the database files.
    for (const char* suffix : {".tldb", ".tldb-wal"}) {
        const auto bytes = tltest::read_file(tlstore::databases_dir() / (std::string("demo") + suffix));
        EXPECT_EQ(bytes.find(secret), std::string::npos) << suffix;
    }
    auto s = db->logon("admin", secret);
    s->logoff();
    // The session object outlives the logoff but refuses to work: the answer is kState, not
    // kNotFound for a record that does not exist.
    EXPECT_EQ(error_code([&] { s->get_entity("defect", "x"); }), tlstore::kState);
}

TEST_F(TlTest, FaultPlanFailsCountedCalls) {
    const auto id = add_defect("faults");
    EXPECT_EQ(tlvd_fault_calls("tracklow.store.commit"), 0);  // no plan: nothing counted
    ASSERT_EQ(tlvd_fault_reset(), 0);
    // The last argument is how many calls fail: with 1, the next commit throws the given code and
    // later ones go through. The count starts at the reset, so the commit made by add_defect is
    // not in it.
    ASSERT_EQ(tlvd_fault_set("tracklow.store.commit", int(0x80004005u), 1), 0);
    auto e = session->get_entity("defect", id);
    session->edit_entity(*e, "modify");
    EXPECT_EQ(e->set_field("headline", "after fault"), "");
    EXPECT_EQ(error_code([&] { e->commit(); }), int(0x80004005u));
    EXPECT_EQ(tlvd_fault_fired("tracklow.store.commit"), 1);
    // A failed commit stores nothing and keeps the edit with its change, so the second commit
    // below succeeds without the headline being set again.
    EXPECT_TRUE(e->editing());
    EXPECT_EQ(session->get_entity("defect", id)->field("headline").text, "faults");
    EXPECT_EQ(e->commit(), "");
    // Calls counts the failed and the successful commit, fired just the failed one.
    EXPECT_EQ(tlvd_fault_calls("tracklow.store.commit"), 2);
    EXPECT_EQ(tlvd_fault_fired("tracklow.store.commit"), 1);
    // Calls are counted at places with no fault set too. The number of field reads is an internal
    // matter, so at least one is all that is asked.
    EXPECT_GE(tlvd_fault_calls("tracklow.store.read_field"), 1);

    // With -1 the fault does not run out: both calls below fail, and it has to be switched off
    // before records can be fetched again.
    ASSERT_EQ(tlvd_fault_set("tracklow.store.get_entity", 7, -1), 0);
    for (int i = 0; i < 2; ++i) EXPECT_EQ(error_code([&] { session->get_entity("defect", id); }), 7);
    EXPECT_EQ(tlvd_fault_fired("tracklow.store.get_entity"), 2);
    tlvd_fault_off();
    EXPECT_NO_THROW(session->get_entity("defect", id));
}
