// Hyperlinks between the objects of a VOB.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "tbs.h"

#include <algorithm>

namespace vdstore {

namespace {

const char* kHyperlinkCols =
    "SELECT h.dbid, o.oid, h.hltype, t.name, h.from_obj, h.to_obj, h.from_text, h.to_text FROM hyperlinks h"
    " JOIN objects o ON o.dbid = h.dbid JOIN types t ON t.dbid = h.hltype ";

}  // namespace

void Vob::Impl::delete_hyperlinks_of(int64_t object) {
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
    h.name = h.type_name + "@" + std::to_string(h.dbid) + "@" + tag.tag;
    return h;
}

std::vector<Hyperlink> Vob::Impl::hyperlinks(const char* where, int64_t object, const std::string& type) {
    db::Stmt s(db, (std::string(kHyperlinkCols) + where + " AND (?2 = '' OR t.name = ?2) ORDER BY h.dbid").c_str());
    s.bind(1, object).bind(2, type);
    std::vector<Hyperlink> out;
    while (s.step()) out.push_back(hyperlink_row(s));
    return out;
}

std::vector<Hyperlink> Vob::hyperlinks_from(int64_t object, const std::string& type) {
    return impl_->hyperlinks("WHERE h.from_obj = ?1", object, type);
}

std::vector<Hyperlink> Vob::hyperlinks_to(int64_t object, const std::string& type) {
    return impl_->hyperlinks("WHERE h.to_obj = ?1", object, type);
}

std::optional<Hyperlink> Vob::hyperlink(int64_t dbid) {
    auto v = impl_->hyperlinks("WHERE h.dbid = ?1", dbid, {});
    if (v.empty()) return std::nullopt;
    return v.front();
}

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
    TypeRec t = impl_->need_type(VDSTORE_MT_HYPERLINK_TYPE, type);
    auto exists = [&](int64_t id) {
        db::Stmt s(impl_->db, "SELECT 1 FROM objects WHERE dbid = ?1");
        s.bind(1, id);
        return s.step();
    };
    if (!exists(from)) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's from-object does not exist");
    if (to && !exists(to)) throw Error(TBS_ST_NOT_FOUND, "The hyperlink's to-object does not exist");
    int64_t id = impl_->new_object(VDSTORE_MT_HYPERLINK);
    db::Stmt s(impl_->db, "INSERT INTO hyperlinks(dbid, hltype, from_obj, from_text, to_obj, to_text) VALUES(?1,?2,?3,?4,?5,?6)");
    s.bind(1, id).bind(2, t.dbid).bind(3, from).bind(4, from_text);
    if (to) s.bind(5, to);
    else s.bind_null(5);
    s.bind(6, to_text).run();
    impl_->event(id, "make hyperlink", comment);
    Hyperlink out = *hyperlink(id);
    tx.commit();
    return out;
}

void Vob::remove_hyperlink(int64_t dbid, const std::string& comment) {
    fault_point("verdane.vob.remove_hlink");
    db::Tx tx(impl_->db);
    db::Stmt s(impl_->db, "DELETE FROM hyperlinks WHERE dbid = ?1");
    s.bind(1, dbid).run();
    if (impl_->db.changes() == 0) throw Error(TBS_ST_NOT_FOUND, "No such hyperlink");
    impl_->delete_object(dbid);
    tx.commit();
}

}  // namespace vdstore
