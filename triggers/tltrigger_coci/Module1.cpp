// tltrigger_coci: the checkout and checkin trigger program. It shows the
// tracker's association dialog for the element's version and adds and
// removes associations through the integration module, or replays the
// answer given for the first element of a series (series file
// "tlvdint.tmp" in the private temporary folder).
#include "trigger_common.h"

#include "win/fileapi.h"
#include "win/objbase.h"
#include "win/registry.h"
#include "core/usage.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace trigger;

namespace {

const char16_t* const kProgram = u"tltrigger_coci";
const char16_t* const kIntegration = u"TLVDIntegration.TLVDIntegration";

// Program-wide state.
std::string g_commandLine;
// OpenTrackerSession fills both session globals together or leaves both empty, so code that runs
// after it returned 0 dereferences them without a test.
std::optional<Late> g_session;
std::optional<Late> g_oadSession;
// RunAssociationDialog sets this before it calls LoadExistingAssociations, which repeats it once
// for each existing association.
std::u16string g_recordTypeCopy;

// Resetting an empty optional does nothing, so this may run twice, as it does when main calls it
// just before ExitTrigger.
void ReleaseSession() {
    g_oadSession.reset();
    g_session.reset();
}

// Ends the process with the trigger's result as its status. The order matters: the messages need
// the loaded resources, and the session objects must be released before CoUninitialize, because
// std::exit would otherwise destroy the globals after COM has shut down. Code 2 adds no message
// here, since the step that failed has already shown its own.
[[noreturn]] void ExitTrigger(int code) {
    if (code == 4) show(res(101), kProgram);
    else if (code == 1) show(res(102), kProgram);
    ReleaseSession();
    release_resources();
    CoUninitialize();
    std::exit(code);
}

std::u16string caption() { return res(105); }

void show_error(const std::u16string& head, const _com_error& e) {
    show(head + g_crlf + g_crlf + description(e), caption());
}

// The string value of a key under HKEY_LOCAL_MACHINE, or def.
std::u16string GetRegistryString(const std::u16string& key, const std::u16string& valueName, const std::u16string& def) {
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return def;
    std::u16string result = def;
    DWORD type = 0, size = 0;
    // The first query asks only for the type and the size in bytes. A value of another type,
    // REG_EXPAND_SZ included, yields def.
    if (RegQueryValueExW(h, valueName.c_str(), nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
        // The registry may hold a string without its terminator, so there is room for one
        // character more than the data. Six bytes give four characters, and the last stays zero
        // because the second query is still told six.
        std::u16string buffer(size / sizeof(char16_t) + 1, u'\0');
        DWORD got = size;
        if (RegQueryValueExW(h, valueName.c_str(), nullptr, &type, reinterpret_cast<LPBYTE>(buffer.data()), &got) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            size_t nul = buffer.find(u'\0');
            result = nul == std::u16string::npos ? buffer : buffer.substr(0, nul);
        }
    }
    RegCloseKey(h);
    return result;
}

// The words of the command line, at most max of them.
std::vector<std::string> GetCommandLineArgs(size_t max) {
    // Blanks and tabs separate words, and quotes have no special meaning. As main joins the
    // arguments with blanks, an argument that itself contains a blank comes out as two words.
    std::vector<std::string> words;
    bool open = false;
    for (char c : g_commandLine) {
        if (c == ' ' || c == '\t') {
            open = false;
            continue;
        }
        if (!open) {
            if (words.size() >= max) break;
            words.emplace_back();
            open = true;
        }
        words.back() += c;
    }
    return words;
}

// Returns 0, or 2 after showing the usage message. The options may come in either order, but
// -entitydef with a value must be present. The output parameters may already be changed when it
// fails.
int ParseArguments(bool& required, std::u16string& recordType) {
    // Asks for one word more than the three allowed, so that a surplus word is noticed and refused
    // instead of being silently cut off.
    std::vector<std::string> words = GetCommandLineArgs(4);
    bool ok = !words.empty() && words.size() <= 3;
    bool present = false;
    for (size_t i = 0; ok && i < words.size(); ++i) {
        if (words[i] == "-required") {
            required = true;
        } else if (words[i] == "-entitydef") {
            if (i + 1 >= words.size()) {
                ok = false;
            } else {
                // The next word is taken as it stands and skipped by the loop, so "-entitydef
                // -required" names a record type "-required" and does not set the flag.
                recordType = _bstr_t(words[++i]).wstr();
                present = true;
            }
        } else {
            ok = false;
        }
    }
    if (ok && present) return 0;
    show(res(103) + g_crlf + g_crlf + res(104), caption());
    return 2;
}

// Capitalises the first letter of each word and lowers the rest, so "CHECKOUT" and "checkout" both
// become "Checkout". Only ASCII letters change, and only a blank or tab starts a new word.
std::u16string ProperCase(const std::u16string& s) {
    std::u16string out = s;
    bool start = true;
    for (char16_t& c : out) {
        if (c == u' ' || c == u'\t') {
            start = true;
            continue;
        }
        if (start && c >= u'a' && c <= u'z') c = c - u'a' + u'A';
        else if (!start && c >= u'A' && c <= u'Z') c = c - u'A' + u'a';
        start = false;
    }
    return out;
}

struct Context {
    std::u16string pathname, extendedPathname, viewTag, opKind;
};

int GetTriggerContext(Context& ctx) {
    try {
        Late tc = Late::CreateObject(u"Verdane.TriggerContext");
        ctx.pathname = text(tc.Get(u"Pathname"));
        ctx.extendedPathname = text(tc.Get(u"ExtendedPathname"));
        ctx.viewTag = text(tc.Get(u"viewtag"));
        // The operation kind is brought to one spelling here because the later comparisons with
        // "Checkout" are exact. It also appears in the dialog title.
        ctx.opKind = ProperCase(text(tc.Get(u"OpKind")));
        return 0;
    } catch (const _com_error& e) {
        show_error(res(106), e);
        return 2;
    }
}

int GetVersionObject(const std::u16string& pathname, _variant_t& version) {
    try {
        Late app = Late::CreateObject(u"Verdane.Application");
        version = app.Call(u"Version", {_variant_t(pathname)});
        // A result that is not an object is thrown into the handler below, so it gives the same
        // message and code as a failed call.
        if (!is_object(version)) _com_issue_error(E_UNEXPECTED);
        return 0;
    } catch (const _com_error& e) {
        show(res(107) + pathname + res(108) + g_crlf + g_crlf + description(e), caption());
        return 2;
    }
}

int OpenTrackerSession() {
    try {
        Late app = attach_or_create(u"Tracklow.Application2");
        _variant_t s = app.Call(u"GetSession");
        if (!is_object(s)) {
            show(res(109) + g_crlf + g_crlf, caption());
            return 2;
        }
        // Both objects are obtained as locals first. If the OAdSession property fails, the globals
        // stay untouched and the function returns 2.
        Late session(s);
        Late oad(session.Get(u"OAdSession"));
        g_session = std::move(session);
        g_oadSession = std::move(oad);
        return 0;
    } catch (const _com_error& e) {
        show_error(res(109), e);
        return 2;
    }
}

// Gives the dialog its two queries, preferably the stored public one. If there is no workspace
// object, or a call on the way throws, both properties are set from freshly built queries instead;
// only a failure of that second way is reported. Each property gets the result of its own call.
int SetDialogQueries(Late& dialog, const std::u16string& recordType) {
    try {
        _variant_t ws = g_oadSession->Call(u"GetWorkSpace");
        if (is_object(ws)) {
            Late workspace(ws);
            workspace.Call(u"GetQueryList", {_variant_t(1L)});
            _variant_t first = workspace.Call(u"GetQueryDef", {_variant_t(u"Public Queries/VD Integration")});
            _variant_t second = workspace.Call(u"GetQueryDef", {_variant_t(u"Public Queries/VD Integration")});
            dialog.Put(u"AssociateQueryDef", first);
            dialog.Put(u"QueryDef", second);
            return 0;
        }
    } catch (const _com_error&) {
        // The built queries instead.
    }
    try {
        _variant_t first = g_oadSession->Call(u"BuildQuery", {_variant_t(recordType)});
        _variant_t second = g_oadSession->Call(u"BuildQuery", {_variant_t(recordType)});
        for (_variant_t* q : {&first, &second}) {
            Late query(*q);
            for (const char16_t* f : {u"id", u"headline", u"assign_to.login_name", u"owner.login_name"}) {
                // A field that the record type does not accept is left out, and the query is still
                // used with the remaining ones.
                try {
                    query.Call(u"BuildField", {_variant_t(f)});
                } catch (const _com_error&) {
                }
            }
        }
        dialog.Put(u"AssociateQueryDef", first);
        dialog.Put(u"QueryDef", second);
        return 0;
    } catch (const _com_error& e) {
        show_error(res(110), e);
        return 2;
    }
}

// Shows the version's present associations in the dialog and hands their names back for the later
// comparison in RemoveAssociations. When the request list is not an array, earlier stays without a
// value, which means there is nothing to remove.
int LoadExistingAssociations(Late& requestSet, Late& dialog, std::optional<std::vector<std::u16string>>& earlier) {
    try {
        _variant_t list = requestSet.Get(u"RequestList", {_variant_t(g_oadSession->GetInterfacePtr())});
        earlier.reset();
        if (is_array(list)) {
            std::vector<std::u16string> names, types;
            for (_variant_t& item : elements(list)) {
                Late entity(item);
                names.push_back(text(entity.Call(u"GetDisplayName")));
                // The two arrays run in parallel: the type at an index belongs to the name at the
                // same index.
                types.push_back(g_recordTypeCopy);
            }
            dialog.Put(u"AssociatedDefectArray", string_array(names));
            dialog.Put(u"AssociatedEntDefNames", string_array(types));
            earlier = std::move(names);
        }
        return 0;
    } catch (const _com_error& e) {
        show_error(res(111), e);
        return 2;
    }
}

// Adds each chosen entity, including those that were associated before. A failed AddRequest is
// shown and turns the result to 1, but the loop goes on. Errors in reading the collection itself
// are not caught here and end up in the caller's handler.
int AddAssociations(Late& entities, Late& requestSet, const std::u16string& viewTag, const std::u16string& path) {
    int result = 0;
    long count = entities.Get(u"Count");
    // The collection counts from 1, so the last index is count itself.
    for (long i = 1; i <= count; ++i) {
        Late entity(entities.Get(u"Item", {_variant_t(i)}));
        std::u16string name = text(entity.Get(u"Name"));
        try {
            _variant_t oad = entity.Get(u"OAdEntity");
            requestSet.Call(u"AddRequest", {oad, _variant_t(path), _variant_t(viewTag)});
        } catch (const _com_error& e) {
            show(res(112) + name + u"." + g_crlf + g_crlf + description(e), caption());
            result = 1;
        }
    }
    return result;
}

// Removes what was associated before the dialog and is no longer chosen. With earlier {A, B} and a
// choice of {B, C}, A is removed and B is kept; C is the business of AddAssociations. Names are
// compared exactly, the earlier display names against the Name property of the chosen entities.
int RemoveAssociations(Late& entities, const std::optional<std::vector<std::u16string>>& earlier, Late& requestSet,
                       const std::u16string& viewTag, const std::u16string& recordType) {
    if (!earlier) return 0;
    int result = 0;
    long count = entities.Get(u"Count");
    std::vector<std::u16string> chosen;
    for (long i = 1; i <= count; ++i) chosen.push_back(text(Late(entities.Get(u"Item", {_variant_t(i)})).Get(u"Name")));
    for (const std::u16string& name : *earlier) {
        bool kept = false;
        for (const std::u16string& c : chosen)
            if (c == name) {
                kept = true;
                break;
            }
        if (kept) continue;
        try {
            _variant_t entity = g_oadSession->Call(u"GetEntity", {_variant_t(recordType), _variant_t(name)});
            requestSet.Call(u"RemoveRequest", {entity, _variant_t(viewTag)});
        } catch (const _com_error& e) {
            show(res(113) + name + u"." + g_crlf + g_crlf + description(e), caption());
            result = 1;
        }
    }
    return result;
}

// An unset variable and an empty one both give "", so callers cannot tell them apart.
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// ---- The series file.

std::u16string GetSeriesFilePath() {
    char16_t buffer[256];
    DWORD n = GetTempPathW(256, buffer);
    // GetTempPathW returns 0 on failure and the needed size when the buffer is too small. Both
    // give an empty path, which callers take as having no series file.
    if (n == 0 || n >= 256) return {};
    std::u16string path(buffer, n);
    if (path.back() != u'\\' && path.back() != u'/') path += u'\\';
    return path + u"tlvdint" + u".tmp";
}

void DeleteSeriesFile() {
    std::u16string path = GetSeriesFilePath();
    if (!path.empty()) DeleteFileW(path.c_str());  // removes a link itself, never its target
}

// Writes the series id, the count and then one name per line. For id "s1" with names A and B the
// content is "s1", " 2", "A", "B", each ended by CR LF. Failure is not reported: without the file,
// the next element simply gets the dialog again.
void SaveSeriesAssociations(Late& entities) {
    std::u16string path = GetSeriesFilePath();
    if (path.empty()) return;
    // A new file each time, never written through a link or into a file
    // someone else made.
    DeleteFileW(path.c_str());
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    bool ok = true;
    try {
        long count = entities.Get(u"Count");
        std::string content = env("VERDANE_SERIES_ID") + "\r\n" + " " + std::to_string(count) + "\r\n";
        for (long i = 1; i <= count; ++i)
            content += _bstr_t(text(Late(entities.Get(u"Item", {_variant_t(i)})).Get(u"Name"))).str() + "\r\n";
        DWORD written = 0;
        // A short write counts as a failure too, since a cut-off file must not be replayed.
        ok = WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr) && written == content.size();
    } catch (const _com_error&) {
        ok = false;
    }
    // The handle is closed before a bad file is deleted, because it was opened without sharing.
    if (!CloseHandle(file)) ok = false;
    if (!ok) DeleteSeriesFile();
}

struct SeriesFile {
    std::string id;
    std::vector<std::u16string> names;
};

// Reads the series file; nothing when it is missing, not ours, a link, or
// malformed.
std::optional<SeriesFile> ReadSeriesFile(const std::u16string& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::string content;
    char buf[4096];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(file, buf, sizeof buf, &n, nullptr)) {
            CloseHandle(file);
            return std::nullopt;
        }
        if (n == 0) break;
        content.append(buf, n);
        // Caps the content at 1 MiB; anything longer is treated as malformed.
        if (content.size() > (1u << 20)) {
            CloseHandle(file);
            return std::nullopt;
        }
    }
    CloseHandle(file);
    std::vector<std::string> lines;
    size_t pos = 0;
    // Splits at LF and drops a CR before it. A final line end adds no empty line, because pos then
    // equals the size and the loop stops.
    while (pos < content.size()) {
        size_t end = content.find('\n', pos);
        std::string line = content.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (end == std::string::npos) break;
        pos = end + 1;
    }
    if (lines.size() < 2) return std::nullopt;
    SeriesFile f;
    f.id = lines[0];
    // The count: a 16-bit signed number, blanks around it skipped.
    std::string c = lines[1];
    size_t b = c.find_first_not_of(" \t"), e = c.find_last_not_of(" \t");
    if (b == std::string::npos) return std::nullopt;
    c = c.substr(b, e - b + 1);
    char* stop = nullptr;
    // strtol reports overflow only through errno and never clears it, so an old value has to be
    // wiped first.
    errno = 0;
    long count = std::strtol(c.c_str(), &stop, 10);
    // A character left after the digits, as in "2x", makes the file malformed.
    if (errno || *stop || count < -32768 || count > 32767) return std::nullopt;
    if (count > 0) {
        // Checked before the names are indexed: a count of 2 needs at least four lines. Further
        // lines are ignored, and a zero or negative count gives a valid file without names.
        if (lines.size() < 2 + static_cast<size_t>(count)) return std::nullopt;
        for (long i = 0; i < count; ++i) f.names.push_back(_bstr_t(lines[2 + i]).wstr());
    }
    return f;
}

