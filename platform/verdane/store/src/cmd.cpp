// The command interpreter of `vd` and of command lines.
#include "vdstore/cmd.h"

#include "report.h"
#include "trigger.h"
#include "core/faultplan.h"
#include "vdstore/store.h"

#include "date.h"
#include "imsg.h"
#include "tbs.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace vdstore {

// Splits on spaces and tabs outside double quotes. Quotes are dropped and may begin or end inside
// a word, so lock "my file".c gives the two words lock and my file.c. A backslash is an ordinary
// character, so no word can contain a double quote. The result is nullopt only when a quote is
// left unclosed; a blank line gives an empty list.
std::optional<std::vector<std::string>> split_command(const std::string& line) {
    std::vector<std::string> out;
    std::string cur;
    // The open flag says that a word has begun, even if cur is still empty. That is how a pair of
    // quotes with nothing between them yields an empty word, while a run of several blanks yields
    // none.
    bool open = false, quoted = false;
    for (char c : line) {
        if (quoted) {
            if (c == '"') quoted = false;
            else cur += c;
        } else if (c == '"') {
            quoted = true;
            open = true;
        } else if (c == ' ' || c == '\t') {
            if (open) out.push_back(cur);
            cur.clear();
            open = false;
        } else {
            cur += c;
            open = true;
        }
    }
    // This check comes before the last word is stored, so a line with an unclosed quote gives no
    // words at all rather than a partial command.
    if (quoted) return std::nullopt;
    if (open) out.push_back(cur);
    return out;
}

namespace {

// Thrown for mistakes in how a command was written. run_command answers it with the message
// followed by the usage text of the command. It is not an Error, so each() does not catch it:
// thrown for one argument, it ends the whole command and the arguments after it are not tried.
struct Usage : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// ---- options ------------------------------------------------------------

struct Parsed {
    // Repeated options are all kept, each with its value, or with an empty string if the option
    // takes none. Commands that collect values from repeats, such as mktrtype with its actions,
    // walk this list themselves.
    std::vector<std::pair<std::string, std::string>> opts;  // in order
    std::vector<std::string> args;
    bool has(const std::string& o) const {
        return std::any_of(opts.begin(), opts.end(), [&](auto& p) { return p.first == o; });
    }
    // The last occurrence wins: -region a -region b gives b. An option that takes no value gives
    // an empty string here, which differs from nullopt for an option that was not given.
    std::optional<std::string> value(const std::string& o) const {
        std::optional<std::string> v;
        for (auto& p : opts)
            if (p.first == o) v = p.second;
        return v;
    }
    int count(const std::string& o) const {
        return int(std::count_if(opts.begin(), opts.end(), [&](auto& p) { return p.first == o; }));
    }
};

// Sorts the words after the command name into options and arguments. The map names the options the
// command accepts, with true for those that take a value. Options may stand before, between or
// after the arguments, and an unknown one ends the parse with a Usage.
Parsed parse(const std::vector<std::string>& w, const std::map<std::string, bool>& options) {
    Parsed p;
    for (size_t i = 1; i < w.size(); ++i) {
        const std::string& a = w[i];
        // A lone "-" is an argument, not an option, because of the size test.
        if (a.size() > 1 && a[0] == '-') {
            auto it = options.find(a);
            if (it == options.end()) throw Usage("Unrecognized option \"" + a + "\"");
            if (it->second) {
                if (i + 1 >= w.size()) throw Usage("Option \"" + a + "\" requires an argument");
                // The next word is taken as the value whatever it looks like, so in -c -nc the
                // comment is the text -nc. The increment of i keeps that word from being read
                // again as an option.
                p.opts.emplace_back(a, w[++i]);
            } else {
                p.opts.emplace_back(a, std::string());
            }
        } else {
            p.args.push_back(a);
        }
    }
    return p;
}

// Gives the comment for the command, empty when there was no -c. A second -c is refused here
// because value() would silently keep only the last one.
std::string comment_of(const Parsed& p) {
    if (p.has("-c") && p.has("-nc")) throw Usage("Options \"-c\" and \"-nc\" are mutually exclusive");
    if (p.count("-c") > 1) throw Usage("Option \"-c\" given more than once");
    return p.value("-c").value_or("");
}

// Checks only the number of arguments. The default for max is the largest size_t, which means no
// upper limit.
void need_args(const Parsed& p, size_t min, size_t max = size_t(-1)) {
    if (p.args.size() < min) throw Usage("Missing argument");
    // args[max] is the first argument too many, and it exists because the size is greater than
    // max. With max 1 and the arguments a b c, the message names b.
    if (p.args.size() > max) throw Usage("Too many arguments (\"" + p.args[max] + "\")");
}

// Splits at commas and leaves out empty parts, so "a,,b," gives a and b, and a text of commas
// alone gives an empty list. Blanks around a name are kept.
std::vector<std::string> split_list(const std::string& s) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string part;
    while (std::getline(ss, part, ','))
        if (!part.empty()) out.push_back(part);
    return out;
}

// ---- names --------------------------------------------------------------

struct Kind {
    const char* word;
    int mtype;
    const char* title;
};

const Kind kKinds[] = {
    {"eltype", VDSTORE_MT_ELEMENT_TYPE, "element type"}, {"brtype", VDSTORE_MT_BRANCH_TYPE, "branch type"},
    {"attype", VDSTORE_MT_ATTRIBUTE_TYPE, "attribute type"}, {"hltype", VDSTORE_MT_HYPERLINK_TYPE, "hyperlink type"},
    {"trtype", VDSTORE_MT_TRIGGER_TYPE, "trigger type"}, {"lbtype", VDSTORE_MT_LABEL_TYPE, "label type"},
};

// The pointer refers to the constant table, so it stays valid for the whole run and callers may
// keep it. The result is null for an unknown word, which callers also use to test whether a prefix
// is a kind at all.
const Kind* kind_by_word(const std::string& w) {
    for (const Kind& k : kKinds)
        if (w == k.word) return &k;
    return nullptr;
}

const Kind* kind_by_mtype(int m) {
    for (const Kind& k : kKinds)
        if (m == k.mtype) return &k;
    return nullptr;
}

// The VOB of the current directory, for names without "@vob".
std::shared_ptr<Vob> vob_here() {
    // Any Error from resolving "." is replaced by one that tells the user what to do, since the
    // user never typed that path.
    try {
        Target t = View::resolve_any(".", false);
        return t.vob;
    } catch (const Error&) {
        throw Error(TBS_ST_INVALID, "No VOB given and the current directory is not within a VOB");
    }
}

struct TypeName {
    std::shared_ptr<Vob> vob;
    std::string name;
};

// "name@vob" (or "name" in the current directory's VOB).
TypeName type_name(const std::string& text) {
    TypeName t;
    // The first @ divides the text: in rel@/vobs/a the name is rel and the tag is /vobs/a. Without
    // an @, find gives npos and substr takes the whole text as the name.
    size_t at = text.find('@');
    t.name = text.substr(0, at);
    if (t.name.empty()) throw Usage("Missing type name in \"" + text + "\"");
    // The name is checked before this line, so a text such as @/vobs/a fails as a usage mistake
    // without a VOB being opened.
    t.vob = at == std::string::npos ? vob_here() : Vob::open_tag(text.substr(at + 1));
    return t;
}

struct Selector {
    const Kind* kind;
    TypeName tn;
};

// "kind:name@vob".
Selector selector(const std::string& text) {
    // The kind ends at the first colon, and the rest goes to type_name. From brtype:rel@/vobs/a
    // come the kind brtype, the name rel and the VOB /vobs/a. A missing colon and an unknown kind
    // word get the same message. Whether the type exists is not checked here; callers look it up
    // with find_type.
    size_t colon = text.find(':');
    const Kind* k = colon == std::string::npos ? nullptr : kind_by_word(text.substr(0, colon));
    if (!k) throw Usage("Not a type selector (kind:name@vob): \"" + text + "\"");
    return Selector{k, type_name(text.substr(colon + 1))};
}

std::string quote(const std::string& s) { return "\"" + s + "\""; }

const char* time_text(int64_t t) {
    const char* s = date_fmt_token_date_time(t);
    // Covers a null result, since a null pointer must not reach the %s of the callers' fprintf.
    return s ? s : "?";
}

// An object named on the command line: "vob:tag", "kind:name@vob", or a
// pathname: "pname" (the selected version), "pname@@" (the element),
// "pname@@<branch path>" (the branch) or "pname@@<version path>".
struct Named {
    // Object ids are looked up through a particular VOB, so the id is always carried together with
    // the VOB it was found in.
    std::shared_ptr<Vob> vob;
    int64_t dbid = 0;
    std::string what;  // for messages
};

