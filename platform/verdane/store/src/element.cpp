// Elements, branches and versions: checkout, checkin, uncheckout, labels.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "tbs.h"

#include <algorithm>

#include <fnmatch.h>

namespace vdstore {

namespace {

// Creates elements with their branches and versions, takes versions through checkout and checkin,
// and finds which version a path, a label or a config spec picks. Each SELECT head near the top is
// completed by a WHERE clause from the query that uses it, and the row readers turn columns into
// records by position. Methods that write open one transaction, test types, existence and locks,
// make an object for each new row, and record an event before the commit. A checkout is a version
// row without a number, which checkin numbers in place and uncheckout deletes.
std::string parent_of(const std::string& p) {
    size_t s = p.rfind('/');
    // "a/b/c" gives "a/b". A path without a slash, such as "a", gives the empty string, which is
    // the path make_element takes for the root directory.
    return s == std::string::npos ? std::string() : p.substr(0, s);
}

// element_row reads these columns by position, so a column added or moved here has to be matched
// there.
const char* kElementCols =
    "SELECT e.dbid, o.oid, o.mtype, e.path, e.eltype, t.name FROM elements e JOIN objects o ON o.dbid = e.dbid"
    " JOIN types t ON t.dbid = e.eltype ";

// The LEFT JOIN keeps branches that sprout from no version, main among them; an inner join would
// lose them. The last column is the branch that the sprout version lies on, or 0 without one.
const char* kBranchCols =
    "SELECT b.dbid, o.oid, b.element, b.brtype, t.name, b.sprout, coalesce(sv.branch, 0) FROM branches b"
    " JOIN objects o ON o.dbid = b.dbid JOIN types t ON t.dbid = b.brtype LEFT JOIN versions sv ON sv.dbid = b.sprout ";

// A version row stores only its branch, so the element comes from the branches table. The WHERE
// clauses of the callers rely on the aliases v and b.
const char* kVersionCols =
    "SELECT v.dbid, o.oid, o.mtype, b.element, v.branch, v.predecessor, v.number, v.checked_out, v.view_tag,"
    " t.name FROM versions v JOIN objects o ON o.dbid = v.dbid JOIN branches b ON b.dbid = v.branch"
    " JOIN types t ON t.dbid = b.brtype ";

}  // namespace

ElementRec Vob::Impl::element_row(db::Stmt& s) {
    ElementRec e;
    e.dbid = s.i64(0);
    e.oid = s.oid(1);
    e.mtype = int(s.i64(2));
    e.path = s.text(3);
    e.eltype = s.i64(4);
    e.eltype_name = s.text(5);
    return e;
}

VersionRec Vob::Impl::version_row(db::Stmt& s) {
    VersionRec v;
    v.dbid = s.i64(0);
    v.oid = s.oid(1);
    v.mtype = int(s.i64(2));
    v.element = s.i64(3);
    v.branch = s.i64(4);
    v.predecessor = s.i64(5);
    // The number is NULL until checkin, and callers see that as -1. No checked-in version has it,
    // since numbers start at 0.
    v.number = s.is_null(6) ? -1 : s.i64(6);
    v.checked_out = s.i64(7) != 0;
    v.view_tag = s.text(8);
    v.branch_path = branch_path(v.branch);
    return v;
}

// Climbs from the branch to its root: the sprout version of a branch lies on the branch above it.
// Depth grows on the way up, so the descending sort puts the root first. For a branch "fix"
// sprouted from a version on main, main has depth 1 and fix depth 0, which gives "/main/fix". The
// limit of 1000 ends the recursion even if the rows formed a cycle. An unknown dbid gives an empty
// path.
std::string Vob::Impl::branch_path(int64_t branch) {
    return remembered(&Memo::branch_paths, branch, [&] {
        db::Stmt s(db,
                   "WITH RECURSIVE chain(b, sprout, name, depth) AS ("
                   " SELECT b.dbid, b.sprout, t.name, 0 FROM branches b JOIN types t ON t.dbid = b.brtype WHERE b.dbid = ?1"
                   " UNION ALL SELECT p.dbid, p.sprout, t.name, c.depth + 1 FROM chain c JOIN versions v ON v.dbid = c.sprout"
                   " JOIN branches p ON p.dbid = v.branch JOIN types t ON t.dbid = p.brtype WHERE c.depth < 1000)"
                   " SELECT name FROM chain ORDER BY depth DESC");
        s.bind(1, branch);
        std::string path;
        while (s.step()) path += "/" + s.text(0);
        return path;
    });
}

BranchRec Vob::Impl::branch_row(db::Stmt& s) {
    // The braces fill BranchRec by position from the columns of kBranchCols, so the order of its
    // members matters here.
    BranchRec b{s.i64(0), s.oid(1), s.i64(2), s.i64(3), s.text(4), s.i64(5), s.i64(6), {}};
    b.path = branch_path(b.dbid);
    return b;
}

// The where text is pasted into the SQL, so callers pass fixed text, or a number already parsed,
// and send names through ?2. A null b means that the clause has no ?2 to bind. Just the first row
// is read, so a caller that cares which of several it gets has to sort them, as latest_version
// does.
std::optional<VersionRec> Vob::Impl::one_version(const std::string& where, int64_t a, const std::string* b) {
    db::Stmt s(db, (std::string(kVersionCols) + where).c_str());
    s.bind(1, a);
    if (b) s.bind(2, *b);
    if (!s.step()) return std::nullopt;
    return version_row(s);
}

std::optional<ElementRec> Vob::element_by_path(const std::string& path) {
    db::Stmt s(impl_->db, (std::string(kElementCols) + "WHERE e.path = ?1").c_str());
    // make_element stores paths as norm_path returns them, so the argument has to go through the
    // same function to match.
    s.bind(1, norm_path(path));
    if (!s.step()) return std::nullopt;
    return impl_->element_row(s);
}

std::optional<ElementRec> Vob::element(int64_t dbid) {
    return impl_->remembered(&Impl::Memo::elements, dbid, [&]() -> std::optional<ElementRec> {
        static const std::string sql = std::string(kElementCols) + "WHERE e.dbid = ?1";
        db::Stmt s(impl_->db, sql);
        s.bind(1, dbid);
        if (!s.step()) return std::nullopt;
        return impl_->element_row(s);
    });
}

std::vector<ElementRec> Vob::elements() {
    db::Stmt s(impl_->db, (std::string(kElementCols) + "ORDER BY e.path").c_str());
    std::vector<ElementRec> out;
    while (s.step()) out.push_back(impl_->element_row(s));
    return out;
}

// Inserts three rows, each naming the dbid of the one before: the element, its main branch, and
// version 0 on that branch. A new element therefore has a latest version at once, which the first
// checkout takes as its predecessor.
ElementRec Vob::make_element(const std::string& path_in, const std::string& eltype, const std::string& content,
                             const std::string& comment) {
    fault_point("verdane.vob.mkelem");
    const std::string path = norm_path(path_in);
    if (path.empty()) throw Error(TBS_ST_EXISTS, "The VOB root directory is an element already");
    db::Tx tx(impl_->db);
    TypeRec et = impl_->need_type(VDSTORE_MT_ELEMENT_TYPE, eltype.empty() ? std::string("file") : eltype);
    if (element_by_path(path)) throw Error(TBS_ST_EXISTS, "Element \"" + path + "\" already exists");
    // The parent has to be an element already, so a tree is made from the top down: "src" before
    // "src/a.c".
    auto parent = element_by_path(parent_of(path));
    if (!parent || parent->mtype != VDSTORE_MT_DIR_ELEMENT)
        throw Error(TBS_ST_NOT_DIR, "The parent directory of \"" + path + "\" is not a directory element");
    // The element has no object yet that could carry a lock, so the locks that count are those on
    // its type and its parent directory.
    impl_->check_unlocked({et.dbid, parent->dbid});
    // The name of the type alone decides the kind: "directory" makes a directory element, every
    // other type a file element.
    const bool dir = et.name == "directory";
    TypeRec mainb = impl_->need_type(VDSTORE_MT_BRANCH_TYPE, "main");
    ElementRec e;
    e.oid = Oid::make();
    e.mtype = dir ? VDSTORE_MT_DIR_ELEMENT : VDSTORE_MT_FILE_ELEMENT;
    e.dbid = impl_->new_object(e.mtype, e.oid);
    e.path = path;
    e.eltype = et.dbid;
    e.eltype_name = et.name;
    {
        db::Stmt s(impl_->db, "INSERT INTO elements(dbid, path, eltype) VALUES(?1, ?2, ?3)");
        s.bind(1, e.dbid).bind(2, path).bind(3, et.dbid).run();
    }
    int64_t br = impl_->new_object(VDSTORE_MT_BRANCH);
    {
        db::Stmt s(impl_->db, "INSERT INTO branches(dbid, element, brtype) VALUES(?1, ?2, ?3)");
        s.bind(1, br).bind(2, e.dbid).bind(3, mainb.dbid).run();
    }
    int64_t v0 = impl_->new_object(dir ? VDSTORE_MT_DIR_VERSION : VDSTORE_MT_VERSION);
    {
        // Checkin counts on from this 0, so the first checkin on the branch gets number 1.
        db::Stmt s(impl_->db, "INSERT INTO versions(dbid, branch, number, content) VALUES(?1, ?2, 0, ?3)");
        s.bind(1, v0).bind(2, br);
        // A directory version stores NULL, and the content argument is then ignored.
        if (dir) s.bind_null(3);
        else s.bind_blob(3, content.data(), content.size());
        s.run();
    }
    // Each of the three new objects gets an event of its own, so the history of each starts with
    // its creation.
    impl_->event(e.dbid, dir ? "create directory element" : "create file element", comment);
    impl_->event(br, "create branch", comment);
    impl_->event(v0, "create version", comment);
    tx.commit();
    return e;
}

std::optional<BranchRec> Vob::branch(int64_t dbid) {
    db::Stmt s(impl_->db, (std::string(kBranchCols) + "WHERE b.dbid = ?1").c_str());
    s.bind(1, dbid);
    if (!s.step()) return std::nullopt;
    return impl_->branch_row(s);
}

std::optional<BranchRec> Vob::main_branch(int64_t element) { return find_branch(element, "main"); }

// The element and the type name pick at most one branch, because make_branch refuses a second
// branch of the same type on an element.
std::optional<BranchRec> Vob::find_branch(int64_t element, const std::string& brtype) {
    db::Stmt s(impl_->db, (std::string(kBranchCols) + "WHERE b.element = ?1 AND t.name = ?2").c_str());
    s.bind(1, element).bind(2, brtype);
    if (!s.step()) return std::nullopt;
    return impl_->branch_row(s);
}

std::vector<BranchRec> Vob::branches(int64_t element) {
    // Branches without a sprout sort first, so main leads the list; the others follow by dbid.
    db::Stmt s(impl_->db, (std::string(kBranchCols) + "WHERE b.element = ?1 ORDER BY b.sprout <> 0, b.dbid").c_str());
    s.bind(1, element);
    std::vector<BranchRec> out;
    while (s.step()) out.push_back(impl_->branch_row(s));
    return out;
}

// The new branch starts with a version 0 that copies the content of the version it sprouts from
// and has that version as its predecessor. Branching "fix" from version 3 on main gives
// "/main/fix/0" with the content of "/main/3".
BranchRec Vob::make_branch(int64_t version_id, const std::string& brtype, const std::string& comment) {
    fault_point("verdane.vob.mkbranch");
    db::Tx tx(impl_->db);
    TypeRec bt = impl_->need_type(VDSTORE_MT_BRANCH_TYPE, brtype);
    auto v = version(version_id);
    if (!v) throw Error(TBS_ST_NOT_FOUND, "No such version");
    // A checkout has no content stored before checkin, and uncheckout may delete its row, which
    // would leave the branch with no version to sprout from.
    if (v->checked_out) throw Error(TBS_ST_INVALID, "A branch sprouts from a checked-in version");
    auto e = element(v->element);
    if (find_branch(v->element, brtype))
        throw Error(TBS_ST_EXISTS, "Element \"" + e->path + "\" has a branch of type \"" + brtype + "\" already");
    impl_->check_unlocked({bt.dbid, v->element, v->branch});
    const bool dir = e->mtype == VDSTORE_MT_DIR_ELEMENT;
    int64_t br = impl_->new_object(VDSTORE_MT_BRANCH);
    {
        db::Stmt s(impl_->db, "INSERT INTO branches(dbid, element, brtype, sprout) VALUES(?1, ?2, ?3, ?4)");
        s.bind(1, br).bind(2, v->element).bind(3, bt.dbid).bind(4, version_id).run();
    }
    int64_t v0 = impl_->new_object(dir ? VDSTORE_MT_DIR_VERSION : VDSTORE_MT_VERSION);
    {
        // The content is copied inside the database, without being loaded here, and the NULL of a
        // directory version stays NULL.
        db::Stmt s(impl_->db,
                   "INSERT INTO versions(dbid, branch, number, predecessor, content)"
                   " SELECT ?1, ?2, 0, ?3, content FROM versions WHERE dbid = ?3");
        s.bind(1, v0).bind(2, br).bind(3, version_id).run();
    }
    impl_->event(br, "create branch", comment);
    impl_->event(v0, "create version", comment);
    // Reading the branch back fills in what the insert does not know, such as its path and the
    // branch above it.
    BranchRec out = *branch(br);
    tx.commit();
    return out;
}

std::optional<VersionRec> Vob::version(int64_t dbid) {
    return impl_->remembered(&Impl::Memo::versions, dbid, [&] { return impl_->one_version("WHERE v.dbid = ?1", dbid); });
}

std::optional<VersionRec> Vob::version_by_oid(const Oid& oid) {
    // The objects table holds every kind of object. An oid that belongs to a branch, say, still
    // ends in nullopt, because version() looks for its dbid among the versions.
    db::Stmt s(impl_->db, "SELECT dbid FROM objects WHERE oid = ?1");
    s.bind_oid(1, oid);
    if (!s.step()) return std::nullopt;
    return version(s.i64(0));
}

std::optional<VersionRec> Vob::latest_version(int64_t branch) {
    // An open checkout is left out, so while one exists this still gives the version that it was
    // made from.
    return impl_->one_version("WHERE v.branch = ?1 AND v.checked_out = 0 ORDER BY v.number DESC LIMIT 1", branch);
}

std::optional<VersionRec> Vob::checked_out_version(int64_t branch) {
    // One row at most can match, since checkout refuses a branch that has a checkout already.
    return impl_->one_version("WHERE v.branch = ?1 AND v.checked_out = 1", branch);
}

// For "/main/fix/2" the last slash splits off "2", leaving the branch path "/main/fix" and the
// type name "fix". The branch is looked up by that type alone and its whole path compared
// afterwards, so "/other/fix/2" finds nothing when fix sprouts from main.
std::optional<VersionRec> Vob::version_by_path(int64_t element, const std::string& vpath) {
    // "<branch path>/<number>", "<branch path>/LATEST" or "<branch path>/CHECKEDOUT".
    size_t s = vpath.rfind('/');
    // A path such as "/LATEST", whose only slash is the first character, names no branch and is
    // turned down here.
    if (vpath.empty() || vpath[0] != '/' || s == 0 || s == std::string::npos) return std::nullopt;
    const std::string brpath = vpath.substr(0, s), last = vpath.substr(s + 1);
    const std::string brname = brpath.substr(brpath.rfind('/') + 1);
    auto b = find_branch(element, brname);
    if (!b || b->path != brpath) return std::nullopt;
    const int64_t br = b->dbid;
    if (last == "CHECKEDOUT") return checked_out_version(br);
    if (last == "LATEST") return latest_version(br);
    // Eighteen digits always fit in a signed 64-bit number, so stoll cannot overflow. The digit
    // test also keeps out signs and blanks.
    if (last.empty() || last.size() > 18 || !std::all_of(last.begin(), last.end(), ::isdigit)) return std::nullopt;
    // Going through a number drops leading zeros, so "007" asks for version 7.
    return impl_->one_version("WHERE v.branch = ?1 AND v.number = " + std::to_string(std::stoll(last)), br);
}

std::optional<VersionRec> Vob::selected_version(int64_t element, const std::string& view_tag) {
    return select_version(element, view_config_spec(view_tag), view_tag);
}

// Rules are tried in the order of the spec, and the first one that yields a version wins; a rule
// whose pattern fits but finds nothing passes on to the next. With a checked-out rule followed by
// latest on "/main", an element checked out in the view gives its checkout, and others give the
// newest version on main. The winning index goes to rule if that is not null; without a winner it
// is left as it was.
std::optional<VersionRec> Vob::select_version(int64_t element, const ConfigSpec& spec, const std::string& view_tag,
                                              size_t* rule) {
    auto e = this->element(element);
    if (!e) return std::nullopt;
    for (size_t i = 0; i < spec.rules.size(); ++i) {
        const ConfigRule& r = spec.rules[i];
        if (r.pattern != "*" && ::fnmatch(r.pattern.c_str(), e->path.c_str(), 0) != 0) continue;
        std::optional<VersionRec> v;
        switch (r.kind) {
        case ConfigRule::checked_out: {
            const std::string vt = view_tag;
            // The view tag is part of the test, so a checkout made in another view does not count
            // and the next rule gets its turn.
            v = impl_->one_version("WHERE b.element = ?1 AND v.checked_out = 1 AND v.view_tag = ?2", element, &vt);
            break;
        }
        case ConfigRule::label:
            v = impl_->one_version("JOIN labels l ON l.version = v.dbid JOIN types lt ON lt.dbid = l.lbtype"
                                   " WHERE b.element = ?1 AND lt.name = ?2", element, &r.name);
            break;
        case ConfigRule::latest:
            // The rule's name is a branch path here: "/main" becomes "/main/LATEST".
            v = version_by_path(element, r.name + "/LATEST");
            break;
        case ConfigRule::numbered:
            v = version_by_path(element, r.name + "/" + std::to_string(r.number));
            break;
        }
        if (v) {
            if (rule) *rule = i;
            return v;
        }
    }
    return std::nullopt;
}

std::vector<VersionRec> Vob::versions(int64_t element) {
    // Within a branch the checked-in versions come first, by number, and the checkout last.
    db::Stmt s(impl_->db, (std::string(kVersionCols) + "WHERE b.element = ?1 ORDER BY v.branch, v.checked_out, v.number").c_str());
    s.bind(1, element);
    std::vector<VersionRec> out;
    while (s.step()) out.push_back(impl_->version_row(s));
    return out;
}

std::string Vob::content(int64_t version) {
    db::Stmt s(impl_->db, "SELECT content FROM versions WHERE dbid = ?1");
    s.bind(1, version);
    // An unknown dbid gives an empty string, which a caller cannot tell from an empty file.
    return s.step() ? s.blob(0) : std::string();
}

// Adds a version row with no number and no content, tagged with the view and following the latest
// version of the branch. A branch_id of 0 stands for the main branch. The limit is one checkout
// per branch, whichever view holds it, while two branches of an element can be checked out at the
// same time.
VersionRec Vob::checkout(int64_t element, const std::string& view_tag, const std::string& comment, int64_t branch_id) {
    fault_point("verdane.vob.checkout");
    db::Tx tx(impl_->db);
    auto e = this->element(element);
    if (!e) throw Error(TBS_ST_NOT_FOUND, "No such element");
    auto br = branch_id ? branch(branch_id) : main_branch(element);
    // A branch of some other element counts as not found, so the checkout cannot land on the wrong
    // element.
    if (!br || br->element != element) throw Error(TBS_ST_NOT_FOUND, "Element \"" + e->path + "\" has no such branch");
    impl_->check_unlocked({element, br->dbid, br->brtype, e->eltype});
    if (auto co = checked_out_version(br->dbid))
        throw Error(TBS_ST_BUSY, "Element \"" + e->path + "\" is checked out already in view \"" + co->view_tag + "\"");
    auto latest = latest_version(br->dbid);
    int64_t v = impl_->new_object(VDSTORE_MT_CHECKEDOUT);
    db::Stmt s(impl_->db, "INSERT INTO versions(dbid, branch, number, predecessor, checked_out, view_tag) VALUES(?1, ?2, NULL, ?3, 1, ?4)");
    s.bind(1, v).bind(2, br->dbid).bind(3, latest ? latest->dbid : 0).bind(4, view_tag).run();
    impl_->event(v, "checkout version", comment);
    VersionRec out = *version(v);
    tx.commit();
    return out;
}

// Turns the checkout into a numbered version by updating its row. The dbid stays the same, so
// labels and hyperlinks put on the checkout remain on the checked-in version.
VersionRec Vob::checkin(int64_t version_id, const std::string& content, const std::string& comment) {
    fault_point("verdane.vob.checkin");
    db::Tx tx(impl_->db);
    auto v = version(version_id);
    if (!v || !v->checked_out) throw Error(TBS_ST_INVALID, "The version is not checked out");
    auto e = element(v->element);
    const bool dir = e && e->mtype == VDSTORE_MT_DIR_ELEMENT;
    if (e) impl_->check_unlocked({e->dbid, v->branch, e->eltype});
    if (auto b = branch(v->branch)) impl_->check_unlocked({b->brtype});
    int64_t next = 0;
    {
        // max() skips the NULL number of the checkout itself. Versions 0, 1 and 2 give 3; a branch
        // with no numbered version gives -1 + 1 = 0.
        db::Stmt s(impl_->db, "SELECT coalesce(max(number), -1) + 1 FROM versions WHERE branch = ?1");
        s.bind(1, v->branch);
        s.step();
        next = s.i64(0);
    }
    db::Stmt s(impl_->db, "UPDATE versions SET number = ?2, checked_out = 0, view_tag = '', content = ?3 WHERE dbid = ?1");
    s.bind(1, version_id).bind(2, next);
    if (dir) s.bind_null(3);
    else s.bind_blob(3, content.data(), content.size());
    s.run();
    // checkout made the object as VDSTORE_MT_CHECKEDOUT, and version_row takes mtype from the
    // object, so the kind has to change there too.
    impl_->set_mtype(version_id, dir ? VDSTORE_MT_DIR_VERSION : VDSTORE_MT_VERSION);
    impl_->event(version_id, "checkin version", comment);
    VersionRec out = *version(version_id);
    tx.commit();
    return out;
}

// Removes the hyperlinks and labels of the checkout first, then its row and its object. The
// checkout never had a number, so the numbering of the branch shows no gap.
void Vob::uncheckout(int64_t version_id, const std::string& comment) {
    fault_point("verdane.vob.uncheckout");
    db::Tx tx(impl_->db);
    auto v = version(version_id);
    if (!v || !v->checked_out) throw Error(TBS_ST_INVALID, "The version is not checked out");
    impl_->check_unlocked({v->element, v->branch});
    impl_->delete_hyperlinks_of(version_id);
    {
        // The ids are gathered before the first delete, so that no row vanishes from the labels
        // table while the query is still reading it.
        std::vector<int64_t> ids;
        db::Stmt s(impl_->db, "SELECT dbid FROM labels WHERE version = ?1");
        s.bind(1, version_id);
        while (s.step()) ids.push_back(s.i64(0));
        for (int64_t id : ids) {
            db::Stmt d(impl_->db, "DELETE FROM labels WHERE dbid = ?1");
            d.bind(1, id).run();
            impl_->delete_object(id);
        }
    }
    db::Stmt d(impl_->db, "DELETE FROM versions WHERE dbid = ?1");
    d.bind(1, version_id).run();
    impl_->delete_object(version_id);
    // The version's object is gone by now, so the event is recorded on its branch.
    impl_->event(v->branch, "uncheckout version", comment);
    tx.commit();
}

// Looks for a label of this type within the scope set by the type, and either refuses or, with
// replace, deletes it before adding the new one. With one label per element, a label on version 3
// blocks version 5 unless replace is set; then it moves to 5. The version itself lies in every
// scope, so labelling it twice also needs replace.
void Vob::make_label(int64_t version_id, const std::string& lbtype, bool replace, const std::string& comment) {
    fault_point("verdane.vob.mklabel");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(VDSTORE_MT_LABEL_TYPE, lbtype);
    auto v = version(version_id);
    if (!v) throw Error(TBS_ST_NOT_FOUND, "No such version");
    impl_->check_unlocked({t.dbid, v->element, v->branch});
    // The occurrence says where else the label may not be: another version
    // of the element, of the branch, or (per version) only this one.
    int64_t old = 0;
    {
        // Each clause has its own parameter number, and the binds below repeat the same choice, so
        // both have to change together. Any other occurrence counts as one per element.
        const char* where = t.occurs == kLabelPerBranch ? "v.branch = ?3" : t.occurs == kLabelPerVersion ? "v.dbid = ?4" : "b.element = ?2";
        db::Stmt s(impl_->db,
                   (std::string("SELECT l.dbid FROM labels l JOIN versions v ON v.dbid = l.version JOIN branches b ON b.dbid = v.branch"
                                " WHERE l.lbtype = ?1 AND ") + where).c_str());
        s.bind(1, t.dbid);
        if (t.occurs == kLabelPerBranch) s.bind(3, v->branch);
        else if (t.occurs == kLabelPerVersion) s.bind(4, version_id);
        else s.bind(2, v->element);
        if (s.step()) old = s.i64(0);
    }
    if (old) {
        const char* scope = t.occurs == kLabelPerBranch ? "branch" : t.occurs == kLabelPerVersion ? "version" : "element";
        if (!replace) throw Error(TBS_ST_EXISTS, "Label \"" + lbtype + "\" is already on a version of this " + scope);
        db::Stmt d(impl_->db, "DELETE FROM labels WHERE dbid = ?1");
        d.bind(1, old).run();
        impl_->delete_object(old);
    }
    // A moved label is a new object with a new dbid, so an id kept from label_id no longer finds
    // it.
    int64_t id = impl_->new_object(VDSTORE_MT_LABEL);
    db::Stmt s(impl_->db, "INSERT INTO labels(dbid, version, lbtype) VALUES(?1, ?2, ?3)");
    s.bind(1, id).bind(2, version_id).bind(3, t.dbid).run();
    impl_->event(id, "make label", comment);
    tx.commit();
}

std::vector<std::string> Vob::labels(int64_t version_id) {
    db::Stmt s(impl_->db, "SELECT t.name FROM labels l JOIN types t ON t.dbid = l.lbtype WHERE l.version = ?1 ORDER BY t.name");
    s.bind(1, version_id);
    std::vector<std::string> out;
    while (s.step()) out.push_back(s.text(0));
    return out;
}

std::optional<int64_t> Vob::label_id(int64_t version_id, const std::string& lbtype) {
    db::Stmt s(impl_->db, "SELECT l.dbid FROM labels l JOIN types t ON t.dbid = l.lbtype WHERE l.version = ?1 AND t.name = ?2");
    s.bind(1, version_id).bind(2, lbtype);
    if (!s.step()) return std::nullopt;
    return s.i64(0);
}

void Vob::remove_label(int64_t version_id, const std::string& lbtype, const std::string& comment) {
    fault_point("verdane.vob.rmlabel");
    db::Tx tx(impl_->db);
    TypeRec t = impl_->need_type(VDSTORE_MT_LABEL_TYPE, lbtype);
    auto v = version(version_id);
    if (!v) throw Error(TBS_ST_NOT_FOUND, "No such version");
    auto id = label_id(version_id, lbtype);
    if (!id) throw Error(TBS_ST_NOT_FOUND, "Label \"" + lbtype + "\" is not on the version");
    impl_->check_unlocked({t.dbid, v->element, v->branch});
    db::Stmt d(impl_->db, "DELETE FROM labels WHERE dbid = ?1");
    d.bind(1, *id).run();
    impl_->delete_object(*id);
    // The label's object has just been deleted, so the event goes on the version, whereas
    // make_label records its event on the label.
    impl_->event(version_id, "remove label", comment);
    tx.commit();
}

}  // namespace vdstore

