// Views, their files and the resolver of view pathnames.
#include "vdstore/store.h"

#include "db.h"
#include "internal.h"

#include "tbs.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace vdstore {

View View::create(const std::string& tag, const fs::path& root, const std::string& comment, const std::string& region) {
    return create(tag, root, comment, region, false);
}

View View::create(const std::string& tag_in, const fs::path& root_in, const std::string& comment,
                  const std::string& region, bool snapshot) {
    fault_point("verdane.view.create");
    const std::string tag = normalize_tag(tag_in);
    ViewTag t;
    t.tag = tag;
    t.region = default_region(region);
    t.comment = comment;
    t.uuid = Uuid::make();
    t.host = current_host();
    t.snapshot = snapshot;
    t.root = root_in.empty() ? verdane_dir() / "views" / tag : fs::absolute(root_in).lexically_normal();
    if (t.root.filename().empty()) t.root = t.root.parent_path();
    std::error_code ec;
    for (const ViewTag& v : Registry::view_tags()) {
        if (v.tag == tag) throw Error(TBS_ST_EXISTS, "View tag \"" + tag + "\" already exists");
        auto [a, b] = std::mismatch(v.root.begin(), v.root.end(), t.root.begin(), t.root.end());
        if (a == v.root.end() || b == t.root.end())
            throw Error(TBS_ST_EXISTS, "The view root " + t.root.string() + " overlaps the root of view \"" + v.tag + "\"");
    }
    bool made = !fs::exists(t.root, ec);
    fs::create_directories(t.root, ec);
    if (ec) throw Error(TBS_ST_IO, "Cannot create the view root " + t.root.string() + ": " + ec.message());
    try {
        db::Db d;
        open_registry(d);
        db::Tx tx(d);
        add_region(d, t.region);
        add_host(d, t.host);
        db::Stmt s(d, "INSERT INTO view_tags(tag, region, uuid, root, comment, host, snapshot) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        s.bind(1, t.tag).bind(2, t.region).bind_oid(3, t.uuid).bind(4, t.root.string()).bind(5, comment);
        s.bind(6, t.host).bind(7, snapshot ? 1 : 0).run();
        tx.commit();
    } catch (const Error& e) {
        if (made) fs::remove(t.root, ec);
        if (e.code() == TBS_ST_EXISTS) throw Error(TBS_ST_EXISTS, "View tag \"" + tag + "\" already exists");
        throw;
    }
    View view(t);
    for (const VobTag& v : Registry::vob_tags()) {
        fs::create_directories(t.root / v.tag, ec);
        try {
            auto vob = Vob::open(v);
            for (const ElementRec& e : vob->elements()) view.refresh_file(*vob, e);
        } catch (const Error&) {
            // A VOB that cannot be read shows as an empty directory.
        }
    }
    return view;
}

View View::open(const std::string& tag) {
    auto t = Registry::view_tag(tag);
    if (!t) throw Error(TBS_ST_NOT_FOUND, "Unable to find view \"" + tag + "\"");
    return View(*t);
}

namespace {

fs::path absolute_lexical(const fs::path& p) {
    std::error_code ec;
    fs::path a = p.is_absolute() ? p : fs::current_path(ec) / p;
    a = a.lexically_normal();
    if (a.filename().empty() && a.has_parent_path() && a != a.root_path()) a = a.parent_path();
    return a;
}

// The part of p below root, or nullopt when p is not under root.
std::optional<fs::path> below(const fs::path& root, const fs::path& p) {
    auto [a, b] = std::mismatch(root.begin(), root.end(), p.begin(), p.end());
    if (a != root.end()) return std::nullopt;
    fs::path rest;
    for (; b != p.end(); ++b) rest /= *b;
    return rest;
}

}  // namespace

std::optional<View> View::containing(const fs::path& path) {
    const fs::path p = absolute_lexical(path);
    std::optional<ViewTag> best;
    for (const ViewTag& v : Registry::view_tags())
        if (below(v.root, p) && (!best || v.root.string().size() > best->root.string().size())) best = v;
    if (!best) return std::nullopt;
    return View(*best);
}

std::optional<View> View::current() {
    std::error_code ec;
    fs::path here = fs::current_path(ec);
    if (ec) return std::nullopt;
    return containing(here);
}

// ---- config specs ---------------------------------------------------------

const std::string& ConfigSpec::default_text() {
    static const std::string text = "element * CHECKEDOUT\nelement * /main/LATEST\n";
    return text;
}

ConfigSpec ConfigSpec::parse(const std::string& text) {
    ConfigSpec spec;
    spec.text = text;
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n) {
        if (size_t h = line.find('#'); h != std::string::npos) line.resize(h);
        std::istringstream ws(line);
        std::vector<std::string> w;
        for (std::string x; ws >> x;) w.push_back(x);
        if (w.empty()) continue;
        auto bad = [&](const std::string& why) {
            return Error(TBS_ST_INVALID, "Config spec line " + std::to_string(n) + ": " + why + ": \"" + line + "\"");
        };
        // A load rule names what a snapshot view loads; it selects nothing.
        if (w[0] == "load") {
            if (w.size() != 2) throw bad("expected \"load pathname\"");
            continue;
        }
        if (w[0] != "element") throw bad("only \"element\" and \"load\" rules are known");
        if (w.size() != 3 && !(w.size() == 5 && w[3] == "-mkbranch")) throw bad("expected \"element pattern version [-mkbranch branch-type]\"");
        ConfigRule r;
        r.pattern = w[1];
        const std::string& sel = w[2];
        if (w.size() == 5) r.mkbranch = w[4];
        if (sel == "CHECKEDOUT") {
            r.kind = ConfigRule::checked_out;
        } else if (sel[0] != '/') {
            r.kind = ConfigRule::label;
            r.name = sel;
        } else {
            size_t s = sel.rfind('/');
            const std::string last = sel.substr(s + 1);
            r.name = sel.substr(0, s);
            if (r.name.empty() || r.name.find("//") != std::string::npos || r.name.back() == '/') throw bad("bad branch path");
            if (last == "LATEST") r.kind = ConfigRule::latest;
            else if (!last.empty() && last.size() <= 18 && std::all_of(last.begin(), last.end(), ::isdigit)) {
                r.kind = ConfigRule::numbered;
                r.number = std::stoll(last);
            } else throw bad("a branch path ends in LATEST or a version number");
        }
        spec.rules.push_back(std::move(r));
    }
    return spec;
}