// Asks the user and applies the answer. Returns 0 on success, 1 when a required association is
// missing or a single change failed, 2 when a step failed, and 3 or 4 when the dialog returned 1.
int RunAssociationDialog() {
    bool required = false;
    std::u16string recordType;
    Context ctx;
    _variant_t version;
    int r = ParseArguments(required, recordType);
    if (r == 0) r = GetTriggerContext(ctx);
    if (r == 0) r = GetVersionObject(ctx.pathname, version);
    if (r == 0) r = OpenTrackerSession();
    if (r != 0) return r;

    try {
        Late dialog(g_session->Call(u"CreateAssociateDialog"));
        // The default "ERROR" doubles as the mark for a value that could not be read.
        std::u16string home = GetRegistryString(u"Software\\Norva\\Verdane\\CurrentVersion", u"ProductHome", u"ERROR");
        if (home == u"ERROR") {
            show(res(115), kProgram);
            return 2;
        }
        dialog.Put(u"HelpRoot", _variant_t(home));
        dialog.Put(u"HtmlHelp", _variant_t(u"vd_tl_int\\associate_version.htm"));
        dialog.Put(u"EntityDefName", _variant_t(recordType));
        g_recordTypeCopy = recordType;

        r = SetDialogQueries(dialog, recordType);
        if (r != 0) return r;

        Late integration = Late::CreateObject(kIntegration);
        Late requestSet(integration.Get(u"RequestSet", {version}));

        std::optional<std::vector<std::u16string>> earlier;
        // Must come before StartDialog, so that the dialog opens with the present associations and
        // the list for the later comparison dates from before the changes.
        r = LoadExistingAssociations(requestSet, dialog, earlier);
        if (r != 0) return r;

        dialog.Put(u"Title", _variant_t(ctx.opKind + u" " + ctx.pathname));
        // On the last element of a series the first argument of StartDialog becomes false; outside
        // a series, with the variable unset, it is true.
        bool last = env("VERDANE_END_SERIES") == "1";
        long result = dialog.Call(u"StartDialog", {_variant_t(!last), _variant_t(false), _variant_t(true)});

        int code = 0;
        bool chosen = false;
        std::optional<Late> entities;
        // With result 1 no association is added or removed. Results 0 and 2 both apply the choice,
        // and 2 also keeps it for the following elements of the series.
        if (result == 1) {
            code = ctx.opKind == u"Checkout" ? 3 : 4;
        } else if (result == 0 || result == 2) {
            entities.emplace(dialog.Get(u"AssociatedEntities"));
            std::u16string path = ctx.opKind == u"Checkout" ? ctx.pathname : ctx.extendedPathname;
            int add = AddAssociations(*entities, requestSet, ctx.viewTag, path);
            // Runs even when an addition failed. If both report a failure, the code from the
            // additions is returned.
            int remove = RemoveAssociations(*entities, earlier, requestSet, ctx.viewTag, recordType);
            code = add != 0 ? add : remove;
            chosen = static_cast<long>(entities->Get(u"Count")) != 0;
        }
        if (code == 0 && !chosen && required) code = 1;
        // The entities exist here because result 2 went through the branch that fills them. In the
        // other cases a series file left from before is deleted, so that it cannot answer for a
        // later element.
        if (code == 0 && result == 2) SaveSeriesAssociations(*entities);
        else DeleteSeriesFile();
        return code;
    } catch (const _com_error& e) {
        show_error(res(114), e);
        return 2;
    }
}