// Finds the object for mkattr, lock, unlock, protect and lshistory. The forms are tried from the
// most specific prefix to the plain pathname, and the first that fits decides. Failure to find the
// object throws, so a returned Named has its VOB, its id and a text for messages.
Named named_object(const std::string& a) {
    if (a.rfind("vob:", 0) == 0) {
        auto vob = Vob::open_tag(a.substr(4));
        return Named{vob, vob->dbid(), "VOB " + quote(vob->tag())};
    }
    // A colon counts only if a known kind word stands before it. Any other text with a colon in it
    // goes on to be read as a pathname.
    if (size_t c = a.find(':'); c != std::string::npos && kind_by_word(a.substr(0, c))) {
        Selector sel = selector(a);
        auto t = sel.tn.vob->find_type(sel.kind->mtype, sel.tn.name);
        if (!t) throw Error(TBS_ST_NOT_FOUND, std::string("Unable to find ") + sel.kind->title + " " + quote(sel.tn.name));
        return Named{sel.tn.vob, t->dbid, std::string(sel.kind->title) + " " + quote(sel.tn.name)};
    }
    size_t at = a.find("@@");
    if (at != std::string::npos) {
        const std::string suffix = a.substr(at + 2);
        Target t = View::resolve_any(a.substr(0, at), true);
        if (suffix.empty()) return Named{t.vob, t.element->dbid, "element " + quote(a.substr(0, at))};
        // The last part of the suffix is tried as a branch name. For f.c@@/main/rel it is rel. If
        // the suffix has no slash, rfind gives npos, adding 1 wraps it to 0, and the whole suffix
        // is used.
        const std::string last = suffix.substr(suffix.rfind('/') + 1);
        // The branch is looked up by its last name only, so its full path is compared as well;
        // otherwise /wrong/rel would be accepted for /main/rel. For f.c@@/main/3 no branch fits,
        // and the text falls through to be resolved as a version.
        if (auto b = t.vob->find_branch(t.element->dbid, last); b && b->path == suffix)
            return Named{t.vob, b->dbid, "branch " + quote(a)};
    }
    Target t = View::resolve_any(a, true);
    if (!t.version) throw Error(TBS_ST_NOT_FOUND, "Element " + quote(a) + " has no version to select");
    return Named{t.vob, t.version->dbid, "version " + quote(a)};
}

std::string join(const std::vector<std::string>& v, const char* sep = ",") {
    std::string out;
    // A separator is written only once the output holds some text, so the first name has none
    // before it and an empty list gives an empty string.
    for (const std::string& x : v) out += (out.empty() ? "" : sep) + x;
    return out;
}

// The owner, group, mode, master, lock and attributes of any object.
void describe_object(std::FILE* out, Vob& vob, int64_t dbid) {
    // Each of the three parts is printed only if the store has something for it, so an unlocked
    // object without attributes shows just its owner block. The mode is written as at least four
    // octal digits: 420 appears as 0644.
    if (auto o = vob.object(dbid)) {
        std::fprintf(out, "  owner: %s\n  group: %s\n  mode: %04o\n  master replica: %s\n", o->owner.c_str(), o->group.c_str(),
                     unsigned(o->mode), o->master.text().c_str());
    }
    if (auto l = vob.lock_of(dbid)) {
        std::fprintf(out, "  %s by %s %s", l->obsolete ? "locked obsolete" : "locked", l->user.c_str(), time_text(l->time));
        if (!l->exempt.empty()) std::fprintf(out, " except for %s", join(l->exempt).c_str());
        std::fprintf(out, "\n");
    }
    auto attrs = vob.attributes(dbid);
    if (!attrs.empty()) {
        std::fprintf(out, "  Attributes:\n");
        for (const Attribute& a : attrs)
            std::fprintf(out, "    %s = %s\n", a.name.c_str(),
                         a.kind == kValueString || a.kind == kValueOpaque ? quote(a.value).c_str() : a.value.c_str());
    }
}

// ---- commands -----------------------------------------------------------

struct Cmd {
    const char* name;
    std::vector<const char*> aliases;
    const char* usage;
    std::map<std::string, bool> opts;
    std::function<int(const Parsed&, std::FILE*)> run;
};

int cmd_mkvob(const Parsed& p, std::FILE*) {
    need_args(p, 0, 1);
    auto tag = p.value("-tag");
    // The option parser knows no required options, so a command that needs one has to test for it
    // itself.
    if (!tag) throw Usage("Option \"-tag\" is required");
    VobFlags flags;
    flags.pvob = p.has("-pvob");
    flags.replicated = p.has("-replicated");
    // A missing storage directory goes to create as an empty path and a missing region as an empty
    // string. The message afterwards prints the tag and storage from the created VOB and not the
    // words typed.
    auto vob = Vob::create(*tag, p.args.empty() ? fs::path() : fs::path(p.args[0]), comment_of(p),
                           p.value("-region").value_or(""), flags);
    report_info("Created versioned object base \"" + vob->tag() + "\" in " + vob->storage().string() + ".");
    return 0;
}

int cmd_mkview(const Parsed& p, std::FILE*) {
    need_args(p, 0, 1);
    auto tag = p.value("-tag");
    if (!tag) throw Usage("Option \"-tag\" is required");
    View v = View::create(*tag, p.args.empty() ? fs::path() : fs::path(p.args[0]), comment_of(p),
                          p.value("-region").value_or(""), p.has("-snapshot"));
    report_info("Created view \"" + v.tag().tag + "\" with root " + v.root().string() + ".");
    return 0;
}

// Without arguments it lists the tags for the -region value, or for an empty region text if the
// option is absent. With arguments it looks up each tag and does not use the region. An unknown
// tag is reported and makes the result 1, but the remaining tags are still printed.
int cmd_lsvob(const Parsed& p, std::FILE* out) {
    int rc = 0;
    auto print = [&](const VobTag& t) {
        std::fprintf(out, "%-20s %s  family %s  region %s%s\n", t.tag.c_str(), t.storage.c_str(), t.family.text().c_str(),
                     t.region.c_str(), t.mounted ? "  mounted" : "");
    };
    if (p.args.empty()) {
        for (const VobTag& t : Registry::vob_tags(p.value("-region").value_or(""))) print(t);
    }
    for (const std::string& a : p.args) {
        if (auto t = Registry::vob_tag(a)) print(*t);
        else {
            report_error("Unable to locate VOB " + quote(a));
            rc = 1;
        }
    }
    return rc;
}

// Works like cmd_lsvob, for view tags: an unknown view makes the result 1 without stopping the
// listing.
int cmd_lsview(const Parsed& p, std::FILE* out) {
    int rc = 0;
    auto print = [&](const ViewTag& t) {
        std::fprintf(out, "%-20s %s%s\n", t.tag.c_str(), t.root.c_str(), t.snapshot ? "  snapshot" : "");
    };
    if (p.args.empty()) {
        for (const ViewTag& t : Registry::view_tags(p.value("-region").value_or(""))) print(t);
    }
    for (const std::string& a : p.args) {
        if (auto t = Registry::view_tag(a)) print(*t);
        else {
            report_error("Unable to find view " + quote(a));
            rc = 1;
        }
    }
    return rc;
}

std::string read_file(const fs::path& p) {
    // Binary mode keeps the bytes as they are, with no translation of line ends, which matters
    // because the result is stored as element content.
    std::ifstream in(p, std::ios::binary);
    if (!in) throw Error(TBS_ST_IO, "Cannot read " + p.string());
    std::ostringstream ss;
    // For an empty file this insertion sets the fail bit of ss, but str() still gives an empty
    // string, so an empty file is read as empty content and not as an error.
    ss << in.rdbuf();
    return ss.str();
}

// Runs f for each argument; failures are reported, the first one's code is
// the result.
int each(const std::vector<std::string>& args, const std::function<void(const std::string&, size_t)>& f) {
    // Later failures do not change the result: if the arguments end with codes 0, 5 and 7, it is
    // 5. Work done for the other arguments stays done.
    int rc = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        try {
            f(args[i], i);
        } catch (const Error& e) {
            report_error(e.what());
            // An Error whose code is 0 must still count as a failure, so it becomes 1.
            if (rc == 0) rc = e.code() ? e.code() : 1;
        }
    }
    return rc;
}

