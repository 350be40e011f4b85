// Attribute types and values, locks, object protection and attached
// triggers: what any object of a VOB may carry.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "date.h"
#include "tbs.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace vdstore {

// Returns null for an unknown kind. make_attribute_type uses that as its validity test, so
// canonical() can later put the name into a message without checking it.
const char* value_kind_name(int kind) {
    switch (kind) {
    case kValueInteger: return "integer";
    case kValueReal: return "real";
    case kValueTime: return "time";
    case kValueString: return "string";
    case kValueOpaque: return "opaque";
    default: return nullptr;
    }
}

namespace {

// Ordered kinds may have bounds, and their allowed values are matched by number. Strings and
// opaque values are matched by exact text.
bool ordered(int kind) { return kind == kValueInteger || kind == kValueReal || kind == kValueTime; }

// The value in its kind's stored form; a text that is not of the kind throws.
std::string canonical(int kind, const std::string& text, const std::string& attype) {
    auto bad = [&] { return Error(TBS_ST_INVALID, "Value \"" + text + "\" is not a " + value_kind_name(kind) + " (attribute type \"" + attype + "\")"); };
    if (kind == kValueInteger || kind == kValueTime) {
        char* end = nullptr;
        // strtoll reports overflow only through errno, so errno is cleared first. A stale error
        // would otherwise refuse a good number.
        errno = 0;
        long long v = std::strtoll(text.c_str(), &end, 10);
        // The whole text must be consumed, so "12x" is refused. The number is printed again, so
        // "007" and "+7" are both stored as "7".
        if (!text.empty() && end && *end == 0 && errno == 0) return std::to_string(v);
        // A time that is not a plain number of seconds gets a second chance as a date text, and
        // its seconds are stored in decimal. Stored times therefore compare as integers.
        if (kind == kValueTime) {
            int64_t secs = 0;
            if (date_str_to_time2(text.c_str(), 0, &secs) == TBS_ST_OK) return std::to_string(secs);
        }
        throw bad();
    }
    if (kind == kValueReal) {
        char* end = nullptr;
        errno = 0;
        double v = std::strtod(text.c_str(), &end);
        // strtod also accepts "inf" and "nan". The finite test refuses them, which leaves
        // compare() with numbers that have an order.
        if (text.empty() || !end || *end != 0 || errno != 0 || !std::isfinite(v)) throw bad();
        // A real keeps the text it was given, so "1.0" and "1.00" are stored differently though
        // compare() finds them equal.
        return text;
    }
    return text;
}

// Orders two stored values of an ordered kind.
int compare(int kind, const std::string& a, const std::string& b) {
    // Both texts have been through canonical(), so the conversions here need no error checks.
    if (kind == kValueReal) {
        double x = std::strtod(a.c_str(), nullptr), y = std::strtod(b.c_str(), nullptr);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    long long x = std::strtoll(a.c_str(), nullptr, 10), y = std::strtoll(b.c_str(), nullptr, 10);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Refuses a value outside the type's bounds or allowed values.
void check_value(const AttributeType& t, const std::string& v, const std::string& shown) {
    // The value v must already be in stored form, as compare() parses it. The text in shown is
    // what the caller typed and serves the messages only.
    const std::string& n = t.type.name;
    if (ordered(t.kind)) {
        if (t.lower) {
            int c = compare(t.kind, v, *t.lower);
            // An exclusive bound refuses the bound itself: with a lower bound of 5, the value 5
            // passes if inclusive and fails if exclusive.
            if (c < 0 || (c == 0 && t.lower_exclusive))
                throw Error(TBS_ST_INVALID, "Value \"" + shown + "\" is below the lower bound of attribute type \"" + n + "\"");
        }
        if (t.upper) {
            int c = compare(t.kind, v, *t.upper);
            if (c > 0 || (c == 0 && t.upper_exclusive))
                throw Error(TBS_ST_INVALID, "Value \"" + shown + "\" is above the upper bound of attribute type \"" + n + "\"");
        }
    }
    if (!t.allowed.empty()) {
        // Ordered kinds are matched by number, so an allowed real "1.0" admits "1.00". Comparing
        // texts would refuse it.
        bool found = std::any_of(t.allowed.begin(), t.allowed.end(), [&](const std::string& a) {
            return ordered(t.kind) ? compare(t.kind, a, v) == 0 : a == v;
        });
        if (!found) throw Error(TBS_ST_INVALID, "Value \"" + shown + "\" is not an allowed value of attribute type \"" + n + "\"");
    }
}

}  // namespace

// Gives nothing when no type has this name. The optional fields stay unset where the column is
// null, which keeps "no bound" apart from a bound that is an empty text or zero.
std::optional<AttributeType> Vob::attribute_type(const std::string& name) {
    auto t = impl_->find_type(VDSTORE_MT_ATTRIBUTE_TYPE, name);
    if (!t) return std::nullopt;
    AttributeType a;
    a.type = *t;
    {
        db::Stmt s(impl_->db, "SELECT kind, default_value, lower, lower_excl, upper, upper_excl FROM attypes WHERE dbid = ?1");
        s.bind(1, t->dbid);
        if (s.step()) {
            a.kind = int(s.i64(0));
            if (!s.is_null(1)) a.default_value = s.text(1);
            if (!s.is_null(2)) a.lower = s.text(2);
            a.lower_exclusive = s.i64(3) != 0;
            if (!s.is_null(4)) a.upper = s.text(4);
            a.upper_exclusive = s.i64(5) != 0;
        }
    }
    // Read in seq order, so the list comes back in the order in which the type was defined.
    db::Stmt s(impl_->db, "SELECT value FROM attype_values WHERE attype = ?1 ORDER BY seq");
    s.bind(1, t->dbid);
    while (s.step()) a.allowed.push_back(s.text(0));
    return a;
}

// Validates a private copy of the definition completely before the transaction opens, then writes
// the type record, its limits and its allowed values together.
AttributeType Vob::make_attribute_type(const AttributeType& def_in, bool replace) {
    fault_point("verdane.vob.mktype");
    AttributeType def = def_in;
    const std::string& n = def.type.name;
    if (!value_kind_name(def.kind)) throw Error(TBS_ST_INVALID, "Invalid value kind for attribute type \"" + n + "\"");
    if (!ordered(def.kind) && (def.lower || def.upper))
        throw Error(TBS_ST_INVALID, "Bounds need an integer, real or time attribute type (\"" + n + "\")");
    // Bounds, default and allowed values must be in stored form before the comparisons below. A
    // time bound given as a date would otherwise be parsed as a number.
    for (auto* o : {&def.lower, &def.upper, &def.default_value})
        if (*o) **o = canonical(def.kind, **o, n);
    for (std::string& v : def.allowed) v = canonical(def.kind, v, n);
    if (def.lower && def.upper && compare(def.kind, *def.lower, *def.upper) > 0)
        throw Error(TBS_ST_INVALID, "The lower bound of attribute type \"" + n + "\" is above its upper bound");
    {
        // Each allowed value is tested against the bounds alone. With the list left in place it
        // would also be looked up in itself, which proves nothing.
        AttributeType limits = def;
        limits.allowed.clear();
        for (const std::string& v : def.allowed) check_value(limits, v, v);
    }
    // The default is checked against the full definition, so with a non-empty allowed list it must
    // be one of the listed values.
    if (def.default_value) check_value(def, *def.default_value, *def.default_value);
    db::Tx tx(impl_->db);
    TypeRec base = def.type;
    base.mtype = VDSTORE_MT_ATTRIBUTE_TYPE;
    // Occurrence limits and attribute type lists in the caller's record are not carried into an
    // attribute type.
    base.occurs = base.to_occurs = 0;
    base.attypes.clear();
    TypeRec t = impl_->define_type(base, replace);
    {
        db::Stmt s(impl_->db,
                   "INSERT OR REPLACE INTO attypes(dbid, kind, default_value, lower, lower_excl, upper, upper_excl)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        s.bind(1, t.dbid).bind(2, def.kind);
        auto opt = [&](int i, const std::optional<std::string>& v) {
            if (v) s.bind(i, *v);
            else s.bind_null(i);
        };
        opt(3, def.default_value);
        opt(4, def.lower);
        s.bind(5, def.lower_exclusive ? 1 : 0);
        opt(6, def.upper);
        s.bind(7, def.upper_exclusive ? 1 : 0).run();
        // The old list goes before the new one is written. Replacing three allowed values with two
        // would otherwise leave the third in force.
        db::Stmt d(impl_->db, "DELETE FROM attype_values WHERE attype = ?1");
        d.bind(1, t.dbid).run();
    }
    for (size_t i = 0; i < def.allowed.size(); ++i) {
        db::Stmt s(impl_->db, "INSERT INTO attype_values(attype, seq, value) VALUES(?1, ?2, ?3)");
        s.bind(1, t.dbid).bind(2, int64_t(i)).bind(3, def.allowed[i]).run();
    }
    // Read back before the commit, so the caller gets the definition as stored, with values in
    // their canonical form.
    AttributeType out = *attribute_type(n);
    tx.commit();
    return out;
}

// Sets one value per object and attribute type. With replace false an existing value is an error,
// with replace true it is overwritten.
void Vob::set_attribute(int64_t object, const std::string& attype, const std::string& value, bool replace,
                        const std::string& comment) {
    fault_point("verdane.vob.mkattr");
    db::Tx tx(impl_->db);
    auto t = attribute_type(attype);
    // This line relies on need_type throwing for a missing type, because t is dereferenced from
    // here on.
    if (!t) impl_->need_type(VDSTORE_MT_ATTRIBUTE_TYPE, attype);
    if (!object_exists(impl_->db, object)) throw Error(TBS_ST_NOT_FOUND, "No such object");
    // A lock on the object, on the attribute type or on the VOB stops the change, so locking a
    // type freezes its values on all objects.
    impl_->check_unlocked({object, t->type.dbid});
    // The canonical form is checked and stored, while the original text goes along for the error
    // message.
    const std::string v = canonical(t->kind, value, attype);
    check_value(*t, v, value);
    db::Stmt q(impl_->db, "SELECT 1 FROM attributes WHERE object = ?1 AND attype = ?2");
    q.bind(1, object).bind(2, t->type.dbid);
    if (q.step() && !replace) throw Error(TBS_ST_EXISTS, "The object has an attribute \"" + attype + "\" already");
    db::Stmt s(impl_->db, "INSERT OR REPLACE INTO attributes(object, attype, value) VALUES(?1, ?2, ?3)");
    s.bind(1, object).bind(2, t->type.dbid).bind(3, v).run();
    impl_->event(object, "make attribute", comment);
    tx.commit();
}

void Vob::remove_attribute(int64_t object, const std::string& attype, const std::string& comment) {
    fault_point("verdane.vob.rmattr");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(VDSTORE_MT_ATTRIBUTE_TYPE, attype);
    impl_->check_unlocked({object, t.dbid});
    db::Stmt s(impl_->db, "DELETE FROM attributes WHERE object = ?1 AND attype = ?2");
    s.bind(1, object).bind(2, t.dbid).run();
    // changes() speaks of the latest write, so it has to be asked directly after the delete and
    // before the event is recorded.
    if (impl_->db.changes() == 0) throw Error(TBS_ST_NOT_FOUND, "The object has no attribute \"" + attype + "\"");
    impl_->event(object, "remove attribute", comment);
    tx.commit();
}

// The outer join keeps an attribute whose type has no attypes row and reports its kind as 0.
std::vector<Attribute> Vob::attributes(int64_t object) {
    db::Stmt s(impl_->db,
               "SELECT t.name, coalesce(k.kind, 0), a.value FROM attributes a JOIN types t ON t.dbid = a.attype"
               " LEFT JOIN attypes k ON k.dbid = a.attype WHERE a.object = ?1 ORDER BY t.name");
    s.bind(1, object);
    std::vector<Attribute> out;
    while (s.step()) out.push_back(Attribute{s.text(0), int(s.i64(1)), s.text(2)});
    return out;
}

// Clears the object's lock and attached triggers as well as its attributes. It opens no
// transaction, so the caller's must cover the three deletes if they are to stand or fall together.
void Vob::Impl::delete_attributes_of(int64_t object) {
    for (const char* sql : {"DELETE FROM attributes WHERE object = ?1", "DELETE FROM locks WHERE object = ?1",
                            "DELETE FROM triggers WHERE object = ?1"}) {
        db::Stmt s(db, sql);
        s.bind(1, object).run();
    }
}

// ---- locks ----------------------------------------------------------------

std::optional<Lock> Vob::lock_of(int64_t object) {
    // No row in locks means not locked. The exempt users are read in the order in which they were
    // given, which matters to the comparison in lock().
    db::Stmt s(impl_->db, "SELECT obsolete, time, user, comment FROM locks WHERE object = ?1");
    s.bind(1, object);
    if (!s.step()) return std::nullopt;
    Lock l;
    l.object = object;
    l.obsolete = s.i64(0) != 0;
    l.time = s.i64(1);
    l.user = s.text(2);
    l.comment = s.text(3);
    db::Stmt u(impl_->db, "SELECT user FROM lock_users WHERE object = ?1 ORDER BY seq");
    u.bind(1, object);
    while (u.step()) l.exempt.push_back(u.text(0));
    return l;
}

// Throws at the first lock that stops the current user. The VOB itself is added to the objects, so
// an empty list tests the VOB's lock alone.
void Vob::Impl::check_unlocked(std::initializer_list<int64_t> objects) {
    std::vector<int64_t> ids(objects);
    ids.push_back(self_dbid);
    const std::string me = current_user();
    for (int64_t id : ids) {
        // A zero id stands for no object, so callers may pass an id that is not set.
        if (!id) continue;
        db::Stmt s(db, "SELECT obsolete FROM locks WHERE object = ?1");
        s.bind(1, id);
        if (!s.step()) continue;
        const bool obsolete = s.i64(0) != 0;
        db::Stmt u(db, "SELECT 1 FROM lock_users WHERE object = ?1 AND user = ?2");
        u.bind(1, id).bind(2, me);
        // An exemption counts for its own lock only. A user exempt on an element is still refused
        // if the VOB is locked without naming them.
        if (u.step()) continue;
        // The message starts from the bare id and is improved to a type name or an element path if
        // the id belongs to one.
        std::string what = id == self_dbid ? "VOB \"" + tag.tag + "\"" : "object " + std::to_string(id);
        if (auto t = type_by_id(id)) what = "type \"" + t->name + "\"";
        else {
            db::Stmt e(db, "SELECT path FROM elements WHERE dbid = ?1");
            e.bind(1, id);
            if (e.step()) what = "element \"" + e.text(0) + "\"";
        }
        throw Error(TBS_ST_ACCESS, "The " + what + " is locked" + (obsolete ? " (obsolete)" : "") + " against changes by " + me);
    }
}

void Vob::lock(int64_t object, bool obsolete, const std::vector<std::string>& exempt, const std::string& comment) {
    fault_point("verdane.vob.lock");
    db::Tx tx(impl_->db);
    if (!object_exists(impl_->db, object)) throw Error(TBS_ST_NOT_FOUND, "No such object");
    // The VOB's lock stops locking anything inside it, but is not tested when the VOB itself is
    // the target. Otherwise a locked VOB could not have its lock changed by a user who is not
    // exempt.
    if (object != impl_->self_dbid) impl_->check_unlocked({});
    // Only an identical lock is refused, and a different one replaces the old. The exempt lists
    // compare in order, so "ann, bob" after "bob, ann" counts as a change.
    if (auto old = lock_of(object); old && old->obsolete == obsolete && old->exempt == exempt)
        throw Error(TBS_ST_EXISTS, "The object is locked already");
    db::Stmt d(impl_->db, "DELETE FROM locks WHERE object = ?1");
    d.bind(1, object).run();
    db::Stmt s(impl_->db, "INSERT INTO locks(object, obsolete, time, user, comment) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.bind(1, object).bind(2, obsolete ? 1 : 0).bind(3, unix_nt_time(nullptr)).bind(4, current_user()).bind(5, comment).run();
    for (size_t i = 0; i < exempt.size(); ++i) {
        db::Stmt u(impl_->db, "INSERT INTO lock_users(object, seq, user) VALUES(?1, ?2, ?3)");
        u.bind(1, object).bind(2, int64_t(i)).bind(3, exempt[i]).run();
    }
    impl_->event(object, obsolete ? "lock obsolete" : "lock", comment);
    tx.commit();
}

void Vob::unlock(int64_t object, const std::string& comment) {
    fault_point("verdane.vob.unlock");
    db::Tx tx(impl_->db);
    db::Stmt d(impl_->db, "DELETE FROM locks WHERE object = ?1");
    d.bind(1, object).run();
    // The number of deleted rows shows whether there was a lock, so no lookup is needed
    // beforehand.
    if (impl_->db.changes() == 0) throw Error(TBS_ST_INVALID, "The object is not locked");
    impl_->event(object, "unlock", comment);
    tx.commit();
}

// ---- protection -----------------------------------------------------------

namespace {

// object_row reads these seven columns by position. Queries that append columns find theirs from
// index 7 on, so a column added here shifts them all.
const char* kObjectCols = "SELECT o.dbid, o.oid, o.mtype, o.owner, o.grp, o.mode, o.master";

ObjectInfo object_row(db::Stmt& s, const Uuid& replica) {
    ObjectInfo o;
    o.dbid = s.i64(0);
    o.oid = s.oid(1);
    o.mtype = int(s.i64(2));
    o.owner = s.text(3);
    o.group = s.text(4);
    o.mode = int(s.i64(5));
    // A null master means the object is mastered by the replica at hand.
    o.master = s.is_null(6) ? replica : s.oid(6);
    return o;
}

}  // namespace

// Fills the memo for all expected objects at once when one of them is first asked for, so a loop
// over many objects does not run a query for each. It does nothing if id is not expected.
void Vob::Impl::read_expected(Memo& m, int64_t id) {
    // Once per set and read transaction (a memo that outgrew its bound is
    // not filled again).
    if (!expected || (expected_read == expected.get() && expected_snapshot == m.snapshot) || !expected->count(id))
        return;
    expected_read = expected.get();
    expected_snapshot = m.snapshot;
    // Ids close together are read as their range (the rows between them
    // passed over), scattered ones through a list.
    const auto [lo, hi] = std::minmax_element(expected->begin(), expected->end());
    // Ids spread over less than about eight times their number are read as a range. Twenty ids
    // from 100 to 179 give 79 / 8 = 9, below 20, so a range; ids 1 and 1000000 give 124999, so a
    // list.
    const bool range = uint64_t(*hi - *lo) / 8 < expected->size();
    std::string ids;
    if (!range) {
        ids = "[";
        for (int64_t e : *expected) ids += std::to_string(e) + ",";
        // The last comma becomes the closing bracket: "[3,7," turns into "[3,7]". The set holds at
        // least id, so there is a comma to replace.
        ids.back() = ']';
    }
    // Runs one query over the expected ids and hands each row to the callback. In range form it
    // also delivers rows of objects nobody asked for, so the callbacks must test membership.
    const auto read = [&](const std::string& head, const char* column, const char* tail, auto&& row) {
        db::Stmt s(db, head + (range ? std::string("WHERE ") + column + " BETWEEN ?1 AND ?2"
                                     : std::string("WHERE ") + column + " IN (SELECT value FROM json_each(?1))") +
                           tail);
        if (range) s.bind(1, *lo).bind(2, *hi);
        else s.bind(1, ids);
        while (s.step()) row(s);
    };
    read("SELECT o.dbid FROM objects o ", "o.dbid", "", [&](db::Stmt& s) {
        if (expected->count(s.i64(0))) m.present.emplace(s.i64(0), true);
    });
    read(kHyperlinkCols, "h.from_obj", " ORDER BY h.dbid", [&](db::Stmt& s) {
        if (!expected->count(s.i64(4))) return;
        Hyperlink h = hyperlink_row(s);
        m.links_from[h.from].push_back(std::move(h));
    });
    // emplace leaves the entries found above alone. The other ids are recorded as absent or
    // without links, so asking for them later needs no query either.
    for (int64_t e : *expected) {
        m.present.emplace(e, false);
        m.links_from.emplace(e, std::vector<Hyperlink>{});
    }
}

// Announces the objects about to be asked for, for as long as this value lives. The set in force
// before is kept for the destructor.
Vob::Expecting::Expecting(Vob& vob, const std::vector<int64_t>& objects) : vob_(vob), before_(vob.impl_->expected) {
    // Bounded, so that the records read stay within the memo's bound.
    constexpr size_t kMaxExpected = 16384;
    // An empty or oversized list changes nothing: the earlier set stays in force, and lookups
    // merely lose the batching.
    if (objects.empty() || objects.size() > kMaxExpected) return;
    vob_.impl_->expected = std::make_shared<const std::unordered_set<int64_t>>(objects.begin(), objects.end());
}

Vob::Expecting::~Expecting() {
    // Restores the earlier set, so nested scopes work as long as they end in reverse order.
    vob_.impl_->expected = std::static_pointer_cast<const std::unordered_set<int64_t>>(before_);
}

bool Vob::has_object(int64_t dbid) {
    Impl::Memo* m = impl_->memo_now();
    if (!m) return object_exists(impl_->db, dbid);
    // A full record already remembered settles the question, and a remembered absence counts as an
    // answer too.
    if (auto it = m->objects.find(dbid); it != m->objects.end()) return it->second.has_value();
    impl_->read_expected(*m, dbid);
    // After the batch read an expected id is found here. Any other id costs one query, whose
    // answer is kept.
    auto it = m->present.find(dbid);
    if (it == m->present.end()) it = m->present.emplace(dbid, object_exists(impl_->db, dbid)).first;
    return it->second;
}

std::optional<ObjectInfo> Vob::object(int64_t dbid) {
    return impl_->remembered(&Impl::Memo::objects, dbid, [&]() -> std::optional<ObjectInfo> {
        static const std::string sql = std::string(kObjectCols) + " FROM objects o WHERE o.dbid = ?1";
        db::Stmt s(impl_->db, sql);
        s.bind(1, dbid);
        if (!s.step()) return std::nullopt;
        return object_row(s, replica());
    });
}

namespace {

// Objects with their events, one row per event (an object without events:
// one row of nulls), by object then event.
const std::string& object_events_sql() {
    // The event columns follow the object's seven, so e.id is column 7. The outer join makes that
    // column null for an object without events.
    static const std::string sql = std::string(kObjectCols) +
                                   ", e.id, e.object, e.time, e.kind, e.user, e.host, e.comment, e.grp FROM objects o"
                                   " LEFT JOIN events e ON e.object = o.dbid ";
    return sql;
}

// Reads the rows of one object from the current row on; false after the last row.
bool read_object_events(db::Stmt& s, std::vector<Event>& out) {
    // The statement must already stand on a row of the object. On a true return it stands on the
    // first row of the next object, so the caller must not step again.
    const int64_t object = s.i64(0);
    if (s.is_null(7)) return s.step();
    bool more = false;
    do {
        out.push_back(Event{s.i64(7), s.i64(8), s.i64(9), s.text(10), s.text(11), s.text(12), s.text(13), s.text(14)});
        more = s.step();
    } while (more && s.i64(0) == object);
    return more;
}

}  // namespace

// Tells two empty cases apart: nothing for an object that does not exist, an empty list for one
// without events.
std::optional<std::vector<Event>> Vob::object_events(int64_t object) {
    Impl::Memo* m = impl_->memo_now();
    if (m) {
        if (auto it = m->events.find(object); it != m->events.end()) return it->second;
        // A walk over a hyperlink type asks for its hyperlinks' events in turn.
        if (m->walked_type && !m->walked_events)
            if (auto h = m->hyperlinks.find(object);
                h != m->hyperlinks.end() && h->second && h->second->hltype == m->walked_type) {
                // Set before the query so that the bulk read runs once per walk, even if the
                // object asked for is not among its rows.
                m->walked_events = true;
                db::Stmt s(impl_->db, object_events_sql() +
                                          "WHERE o.dbid IN (SELECT dbid FROM hyperlinks WHERE hltype = ?1)"
                                          " ORDER BY o.dbid, e.id");
                s.bind(1, m->walked_type);
                for (bool more = s.step(); more;) {
                    const int64_t id = s.i64(0);
                    // The object's columns are taken first, because read_object_events moves the
                    // statement past this object's rows.
                    m->objects.emplace(id, object_row(s, replica()));
                    std::vector<Event> events;
                    more = read_object_events(s, events);
                    m->events.emplace(id, std::move(events));
                }
                if (auto it = m->events.find(object); it != m->events.end()) return it->second;
            }
    }
    static const std::string sql = object_events_sql() + "WHERE o.dbid = ?1 ORDER BY e.id";
    db::Stmt s(impl_->db, sql);
    s.bind(1, object);
    std::optional<std::vector<Event>> out;
    if (s.step()) {
        // The row carries the object's record too, so a later object() call can be answered from
        // the memo.
        if (m) m->objects.emplace(object, object_row(s, replica()));
        out.emplace();
        read_object_events(s, *out);
    }
    // A missing object is remembered as well, which spares the query when it is asked for again.
    if (m) m->events.emplace(object, out);
    return out;
}

std::optional<ObjectStatus> Vob::object_status(int64_t dbid) {
    return impl_->remembered(&Impl::Memo::statuses, dbid, [&] { return impl_->read_status(dbid); });
}

std::optional<ObjectStatus> Vob::Impl::read_status(int64_t dbid) {
    // Size is in bytes: SQLite's length() counts characters for text, so one "é" in UTF-8 would
    // count 1 instead of 2 without the cast. The last event is the one with the highest id, not
    // the latest time.
    static const std::string sql = std::string(kObjectCols) +
                                   ", (SELECT CASE typeof(content) WHEN 'text' THEN length(CAST(content AS BLOB)) ELSE length(content) END"
                                   " FROM versions WHERE dbid = o.dbid),"
                                   " (SELECT time FROM events WHERE object = o.dbid ORDER BY id DESC LIMIT 1)"
                                   " FROM objects o WHERE o.dbid = ?1";
    db::Stmt s(db, sql);
    s.bind(1, dbid);
    if (!s.step()) return std::nullopt;
    ObjectStatus st;
    st.object = object_row(s, tag.replica);
    // Objects that are not versions, and versions with no content, report a size of 0.
    st.content_size = s.is_null(7) ? 0 : s.i64(7);
    if (!s.is_null(8)) st.last_event = s.i64(8);
    return st;
}

// Changes only what is given: an absent owner, group or mode keeps its value. Arguments are
// checked before the transaction opens.
void Vob::protect(int64_t object, const std::optional<std::string>& owner, const std::optional<std::string>& group,
                  const std::optional<int>& mode, const std::string& comment) {
    fault_point("verdane.vob.protect");
    // The range covers the nine permission bits and the three special bits above them, so 0755 and
    // 04755 pass and 010000 does not.
    if (mode && (*mode < 0 || *mode > 07777)) throw Error(TBS_ST_INVALID, "Invalid mode");
    if ((owner && owner->empty()) || (group && group->empty())) throw Error(TBS_ST_INVALID, "An owner or group needs a name");
    db::Tx tx(impl_->db);
    if (!object_exists(impl_->db, object)) throw Error(TBS_ST_NOT_FOUND, "No such object");
    impl_->check_unlocked({object});
    // A null parameter makes coalesce fall back to the column's present value, so one statement
    // serves every combination of arguments.
    db::Stmt s(impl_->db,
               "UPDATE objects SET owner = coalesce(?2, owner), grp = coalesce(?3, grp), mode = coalesce(?4, mode) WHERE dbid = ?1");
    s.bind(1, object);
    if (owner) s.bind(2, *owner);
    else s.bind_null(2);
    if (group) s.bind(3, *group);
    else s.bind_null(3);
    if (mode) s.bind(4, *mode);
    else s.bind_null(4);
    s.run();
    impl_->event(object, "change protection", comment);
    tx.commit();
}

// ---- attached triggers ----------------------------------------------------

void Vob::attach_trigger(int64_t element, const std::string& trtype, const std::string& comment) {
    fault_point("verdane.vob.mktrigger");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(VDSTORE_MT_TRIGGER_TYPE, trtype);
    auto tt = impl_->read_trigger(t);
    // A type that fires on all elements needs no attachment, so a row for it is refused.
    if (tt.element_all) throw Error(TBS_ST_INVALID, "Trigger type \"" + trtype + "\" fires on all elements and is not attached");
    if (!this->element(element)) throw Error(TBS_ST_NOT_FOUND, "No such element");
    impl_->check_unlocked({element, t.dbid});
    // A duplicate is ignored by the insert and shows as zero changed rows, which the next check
    // turns into an error.
    db::Stmt s(impl_->db, "INSERT OR IGNORE INTO triggers(object, trtype) VALUES(?1, ?2)");
    s.bind(1, element).bind(2, t.dbid).run();
    if (impl_->db.changes() == 0) throw Error(TBS_ST_EXISTS, "Trigger \"" + trtype + "\" is attached already");
    impl_->event(element, "make trigger", comment);
    tx.commit();
}

// Lists attached triggers only, by name. Types that fire on all elements do not appear, as
// attach_trigger refuses them.
std::vector<std::string> Vob::triggers(int64_t element) {
    db::Stmt s(impl_->db, "SELECT t.name FROM triggers g JOIN types t ON t.dbid = g.trtype WHERE g.object = ?1 ORDER BY t.name");
    s.bind(1, element);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

void Vob::detach_trigger(int64_t element, const std::string& trtype, const std::string& comment) {
    fault_point("verdane.vob.rmtrigger");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(VDSTORE_MT_TRIGGER_TYPE, trtype);
    // Detaching needs the same as attaching: neither the element, the trigger type nor the VOB may
    // be locked against the user.
    impl_->check_unlocked({element, t.dbid});
    db::Stmt s(impl_->db, "DELETE FROM triggers WHERE object = ?1 AND trtype = ?2");
    s.bind(1, element).bind(2, t.dbid).run();
    if (impl_->db.changes() == 0) throw Error(TBS_ST_NOT_FOUND, "Trigger \"" + trtype + "\" is not attached");
    impl_->event(element, "remove trigger", comment);
    tx.commit();
}

}  // namespace vdstore