namespace vdstore {

namespace {

// The dbids as a JSON array, bound as one parameter (null: every element).
void bind_elements(db::Stmt& s, int i, const std::vector<int64_t>& elements) {
    // An empty list selects every element, not none, so a caller with nothing to ask for has to
    // stop before the query.
    if (elements.empty()) {
        s.bind_null(i);
        return;
    }
    std::string json = "[";
    // The size test puts a comma before each id but the first: 4 and 7 become "[4,7]".
    for (int64_t e : elements) json += (json.size() > 1 ? "," : "") + std::to_string(e);
    s.bind(i, json + "]");
}

// One parameter carries any number of ids, so the SQL text does not grow with the list. The query
// around it has to name the branches table b.
const char* kInElements = "(?1 IS NULL OR b.element IN (SELECT value FROM json_each(?1)))";

}  // namespace

// Picks versions for many elements with one query and maps each element to its version. Elements
// without a match are absent from the map; if several rows belong to one element, the last one
// read stays.
std::map<int64_t, int64_t> Vob::choose_versions(const VersionChoice& c, const std::vector<int64_t>& elements) {
    std::string sql;
    switch (c.kind) {
    case VersionChoice::label:
        sql = "SELECT b.element, v.dbid FROM labels l JOIN types t ON t.dbid = l.lbtype JOIN versions v ON v.dbid = l.version"
              " JOIN branches b ON b.dbid = v.branch WHERE t.mtype = " + std::to_string(VDSTORE_MT_LABEL_TYPE) +
              " AND t.name = ?2 AND ";
        break;
    case VersionChoice::branch_type:
    case VersionChoice::branch_path:
        // A negative number asks for the latest checked-in version of each branch; the SQL then
        // has no ?3, which is why the bind below is conditional.
        sql = "SELECT b.element, v.dbid, b.dbid, b.sprout FROM versions v JOIN branches b ON b.dbid = v.branch"
              " JOIN types t ON t.dbid = b.brtype WHERE t.name = ?2 AND v.checked_out = 0 AND " +
              std::string(c.number < 0 ? "v.number = (SELECT max(number) FROM versions x WHERE x.branch = v.branch"
                                         " AND x.checked_out = 0) AND "
                                       : "v.number = ?3 AND ");
        break;
    }
    // Each SQL text above ends in AND and needs this clause to be complete.
    sql += kInElements;
    std::string name = c.name;
    // "/main/fix" is searched for as "fix". Without a slash, npos + 1 wraps to 0 and the whole
    // name is kept.
    if (c.kind == VersionChoice::branch_path) name = name.substr(name.rfind('/') + 1);
    db::Stmt s(impl_->db, sql.c_str());
    bind_elements(s, 1, elements);
    s.bind(2, name);
    if (c.kind != VersionChoice::label && c.number >= 0) s.bind(3, c.number);
    std::map<int64_t, int64_t> out;
    std::map<int64_t, bool> path_ok;  // branch -> its path is the one asked for
    while (s.step()) {
        if (c.kind == VersionChoice::branch_path) {
            // "/<type>" is a branch without a sprout; deeper paths are checked whole.
            const bool top = c.name == "/" + name;
            // "/main" takes just rows without a sprout and "/main/fix" just rows with one, so a
            // top-level path is settled without calling branch_path.
            if (top != (s.i64(3) == 0)) continue;
            if (!top) {
                // The path is worked out once per branch; the false put in here is a placeholder
                // until the comparison replaces it.
                auto [it, fresh] = path_ok.try_emplace(s.i64(2), false);
                if (fresh) it->second = impl_->branch_path(s.i64(2)) == c.name;
                if (!it->second) continue;
            }
        }
        out[s.i64(0)] = s.i64(1);
    }
    return out;
}

// Fetches the predecessor links of the chosen elements in one query, checkouts included, so a
// caller can follow them without a query per version. The rows come in no set order.
std::vector<Vob::VersionLink> Vob::version_links(const std::vector<int64_t>& elements) {
    db::Stmt s(impl_->db, (std::string("SELECT v.dbid, v.predecessor, b.element FROM versions v JOIN branches b"
                                       " ON b.dbid = v.branch WHERE ") + kInElements).c_str());
    bind_elements(s, 1, elements);
    std::vector<VersionLink> out;
    while (s.step()) out.push_back({s.i64(0), s.i64(1), s.i64(2)});
    return out;
}

}  // namespace vdstore