// Creates an element for each pathname, with the file already standing there as its first content.
// If no file exists, the element starts empty.
int cmd_mkelem(const Parsed& p, std::FILE*) {
    need_args(p, 1);
    const std::string comment = comment_of(p);
    const std::string eltype = p.value("-eltype").value_or("");
    Resolver resolver;
    return each(p.args, [&](const std::string& a, size_t) {
        // With false, resolve also answers for a pathname that has no element yet, which is the
        // normal case here; the next line rejects the others.
        Target t = resolver.resolve(a, false);
        if (t.element) throw Error(TBS_ST_EXISTS, "Element " + quote(a) + " already exists");
        // An empty path within the VOB means its root directory, which cannot be made again.
        if (t.element_path.empty()) throw Error(TBS_ST_EXISTS, "The VOB root directory is an element already");
        const View& view = resolver.view(t.view_tag);
        std::string content;
        std::error_code ec;
        const bool dir = eltype == "directory";
        // The calls with ec report trouble as false instead of throwing. A directory element never
        // takes content from the view. For other types, something that exists but is no regular
        // file, such as a directory, is refused, and a missing file leaves the content empty.
        if (!dir && fs::is_regular_file(t.pathname, ec)) content = read_file(t.pathname);
        else if (!dir && fs::exists(t.pathname, ec)) throw Error(TBS_ST_INVALID, quote(a) + " is not a file");
        ElementRec e = t.vob->make_element(t.element_path, eltype, content, comment);
        view.refresh_file(*t.vob, e);
        // The type name comes from the new record because eltype is empty when -eltype was not
        // given.
        report_info("Created element " + quote(t.pathname.string()) + " (type " + quote(e.eltype_name) + ").");
    });
}

// One element operation of a checkout, checkin or cancelled checkout, with
// its triggers; answers whether it was done.
enum class Op { checkout, checkin, uncheckout };

// These words go into TriggerEvent::op as well as into messages, and they are the same three that
// cmd_mktrtype accepts as operations. A change to one must be made in both places.
const char* op_word(Op op) {
    return op == Op::checkout ? "checkout" : op == Op::checkin ? "checkin" : "uncheckout";
}

// Runs one operation over all pathnames. For each it resolves the element, finds the branch and
// any checkout on it, runs the pre-operation triggers, changes the store, refreshes the view file
// and runs the post-operation triggers. Every refusal before the switch leaves that element
// unchanged, and each() then goes on to the next one.
int run_element_op(Op op, const Parsed& p) {
    need_args(p, 1);
    // The uncheckout row of the command table has no comment options, so its comment is always
    // empty.
    const std::string comment = op == Op::uncheckout ? std::string() : comment_of(p);
    if (op == Op::uncheckout && p.has("-keep") && p.has("-rm"))
        throw Usage("Options \"-keep\" and \"-rm\" are mutually exclusive");
    std::optional<Series> series;
    // Several pathnames in one command form a series, whose events all carry the same id. A single
    // pathname gets no series, and ev.series stays empty.
    if (p.args.size() > 1) series = Series{Oid::make().text(), false, false};
    Resolver resolver;
    // One settings object serves the pre and post events of all pathnames in the command. The
    // events hold only a pointer to it, so it has to outlive the loop.
    TriggerSettings settings;
    return each(p.args, [&](const std::string& a, size_t i) {
        if (series) {
            // The marks go by position in the argument list: with three pathnames the first has
            // begin set, the third has end set, and the second has neither.
            series->begin = i == 0;
            series->end = i + 1 == p.args.size();
        }
        Target t = resolver.resolve(a, true);
        if (!t.version) throw Error(TBS_ST_NOT_FOUND, "Element " + quote(a) + " has no version to select");
        const View& view = resolver.view(t.view_tag);
        // This is a reference into t, so t must stay alive and its element unchanged until the end
        // of the lambda.
        const ElementRec& e = *t.element;
        const std::string pn = t.pathname.string();
        // A checkout goes to the branch of the selected version, or to the
        // branch that -branch or the selecting rule's -mkbranch names, made
        // from the selected version when the element lacks it.
        std::string mkbranch;
        // The config spec is consulted only when -branch does not decide already and the selected
        // version is not itself a checkout. select_version reports through rule which rule made
        // the choice, and the index is compared with the number of rules before it is used.
        if (op == Op::checkout && !p.value("-branch") && !t.version->checked_out) {
            size_t rule = 0;
            ConfigSpec spec = view.config_spec();
            if (t.vob->select_version(e.dbid, spec, view.tag().tag, &rule) && rule < spec.rules.size())
                mkbranch = spec.rules[rule].mkbranch;
        }
        if (op == Op::checkout) mkbranch = p.value("-branch").value_or(mkbranch);
        // From here a branch value of 0 means that the branch named by mkbranch does not exist
        // yet. Say /main/3 is selected and -branch rel is given: if the element has a rel branch
        // its id is used, otherwise 0 is kept and the branch is made later.
        int64_t branch = t.version->branch;
        if (!mkbranch.empty()) {
            if (auto b = t.vob->find_branch(e.dbid, mkbranch)) branch = b->dbid;
            else branch = 0;
        }
        // A branch still to be made cannot have a checkout, so the lookup is skipped for 0.
        auto co = branch ? t.vob->checked_out_version(branch) : std::nullopt;
        // Checkin and uncheckout ignore mkbranch and look for the checkout on the branch of the
        // selected version.
        if (op != Op::checkout) co = t.vob->checked_out_version(t.version->branch);
        // A branch takes one checkout at a time, whichever view holds it. The two messages tell
        // the user whether it is this view or another.
        if (op == Op::checkout && co) {
            if (co->view_tag == view.tag().tag) throw Error(TBS_ST_BUSY, "Element " + quote(pn) + " is already checked out to this view");
            throw Error(TBS_ST_BUSY, "Element " + quote(pn) + " is checked out in view " + quote(co->view_tag));
        }
        // Only the view that holds the checkout may check it in or cancel it. Past this line co
        // has a value for these two operations, and the switch relies on that when it reads
        // co->dbid.
        if (op != Op::checkout && (!co || co->view_tag != view.tag().tag))
            throw Error(TBS_ST_INVALID, "Element " + quote(pn) + " is not checked out in view " + quote(view.tag().tag));
        TriggerEvent ev;
        ev.settings = &settings;
        ev.vob = t.vob.get();
        ev.view = &view;
        ev.element = e;
        // Triggers see the selected version before a checkout, and the checked-out version before
        // a checkin or its cancellation.
        ev.version = op == Op::checkout ? *t.version : *co;
        ev.op = op_word(op);
        ev.pre = true;
        ev.comment = comment;
        ev.series = series;
        std::string trname;
        // The pre-operation triggers run before anything is written. In particular, a refused
        // checkout leaves no newly made branch behind.
        if (int rc = run_triggers(ev, &trname); rc != 0)
            throw Error(1, "Trigger " + quote(trname) + " refused the " + op_word(op) + " of " + quote(pn) +
                               " (exit code " + std::to_string(rc) + ")");
        std::error_code ec;
        std::string msg;
        switch (op) {
        case Op::checkout: {
            // The view file holds the selected version before it turns writable.
            if (!fs::exists(t.pathname, ec)) view.refresh_file(*t.vob, e);
            // The missing branch starts at the selected version, and its id then replaces the 0 so
            // that the checkout goes to it.
            if (!branch) branch = t.vob->make_branch(t.version->dbid, mkbranch, comment).dbid;
            VersionRec v = t.vob->checkout(e.dbid, view.tag().tag, comment, branch);
            view.refresh_file(*t.vob, e);
            // The event now carries the new checked-out version, so the post-operation triggers
            // see the result and not the version that was selected before.
            ev.version = v;
            msg = "Checked out " + quote(pn) + " from version " + quote(t.version->version_path()) + ".";
            break;
        }
        case Op::checkin: {
            std::string content;
            // A directory element has no view file to read, so it is checked in with empty
            // content. For a file, the content is read before the store is touched, and a missing
            // or unreadable file leaves the checkout in place.
            if (e.mtype != VDSTORE_MT_DIR_ELEMENT) {
                if (!fs::is_regular_file(t.pathname, ec)) throw Error(TBS_ST_NOT_FOUND, "The view file " + quote(pn) + " is missing");
                content = read_file(t.pathname);
            }
            VersionRec v = t.vob->checkin(co->dbid, content, comment);
            view.refresh_file(*t.vob, e);
            ev.version = v;
            msg = "Checked in " + quote(pn) + " version " + quote(v.version_path()) + ".";
            break;
        }
        case Op::uncheckout: {
            std::string kept;
            // The private copy is the default; only -rm gives it up. Giving -keep therefore
            // changes nothing except that it conflicts with -rm.
            if (e.mtype != VDSTORE_MT_DIR_ELEMENT && !p.has("-rm") && fs::is_regular_file(t.pathname, ec)) {
                fs::path keep = pn + ".keep";
                // Looks for a free name so that earlier copies survive: f.c.keep first, then
                // f.c.keep.1, f.c.keep.2 and so on.
                for (int n = 1; fs::exists(keep, ec); ++n) keep = pn + ".keep." + std::to_string(n);
                fs::copy_file(t.pathname, keep, ec);
                // The copy has to succeed before the checkout is cancelled. If it fails, the throw
                // leaves both the checkout and the user's changes where they are.
                if (ec) throw Error(TBS_ST_IO, "Cannot save the checked-out file as " + keep.string() + ": " + ec.message());
                kept = keep.string();
            }
            t.vob->uncheckout(co->dbid, comment);
            view.refresh_file(*t.vob, e);
            // The checked-out version is no longer the right one to report, so the event gets the
            // version the view selects now. If it selects none, the earlier record stays in the
            // event.
            if (auto now = t.vob->selected_version(e.dbid, view.tag().tag)) ev.version = *now;
            msg = "Checkout cancelled for " + quote(pn) + ".";
            if (!kept.empty()) msg += " Private version of " + quote(pn) + " saved in " + quote(kept) + ".";
            break;
        }
        }
        report_info(msg);
        ev.pre = false;
        // The same event is sent again with pre cleared. Its result is not examined, since the
        // operation is already done and can no longer be refused.
        run_triggers(ev);
    });
}

