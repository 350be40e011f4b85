// The events recorded on the objects of a VOB.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "date.h"

namespace vdstore {

// Records what was done to an object, with the time, user, host and group of the process, and
// reads the records back by object, by id or as a whole. Recording opens no transaction of its
// own, so a caller that has one open commits the event together with its change.
void Vob::Impl::event(int64_t object, const std::string& kind, const std::string& comment) {
    db::Stmt s(db, "INSERT INTO events(object, time, kind, user, host, comment, grp) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, object).bind(2, unix_nt_time(nullptr)).bind(3, kind).bind(4, current_user());
    s.bind(5, current_host()).bind(6, comment).bind(7, current_group()).run();
}

namespace {

// Reads by position, so its three callers have to select the same eight columns in the same order.
std::vector<Event> read_events(db::Stmt& s) {
    std::vector<Event> out;
    while (s.step()) out.push_back(Event{s.i64(0), s.i64(1), s.i64(2), s.text(3), s.text(4), s.text(5), s.text(6), s.text(7)});
    return out;
}

}  // namespace

std::vector<Event> Vob::events(int64_t object) {
    db::Stmt s(impl_->db, "SELECT id, object, time, kind, user, host, comment, grp FROM events WHERE object = ?1 ORDER BY id");
    s.bind(1, object);
    return read_events(s);
}

std::vector<Event> Vob::history() {
    db::Stmt s(impl_->db, "SELECT id, object, time, kind, user, host, comment, grp FROM events ORDER BY id");
    return read_events(s);
}

std::optional<Event> Vob::event(int64_t id) {
    db::Stmt s(impl_->db, "SELECT id, object, time, kind, user, host, comment, grp FROM events WHERE id = ?1");
    s.bind(1, id);
    auto v = read_events(s);
    if (v.empty()) return std::nullopt;
    return v.front();
}

void Vob::set_event_comment(int64_t id, const std::string& comment) {
    fault_point("verdane.vob.chevent");
    db::Tx tx(impl_->db);
    db::Stmt s(impl_->db, "UPDATE events SET comment = ?2 WHERE id = ?1");
    s.bind(1, id).bind(2, comment).run();
    // An UPDATE that matches no row is no error in SQL, so the count of changed rows is what
    // reveals an unknown id.
    if (impl_->db.changes() == 0) throw Error(TBS_ST_NOT_FOUND, "No such event");
    tx.commit();
}

}  // namespace vdstore
