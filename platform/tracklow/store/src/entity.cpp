// Records: reading fields, edits, list deltas, validation and commit.
#include "internal.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <thread>

namespace tlstore {

namespace {

// A value exactly at a limit passes: set_field takes 254 bytes of short text and refuses 255.
constexpr size_t kShortTextMax = 254;
constexpr size_t kMultiLineMax = 1 << 20;

// std::from_chars takes no leading '+', so one is skipped first. The whole text must be used up:
// "+12" gives 12, while "12a" stops before the end and is refused, as is a number too large for 64
// bits.
bool parse_int(const std::string& t, int64_t& out) {
    const char* b = t.data();
    const char* e = b + t.size();
    if (b != e && *b == '+') ++b;
    auto [p, ec] = std::from_chars(b, e, out);
    return ec == std::errc() && p == e && b != e;
}

// "YYYY-MM-DD" or "YYYY-MM-DD HH:MM:SS" (or with 'T'); normalised to the
// second form.
bool parse_date(const std::string& t, std::string& out) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char sep = ' ';
    int n = 0;
    // The length picks the form, and %n then proves that sscanf used the whole text. "2024-1-5xy"
    // has 10 characters and yields three numbers, but n is 8, so it is refused.
    if (t.size() == 10) {
        if (std::sscanf(t.c_str(), "%4d-%2d-%2d%n", &y, &mo, &d, &n) != 3 || n != 10) return false;
    } else if (t.size() == 19) {
        if (std::sscanf(t.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &n) != 7 || n != 19)
            return false;
        if (sep != ' ' && sep != 'T') return false;
    } else {
        return false;
    }
    // February counts 29 days here; the leap-year test below takes the 29th away in other years.
    // So 2024-02-29 and 2000-02-29 pass, 1900-02-29 does not.
    static const int days[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > days[mo - 1] || h > 23 || mi > 59 || s > 59) return false;
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (mo == 2 && d == 29 && !leap) return false;
    // %d also takes a plus sign, so "2024-+5-01" gets through sscanf with month 5; this loop
    // refuses it.
    for (char c : t)
        if (!((c >= '0' && c <= '9') || c == '-' || c == ':' || c == ' ' || c == 'T')) return false;
    char buf[32];
    // Fields not given stay 0 and a 'T' becomes a space: "2024-02-29" is stored as "2024-02-29
    // 00:00:00". With one stored form, text order is date order.
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", y, mo, d, h, mi, s);
    out = buf;
    return true;
}

std::string record_what(Entity::Impl& e, const std::string& display) { return e.type.name + " '" + display + "'"; }

// For calls that report an unknown field by throwing. The calls that change a field use find_field
// themselves, because they answer a text instead.
FieldInfo field_or_throw(Database::Impl& d, const TypeInfo& t, const std::string& name) {
    auto f = d.find_field(t.id, name);
    if (!f) throw Error(kNotFound, "The record type '" + t.name + "' has no field '" + name + "'.");
    return *f;
}

}  // namespace

// Reads the committed value only; current() puts the open edit on top. A missing row and an SQL
// NULL give the same result, which is why commit can clear a field by deleting its row.
Stored read_stored(Database::Impl& d, int64_t dbid, const FieldInfo& f) {
    Stored v;
    // The dbid is the record's own id, so it is answered without looking for a field_values row.
    if (f.kind == FieldKind::DbId) {
        v.null = false;
        v.is_int = true;
        v.i = dbid;
        return v;
    }
    db::Stmt s(d.db, "SELECT value, typeof(value) FROM field_values WHERE record_id = ?1 AND field_id = ?2");
    s.bind(1, dbid).bind(2, f.id);
    if (!s.step() || s.is_null(0)) return v;
    v.null = false;
    if (s.text(1) == "integer") {
        v.is_int = true;
        v.i = s.i64(0);
    } else {
        v.s = s.text(0);
    }
    return v;
}

std::string stored_text(Database::Impl& d, int64_t, const FieldInfo& f, const Stored& v) {
    if (v.null) return {};
    // A reference is stored as the id of its target and named only when read, so it follows a
    // rename of the target. This test has to come before is_int, or the bare id would be shown.
    if (f.kind == FieldKind::Reference) return d.display_name_of(v.i);
    if (v.is_int) return std::to_string(v.i);
    return v.s;
}

// ---- committed lists