// Prints the lines common to all types first, then a block that depends on the type's kind, and
// ends with the owner, lock and attributes from describe_object.
void describe_type(std::FILE* out, Vob& vob, const TypeRec& t) {
    const Kind* k = kind_by_mtype(t.mtype);
    std::fprintf(out, "%s %s\n", k ? k->title : "type", quote(t.name + "@" + vob.tag()).c_str());
    auto ev = vob.events(t.dbid);
    // The first event of the type is taken as its creation; a type without events simply lacks
    // this line.
    if (!ev.empty())
        std::fprintf(out, "  created %s by %s@%s\n", time_text(ev.front().time), ev.front().user.c_str(), ev.front().host.c_str());
    if (!t.comment.empty()) std::fprintf(out, "  %s\n", quote(t.comment).c_str());
    if (t.mtype == VDSTORE_MT_HYPERLINK_TYPE) {
        std::fprintf(out, "  scope: %s\n", t.shared ? "shared" : "this VOB only");
        std::fprintf(out, "  from occurrences: %d\n  to occurrences: %d\n", t.occurs, t.to_occurs);
        if (!t.attypes.empty()) std::fprintf(out, "  attribute types: %s\n", join(t.attypes).c_str());
    }
    // The occurs field has two uses. For a hyperlink type it is the count for the from side, while
    // for a label type it holds kLabelPerBranch, kLabelPerVersion or some other value, which is
    // shown as one per element.
    if (t.mtype == VDSTORE_MT_LABEL_TYPE)
        std::fprintf(out, "  instances: %s\n", t.occurs == kLabelPerBranch ? "one per branch" : t.occurs == kLabelPerVersion ? "one per version" : "one per element");
    if (t.mtype == VDSTORE_MT_ATTRIBUTE_TYPE) {
        // The general type record has no value kind or bounds, so the attribute type is fetched
        // again by name to get them.
        if (auto a = vob.attribute_type(t.name)) {
            std::fprintf(out, "  value type: %s\n", value_kind_name(a->kind));
            if (a->default_value) std::fprintf(out, "  default value: %s\n", a->default_value->c_str());
            // The exclusive flag selects the sign: a type made with -gt 5 shows > 5, and one made
            // with -ge 5 shows >= 5.
            if (a->lower) std::fprintf(out, "  lower bound: %s %s\n", a->lower_exclusive ? ">" : ">=", a->lower->c_str());
            if (a->upper) std::fprintf(out, "  upper bound: %s %s\n", a->upper_exclusive ? "<" : "<=", a->upper->c_str());
            if (!a->allowed.empty()) std::fprintf(out, "  allowed values: %s\n", join(a->allowed).c_str());
        }
    }
    if (t.mtype == VDSTORE_MT_TRIGGER_TYPE) {
        auto tt = vob.trigger_type(t.name);
        if (!tt) return;
        std::fprintf(out, "  element trigger type, all elements\n");
        std::string ops;
        for (auto& o : tt->ops) ops += (ops.empty() ? "" : ",") + o;
        std::fprintf(out, "  %s %s\n", tt->pre ? "pre-operation" : "post-operation", ops.c_str());
        for (const Action& a : tt->actions)
            std::fprintf(out, "  action: %s %s\n", a.kind == VDSTORE_ACTION_EXECWIN ? "-execwin" : "-execunix",
                         quote(a.text).c_str());
        // The restrictions are kept in one mixed list. The two passes gather them by kind, so that
        // all branch types share one line and all element types another, and a kind without names
        // prints nothing.
        for (int kind : {VDSTORE_RESTRICT_BRTYPE, VDSTORE_RESTRICT_ELTYPE}) {
            std::string names;
            for (const Restriction& r : tt->restrictions)
                if (r.kind == kind) names += (names.empty() ? "" : ",") + r.name;
            if (!names.empty())
                std::fprintf(out, "  restriction: %s %s\n", kind == VDSTORE_RESTRICT_BRTYPE ? "-brtype" : "-eltype", names.c_str());
        }
        if (!tt->users.empty()) std::fprintf(out, "  excluded users: %s\n", join(tt->users).c_str());
        if (!tt->element_all) std::fprintf(out, "  attached to elements\n");
    }
    describe_object(out, vob, t.dbid);
}

// Lists the links that leave the object first, marked ->, then those that arrive, marked <-. The
// heading is printed only if there is at least one link.
void describe_hyperlinks(std::FILE* out, Vob& vob, const View& view, int64_t object) {
    auto from = vob.hyperlinks_from(object);
    auto to = vob.hyperlinks_to(object);
    if (from.empty() && to.empty()) return;
    std::fprintf(out, "  Hyperlinks:\n");
    auto remote = [&](const Uuid& family, const Oid& oid) -> std::string {
        return "object " + oid.text() + " of VOB family " + family.text();
    };
    // Names the far end of a link within this VOB. An id of 0 means a link without a target. A
    // version is shown by its extended name in the given view, and anything else by its object
    // number.
    auto other = [&](int64_t id) -> std::string {
        if (!id) return "(none)";
        if (auto v = vob.version(id))
            if (auto e = vob.element(v->element)) return view.extended_name(vob, *e, *v);
        return "object " + std::to_string(id);
    };
    for (const Hyperlink& h : from)
        std::fprintf(out, "    %s -> %s  from-text %s  to-text %s\n", h.name.c_str(),
                     h.to_vob.null() ? other(h.to).c_str() : remote(h.to_vob, h.to_oid).c_str(),
                     quote(h.from_text).c_str(), quote(h.to_text).c_str());
    for (const Hyperlink& h : to)
        std::fprintf(out, "    %s <- %s  from-text %s  to-text %s\n", h.name.c_str(),
                     h.arrow ? remote(h.from_vob, h.from_oid).c_str() : other(h.from).c_str(),
                     quote(h.from_text).c_str(), quote(h.to_text).c_str());
}