ConfigSpec view_config_spec(const std::string& view_tag) {
    db::Stmt s(registry_reader(), "SELECT spec FROM view_specs WHERE tag = ?1");
    s.bind(1, view_tag);
    return ConfigSpec::parse(s.step() ? s.text(0) : ConfigSpec::default_text());
}

ConfigSpec View::config_spec() const { return view_config_spec(tag_.tag); }

void View::set_config_spec(const std::string& text) const {
    fault_point("verdane.view.setcs");
    ConfigSpec::parse(text);
    {
        db::Db d;
        open_registry(d);
        db::Tx tx(d);
        db::Stmt s(d, "INSERT OR REPLACE INTO view_specs(tag, spec) VALUES(?1, ?2)");
        s.bind(1, tag_.tag).bind(2, text).run();
        tx.commit();
    }
    for (const VobTag& v : Registry::vob_tags()) {
        try {
            auto vob = Vob::open(v);
            for (const ElementRec& e : vob->elements()) refresh_file(*vob, e);
        } catch (const Error&) {
            // A VOB that cannot be read keeps its files.
        }
    }
}

Target View::resolve(const std::string& text, bool must_exist) const {
    return resolve(text, must_exist, [](const std::string& tag) -> std::shared_ptr<Vob> {
        std::optional<VobTag> vt;
        try {
            vt = Registry::vob_tag(tag);
        } catch (const Error&) {
        }
        return vt ? Vob::open(*vt) : nullptr;
    });
}

Target View::resolve(const std::string& text, bool must_exist,
                     const std::function<std::shared_ptr<Vob>(const std::string& tag)>& open_vob) const {
    fault_point("verdane.view.resolve");
    std::string path = text, vpath;
    if (size_t at = text.find("@@"); at != std::string::npos) {
        path = text.substr(0, at);
        vpath = text.substr(at + 2);
    }
    const fs::path p = absolute_lexical(path);
    auto rest = below(root(), p);
    if (!rest || rest->empty())
        throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    auto it = rest->begin();
    const std::string vobtag = it->string();
    Target t;
    t.vob = open_vob(vobtag);
    if (!t.vob) throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    t.view_tag = tag_.tag;
    fs::path inner;
    for (++it; it != rest->end(); ++it) inner /= *it;
    t.element_path = norm_path(inner.generic_string());
    t.pathname = root() / vobtag;
    if (!t.element_path.empty()) t.pathname /= t.element_path;
    t.element = t.vob->element_by_path(t.element_path);
    if (!t.element) {
        if (must_exist || !vpath.empty()) throw Error(TBS_ST_NOT_FOUND, "Pathname is not an element: \"" + text + "\"");
        return t;
    }
    if (!vpath.empty()) {
        t.version = t.vob->version_by_path(t.element->dbid, vpath);
        if (!t.version) throw Error(TBS_ST_NOT_FOUND, "No such version: \"" + text + "\"");
    } else {
        t.version = t.vob->selected_version(t.element->dbid, tag_.tag);
    }
    return t;
}