namespace {

// Bounds the lists kept per database; committed_list reuses the slot used longest ago once all are
// taken.
constexpr size_t kCachedLists = 8;

// The names get a new vector instead of being cleared, because NameLists already handed out may
// share the old one. With last_entry at 0 and read false, the next read_entries starts from the
// beginning and accepts whatever stamp it finds.
void forget(ListCache& c) {
    c.targets.clear();
    c.names = std::make_shared<std::vector<std::string>>();
    c.last_entry = 0;
    c.read = false;
}

// Reads, in one statement and so from one state of the database, the list
// stamp and the entries after the last one read, with their display names
// (names that are dbids are not looked up). Answers false when the stamp is
// no longer the one the entries were read with; nothing is appended then.
bool read_entries(db::Db& d, ListCache& c) {
    // Starting from records with a left join gives one row even when there are no new entries, so
    // the stamp still arrives. No row at all therefore means that the record is gone, and a null
    // entry id that nothing was added.
    const char* sql = c.names_are_ids
                          ? "SELECT (SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'list_stamp'),"
                            " e.id, e.target_id FROM records r"
                            " LEFT JOIN list_entries e ON e.record_id = r.id AND e.field_id = ?2 AND e.id > ?3"
                            " WHERE r.id = ?1 ORDER BY e.id"
                          : "SELECT (SELECT CAST(value AS INTEGER) FROM meta WHERE key = 'list_stamp'),"
                            " e.id, e.target_id, t.display_name FROM records r"
                            " LEFT JOIN list_entries e ON e.record_id = r.id AND e.field_id = ?2 AND e.id > ?3"
                            " LEFT JOIN records t ON t.id = e.target_id WHERE r.id = ?1 ORDER BY e.id";
    db::Stmt s(d, sql);
    s.bind(1, c.record_id).bind(2, c.field_id).bind(3, c.last_entry);
    if (!s.step()) {
        // No such record: nothing is listed.
        forget(c);
        return true;
    }
    const int64_t stamp = s.is_null(0) ? 0 : s.i64(0);
    // Appending is right only while the earlier entries still stand. With entries read up to id
    // 40, a new entry 41 leaves the stamp alone and is added on top; if entry 12 was removed, the
    // stamp has moved and the caller must read the list again.
    if (c.read && stamp != c.stamp) return false;
    c.read = true;
    c.stamp = stamp;
    if (s.is_null(1)) return true;
    // Copy on write: a count above 1 means that a NameList shares this vector, and appending in
    // place would change a list its holder already has.
    if (c.names.use_count() > 1) c.names = std::make_shared<std::vector<std::string>>(*c.names);
    do {
        c.last_entry = s.i64(1);
        const int64_t target = s.i64(2);
        c.targets.push_back(target);
        if (c.names_are_ids) {
            c.names->push_back(std::to_string(target));
        } else {
            // The text is fetched before its byte count, the order SQLite needs for the count to
            // match the UTF-8 form. A target without a record gives a null text; it still gets an
            // empty name, so that names and targets keep the same length and index.
            const unsigned char* text = sqlite3_column_text(s.handle(), 3);
            c.names->emplace_back(text ? reinterpret_cast<const char*>(text) : "",
                                  size_t(sqlite3_column_bytes(s.handle(), 3)));
        }
    } while (s.step());
    return true;
}

}  // namespace

// Answers the list as committed, without the deltas of an open edit. The reference points into a
// cache slot that a later call may extend or give to another list, so callers take what they need
// from it before asking for another.
const ListCache& Database::Impl::committed_list(int64_t record_id, const FieldInfo& f) {
    ListCache* c = nullptr;
    for (auto& l : lists)
        if (l.record_id == record_id && l.field_id == f.id) c = &l;
    if (!c) {
        if (lists.size() < kCachedLists) {
            c = &lists.emplace_back();
        } else {
            c = &*std::min_element(lists.begin(), lists.end(),
                                   [](const ListCache& a, const ListCache& b) { return a.used < b.used; });
        }
        *c = ListCache();
        c->record_id = record_id;
        c->field_id = f.id;
        c->names_are_ids = f.ref_named_by_dbid;
    }
    try {
        // Entries added since the last read are read on top; after an entry
        // left a list or a record was renamed, the list is read whole.
        if (!read_entries(db, *c)) {
            // After forget the stamp is no longer compared, so this second read cannot be turned
            // down and one retry is enough.
            forget(*c);
            read_entries(db, *c);
        }
    } catch (...) {
        // A failure halfway may leave last_entry ahead of the names, or targets and names of
        // different length. Dropping the slot's content makes the next call read the whole list.
        forget(*c);
        throw;
    }
    // A rising counter serves as the time of last use; the smallest value marks the slot to give
    // up.
    c->used = ++list_reads;
    return *c;
}