// Describes each argument according to its form, testing the prefixes vob:, hlink: and the type
// kinds before it reads the text as a pathname. A failed argument is reported and the others are
// still described.
int cmd_describe(const Parsed& p, std::FILE* out) {
    need_args(p, 1);
    return each(p.args, [&](const std::string& a, size_t) {
        if (a.rfind("vob:", 0) == 0) {
            auto vob = Vob::open_tag(a.substr(4));
            std::fprintf(out, "versioned object base %s\n  storage: %s\n  family uuid: %s\n  replica uuid: %s\n",
                         quote(vob->tag()).c_str(), vob->storage().c_str(), vob->family().text().c_str(),
                         vob->replica().text().c_str());
            std::fprintf(out, "  project VOB: %s\n  replicated: %s\n", vob->flags().pvob ? "yes" : "no",
                         vob->flags().replicated ? "yes" : "no");
            describe_object(out, *vob, vob->dbid());
            return;
        }
        if (a.rfind("hlink:", 0) == 0) {
            const std::string name = a.substr(6);
            // The VOB tag follows the last @, because the name itself may contain one. In
            // hlink:ref@7@/vobs/a the tag is /vobs/a, and the lookup takes the full name
            // ref@7@/vobs/a with the tag included.
            size_t last = name.rfind('@');
            if (last == std::string::npos) throw Error(TBS_ST_INVALID, "Not a hyperlink name: " + quote(name));
            auto vob = Vob::open_tag(name.substr(last + 1));
            auto h = vob->hyperlink_by_name(name);
            if (!h) throw Error(TBS_ST_NOT_FOUND, "Hyperlink not found: " + quote(name));
            std::fprintf(out, "hyperlink %s\n  from object %lld to %s\n  from-text %s\n  to-text %s\n", quote(h->name).c_str(),
                         (long long)h->from, h->to ? std::to_string(h->to).c_str() : "(none)", quote(h->from_text).c_str(),
                         quote(h->to_text).c_str());
            return;
        }
        if (size_t c = a.find(':'); c != std::string::npos && kind_by_word(a.substr(0, c))) {
            Selector s = selector(a);
            auto t = s.tn.vob->find_type(s.kind->mtype, s.tn.name);
            if (!t) throw Error(TBS_ST_NOT_FOUND, std::string("Unable to find ") + s.kind->title + " " + quote(s.tn.name) +
                                                      " in VOB " + quote(s.tn.vob->tag()));
            describe_type(out, *s.tn.vob, *t);
            return;
        }
        Target t = View::resolve_any(a, true);
        // The view that resolved the pathname is opened as well, since extended names depend on
        // it.
        View view = View::open(t.view_tag);
        if (!t.version) throw Error(TBS_ST_NOT_FOUND, "Element " + quote(a) + " has no version to select");
        const VersionRec& v = *t.version;
        const ElementRec& e = *t.element;
        std::fprintf(out, "%s %s\n", v.checked_out ? "checked-out version" : "version",
                     quote(view.extended_name(*t.vob, e, v)).c_str());
        auto ev = t.vob->events(v.dbid);
        if (!ev.empty()) {
            std::fprintf(out, "  created %s by %s@%s\n", time_text(ev.front().time), ev.front().user.c_str(), ev.front().host.c_str());
            // The creation line uses the first event, but the comment comes from the last one, so
            // the text shown is the latest event's.
            if (!ev.back().comment.empty()) std::fprintf(out, "  %s\n", quote(ev.back().comment).c_str());
        }
        std::fprintf(out, "  element type: %s\n", e.eltype_name.c_str());
        // A predecessor of 0 means that the version has none.
        if (v.predecessor)
            if (auto pv = t.vob->version(v.predecessor)) std::fprintf(out, "  predecessor version: %s\n", pv->version_path().c_str());
        if (v.checked_out) std::fprintf(out, "  checked out in view %s\n", quote(v.view_tag).c_str());
        std::fprintf(out, "  object id: %s\n  VOB family uuid: %s\n", v.oid.text().c_str(), t.vob->family().text().c_str());
        auto labels = t.vob->labels(v.dbid);
        if (!labels.empty()) {
            std::string l;
            for (auto& n : labels) l += (l.empty() ? "" : ", ") + n;
            std::fprintf(out, "  Labels: %s\n", l.c_str());
        }
        describe_hyperlinks(out, *t.vob, view, v.dbid);
        std::fprintf(out, "  branch: %s\n", v.branch_path.c_str());
        describe_object(out, *t.vob, v.dbid);
        // Triggers are attached to the element and not to a version, hence the different id here.
        auto trs = t.vob->triggers(e.dbid);
        if (!trs.empty()) std::fprintf(out, "  element triggers: %s\n", join(trs).c_str());
    });
}

// Works in two ways that exclude each other: it lists the types given by selectors, or all types
// of one -kind in the VOB of -invob or the current directory. Both print through the same lambda.
int cmd_lstype(const Parsed& p, std::FILE* out) {
    const bool brief = p.has("-short");
    // With -short only the name is printed, and the events are not read. Otherwise the first event
    // supplies the date and user, which stay blank for a type without events.
    auto line = [&](Vob& vob, const TypeRec& t) {
        const Kind* k = kind_by_mtype(t.mtype);
        if (brief) {
            std::fprintf(out, "%s\n", t.name.c_str());
            return;
        }
        auto ev = vob.events(t.dbid);
        std::fprintf(out, "--%s  %s  %s %s", ev.empty() ? "" : time_text(ev.front().time),
                     ev.empty() ? "" : ev.front().user.c_str(), k ? k->title : "type", quote(t.name).c_str());
        if (!t.comment.empty()) std::fprintf(out, "\n  %s", quote(t.comment).c_str());
        std::fprintf(out, "\n");
    };
    if (!p.args.empty()) {
        if (p.has("-kind") || p.has("-invob")) throw Usage("Type selectors cannot be combined with \"-kind\" or \"-invob\"");
        return each(p.args, [&](const std::string& a, size_t) {
            Selector s = selector(a);
            auto t = s.tn.vob->find_type(s.kind->mtype, s.tn.name);
            if (!t) throw Error(TBS_ST_NOT_FOUND, std::string(s.kind->title) + " not found: " + quote(a));
            line(*s.tn.vob, *t);
        });
    }
    auto kw = p.value("-kind");
    if (!kw) throw Usage("Give type selectors, or \"-kind\" with a kind");
    const Kind* k = kind_by_word(*kw);
    if (!k) throw Usage("Unknown kind " + quote(*kw) + " (eltype, brtype, attype, hltype, trtype, lbtype)");
    auto invob = p.value("-invob");
    auto vob = invob ? Vob::open_tag(*invob) : vob_here();
    for (const TypeRec& t : vob->types(k->mtype)) line(*vob, t);
    return 0;
}

// Shared by mkhltype, mkbrtype, mkeltype and mklbtype. It looks for the options of all four, but
// each command's own option map decides which of them can occur. The mtype must be one that kKinds
// contains, because the title for the message is read without a null check.
int make_simple_type(int mtype, const Parsed& p, bool allow_shared) {
    need_args(p, 1);
    const std::string comment = comment_of(p);
    const bool replace = p.has("-replace"), shared = allow_shared && p.has("-shared");
    return each(p.args, [&](const std::string& a, size_t) {
        TypeName tn = type_name(a);
        // This has to be asked before make_type, after which the type exists in either case. It
        // affects only the wording of the message.
        const bool existed = tn.vob->find_type(mtype, tn.name).has_value();
        TypeRec def;
        def.mtype = mtype;
        def.name = tn.name;
        def.comment = comment;
        def.shared = shared;
        if (p.has("-pbranch")) def.occurs = kLabelPerBranch;
        if (p.has("-pversion")) def.occurs = kLabelPerVersion;
        // Reads a count, and may be called only for an option that was given, since the value is
        // dereferenced. At most nine digits are allowed, so the largest count, 999999999, fits a
        // 32-bit int and stoi cannot overflow.
        auto number = [&](const char* o) {
            const std::string v = *p.value(o);
            if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), ::isdigit)) throw Usage("Option " + quote(o) + " takes a count");
            return std::stoi(v);
        };
        if (p.has("-foccurs")) def.occurs = number("-foccurs");
        if (p.has("-toccurs")) def.to_occurs = number("-toccurs");
        // The options are walked here so that repeats add up: -attype a,b -attype c gives a, b and
        // c, where value() would give only c.
        for (auto& [o, v] : p.opts)
            if (o == "-attype")
                for (auto& n : split_list(v)) def.attypes.push_back(n);
        tn.vob->make_type(def, replace);
        report_info(std::string(existed ? "Replaced definition of " : "Created ") + kind_by_mtype(mtype)->title + " " +
                    quote(tn.name) + ".");
    });
}

int cmd_rmtype(const Parsed& p, std::FILE*) {
    need_args(p, 1);
    comment_of(p);
    const bool rmall = p.has("-rmall");
    // The type is removed by kind and name in the selector's VOB. The -rmall flag is handed on to
    // remove_type, and an Error for one type does not keep the others from being tried.
    return each(p.args, [&](const std::string& a, size_t) {
        Selector s = selector(a);
        s.tn.vob->remove_type(s.kind->mtype, s.tn.name, rmall);
        report_info(std::string("Removed ") + s.kind->title + " " + quote(s.tn.name) + ".");
    });
}

