// The versions between two configurations of elements.
#include "cmd.h"

#include "cmd_answer.h"
#include "frame.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>
#include <unordered_set>

using namespace vdclient;

namespace {

using Choice = vdstore::Vob::VersionChoice;

// A parsed selector; view: the version the path's view selects.
struct Selector {
    bool view = false;
    Choice choice;
};

bool parse_number(const std::string& s, int64_t* n) {
    if (s == "LATEST") {
        *n = -1;
        return true;
    }
    if (s.empty() || s.size() > 18 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
    *n = std::stoll(s);
    return true;
}

// False for a text of no selector form.
bool parse_selector(const char* text, Selector* out) {
    std::string s = text ? text : "";
    std::replace(s.begin(), s.end(), '\\', '/');
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    if (s.empty()) {
        out->view = true;
        return true;
    }
    const size_t last = s.rfind('/');
    if (s.rfind(".../", 0) == 0) {
        out->choice.kind = Choice::branch_type;
        out->choice.name = s.substr(4, last - 4);
        return last > 4 && out->choice.name.find('/') == std::string::npos &&
               parse_number(s.substr(last + 1), &out->choice.number);
    }
    if (s[0] == '/') {
        out->choice.kind = Choice::branch_path;
        out->choice.name = s.substr(0, last);
        return last > 1 && out->choice.name.find("//") == std::string::npos &&
               parse_number(s.substr(last + 1), &out->choice.number);
    }
    out->choice.kind = Choice::label;
    out->choice.name = s;
    return last == std::string::npos;
}

// 0 when the VOB has every type the selector names, else TBS_ST_NOT_FOUND.
int check_types(vdstore::Vob& vob, const Selector& s) {
    if (s.view) return 0;
    if (s.choice.kind == Choice::label) return vob.find_type(VDSTORE_MT_LABEL_TYPE, s.choice.name) ? 0 : TBS_ST_NOT_FOUND;
    const std::string& p = s.choice.name;
    for (size_t i = p[0] == '/' ? 1 : 0; i <= p.size();) {
        size_t j = std::min(p.find('/', i), p.size());
        if (!vob.find_type(VDSTORE_MT_BRANCH_TYPE, p.substr(i, j - i))) return TBS_ST_NOT_FOUND;
        i = j + 1;
    }
    return 0;
}

// element -> the version the selector selects, for the elements (empty: all).
std::map<int64_t, int64_t> select(vdstore::Vob& vob, const Selector& s, const std::vector<int64_t>& elements,
                                  const std::string& view_tag) {
    if (!s.view) return vob.choose_versions(s.choice, elements);
    const vdstore::ConfigSpec spec = vdstore::View::open(view_tag).config_spec();
    std::map<int64_t, int64_t> out;
    std::vector<int64_t> all = elements;
    if (all.empty())
        for (const auto& e : vob.elements()) all.push_back(e.dbid);
    for (int64_t e : all)
        if (auto v = vob.select_version(e, spec, view_tag)) out[e] = v->dbid;
    return out;
}

// One path's part of the search: its elements (empty: the whole VOB).
struct Scope {
    vdstore::Target target;
    std::vector<int64_t> elements;
};

// Answers false when a callback ended the search.
bool search(const Scope& scope, const Selector& base, const Selector& final_sel, const cmd_findfixes_args_t& a) {
    // The VOB of the handle the callbacks get (the process's one for the
    // VOB), so that their calls read in the search's transaction while
    // nothing is committed to the VOB; a commit makes the next call read anew.
    const uintptr_t h = vob_handle_of(scope.target.vob);
    const auto* handed = find_as<VobObject>(h, Kind::vob);
    const std::shared_ptr<vdstore::Vob> shared = handed ? handed->vob : scope.target.vob;
    vdstore::Vob& vob = *shared;
    vdstore::Vob::ReadHold hold(shared);
    std::vector<std::pair<int64_t, int64_t>> found;  // version, element, in callback order
    {
        vdstore::Vob::Reading reading(vob);
        const auto from = select(vob, base, scope.elements, scope.target.view_tag);
        const auto to = select(vob, final_sel, scope.elements, scope.target.view_tag);
        std::unordered_map<int64_t, int64_t> pred;
        for (const auto& l : vob.version_links(scope.elements)) pred[l.dbid] = l.predecessor;
        std::vector<int64_t> chain;
        std::unordered_set<int64_t> before;
        for (const auto& [element, last] : to) {
            before.clear();
            if (auto b = from.find(element); b != from.end())
                for (int64_t v = b->second; v && before.insert(v).second;) v = pred.count(v) ? pred[v] : 0;
            chain.clear();
            for (int64_t v = last; v && !before.count(v) && chain.size() <= pred.size();) {
                chain.push_back(v);
                auto p = pred.find(v);
                v = p == pred.end() ? 0 : p->second;
            }
            for (auto v = chain.rbegin(); v != chain.rend(); ++v) found.emplace_back(*v, element);
        }
    }
    if (!a.version) return true;
    const vob_handle_t handle = to_handle<vob_handle_t>(h);
    // A callback asks for the versions' records and hyperlinks in turn.
    std::vector<int64_t> versions;
    versions.reserve(found.size());
    for (const auto& f : found) versions.push_back(f.first);
    vdstore::Vob::Expecting expecting(vob, versions);
    for (const auto& [version, element] : found)
        if (a.version(handle, version, element, a.data) != 0) return false;
    return true;
}

std::string detail(const cmd_findfixes_args_t* a) {
    if (!a) return "args=0";
    return "paths=" + std::to_string(a->path_count) + ",whole_vob=" + std::to_string(a->whole_vob) +
           ",base=" + (a->base_selector ? a->base_selector : "") +
           ",final=" + (a->final_selector ? a->final_selector : "(view)");
}

}  // namespace

extern "C" int cmd_findfixes(const cmd_findfixes_args_t* args) {
    if (int c = enter("verdane.cmd.findfixes", detail(args))) return cmd_answer(c);
    if (!args || args->path_count < 0 || (args->path_count && !args->paths)) return cmd_answer(VDCL_ST_BAD_ARGUMENT);
    Selector base, final_sel;
    if (!args->base_selector || !parse_selector(args->base_selector, &base) || base.view ||
        !parse_selector(args->final_selector, &final_sel))
        return cmd_answer(VDCL_ST_BAD_ARGUMENT);
    return cmd_answer(guarded([&] {
        // Every path is resolved and every type checked before the first callback.
        std::vector<Scope> scopes;
        std::set<std::string> whole;  // VOB tags searched whole
        vdstore::Resolver resolver;
        for (int i = 0; i < args->path_count; ++i) {
            if (!args->paths[i]) return static_cast<int>(VDCL_ST_BAD_ARGUMENT);
            Scope s{resolver.resolve(slashed(args->paths[i])), {}};
            vdstore::Vob& vob = *s.target.vob;
            if (int c = check_types(vob, base)) return c;
            if (int c = check_types(vob, final_sel)) return c;
            if (args->whole_vob) {
                if (!whole.insert(vob.tag()).second) continue;
            } else if (s.target.element->mtype == VDSTORE_MT_DIR_ELEMENT && args->recurse) {
                const std::string& dir = s.target.element->path;
                for (const auto& e : vob.elements())
                    if (dir.empty() || e.path == dir || e.path.rfind(dir + "/", 0) == 0) s.elements.push_back(e.dbid);
            } else {
                s.elements.push_back(s.target.element->dbid);
            }
            scopes.push_back(std::move(s));
        }
        if (args->call_start && args->start && args->start(args->data) != 0) return 0;
        for (const auto& s : scopes)
            if (!search(s, base, final_sel, *args)) break;
        return 0;
    }));
}
