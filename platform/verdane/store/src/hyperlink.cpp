// Hyperlinks between the objects of a VOB.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "tbs.h"

#include <algorithm>

namespace vdstore {

// Makes, finds and removes typed links between objects, within one VOB or across two. A link lives
// in the hyperlinks table of the VOB it starts from; if its target is in another VOB, that one
// holds an arrow row pointing back, tied to the link by its oid. Queries share this SELECT head
// and hyperlink_row, which reads it by position. The lookups by dbid and by from-object can be
// served from the memo.
const char* const kHyperlinkCols =
    "SELECT h.dbid, o.oid, h.hltype, t.name, h.from_obj, h.to_obj, h.from_text, h.to_text, h.to_vob, h.to_oid"
    " FROM hyperlinks h"
    " JOIN objects o ON o.dbid = h.dbid JOIN types t ON t.dbid = h.hltype ";

void Vob::Impl::delete_hyperlinks_of(int64_t object) {
    // The ids are read in a block of their own, so the query is finished before rows are deleted
    // from the table it reads. Both ends are matched, so links to the object go as well.
    std::vector<int64_t> ids;
    {
        db::Stmt s(db, "SELECT dbid FROM hyperlinks WHERE from_obj = ?1 OR to_obj = ?1");
        s.bind(1, object);
        while (s.step()) ids.push_back(s.i64(0));
    }
    for (int64_t id : ids) {
        db::Stmt s(db, "DELETE FROM hyperlinks WHERE dbid = ?1");
        s.bind(1, id).run();
        delete_object(id);
    }
}

Hyperlink Vob::Impl::hyperlink_row(db::Stmt& s) {
    Hyperlink h;
    h.dbid = s.i64(0);
    h.oid = s.oid(1);
    h.hltype = s.i64(2);
    h.type_name = s.text(3);
    h.from = s.i64(4);
    h.to = s.is_null(5) ? 0 : s.i64(5);
    h.from_text = s.text(6);
    h.to_text = s.text(7);
    // The name is not stored but put together from the type, the dbid and the VOB's tag, as in
    // "Merge@57@/vobs/a". hyperlink_by_name takes the same form apart.
    h.name = h.type_name + "@" + std::to_string(h.dbid) + "@" + tag.tag;
    if (!s.is_null(8)) {
        h.to_vob = s.oid(8);
        h.to_oid = s.oid(9);
    }
    return h;
}

// The where text has to use ?1 for the object, and an empty type lets links of every type through.
std::vector<Hyperlink> Vob::Impl::hyperlinks(const char* where, int64_t object, const std::string& type) {
    db::Stmt s(db, (std::string(kHyperlinkCols) + where + " AND (?2 = '' OR t.name = ?2) ORDER BY h.dbid").c_str());
    s.bind(1, object).bind(2, type);
    std::vector<Hyperlink> out;
    while (s.step()) out.push_back(hyperlink_row(s));
    return out;
}

std::vector<Hyperlink> Vob::hyperlinks_from(int64_t object, const std::string& type) {
    Impl::Memo* m = impl_->memo_now();
    if (!m) return impl_->hyperlinks("WHERE h.from_obj = ?1", object, type);
    impl_->read_expected(*m, object);
    auto it = m->links_from.find(object);
    // The memo keeps links of all types for the object and the filter runs afterwards, so a later
    // call for another type needs no new query.
    if (it == m->links_from.end())
        it = m->links_from.emplace(object, impl_->hyperlinks("WHERE h.from_obj = ?1", object, {})).first;
    std::vector<Hyperlink> out;
    for (const Hyperlink& h : it->second)
        if (type.empty() || h.type_name == type) out.push_back(h);
    return out;
}

// Lists the links of this VOB first, then the arrows left by links in other VOBs. An arrow gives
// its source as from_vob and from_oid, because a dbid means something only inside its own VOB.
std::vector<Hyperlink> Vob::hyperlinks_to(int64_t object, const std::string& type) {
    auto out = impl_->hyperlinks("WHERE h.to_obj = ?1", object, type);
    db::Stmt s(impl_->db,
               "SELECT dbid, hlink_oid, name, type_name, from_vob, from_oid, from_text, to_text FROM arrows"
               " WHERE to_obj = ?1 AND (?2 = '' OR type_name = ?2) ORDER BY dbid");
    s.bind(1, object).bind(2, type);
    while (s.step()) {
        Hyperlink h;
        h.arrow = true;
        h.oid = s.oid(1);
        h.name = s.text(2);
        h.type_name = s.text(3);
        h.from_vob = s.oid(4);
        h.from_oid = s.oid(5);
        h.from_text = s.text(6);
        h.to_text = s.text(7);
        h.to = object;
        out.push_back(std::move(h));
    }
    return out;
}

std::optional<Hyperlink> Vob::hyperlink(int64_t dbid) {
    return impl_->remembered(&Impl::Memo::hyperlinks, dbid, [&]() -> std::optional<Hyperlink> {
        auto v = impl_->hyperlinks("WHERE h.dbid = ?1", dbid, {});
        if (v.empty()) return std::nullopt;
        return v.front();
    });
}

std::vector<Hyperlink> Vob::hyperlinks_of_type(int64_t hltype) {
    auto out = impl_->hyperlinks("WHERE h.hltype = ?1", hltype, {});
    // A walk over them asks for them one by one next.
    if (Impl::Memo* memo = impl_->memo_now()) {
        // emplace leaves a record that is already in the memo untouched.
        for (const Hyperlink& h : out) memo->hyperlinks.emplace(h.dbid, h);
        if (memo->walked_type != hltype) {
            memo->walked_type = hltype;
            memo->walked_events = false;
        }
    }
    return out;
}

// "Merge@57@/vobs/a" is cut at its first two @ signs, and the link is looked up by 57 alone. The
// type and number are then compared with the real name, so a wrong type or "057" finds nothing.
// The VOB part is normalized before it is compared, so it may be spelled differently.
std::optional<Hyperlink> Vob::hyperlink_by_name(const std::string& name) {
    // "<type>@<dbid>@<vob>"
    size_t a = name.find('@');
    size_t b = a == std::string::npos ? a : name.find('@', a + 1);
    if (b == std::string::npos) return std::nullopt;
    const std::string num = name.substr(a + 1, b - a - 1);
    if (num.empty() || num.size() > 18 || !std::all_of(num.begin(), num.end(), ::isdigit)) return std::nullopt;
    auto h = hyperlink(std::stoll(num));
    if (!h || h->name != name.substr(0, b) + "@" + tag()) return std::nullopt;
    if (normalize_tag(name.substr(b + 1)) != tag()) return std::nullopt;
    return h;
}

Hyperlink Vob::apply_hyperlink(const std::string& type, int64_t from, const std::string& from_text, int64_t to,
                               const std::string& to_text, const std::string& comment) {
    fault_point("verdane.vob.apply_hlink");
    db::Tx tx(impl_->db);
    Hyperlink out = impl_->insert_hyperlink(type, from, from_text, to, nullptr, to_text, comment);
    tx.commit();
    return out;
}

// Opens no transaction, so the caller has to hold one. A to of 0 means no target object in this
// VOB: the link then ends in remote, or in its text alone if remote is null.
Hyperlink Vob::Impl::insert_hyperlink(const std::string& type, int64_t from, const std::string& from_text, int64_t to,
                                      const std::pair<Uuid, Oid>* remote, const std::string& to_text,
                                      const std::string& comment) {
    TypeRec t = need_type(VDSTORE_MT_HYPERLINK_TYPE, type);
    if (!object_exists(db, from)) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's from-object does not exist");
    if (to && !object_exists(db, to)) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's to-object does not exist");
    check_unlocked({t.dbid, from});
    auto count = [&](const char* sql, int64_t obj) {
        db::Stmt s(db, sql);
        s.bind(1, obj).bind(2, t.dbid);
        s.step();
        return s.i64(0);
    };
    // A limit of 0 means no limit. With a limit of 1 the first link finds a count of 0 and passes;
    // the second finds 1 and is refused.
    if (t.occurs && count("SELECT count(*) FROM hyperlinks WHERE from_obj = ?1 AND hltype = ?2", from) >= t.occurs)
        throw Error(TBS_ST_EXISTS, "The object has " + std::to_string(t.occurs) + " hyperlinks of type \"" + type + "\" from it already");
    if (t.to_occurs && to && count("SELECT count(*) FROM hyperlinks WHERE to_obj = ?1 AND hltype = ?2", to) >= t.to_occurs)
        throw Error(TBS_ST_EXISTS, "The object has " + std::to_string(t.to_occurs) + " hyperlinks of type \"" + type + "\" to it already");
    int64_t id = new_object(VDSTORE_MT_HYPERLINK);
    db::Stmt s(db,
               "INSERT INTO hyperlinks(dbid, hltype, from_obj, from_text, to_obj, to_text, to_vob, to_oid)"
               " VALUES(?1,?2,?3,?4,?5,?6,?7,?8)");
    s.bind(1, id).bind(2, t.dbid).bind(3, from).bind(4, from_text);
    if (to) s.bind(5, to);
    else s.bind_null(5);
    s.bind(6, to_text);
    if (remote) s.bind_oid(7, remote->first).bind_oid(8, remote->second);
    else s.bind_null(7).bind_null(8);
    s.run();
    event(id, "make hyperlink", comment);
    return hyperlinks("WHERE h.dbid = ?1", id, {}).front();
}

Hyperlink Vob::apply_hyperlink(const std::string& type, int64_t from, const std::string& from_text, Vob& to_vob,
                               int64_t to, const std::string& to_text, const std::string& comment) {
    // VOBs of the same family share one set of objects here, so the link is made as a local one
    // and needs no arrow.
    if (&to_vob == this || to_vob.family() == family()) return apply_hyperlink(type, from, from_text, to, to_text, comment);
    fault_point("verdane.vob.apply_hlink");
    auto target = to_vob.object(to);
    if (!target) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's to-object does not exist");
    auto source = object(from);
    if (!source) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's from-object does not exist");
    // The hyperlink in this VOB first, then its arrow in the other; a failed
    // arrow takes the hyperlink back.
    Hyperlink out;
    {
        db::Tx tx(impl_->db);
        const std::pair<Uuid, Oid> remote{to_vob.family(), target->oid};
        out = impl_->insert_hyperlink(type, from, from_text, 0, &remote, to_text, comment);
        tx.commit();
    }
    try {
        db::Tx tx(to_vob.impl_->db);
        to_vob.impl_->check_unlocked({to});
        db::Stmt s(to_vob.impl_->db,
                   "INSERT INTO arrows(hlink_oid, name, type_name, from_vob, from_oid, to_obj, from_text, to_text)"
                   " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        s.bind_oid(1, out.oid).bind(2, out.name).bind(3, out.type_name).bind_oid(4, family()).bind_oid(5, source->oid);
        s.bind(6, to).bind(7, from_text).bind(8, to_text).run();
        to_vob.impl_->event(to, "make hyperlink arrow", comment);
        tx.commit();
    } catch (...) {
        // The link was committed on its own before the arrow was tried, so no rollback can undo it
        // and it has to be removed explicitly.
        remove_hyperlink(out.dbid, comment);
        throw;
    }
    return out;
}

void Vob::remove_hyperlink(int64_t dbid, const std::string& comment) {
    fault_point("verdane.vob.remove_hlink");
    // Kept outside the block because the oid and the target VOB are still needed once the row is
    // deleted.
    std::optional<Hyperlink> h;
    {
        db::Tx tx(impl_->db);
        h = hyperlink(dbid);
        if (!h) throw Error(TBS_ST_NOT_FOUND, "No such hyperlink");
        impl_->check_unlocked({h->hltype});
        db::Stmt s(impl_->db, "DELETE FROM hyperlinks WHERE dbid = ?1");
        s.bind(1, dbid).run();
        impl_->delete_object(dbid);
        tx.commit();
    }
    // The arrow in the other VOB goes too; a VOB that is gone keeps nothing to remove.
    if (!h->to_vob.null()) {
        // The local removal is already committed, so an Error from the other VOB does not bring
        // the link back or reach the caller.
        try {
            auto other = Vob::open_family(h->to_vob);
            db::Tx tx(other->impl_->db);
            db::Stmt s(other->impl_->db, "DELETE FROM arrows WHERE hlink_oid = ?1");
            s.bind_oid(1, h->oid).run();
            tx.commit();
        } catch (const Error&) {
        }
    }
}

}  // namespace vdstore