// Gathers the whole definition and checks it before type_name opens the VOB, so a usage mistake
// leaves the store untouched. Exactly one type is made per command.
int cmd_mktrtype(const Parsed& p, std::FILE*) {
    need_args(p, 1, 1);
    TriggerTypeDef def;
    def.comment = comment_of(p);
    if (!p.has("-element")) throw Usage("Only element trigger types are made: option \"-element\" is required");
    def.element_all = p.has("-all");
    const bool pre = p.has("-preop"), post = p.has("-postop");
    // Equal flags mean that both options were given or neither was; a trigger type has just one of
    // the two times.
    if (pre == post) throw Usage("Give exactly one of \"-preop\" and \"-postop\"");
    def.pre = pre;
    // Walks the options in order because several may repeat. The actions keep their order on the
    // command line, also when -execwin and -execunix are mixed.
    for (auto& [o, v] : p.opts) {
        if (o == "-preop" || o == "-postop") {
            for (const std::string& op : split_list(v)) {
                if (op != "checkout" && op != "checkin" && op != "uncheckout")
                    throw Usage("Unknown operation " + quote(op) + " (checkout, checkin, uncheckout)");
                // An operation named twice is stored once: -preop checkout,checkin,checkout gives
                // checkout and checkin.
                if (std::find(def.ops.begin(), def.ops.end(), op) == def.ops.end()) def.ops.push_back(op);
            }
        } else if (o == "-execwin") {
            def.actions.push_back(Action{VDSTORE_ACTION_EXECWIN, v});
        } else if (o == "-execunix") {
            def.actions.push_back(Action{VDSTORE_ACTION_EXECUNIX, v});
        } else if (o == "-brtype") {
            for (auto& n : split_list(v)) def.brtypes.push_back(n);
        } else if (o == "-eltype") {
            for (auto& n : split_list(v)) def.eltypes.push_back(n);
        } else if (o == "-nusers") {
            for (auto& n : split_list(v)) def.users.push_back(n);
        }
    }
    // Needed in spite of the check for -preop and -postop, because a value such as a lone comma
    // splits into no operations.
    if (def.ops.empty()) throw Usage("No operation given");
    if (def.actions.empty()) throw Usage("No action given (\"-execwin\" or \"-execunix\")");
    TypeName tn = type_name(p.args[0]);
    def.name = tn.name;
    const bool existed = tn.vob->find_type(VDSTORE_MT_TRIGGER_TYPE, tn.name).has_value();
    tn.vob->make_trigger_type(def, p.has("-replace"));
    report_info(std::string(existed ? "Replaced definition of " : "Created ") + "trigger type " + quote(tn.name) + ".");
    return 0;
}

int cmd_mkhlink(const Parsed& p, std::FILE*) {
    need_args(p, 2, 3);
    const std::string comment = comment_of(p);
    Target from = View::resolve_any(p.args[1], true);
    if (!from.version) throw Error(TBS_ST_NOT_FOUND, "No version selected for " + quote(p.args[1]));
    // The value 0 stands for a link without a target; describe prints it as (none).
    int64_t to = 0;
    if (p.args.size() == 3) {
        Target t = View::resolve_any(p.args[2], true);
        if (!t.version) throw Error(TBS_ST_NOT_FOUND, "No version selected for " + quote(p.args[2]));
        to = t.version->dbid;
        // The link is made in the VOB of the from object. This overload also gets the VOB of the
        // target, which may be a different one, while the call further down has no target and
        // leaves the VOB out.
        Hyperlink h = from.vob->apply_hyperlink(p.args[0], from.version->dbid, p.value("-ftext").value_or(""), *t.vob, to,
                                                p.value("-ttext").value_or(""), comment);
        report_info("Created hyperlink " + quote(h.name) + ".");
        return 0;
    }
    Hyperlink h = from.vob->apply_hyperlink(p.args[0], from.version->dbid, p.value("-ftext").value_or(""), to,
                                            p.value("-ttext").value_or(""), comment);
    report_info("Created hyperlink " + quote(h.name) + ".");
    return 0;
}

int cmd_rmhlink(const Parsed& p, std::FILE*) {
    need_args(p, 1);
    const std::string comment = comment_of(p);
    return each(p.args, [&](const std::string& a, size_t) {
        // As in describe, the tag is what follows the last @, and the full text including the tag
        // is the name looked up.
        size_t last = a.rfind('@');
        if (last == std::string::npos) throw Error(TBS_ST_INVALID, "Not a hyperlink name: " + quote(a));
        auto vob = Vob::open_tag(a.substr(last + 1));
        auto h = vob->hyperlink_by_name(a);
        if (!h) throw Error(TBS_ST_NOT_FOUND, "Hyperlink not found: " + quote(a));
        vob->remove_hyperlink(h->dbid, comment);
        report_info("Removed hyperlink " + quote(a) + ".");
    });
}

int cmd_mklabel(const Parsed& p, std::FILE*) {
    need_args(p, 2);
    const std::string comment = comment_of(p);
    const std::string lbtype = p.args[0];
    // The first argument is the label type and the rest are pathnames. need_args has made sure of
    // two, so the copied list is never empty.
    return each(std::vector<std::string>(p.args.begin() + 1, p.args.end()), [&](const std::string& a, size_t) {
        Target t = View::resolve_any(a, true);
        // A checked-out version is refused, as is an element for which the view selects nothing.
        // The null test must come first, because the second test reads the version.
        if (!t.version || t.version->checked_out) throw Error(TBS_ST_INVALID, "A label needs a checked-in version: " + quote(a));
        t.vob->make_label(t.version->dbid, lbtype, p.has("-replace"), comment);
        report_info("Created label " + quote(lbtype) + " on " + quote(a) + ".");
    });
}

int cmd_mkbranch(const Parsed& p, std::FILE*) {
    need_args(p, 2);
    const std::string comment = comment_of(p);
    return each(std::vector<std::string>(p.args.begin() + 1, p.args.end()), [&](const std::string& a, size_t) {
        Target t = View::resolve_any(a, true);
        if (!t.version || t.version->checked_out) throw Error(TBS_ST_INVALID, "A branch needs a checked-in version: " + quote(a));
        // The new branch starts at the version the pathname selects. Nothing is checked out on it;
        // that is the work of checkout with -branch.
        BranchRec b = t.vob->make_branch(t.version->dbid, p.args[0], comment);
        report_info("Created branch " + quote(b.path) + " from " + quote(t.version->version_path()) + " of " +
                    quote(t.pathname.string()) + ".");
    });
}

int cmd_mkattype(const Parsed& p, std::FILE*) {
    need_args(p, 1);
    AttributeType def;
    def.type.comment = comment_of(p);
    const std::string vtype = p.value("-vtype").value_or("string");
    // Starting from kValueNone lets the test after the loop detect an unknown name. That test
    // depends on kValueNone being zero, and the loop on the kinds from kValueInteger to
    // kValueOpaque being consecutive.
    def.kind = kValueNone;
    for (int k = kValueInteger; k <= kValueOpaque; ++k)
        if (vtype == value_kind_name(k)) def.kind = k;
    if (!def.kind) throw Usage("Unknown value type " + quote(vtype) + " (integer, real, time, string, opaque)");
    if (p.has("-gt") && p.has("-ge")) throw Usage("Options \"-gt\" and \"-ge\" are mutually exclusive");
    if (p.has("-lt") && p.has("-le")) throw Usage("Options \"-lt\" and \"-le\" are mutually exclusive");
    def.default_value = p.value("-default");
    // If neither option was given, the bound is nullopt, meaning no bound. Values are passed on as
    // text, and nothing in this command compares them with the value type.
    def.lower = p.has("-gt") ? p.value("-gt") : p.value("-ge");
    def.lower_exclusive = p.has("-gt");
    def.upper = p.has("-lt") ? p.value("-lt") : p.value("-le");
    def.upper_exclusive = p.has("-lt");
    if (auto e = p.value("-enum")) def.allowed = split_list(*e);
    return each(p.args, [&](const std::string& a, size_t) {
        TypeName tn = type_name(a);
        const bool existed = tn.vob->find_type(VDSTORE_MT_ATTRIBUTE_TYPE, tn.name).has_value();
        // Each type gets its own copy of the common definition, in which only the name differs.
        AttributeType d = def;
        d.type.name = tn.name;
        tn.vob->make_attribute_type(d, p.has("-replace"));
        report_info(std::string(existed ? "Replaced definition of " : "Created ") + "attribute type " + quote(tn.name) + ".");
    });
}

int cmd_mkattr(const Parsed& p, std::FILE*) {
    need_args(p, 3);
    const std::string comment = comment_of(p);
    return each(std::vector<std::string>(p.args.begin() + 2, p.args.end()), [&](const std::string& a, size_t) {
        // The first two arguments are the attribute type name and the value, the same for all
        // objects, which begin at the third.
        Named n = named_object(a);
        n.vob->set_attribute(n.dbid, p.args[0], p.args[1], p.has("-replace"), comment);
        report_info("Created attribute " + quote(p.args[0]) + " on " + n.what + ".");
    });
}

int cmd_lock(const Parsed& p, std::FILE*) {
    need_args(p, 1);
    const std::string comment = comment_of(p);
    std::vector<std::string> exempt;
    if (auto u = p.value("-nusers")) exempt = split_list(*u);
    // An obsolete lock takes no exempt users, so the combination is refused before any object is
    // locked.
    if (!exempt.empty() && p.has("-obsolete")) throw Usage("Options \"-nusers\" and \"-obsolete\" are mutually exclusive");
    return each(p.args, [&](const std::string& a, size_t) {
        Named n = named_object(a);
        n.vob->lock(n.dbid, p.has("-obsolete"), exempt, comment);
        report_info("Locked " + n.what + ".");
    });
}

int cmd_unlock(const Parsed& p, std::FILE*) {
    need_args(p, 1);
    const std::string comment = comment_of(p);
    return each(p.args, [&](const std::string& a, size_t) {
        Named n = named_object(a);
        n.vob->unlock(n.dbid, comment);
        report_info("Unlocked " + n.what + ".");
    });
}