Target View::resolve_any(const std::string& text, bool must_exist) {
    std::string path = text.substr(0, text.find("@@"));
    auto v = containing(path.empty() ? std::string(".") : path);
    if (!v) throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    return v->resolve(text, must_exist);
}

Target Resolver::resolve(const std::string& text, bool must_exist) {
    if (!views_) views_ = Registry::view_tags();
    const std::string path = text.substr(0, text.find("@@"));
    const fs::path p = absolute_lexical(path.empty() ? std::string(".") : path);
    const ViewTag* best = nullptr;
    for (const ViewTag& v : *views_)
        if (below(v.root, p) && (!best || v.root.string().size() > best->root.string().size())) best = &v;
    if (!best) throw Error(TBS_ST_INVALID, "Pathname is not within a VOB: \"" + text + "\"");
    const View& v = view(best->tag);
    return v.resolve(text, must_exist, [this](const std::string& tag) -> std::shared_ptr<Vob> {
        auto it = vobs_.find(tag);
        if (it != vobs_.end()) return it->second;
        std::optional<VobTag> vt;
        try {
            vt = Registry::vob_tag(tag);
        } catch (const Error&) {
        }
        if (!vt) return nullptr;
        return vobs_[tag] = Vob::open(*vt);
    });
}

const View& Resolver::view(const std::string& tag) {
    auto it = open_views_.find(tag);
    if (it != open_views_.end()) return it->second;
    if (views_)
        for (const ViewTag& v : *views_)
            if (v.tag == tag) return open_views_.emplace(tag, View(v)).first->second;
    return open_views_.emplace(tag, View::open(tag)).first->second;
}

Target View::find_version(const Uuid& family, const Oid& oid, const std::string& view_tag) {
    View view = View::open(view_tag);
    Target t;
    t.vob = Vob::open_family(family);
    t.view_tag = view.tag().tag;
    t.version = t.vob->version_by_oid(oid);
    if (!t.version) throw Error(TBS_ST_NOT_FOUND, "No version has the object id " + oid.text() + " in VOB \"" + t.vob->tag() + "\"");
    t.element = t.vob->element(t.version->element);
    if (!t.element) throw Error(TBS_ST_NOT_FOUND, "The element of version " + oid.text() + " is gone");
    t.element_path = t.element->path;
    t.pathname = view.pathname(*t.vob, *t.element);
    return t;
}

fs::path View::pathname(const Vob& vob, const ElementRec& element) const {
    fs::path p = root() / vob.tag();
    if (!element.path.empty()) p /= element.path;
    return p;
}

std::string View::extended_name(const Vob& vob, const ElementRec& element, const VersionRec& version) const {
    return pathname(vob, element).string() + "@@" + version.version_path();
}

void View::refresh_file(Vob& vob, const ElementRec& element) const {
    const fs::path p = pathname(vob, element);
    std::error_code ec;
    if (element.mtype == VDSTORE_MT_DIR_ELEMENT) {
        fs::create_directories(p, ec);
        return;
    }
    auto v = vob.selected_version(element.dbid, tag_.tag);
    if (!v) {
        // Nothing selected: the element does not show in this view.
        fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
        fs::remove(p, ec);
        return;
    }
    if (v->checked_out) {
        fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
        return;  // the view file is the working copy
    }
    const std::string data = vob.content(v->dbid);
    fs::create_directories(p.parent_path(), ec);
    fs::permissions(p, fs::perms::owner_write, fs::perm_options::add, ec);
    const fs::path tmp = p.string() + ".vdtmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(data.data(), std::streamsize(data.size()));
        if (!out) throw Error(TBS_ST_IO, "Cannot write the view file " + p.string());
    }
    fs::permissions(tmp, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read, fs::perm_options::replace, ec);
    fs::rename(tmp, p, ec);
    if (ec) throw Error(TBS_ST_IO, "Cannot write the view file " + p.string() + ": " + ec.message());
}

}  // namespace vdstore