// Makes cached lists stale, in other processes too, since the stamp lives in the database. It must
// run in the transaction that makes the change, so that no reader sees the new list with the old
// stamp. A missing stamp reads as 0 and the first bump stores 1, so that change is noticed as
// well.
void Database::Impl::bump_list_stamp() {
    db::Stmt s(db,
               "INSERT INTO meta(key, value) VALUES('list_stamp', '1')"
               " ON CONFLICT(key) DO UPDATE SET value = CAST(value AS INTEGER) + 1");
    s.run();
}

// ---- helpers on the entity's state

namespace {

Stored current(Entity::Impl& e, const FieldInfo& f) {
    if (e.editing) {
        auto it = e.scalars.find(f.id);
        // An entry found here counts even when it is null: that is a field cleared in this edit,
        // and falling through would bring back the committed value.
        if (it != e.scalars.end()) return it->second;
    }
    return read_stored(e.db(), e.dbid, f);
}

bool has_deltas(const Entity::Impl& e, const FieldInfo& f) {
    if (!e.editing) return false;
    for (const auto& dl : e.deltas)
        if (dl.field_id == f.id) return true;
    return false;
}

// Targets of a list field in order, with the open edit's deltas applied.
std::vector<int64_t> list_targets(Entity::Impl& e, const FieldInfo& f) {
    // This copy is needed, as the cached list must stay as committed. Deltas are applied in the
    // order they were made and a delete takes the first match, just as commit does: 7, 9, 7 with
    // "delete 7, add 7" becomes 9, 7, 7.
    std::vector<int64_t> out = e.db().committed_list(e.dbid, f).targets;
    if (!has_deltas(e, f)) return out;
    for (const auto& dl : e.deltas) {
        if (dl.field_id != f.id) continue;
        if (dl.add) {
            out.push_back(dl.target);
        } else {
            for (auto it = out.begin(); it != out.end(); ++it)
                if (*it == dl.target) {
                    out.erase(it);
                    break;
                }
        }
    }
    return out;
}

// Display names of a list field's entries in order, with the open edit's
// deltas applied.
NameList list_names(Entity::Impl& e, const FieldInfo& f) {
    const ListCache& c = e.db().committed_list(e.dbid, f);
    // Without deltas the cached vector itself is handed out, so reading a long list copies no
    // names. read_entries makes its own copy before it appends while such a list is alive.
    if (!has_deltas(e, f)) return NameList(std::shared_ptr<const std::vector<std::string>>(c.names));
    // Each name travels with its target id, because deltas name records by id. Only added targets
    // need a name lookup. The order rules must stay those of list_targets.
    std::vector<std::pair<int64_t, std::string>> out;
    out.reserve(c.targets.size());
    for (size_t i = 0; i < c.targets.size(); ++i) out.emplace_back(c.targets[i], (*c.names)[i]);
    for (const auto& dl : e.deltas) {
        if (dl.field_id != f.id) continue;
        if (dl.add) {
            out.emplace_back(dl.target, e.db().display_name_of(dl.target));
        } else {
            for (auto it = out.begin(); it != out.end(); ++it)
                if (it->first == dl.target) {
                    out.erase(it);
                    break;
                }
        }
    }
    std::vector<std::string> names;
    names.reserve(out.size());
    for (auto& [id, name] : out) names.push_back(std::move(name));
    return NameList(std::move(names));
}

// How many entries of the list name the target, with the deltas applied;
// one indexed count, the list is not read.
int64_t list_count(Entity::Impl& e, const FieldInfo& f, int64_t target) {
    db::Stmt s(e.db().db, "SELECT count(*) FROM list_entries WHERE record_id = ?1 AND field_id = ?2 AND target_id = ?3");
    s.bind(1, e.dbid).bind(2, f.id).bind(3, target);
    s.step();
    int64_t n = s.i64(0);
    // The same target may be listed more than once, so this is a sum and not a yes or no. With two
    // committed entries and one pending delete the answer is 1, and one more delete is still
    // allowed.
    for (const auto& dl : e.deltas)
        if (dl.field_id == f.id && dl.target == target) n += dl.add ? 1 : -1;
    return n;
}

bool list_empty(Entity::Impl& e, const FieldInfo& f) {
    int64_t n = 0;
    {
        // LIMIT 1 stops at the first entry, so the cost does not grow with the list. The list
        // itself is read only if the open edit has deltas for this field.
        db::Stmt s(e.db().db, "SELECT count(*) FROM (SELECT 1 FROM list_entries WHERE record_id = ?1 AND field_id = ?2 LIMIT 1)");
        s.bind(1, e.dbid).bind(2, f.id);
        s.step();
        n = s.i64(0);
    }
    if (!e.editing) return n == 0;
    bool any_delta = false;
    for (const auto& dl : e.deltas) any_delta = any_delta || dl.field_id == f.id;
    return any_delta ? list_targets(e, f).empty() : n == 0;
}

std::string not_editing(Entity::Impl& e, const std::string& display) {
    return "The record " + record_what(e, display) + " is not being edited; start an edit first.";
}

// Releases the lock and, for a record never committed, its reserved row.
void drop_edit(Entity::Impl& e) {
    auto& d = e.db();
    db::Tx tx(d.db);
    {
        // The token limits the delete to this edit's own lock; a lock taken by another edit of the
        // same record stays.
        db::Stmt s(d.db, "DELETE FROM locks WHERE record_id = ?1 AND token = ?2");
        s.bind(1, e.dbid).bind(2, e.token).run();
    }
    if (e.is_new) {
        // State 0 marks a row that create_entity reserved and no commit has confirmed, so a
        // committed record cannot be removed here.
        db::Stmt s(d.db, "DELETE FROM records WHERE id = ?1 AND state = 0");
        s.bind(1, e.dbid).run();
    }
    tx.commit();
    // The edit is closed in memory only after the transaction went through; if that throws, the
    // entity still counts as being edited.
    e.editing = false;
    e.scalars.clear();
    e.deltas.clear();
}

}  // namespace