int cmd_protect(const Parsed& p, std::FILE*) {
    need_args(p, 1);
    const std::string comment = comment_of(p);
    std::optional<int> mode;
    if (auto m = p.value("-chmod")) {
        // Accepts one to four octal digits. This keeps stoi from throwing and limits the mode to
        // 7777, which is 4095.
        if (m->empty() || m->size() > 4 || !std::all_of(m->begin(), m->end(), [](char c) { return c >= '0' && c <= '7'; }))
            throw Usage("Option \"-chmod\" takes an octal mode");
        // Read in base 8: 644 becomes 6*64 + 4*8 + 4 = 420.
        mode = std::stoi(*m, nullptr, 8);
    }
    if (!mode && !p.has("-chown") && !p.has("-chgrp")) throw Usage("Give \"-chown\", \"-chgrp\" or \"-chmod\"");
    return each(p.args, [&](const std::string& a, size_t) {
        Named n = named_object(a);
        // An owner, group or mode that was not given is passed as nullopt, which is distinct from
        // a mode of 0. The check above makes sure that at least one of them is present.
        n.vob->protect(n.dbid, p.value("-chown"), p.value("-chgrp"), mode, comment);
        report_info("Changed protection on " + n.what + ".");
    });
}

// The view -tag names, else the current one.
View view_of(const Parsed& p) {
    if (auto t = p.value("-tag")) return View::open(*t);
    auto v = View::current();
    if (!v) throw Error(TBS_ST_INVALID, "No view given and the current directory is not within a view");
    return *v;
}

int cmd_setcs(const Parsed& p, std::FILE*) {
    View v = view_of(p);
    std::string text;
    // The number of arguments depends on the form: -default allows no file, and without it exactly
    // one is required. The text is complete before the view is changed, so an unreadable file
    // leaves the old config spec in force.
    if (p.has("-default")) {
        need_args(p, 0, 0);
        text = ConfigSpec::default_text();
    } else {
        need_args(p, 1, 1);
        text = read_file(p.args[0]);
    }
    v.set_config_spec(text);
    report_info("Set the config spec of view " + quote(v.tag().tag) + ".");
    return 0;
}

int cmd_catcs(const Parsed& p, std::FILE* out) {
    need_args(p, 0, 0);
    const std::string text = view_of(p).config_spec().text;
    std::fputs(text.c_str(), out);
    // Adds a line end only if the text lacks one, and prints nothing for an empty text.
    if (!text.empty() && text.back() != '\n') std::fputs("\n", out);
    return 0;
}

// Serves both mount and umount, which the command table tells apart by the flag. The change is
// made in the registry, so no VOB is opened here.
int cmd_mount(bool mount, const Parsed& p) {
    need_args(p, 1);
    return each(p.args, [&](const std::string& a, size_t) {
        Registry::set_mounted(a, mount);
        report_info(std::string(mount ? "Mounted" : "Unmounted") + " VOB " + quote(normalize_tag(a)) + ".");
    });
}

int cmd_mktrigger(const Parsed& p, std::FILE*) {
    need_args(p, 2);
    const std::string comment = comment_of(p);
    return each(std::vector<std::string>(p.args.begin() + 1, p.args.end()), [&](const std::string& a, size_t) {
        // A trigger belongs to the element, so a version suffix is cut off first: f.c@@/main/3
        // becomes f.c. Without @@, find gives npos and the whole text is used.
        Target t = View::resolve_any(a.substr(0, a.find("@@")), true);
        t.vob->attach_trigger(t.element->dbid, p.args[0], comment);
        report_info("Attached trigger " + quote(p.args[0]) + " to " + quote(t.pathname.string()) + ".");
    });
}

int cmd_lshistory(const Parsed& p, std::FILE* out) {
    auto line = [&](const Event& e) {
        std::fprintf(out, "--%s  %s.%s@%s  %s  object %lld", time_text(e.time), e.user.c_str(), e.group.c_str(), e.host.c_str(),
                     e.kind.c_str(), (long long)e.object);
        if (!e.comment.empty()) std::fprintf(out, "\n  %s", quote(e.comment).c_str());
        std::fprintf(out, "\n");
    };
    if (p.args.empty()) {
        // Without arguments the history of a whole VOB is printed, the one of -invob or else that
        // of the current directory. With arguments only the events of each named object are shown,
        // and -invob is refused because every object brings its own VOB.
        auto invob = p.value("-invob");
        auto vob = invob ? Vob::open_tag(*invob) : vob_here();
        for (const Event& e : vob->history()) line(e);
        return 0;
    }
    if (p.has("-invob")) throw Usage("Objects cannot be combined with \"-invob\"");
    return each(p.args, [&](const std::string& a, size_t) {
        Named n = named_object(a);
        for (const Event& e : n.vob->events(n.dbid)) line(e);
    });
}

const std::map<std::string, bool> kCommentOpts = {{"-c", true}, {"-nc", false}};

// The base map is taken by value, so the shared kCommentOpts is not changed. insert keeps an
// existing entry, so an option repeated in more could not alter whether -c takes a value.
std::map<std::string, bool> with(std::map<std::string, bool> base, std::initializer_list<std::pair<const std::string, bool>> more) {
    base.insert(more);
    return base;
}

const std::vector<Cmd>& commands();

// Declared early because the table below refers to cmd_help, while cmd_help walks that table.
int cmd_help(const Parsed& p, std::FILE* out);

