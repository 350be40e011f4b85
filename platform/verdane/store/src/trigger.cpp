#include "trigger.h"

#include "report.h"
#include "core/faultplan.h"
#include "vdstore/trigger_env.h"

#include "core/process.h"
#include "win/registry.h"
#include "core/utf.h"

#include <algorithm>

#include <unistd.h>

namespace fs = std::filesystem;

namespace vdstore {

namespace {

// The two actions that stand for "nothing to do" on each platform.
const char* const kNoOps[] = {
    "cmd /c set NULL_V1_TRIGGER=-silent",
    "echo set NULL_V1_TRIGGER=-silent > /dev/null",
};

// Runs of blanks and tabs count as one separator, and quotes get no special treatment:
// "tlvd_trigger -entitydef defect" gives three words, while a quoted phrase with a blank inside
// would be cut in two.
std::vector<std::string> split_blanks(const std::string& s) {
    std::vector<std::string> out;
    std::string cur;
    bool open = false;
    for (char c : s) {
        if (c == ' ' || c == '\t') {
            if (open) out.push_back(cur);
            cur.clear();
            open = false;
        } else {
            cur += c;
            open = true;
        }
    }
    if (open) out.push_back(cur);
    return out;
}

std::optional<std::string> reg_text(const char* name) {
    auto v = win::reg_get_string(HKEY_LOCAL_MACHINE, core::to_utf16(VDSTORE_REG_KEY), core::to_utf16(name));
    if (!v) return std::nullopt;
    return core::to_utf8(*v);
}

// Only s is folded to lower case, so the suffix must be passed in lower case.
bool iends_with(const std::string& s, const std::string& suffix) {
    if (s.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - suffix.size() + i])) != suffix[i]) return false;
    return true;
}

// The program an action's first word names, in the installation's program
// folder only; an error text when there is none.
std::optional<fs::path> resolve_program(const std::string& word, const std::optional<std::string>& home,
                                        std::string* why) {
    std::string name = word;
    if (iends_with(name, ".exe")) name.resize(name.size() - 4);
    // Checked after the suffix is cut, so ".exe" (now empty) and "..exe" (now ".") are refused
    // too. Refusing separators keeps the joined path directly inside bin.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\\') != std::string::npos) {
        *why = "the program \"" + word + "\" is not a plain program name of the installation";
        return std::nullopt;
    }
    // A relative folder would make the program found depend on the current directory of the
    // command.
    if (!home || home->empty() || !fs::path(*home).is_absolute()) {
        *why = "the installation's program folder is unknown (value " VDSTORE_REG_PRODUCT_HOME
               " under HKEY_LOCAL_MACHINE\\" VDSTORE_REG_KEY ")";
        return std::nullopt;
    }
    fs::path p = fs::path(*home) / "bin" / name;
    std::error_code ec;
    if (!fs::is_regular_file(p, ec) || ::access(p.c_str(), X_OK) != 0) {
        *why = "the program \"" + word + "\" is not in the installation's program folder " + (fs::path(*home) / "bin").string();
        return std::nullopt;
    }
    return p;
}

std::vector<std::pair<std::string, std::string>> context_env(const TriggerEvent& ev, const TriggerType& tt) {
    std::vector<std::pair<std::string, std::string>> env = {
        {VDSTORE_ENV_PN, ev.view->pathname(*ev.vob, ev.element).string()},
        {VDSTORE_ENV_XPN, ev.view->extended_name(*ev.vob, ev.element, ev.version)},
        {VDSTORE_ENV_VIEW_TAG, ev.view->tag().tag},
        {VDSTORE_ENV_OP_KIND, ev.op},
        {VDSTORE_ENV_WHEN, ev.pre ? "pre" : "post"},
        {VDSTORE_ENV_TRTYPE, tt.type.name},
        {VDSTORE_ENV_VOB_TAG, ev.vob->tag()},
        {VDSTORE_ENV_VOB_FAMILY, ev.vob->family().text()},
        {VDSTORE_ENV_VERSION_OID, ev.version.oid.text()},
        {VDSTORE_ENV_ELTYPE, ev.element.eltype_name},
        {VDSTORE_ENV_BRTYPE, ev.version.branch_path.substr(ev.version.branch_path.rfind('/') + 1)},
        {VDSTORE_ENV_USER, current_user()},
        {VDSTORE_ENV_COMMENT, ev.comment},
    };
    if (ev.series) {
        env.emplace_back(VDSTORE_ENV_SERIES_ID, ev.series->id);
        env.emplace_back(VDSTORE_ENV_BEGIN_SERIES, ev.series->begin ? "1" : "0");
        env.emplace_back(VDSTORE_ENV_END_SERIES, ev.series->end ? "1" : "0");
    }
    return env;
}