// ---- lists handed out

namespace {
// One shared empty list stands in wherever there are no names, so the constructors leave no null
// pointer and the accessors can dereference without a test.
const std::shared_ptr<const std::vector<std::string>>& no_names() {
    static const auto empty = std::make_shared<const std::vector<std::string>>();
    return empty;
}
}  // namespace

NameList::NameList() : names_(no_names()) {}
NameList::NameList(std::vector<std::string> names)
    : names_(std::make_shared<const std::vector<std::string>>(std::move(names))) {}
NameList::NameList(std::shared_ptr<const std::vector<std::string>> names) : names_(names ? std::move(names) : no_names()) {}

// Separators go between names only: "a" and "bc" give "a\nbc". An empty list and a list with one
// empty name both give an empty text.
std::string FieldValue::list_text() const {
    size_t size = 0;
    for (const auto& n : list) size += n.size() + 1;
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < list.size(); ++i) {
        if (i) out += '\n';
        out += list[i];
    }
    return out;
}

// ---- Entity

Entity::Entity(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

Entity::~Entity() {
    if (impl_ && impl_->editing) {
        // A destructor must not let an exception out, since that would end the process, so a
        // failed release is dropped silently. Callers who need to know about it call revert()
        // first.
        try {
            drop_edit(*impl_);
        } catch (...) {
        }
    }
}

std::shared_ptr<Session> Entity::session() const { return impl_->session; }
int64_t Entity::dbid() const { return impl_->dbid; }
const std::string& Entity::record_type() const { return impl_->type.name; }
bool Entity::editing() const { return impl_->editing; }

std::string Entity::display_name() {
    auto& e = *impl_;
    auto& d = e.db();
    ReadScope scope(d);
    // While the display field has an unsaved value, the record goes by that value. commit relies
    // on this: it tests this name for duplicates and then stores it as the record's name.
    if (e.editing) {
        if (auto f = d.find_field(e.type.id, e.type.display_field); f && f->kind != FieldKind::DbId) {
            auto it = e.scalars.find(f->id);
            if (it != e.scalars.end()) return stored_text(d, e.dbid, *f, it->second);
        }
    }
    return d.display_name_of(e.dbid);
}

std::vector<std::string> Entity::field_names() {
    std::vector<std::string> out;
    for (const auto& f : impl_->db().fields(impl_->type.id)) out.push_back(f.name);
    return out;
}

namespace {

FieldValue read_field(Entity::Impl& e, const std::string& name, bool with_list) {
    fault_point("tracklow.store.read_field");
    auto& d = e.db();
    ReadScope scope(d);
    const auto f = field_or_throw(d, e.type, name);
    FieldValue v;
    v.name = f.name;
    v.kind = f.kind;
    if (f.kind == FieldKind::ReferenceList) {
        if (with_list) v.list = list_names(e, f);
    } else {
        v.text = stored_text(d, e.dbid, f, current(e, f));
    }
    return v;
}

}  // namespace

FieldValue Entity::field(const std::string& name) { return read_field(*impl_, name, true); }

FieldValue Entity::field_without_list(const std::string& name) { return read_field(*impl_, name, false); }

NameList Entity::list_names(const std::string& name) {
    auto& e = *impl_;
    const auto f = field_or_throw(e.db(), e.type, name);
    if (f.kind != FieldKind::ReferenceList) throw Error(kInvalid, "The field '" + name + "' is no list.");
    // The qualification is needed: inside the class the member of the same name hides the free
    // function.
    return tlstore::list_names(e, f);
}

std::string Entity::begin_edit(const std::string& action) {
    fault_point("tracklow.store.begin_edit");
    auto& e = *impl_;
    e.session->impl().check_open();
    auto& d = e.db();
    const std::string what = record_what(e, d.display_name_of(e.dbid));
    if (e.editing) throw Error(kState, "The record " + what + " is already being edited.");
    {
        db::Stmt s(d.db, "SELECT 1 FROM actions WHERE type_id = ?1 AND name = ?2");
        s.bind(1, e.type.id).bind(2, action);
        if (!s.step()) throw Error(kInvalid, "'" + action + "' is not an action of the record type '" + e.type.name + "'.");
    }
    // A record that a running process edits is tried again, with a growing
    // pause, until the database's lock wait has passed; each try is a
    // transaction of its own, so the holder can commit meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + d.lock_wait;
    auto pause = std::chrono::milliseconds(1);
    for (;;) {
        try {
            db::Tx tx(d.db);
            {
                // Checked again on each try, because the record may have been deleted during the
                // wait.
                db::Stmt s(d.db, "SELECT 1 FROM records WHERE id = ?1 AND state = 1");
                s.bind(1, e.dbid);
                if (!s.step()) throw Error(kNotFound, "The record " + what + " no longer exists.");
            }
            lock_record(e, what);
            tx.commit();
            break;
        } catch (const Error& x) {
            const auto now = std::chrono::steady_clock::now();
            if (x.code() != kLocked || now >= deadline) throw;
            // The transaction object is destroyed before the handler runs, so nothing is held
            // while sleeping. Pauses run 1, 2, 4, 8, 16, 32 and then 50 ms; the last is cut to the
            // time left, which leaves one more try at the deadline.
            std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
            pause = std::min(pause * 2, std::chrono::milliseconds(50));
        }
    }
    // Set only once the lock is committed. Leftovers of an earlier edit are dropped, so that they
    // cannot slip into this one.
    e.editing = true;
    e.scalars.clear();
    e.deltas.clear();
    return {};
}

std::string Entity::set_field(const std::string& name, const std::string& value) {
    fault_point("tracklow.store.set_field");
    auto& e = *impl_;
    auto& d = e.db();
    if (!e.editing) return not_editing(e, display_name());
    const auto f = d.find_field(e.type.id, name);
    if (!f) return "The record type '" + e.type.name + "' has no field '" + name + "'.";
    Stored v;
    // An empty value clears the field, whatever its kind. Whether the field is required is not
    // asked here; check_record does that at validation and commit.
    v.null = value.empty();
    switch (f->kind) {
    case FieldKind::DbId:
        return "The field '" + name + "' is set by the tracker and cannot be changed.";
    case FieldKind::ReferenceList:
        return "The field '" + name + "' is a list: add values to it or delete values from it.";
    case FieldKind::ShortText:
        if (value.find_first_of("\r\n") != std::string::npos)
            return "The field '" + name + "' holds one line; the value has a line break.";
        if (value.size() > kShortTextMax)
            return "The value for the field '" + name + "' is longer than " + std::to_string(kShortTextMax) + " characters.";
        v.s = value;
        break;
    case FieldKind::MultiLineText:
        if (value.size() > kMultiLineMax) return "The value for the field '" + name + "' is too long.";
        v.s = value;
        break;
    case FieldKind::Integer:
        if (!v.null) {
            v.is_int = true;
            if (!parse_int(value, v.i)) return "'" + value + "' is not an integer (field '" + name + "').";
        }
        break;
    case FieldKind::Date:
        if (!v.null && !parse_date(value, v.s))
            return "'" + value + "' is not a date of the form YYYY-MM-DD or YYYY-MM-DD HH:MM:SS (field '" + name + "').";
        break;
    case FieldKind::Reference:
        if (!v.null) {
            v.is_int = true;
            // The id is kept, not the name, and 0 means that no record was found.
            v.i = d.find_record(f->ref_type_id, value);
            if (!v.i) return "'" + value + "' is not the name of a " + f->ref_type + " record (field '" + name + "').";
        }
        break;
    }
    // Reached only by an accepted value: a refused one returns earlier and leaves the previous
    // pending value as it was. Setting a field twice keeps the last value.
    e.scalars[f->id] = v;
    return {};
}

std::string Entity::add_to_list(const std::string& name, const std::string& value) {
    fault_point("tracklow.store.add_to_list");
    auto& e = *impl_;
    auto& d = e.db();
    if (!e.editing) return not_editing(e, display_name());
    const auto f = d.find_field(e.type.id, name);
    if (!f) return "The record type '" + e.type.name + "' has no field '" + name + "'.";
    if (f->kind != FieldKind::ReferenceList) return "The field '" + name + "' is not a list.";
    const int64_t t = d.find_record(f->ref_type_id, value);
    if (!t) return "'" + value + "' is not the name of a " + f->ref_type + " record (field '" + name + "').";
    // Only noted in memory; the list entry is written by commit. A target that is already listed
    // gets a second entry.
    e.deltas.push_back({true, f->id, t});
    return {};
}

std::string Entity::delete_from_list(const std::string& name, const std::string& value) {
    fault_point("tracklow.store.delete_from_list");
    auto& e = *impl_;
    auto& d = e.db();
    if (!e.editing) return not_editing(e, display_name());
    const auto f = d.find_field(e.type.id, name);
    if (!f) return "The record type '" + e.type.name + "' has no field '" + name + "'.";
    if (f->kind != FieldKind::ReferenceList) return "The field '" + name + "' is not a list.";
    const int64_t t = d.find_record(f->ref_type_id, value);
    // The pending deltas count too, so an entry added in this edit can be deleted again, and a
    // single entry cannot be deleted twice.
    if (!t || list_count(e, *f, t) <= 0) return "'" + value + "' is not in the list '" + name + "'.";
    e.deltas.push_back({false, f->id, t});
    return {};
}

namespace {

// A refusal text set on the record type wins over the field checks and is answered alone.
// Otherwise all missing fields are reported together, one per line, and an empty text means that
// the record may be committed.
std::string check_record(Entity::Impl& e, const std::string& display) {
    auto& d = e.db();
    {
        db::Stmt s(d.db, "SELECT refusal FROM record_types WHERE id = ?1");
        s.bind(1, e.type.id);
        if (s.step() && !s.text(0).empty()) return s.text(0);
    }
    std::string out;
    for (const auto& f : d.fields(e.type.id)) {
        if (!f.required) continue;
        bool empty;
        if (f.kind == FieldKind::ReferenceList) {
            empty = list_empty(e, f);
        } else {
            const Stored v = current(e, f);
            // An integer 0 counts as a value; only a missing value or an empty text does not.
            empty = v.null || (!v.is_int && v.s.empty());
        }
        if (empty) {
            if (!out.empty()) out += "\n";
            out += "The field '" + f.name + "' of " + record_what(e, display) + " is required and has no value.";
        }
    }
    return out;
}

}  // namespace

std::string Entity::validate() {
    fault_point("tracklow.store.validate");
    auto& e = *impl_;
    const std::string display = display_name();
    if (!e.editing) return not_editing(e, display);
    return check_record(e, display);
}

std::string Entity::commit() {
    fault_point("tracklow.store.commit");
    auto& e = *impl_;
    auto& d = e.db();
    const std::string display = display_name();
    if (!e.editing) return not_editing(e, display);
    // The checks and the writes share this transaction. A return with a reason leaves it
    // uncommitted, and except for a lost lock the edit stays open, so the caller can correct the
    // fields and commit again.
    db::Tx tx(d.db);
    {
        db::Stmt s(d.db, "SELECT 1 FROM locks WHERE record_id = ?1 AND token = ?2");
        s.bind(1, e.dbid).bind(2, e.token);
        // Without its lock row the edit no longer owns the record and another user may have
        // changed it since. Writing now could overwrite that work, so the pending changes are
        // given up.
        if (!s.step()) {
            e.editing = false;
            e.scalars.clear();
            e.deltas.clear();
            return "The edit of " + record_what(e, display) + " was lost: its lock was freed.";
        }
    }
    if (auto why = check_record(e, display); !why.empty()) return why;
    {
        db::Stmt s(d.db, "SELECT 1 FROM records WHERE type_id = ?1 AND display_name = ?2 AND id <> ?3");
        s.bind(1, e.type.id).bind(2, display).bind(3, e.dbid);
        if (s.step()) return "A " + e.type.name + " record named '" + display + "' already exists.";
    }
    {
        db::Stmt put(d.db, "INSERT OR REPLACE INTO field_values(record_id, field_id, value) VALUES(?1, ?2, ?3)");
        db::Stmt del(d.db, "DELETE FROM field_values WHERE record_id = ?1 AND field_id = ?2");
        for (const auto& [fid, v] : e.scalars) {
            if (v.null) {
                // A cleared field loses its row; read_stored takes the missing row as null.
                del.bind(1, e.dbid).bind(2, fid).run();
                del.reset();
                continue;
            }
            put.bind(1, e.dbid).bind(2, fid);
            if (v.is_int) put.bind(3, v.i); else put.bind(3, v.s);
            put.run();
            put.reset();
        }
    }
    // A record renamed: its display field was changed to another name.
    bool stamp = false;
    // Cached lists hold copies of display names, and reading only newer entries would never
    // refresh them, so a rename must move the stamp. The comparison has to come before the UPDATE
    // below, while the old name is still stored. Setting the same name again moves nothing.
    if (!e.is_new && !e.type.display_field.empty()) {
        const auto df = d.find_field(e.type.id, e.type.display_field);
        stamp = df && e.scalars.count(df->id) && d.display_name_of(e.dbid) != display;
    }
    {
        db::Stmt add(d.db, "INSERT INTO list_entries(record_id, field_id, target_id) VALUES(?1, ?2, ?3)");
        db::Stmt rm(d.db,
                    "DELETE FROM list_entries WHERE id = (SELECT id FROM list_entries"
                    " WHERE record_id = ?1 AND field_id = ?2 AND target_id = ?3 ORDER BY id LIMIT 1)");
        // The order of the deltas matters, as a delete may be meant for an entry added earlier in
        // the same edit. Only a delete moves the stamp: added entries are found by read_entries
        // through their higher ids.
        for (const auto& dl : e.deltas) {
            auto& s = dl.add ? add : rm;
            s.bind(1, e.dbid).bind(2, dl.field_id).bind(3, dl.target).run();
            s.reset();
            stamp = stamp || !dl.add;
        }
    }
    if (stamp) d.bump_list_stamp();
    {
        // State 1 turns a reserved row into a committed record, which begin_edit requires.
        db::Stmt s(d.db, "UPDATE records SET display_name = ?2, state = 1, version = version + 1 WHERE id = ?1");
        s.bind(1, e.dbid).bind(2, display).run();
    }
    {
        // No token is needed here, since the lock was found to be this edit's own in the same
        // transaction.
        db::Stmt s(d.db, "DELETE FROM locks WHERE record_id = ?1");
        s.bind(1, e.dbid).run();
    }
    tx.commit();
    // Memory follows the database: if the commit throws, the pending changes are still there.
    e.editing = false;
    e.is_new = false;
    e.scalars.clear();
    e.deltas.clear();
    return {};
}

void Entity::revert() {
    fault_point("tracklow.store.revert");
    // Does nothing without an open edit, so it may be called more than once or after a commit.
    if (impl_->editing) drop_edit(*impl_);
}

}  // namespace tlstore