const std::vector<Cmd>& commands() {
    // Built at the first call and kept until the program ends, so pointers to its rows stay valid.
    // The rows copy kCommentOpts when the table is built, so that map must be initialized by then.
    // A new command needs only a row here; parsing, help and usage messages all work from it.
    static const std::vector<Cmd> cmds = {
        {"mkvob", {}, "mkvob -tag vob-tag [-c comment | -nc] [-region region] [-pvob] [-replicated] [storage-dir]",
         with(kCommentOpts, {{"-tag", true}, {"-region", true}, {"-pvob", false}, {"-replicated", false}}), cmd_mkvob},
        {"mkview", {}, "mkview -tag view-tag [-c comment | -nc] [-region region] [-snapshot] [root-dir]",
         with(kCommentOpts, {{"-tag", true}, {"-region", true}, {"-snapshot", false}}), cmd_mkview},
        {"lsvob", {}, "lsvob [-region region] [vob-tag ...]", {{"-region", true}}, cmd_lsvob},
        {"lsview", {}, "lsview [-region region] [view-tag ...]", {{"-region", true}}, cmd_lsview},
        {"mkelem", {}, "mkelem [-c comment | -nc] [-eltype element-type] pname ...",
         with(kCommentOpts, {{"-eltype", true}}), cmd_mkelem},
        {"checkout", {"co"}, "checkout [-c comment | -nc] [-branch branch-type] pname ...", with(kCommentOpts, {{"-branch", true}}),
         [](const Parsed& p, std::FILE*) { return run_element_op(Op::checkout, p); }},
        {"checkin", {"ci"}, "checkin [-c comment | -nc] pname ...", kCommentOpts,
         [](const Parsed& p, std::FILE*) { return run_element_op(Op::checkin, p); }},
        {"uncheckout", {"unco"}, "uncheckout [-keep | -rm] pname ...", {{"-keep", false}, {"-rm", false}},
         [](const Parsed& p, std::FILE*) { return run_element_op(Op::uncheckout, p); }},
        {"describe", {"desc"},
         "describe pname ... | kind:type-name@vob-tag ... | vob:vob-tag | hlink:hyperlink-name\n"
         "  (pname: a path in a view, or an extended path pname@@/main/N)",
         {}, cmd_describe},
        {"lstype", {}, "lstype [-short] kind:type-name@vob-tag ...\n       lstype [-short] -kind kind [-invob vob-tag]\n"
                       "  (kind: eltype, brtype, attype, hltype, trtype, lbtype)",
         {{"-short", false}, {"-kind", true}, {"-invob", true}}, cmd_lstype},
        {"mkhltype", {},
         "mkhltype [-replace] [-shared] [-foccurs count] [-toccurs count] [-attype attribute-type[,...]]\n"
         "         [-c comment | -nc] type-name@vob-tag ...",
         with(kCommentOpts, {{"-replace", false}, {"-shared", false}, {"-foccurs", true}, {"-toccurs", true}, {"-attype", true}}),
         [](const Parsed& p, std::FILE*) { return make_simple_type(VDSTORE_MT_HYPERLINK_TYPE, p, true); }},
        {"mkbrtype", {}, "mkbrtype [-replace] [-c comment | -nc] type-name@vob-tag ...",
         with(kCommentOpts, {{"-replace", false}}),
         [](const Parsed& p, std::FILE*) { return make_simple_type(VDSTORE_MT_BRANCH_TYPE, p, false); }},
        {"mkeltype", {}, "mkeltype [-replace] [-c comment | -nc] type-name@vob-tag ...",
         with(kCommentOpts, {{"-replace", false}}),
         [](const Parsed& p, std::FILE*) { return make_simple_type(VDSTORE_MT_ELEMENT_TYPE, p, false); }},
        {"mklbtype", {}, "mklbtype [-replace] [-pbranch | -pversion] [-c comment | -nc] type-name@vob-tag ...",
         with(kCommentOpts, {{"-replace", false}, {"-pbranch", false}, {"-pversion", false}}),
         [](const Parsed& p, std::FILE*) { return make_simple_type(VDSTORE_MT_LABEL_TYPE, p, false); }},
        {"mkattype", {},
         "mkattype [-replace] [-vtype integer|real|time|string|opaque] [-default value]\n"
         "         [-gt value | -ge value] [-lt value | -le value] [-enum value[,...]]\n"
         "         [-c comment | -nc] type-name@vob-tag ...",
         with(kCommentOpts, {{"-replace", false}, {"-vtype", true}, {"-default", true}, {"-gt", true}, {"-ge", true},
                             {"-lt", true}, {"-le", true}, {"-enum", true}}),
         cmd_mkattype},
        {"mkattr", {}, "mkattr [-replace] [-c comment | -nc] attype-name value object ...\n"
                       "  (object: pname, pname@@, pname@@branch-path, kind:type-name@vob-tag, vob:vob-tag)",
         with(kCommentOpts, {{"-replace", false}}), cmd_mkattr},
        {"mkbranch", {}, "mkbranch [-c comment | -nc] brtype-name pname ...", kCommentOpts, cmd_mkbranch},
        {"lock", {}, "lock [-obsolete | -nusers user[,...]] [-c comment | -nc] object ...",
         with(kCommentOpts, {{"-obsolete", false}, {"-nusers", true}}), cmd_lock},
        {"unlock", {}, "unlock [-c comment | -nc] object ...", kCommentOpts, cmd_unlock},
        {"protect", {}, "protect [-chown user] [-chgrp group] [-chmod octal-mode] [-c comment | -nc] object ...",
         with(kCommentOpts, {{"-chown", true}, {"-chgrp", true}, {"-chmod", true}}), cmd_protect},
        {"setcs", {}, "setcs [-tag view-tag] (config-spec-file | -default)", {{"-tag", true}, {"-default", false}}, cmd_setcs},
        {"catcs", {}, "catcs [-tag view-tag]", {{"-tag", true}}, cmd_catcs},
        {"mount", {}, "mount vob-tag ...", {}, [](const Parsed& p, std::FILE*) { return cmd_mount(true, p); }},
        {"umount", {}, "umount vob-tag ...", {}, [](const Parsed& p, std::FILE*) { return cmd_mount(false, p); }},
        {"mktrigger", {}, "mktrigger [-c comment | -nc] trtype-name pname ...", kCommentOpts, cmd_mktrigger},
        {"lshistory", {"lshis"}, "lshistory [-invob vob-tag] | lshistory object ...", {{"-invob", true}}, cmd_lshistory},
        {"rmtype", {}, "rmtype [-rmall] [-c comment | -nc] kind:type-name@vob-tag ...",
         with(kCommentOpts, {{"-rmall", false}}), cmd_rmtype},
        {"mktrtype", {},
         "mktrtype -element [-all] [-replace] [-c comment | -nc] [-nusers user[,...]]\n"
         "         (-preop | -postop) operation[,...]\n"
         "         (-execwin command | -execunix command) ...\n"
         "         [-brtype branch-type[,...]] [-eltype element-type[,...]]\n"
         "         type-name@vob-tag\n"
         "  (operation: checkout, checkin, uncheckout)",
         with(kCommentOpts, {{"-element", false}, {"-all", false}, {"-replace", false}, {"-preop", true},
                             {"-postop", true}, {"-execwin", true}, {"-execunix", true}, {"-brtype", true},
                             {"-eltype", true}, {"-nusers", true}}),
         cmd_mktrtype},
        {"mkhlink", {}, "mkhlink [-c comment | -nc] [-ftext text] [-ttext text] hltype-name from-pname [to-pname]",
         with(kCommentOpts, {{"-ftext", true}, {"-ttext", true}}), cmd_mkhlink},
        {"rmhlink", {}, "rmhlink [-c comment | -nc] hyperlink-name ...", kCommentOpts, cmd_rmhlink},
        {"mklabel", {}, "mklabel [-replace] [-c comment | -nc] lbtype-name pname ...",
         with(kCommentOpts, {{"-replace", false}}), cmd_mklabel},
        {"help", {}, "help [command]", {}, cmd_help},
    };
    return cmds;
}

// Matches the full name or an alias exactly, so co finds checkout but check finds nothing. The
// caller must test for null.
const Cmd* find_cmd(const std::string& w) {
    for (const Cmd& c : commands()) {
        if (w == c.name) return &c;
        for (const char* a : c.aliases)
            if (w == a) return &c;
    }
    return nullptr;
}

void print_usage(std::FILE* out, const Cmd& c) { std::fprintf(out, "Usage: %s\n", c.usage); }

int cmd_help(const Parsed& p, std::FILE* out) {
    if (!p.args.empty()) {
        // An unknown name makes the result 1, but the usage of the other names is still printed.
        int rc = 0;
        for (const std::string& a : p.args) {
            if (const Cmd* c = find_cmd(a)) print_usage(out, *c);
            else {
                report_error("Unrecognized command: " + quote(a));
                rc = 1;
            }
        }
        return rc;
    }
    std::fprintf(out, "Usage: vd command [options] [arguments]\n       vd command --help\nCommands:\n");
    for (const Cmd& c : commands()) {
        std::string names = c.name;
        for (const char* a : c.aliases) names += std::string(", ") + a;
        std::fprintf(out, "  %s\n", names.c_str());
    }
    return 0;
}

}  // namespace

// Runs one command that is already split into words and turns every std::exception and Error from
// it into a message and a nonzero code. Listings go to out, while errors go through report_error.
int run_command(const std::vector<std::string>& words, std::FILE* out) {
    if (words.empty()) {
        report_error("No command given (try \"vd --help\")");
        return 1;
    }
    if (words[0] == "--help" || words[0] == "-help" || words[0] == "-h") return cmd_help(Parsed{}, out);
    const Cmd* c = find_cmd(words[0]);
    if (!c) {
        report_error("Unrecognized command: " + quote(words[0]));
        return 1;
    }
    // Looks for a help word before the options are parsed, so help works even if required options
    // are missing. It also takes effect where the word would have been an option's value, as in -c
    // --help.
    for (size_t i = 1; i < words.size(); ++i)
        if (words[i] == "--help" || words[i] == "-help") {
            print_usage(out, *c);
            return 0;
        }
    static core::faultplan::Names faults("verdane.cmd.");
    int code = 0;
    // A failure planned for this command, by its name, ends it here with the planned code, before
    // its options are read and before it can change anything.
    if (tlvd_fault_enter(faults(c->name), &code)) {
        report_error(std::string("Planned failure of command ") + quote(c->name));
        return code;
    }
    try {
        Parsed p = parse(words, c->opts);
        return c->run(p, out);
    } catch (const Usage& u) {
        report_error(u.what());
        std::string usage = std::string("Usage: ") + c->usage;
        // The usage text is passed as an argument to %s and not as the format, so a percent sign
        // in it would be printed literally.
        imsg_print(IMSG_K_ERROR_CONT, "%s\n", -1, usage.c_str());
        return 1;
    } catch (const Error& e) {
        report_error(e.what());
        // A code of 0 would look like success to the caller, so it is turned into 1.
        return e.code() ? e.code() : 1;
    } catch (const std::exception& e) {
        report_error(e.what());
        return 1;
    }
}

}  // namespace vdstore

// Entry point for a whole command line as one C string. A null pointer and an unclosed quote are
// reported here; an empty or blank line becomes an empty word list, which run_command reports. The
// result is the command's exit code.
int vdstore::run_command_line(const char* command) {
    if (!command) {
        vdstore::report_error("No command given");
        return 1;
    }
    auto words = vdstore::split_command(command);
    if (!words) {
        vdstore::report_error("Unterminated quoted string in command line");
        return 1;
    }
    // Text the caller left in the buffer of stdout goes out before the command starts, and the
    // flush after the call sends out the command's own listing before control returns.
    std::fflush(stdout);
    const int rc = vdstore::run_command(*words, stdout);
    std::fflush(stdout);
    return rc;
}