// Chooses between asking and replaying. The dialog runs outside a series, for its first element,
// and whenever no usable series file is found; otherwise the saved names are applied without
// asking.
int RunCheckoutTrigger() {
    std::string begin = env("VERDANE_BEGIN_SERIES");
    if (begin.empty() || begin == "1") return RunAssociationDialog();
    std::u16string path = GetSeriesFilePath();
    if (path.empty()) return RunAssociationDialog();
    std::optional<SeriesFile> file = ReadSeriesFile(path);
    if (!file) return RunAssociationDialog();
    std::string id = env("VERDANE_SERIES_ID");
    // A file with another id is left over from a different series, so it is deleted and the user
    // is asked. An empty id never counts as a match, even against an empty first line.
    if (id.empty() || id != file->id) {
        DeleteSeriesFile();
        return RunAssociationDialog();
    }
    // The names are already in memory, so the file can go before the work starts, and it is gone
    // even if a later step fails.
    if (env("VERDANE_END_SERIES") == "1") DeleteSeriesFile();

    bool required = false;
    std::u16string recordType;
    Context ctx;
    _variant_t version;
    int r = ParseArguments(required, recordType);
    if (r == 0) r = GetTriggerContext(ctx);
    if (r == 0) r = GetVersionObject(ctx.pathname, version);
    if (r == 0) r = OpenTrackerSession();
    if (r != 0) return r;

    try {
        Late integration = Late::CreateObject(kIntegration);
        Late requestSet(integration.Get(u"RequestSet", {version}));
        _variant_t session(g_oadSession->GetInterfacePtr());
        // Read before the additions, so the removal loop below looks at the associations that were
        // there at the start.
        _variant_t earlierList = requestSet.Get(u"RequestList", {session});
        std::u16string path = ctx.opKind == u"Checkout" ? ctx.pathname : ctx.extendedPathname;

        int result = 0;
        for (const std::u16string& name : file->names) {
            try {
                _variant_t entity = g_oadSession->Call(u"GetEntity", {_variant_t(recordType), _variant_t(name)});
                requestSet.Call(u"AddRequest", {entity, _variant_t(path), _variant_t(ctx.viewTag)});
            } catch (const _com_error& e) {
                show(res(112) + name + u"." + g_crlf + g_crlf + description(e), caption());
                // The remaining names are still processed, but the element ends with code 2.
                result = 2;
            }
        }
        for (_variant_t& item : elements(earlierList)) {
            // Declared outside the try block so that the handler can show it; it is still empty if
            // reading the display name was what failed.
            std::u16string name;
            try {
                Late entity(item);
                name = text(entity.Call(u"GetDisplayName"));
                bool kept = false;
                for (const std::u16string& n : file->names)
                    if (n == name) kept = true;
                if (!kept) requestSet.Call(u"RemoveRequest", {item, _variant_t(ctx.viewTag)});
            } catch (const _com_error& e) {
                show(res(113) + name + u"." + g_crlf + g_crlf + description(e), caption());
                result = 2;
            }
        }
        // The list is fetched again because the first one predates the changes. If it is not an
        // array, nothing is associated now, which gives code 1 under -required unless an earlier
        // failure already set 2.
        _variant_t finalList = requestSet.Get(u"RequestList", {session});
        if (result == 0 && !is_array(finalList) && required) result = 1;
        return result;
    } catch (const _com_error& e) {
        show_error(res(114), e);
        return 2;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (core::print_usage_if_asked(argc, argv,
                                  "usage: tltrigger_coci [-required] -entitydef <record type>\n"
                                  "The checkout and checkin trigger: associates change requests of the record\n"
                                  "type with the element's version (-required: at least one).\n"))
        return 0;
    // Joins the arguments with single blanks for GetCommandLineArgs, which splits them again; the
    // program name is left out.
    for (int i = 1; i < argc; ++i) {
        if (i > 1) g_commandLine += ' ';
        g_commandLine += argv[i];
    }
    // COM has to be initialised before the first automation object is created, and ExitTrigger
    // holds the matching CoUninitialize.
    CoInitialize(nullptr);
    g_crlf = u"\r\n";
    if (!load_resources("tltrigger_coci")) {
        // The texts are literals because the resource strings are not available at this point.
        // Code 2 also keeps ExitTrigger from asking for one.
        show(u"Error Loading Resources", u"Verdane-Tracklow Integration");
        ExitTrigger(2);
    }
    int result = RunCheckoutTrigger();
    ReleaseSession();
    ExitTrigger(result);
}