// The child does not inherit series values of an enclosing event.
void leave_out_series(core::ProcessOptions& options) {
    for (const char* n : {VDSTORE_ENV_SERIES_ID, VDSTORE_ENV_BEGIN_SERIES, VDSTORE_ENV_END_SERIES})
        options.unset_env.push_back(n);
}

// Runs one action; answers its exit status (0 success).
int run_action(const TriggerEvent& ev, const TriggerSettings& settings, const TriggerType& tt, const Action& a) {
    for (const char* noop : kNoOps)
        if (a.text == noop) return 0;
    const auto words = split_blanks(a.text);
    if (words.empty()) return 0;
    std::string why;
    auto program = resolve_program(words[0], settings.home, &why);
    if (!program) {
        report_error("Trigger \"" + tt.type.name + "\" cannot run: " + why);
        return 1;
    }
    core::ProcessOptions options(*program, std::vector<std::string>(words.begin() + 1, words.end()));
    options.env = context_env(ev, tt);
    if (!ev.series) leave_out_series(options);
    static core::faultplan::Names faults("verdane.trigger.");
    int code = 0;
    if (tlvd_fault_enter(faults(tt.type.name), &code)) return code;
    core::ProcessResult r = core::run_process(options);
    if (!r.started) {
        report_error("Trigger \"" + tt.type.name + "\" cannot start " + program->string() + ": " +
                     std::error_code(r.error, std::generic_category()).message());
        return 1;
    }
    return r.exit_code;
}

}  // namespace

// Only these two spellings select the Unix actions; a missing value or any other text, "Unix"
// included, selects the Windows ones.
int trigger_platform_kind() {
    auto p = reg_text(VDSTORE_REG_TRIGGER_PLATFORM);
    return p && (*p == "unix" || *p == "UNIX") ? VDSTORE_ACTION_EXECUNIX : VDSTORE_ACTION_EXECWIN;
}

bool trigger_matches(Vob& vob, const TriggerType& tt, const TriggerEvent& ev) {
    if (tt.pre != ev.pre) return false;
    if (std::find(tt.ops.begin(), tt.ops.end(), ev.op) == tt.ops.end()) return false;
    if (std::find(tt.users.begin(), tt.users.end(), current_user()) != tt.users.end()) return false;
    if (!tt.element_all) {
        auto attached = vob.triggers(ev.element.dbid);
        if (std::find(attached.begin(), attached.end(), tt.type.name) == attached.end()) return false;
    }
    bool has_br = false, br_ok = false, has_el = false, el_ok = false;
    auto br = vob.branch(ev.version.branch);
    for (const Restriction& r : tt.restrictions) {
        if (r.kind == VDSTORE_RESTRICT_BRTYPE) {
            has_br = true;
            br_ok = br_ok || (br && br->brtype == r.type);
        } else if (r.kind == VDSTORE_RESTRICT_ELTYPE) {
            has_el = true;
            el_ok = el_ok || ev.element.eltype == r.type;
        }
    }
    return (!has_br || br_ok) && (!has_el || el_ok);
}

int run_triggers(const TriggerEvent& ev, std::string* failed) {
    TriggerSettings local;
    TriggerSettings& settings = ev.settings ? *ev.settings : local;
    int result = 0;
    for (const TriggerType& tt : ev.vob->trigger_types()) {
        if (!trigger_matches(*ev.vob, tt, ev)) continue;
        // Read at the first match, so an event that fires nothing does not touch the registry.
        if (!settings.loaded) {
            settings.kind = trigger_platform_kind();
            settings.home = reg_text(VDSTORE_REG_PRODUCT_HOME);
            settings.loaded = true;
        }
        for (const Action& a : tt.actions) {
            if (a.kind != settings.kind) continue;
            const int rc = run_action(ev, settings, tt, a);
            if (rc == 0) continue;
            // Later failures do not replace the first: if two post-operation types exit with 3 and
            // then 5, both are reported but 3 and the first name are answered.
            if (result == 0) {
                result = rc;
                if (failed) *failed = tt.type.name;
            }
            if (!ev.pre)
                report_error("Post-operation trigger \"" + tt.type.name + "\" failed with exit code " + std::to_string(rc) +
                             " for \"" + ev.view->pathname(*ev.vob, ev.element).string() + "\"");
            if (ev.pre) return result;
            // Skips the remaining actions of this type only; the outer loop goes on with the next
            // type.
            break;
        }
    }
    return result;
}

}  // namespace vdstore
