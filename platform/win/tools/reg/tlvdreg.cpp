// tlvdreg: dumps and changes the registry of the site in TLVD_SITE.
#include "win/registry.h"
#include "core/site.h"
#include "core/utf.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char* kUsage =
    "usage: tlvdreg COMMAND ...\n"
    "Works on the registry of the site named by TLVD_SITE.\n"
    "\n"
    "  tlvdreg dump [KEY]                    print KEY (default: HKLM and HKCU) with its values and subkeys\n"
    "  tlvdreg set KEY NAME TYPE DATA...     set a value, creating KEY when missing\n"
    "  tlvdreg delete-value KEY NAME         delete one value\n"
    "  tlvdreg delete-key KEY [--tree]       delete a key; --tree also deletes its subkeys\n"
    "  tlvdreg --help                        this text\n"
    "\n"
    "KEY is a root (HKLM, HKCU, HKCR or HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT),\n"
    "optionally followed by \\ and a path of key names. NAME \"\" or @ is the key's default value.\n"
    "TYPE and DATA:\n"
    "  sz TEXT | expand_sz TEXT | dword NUMBER (decimal or 0x hex) | binary HEX (e.g. 00ff1a or 00,ff,1a)\n"
    "  multi_sz TEXT...  (one argument per string)\n";

// Carries a finished message up to main, which prints it behind the program name and exits with 1.
// It does not derive from std::exception, so main needs a handler of its own for it.
struct Failure {
    std::string message;
};

// Turns a registry result into words for the user. A code outside the list keeps its number, so
// 5000 becomes "error 5000".
std::string error_text(LONG rc) {
    switch (rc) {
    case ERROR_FILE_NOT_FOUND: return "no such key or value";
    case ERROR_ACCESS_DENIED: return "access denied (a key with subkeys needs --tree; a root cannot be deleted)";
    case ERROR_INVALID_HANDLE: return "invalid key handle";
    case ERROR_INVALID_PARAMETER: return "invalid argument";
    case ERROR_BADDB: return "the registry store is not a database";
    case ERROR_REGISTRY_CORRUPT: return "the registry store is damaged";
    case ERROR_KEY_DELETED: return "the key was deleted";
    case ERROR_CANTOPEN: return "the registry store cannot be opened";
    case ERROR_CANTREAD: return "the registry store cannot be read";
    case ERROR_CANTWRITE: return "the registry store cannot be written";
    default: return "error " + std::to_string(rc);
    }
}

// Throws for every code but ERROR_SUCCESS. A caller that holds an open key must therefore close it
// before passing the code here, as set_value does, or catch, close and rethrow, as dump_path does.
void ok(LONG rc, const std::string& what) {
    if (rc != ERROR_SUCCESS) throw Failure{what + ": " + error_text(rc)};
}

struct KeyPath {
    HKEY root;
    std::string root_name;
    std::u16string path;
    std::string text() const { return path.empty() ? root_name : root_name + "\\" + core::to_utf8(path); }
};

KeyPath parse_key(const std::string& arg) {
    const size_t cut = arg.find('\\');
    const std::u16string root = core::to_utf16(arg.substr(0, cut));
    KeyPath k{};
    if (core::iequals(root, u"HKLM") || core::iequals(root, u"HKEY_LOCAL_MACHINE")) k = {HKEY_LOCAL_MACHINE, "HKLM", {}};
    else if (core::iequals(root, u"HKCU") || core::iequals(root, u"HKEY_CURRENT_USER")) k = {HKEY_CURRENT_USER, "HKCU", {}};
    else if (core::iequals(root, u"HKCR") || core::iequals(root, u"HKEY_CLASSES_ROOT")) k = {HKEY_CLASSES_ROOT, "HKCR", {}};
    else throw Failure{"unknown root key '" + arg.substr(0, cut) + "' (use HKLM, HKCU or HKCR)"};
    if (cut != std::string::npos) {
        std::string rest = arg.substr(cut + 1);
        while (!rest.empty() && rest.back() == '\\') rest.pop_back();
        k.path = core::to_utf16(rest);
    }
    return k;
}

std::u16string value_name(const std::string& arg) { return arg == "@" ? std::u16string() : core::to_utf16(arg); }

std::string quote(std::u16string_view s) {
    std::string out = "\"";
    for (char c : core::to_utf8(s)) {
        if (c == '"' || c == '\\') out += '\\';
        if (c == '\n') out += "\\n";
        else if (c == '\t') out += "\\t";
        else out += c;
    }
    return out + "\"";
}

// Copies raw value data into UTF-16 units. An odd last byte is dropped, so 5 bytes give 2 units.
std::u16string wide(const std::vector<BYTE>& b) {
    std::u16string s(b.size() / 2, u'\0');
    if (!s.empty()) std::memcpy(s.data(), b.data(), s.size() * 2);
    return s;
}

// Stored data need not fit its type, so the size is checked rather than assumed: a string may lack
// its terminator, and a REG_DWORD that is not 4 bytes long leaves the switch and is printed as hex
// bytes.
std::string format_value(DWORD type, const std::vector<BYTE>& data) {
    char buf[64];
    switch (type) {
    case REG_SZ:
    case REG_EXPAND_SZ: {
        std::u16string s = wide(data);
        // Cuts at the first null, which removes the stored terminator and whatever follows it.
        if (auto n = s.find(u'\0'); n != std::u16string::npos) s.resize(n);
        return std::string(type == REG_SZ ? "REG_SZ " : "REG_EXPAND_SZ ") + quote(s);
    }
    case REG_DWORD:
        if (data.size() == 4) {
            DWORD d;
            std::memcpy(&d, data.data(), 4);
            // The number 10 prints as REG_DWORD 0x0000000a (10).
            std::snprintf(buf, sizeof buf, "REG_DWORD 0x%08x (%u)", d, d);
            return buf;
        }
        break;
    case REG_MULTI_SZ: {
        std::string out = "REG_MULTI_SZ";
        std::u16string all = wide(data);
        // Each string ends at a null and an empty one ends the list. For the units a 0 b 0 0,
        // start goes 0, 2, 4; at 4 the null is found at once and the loop stops after "a" and "b".
        size_t start = 0;
        while (start < all.size()) {
            size_t end = all.find(u'\0', start);
            // Data without a final null still yields its last string; start then passes the end
            // and the loop finishes.
            if (end == std::u16string::npos) end = all.size();
            if (end == start) break;
            out += " " + quote(std::u16string_view(all).substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    default: break;
    }
    // The REG_BINARY format has no placeholder, so the extra argument is ignored. Other types show
    // their number, and a REG_DWORD of the wrong size arrives here as REG_TYPE_4.
    std::snprintf(buf, sizeof buf, type == REG_BINARY ? "REG_BINARY" : "REG_TYPE_%u", type);
    std::string out = buf;
    for (BYTE b : data) {
        std::snprintf(buf, sizeof buf, " %02x", b);
        out += buf;
    }
    return out;
}

struct Opened {
    HKEY h = nullptr;
    ~Opened() {
        if (h) RegCloseKey(h);
    }
};

// Prints a key's values and answers its subkeys' names.
std::vector<std::u16string> dump_key(HKEY key, const std::string& title) {
    std::printf("[%s]\n", title.c_str());
    DWORD keys = 0, max_key = 0, values = 0, max_name = 0, max_value = 0;
    ok(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &keys, &max_key, nullptr, &values, &max_name, &max_value, nullptr,
                        nullptr),
       title);
    for (DWORD i = 0;; ++i) {
        std::vector<char16_t> name(max_name + 1);
        std::vector<BYTE> data(max_value);
        DWORD cch = DWORD(name.size()), cb = DWORD(data.size()), type = 0;
        LONG rc = RegEnumValueW(key, i, name.data(), &cch, nullptr, &type, data.empty() ? nullptr : data.data(), &cb);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        if (rc == ERROR_MORE_DATA) {  // changed meanwhile
            max_name = std::max<DWORD>(max_name * 2, 256);
            max_value = std::max<DWORD>(cb, max_value * 2);
            --i;
            continue;
        }
        ok(rc, title);
        data.resize(cb);
        const std::u16string n(name.data(), cch);
        std::printf("%s = %s\n", n.empty() ? "@" : quote(n).c_str(), format_value(type, data).c_str());
    }
    std::printf("\n");
    std::vector<std::u16string> subkeys;
    for (DWORD i = 0;; ++i) {
        std::vector<char16_t> name(std::max<DWORD>(max_key, 255) + 1);
        DWORD cch = DWORD(name.size());
        LONG rc = RegEnumKeyExW(key, i, name.data(), &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ok(rc, title);
        subkeys.emplace_back(name.data(), cch);
    }
    return subkeys;
}

// Prints the key and every key below it, depth first; the keys still to
// print wait on a list by their path below the key, so depth costs no stack.
void dump(HKEY top, const std::string& title) {
    std::vector<std::u16string> pending{u""};
    while (!pending.empty()) {
        const std::u16string path = std::move(pending.back());
        pending.pop_back();
        Opened sub;
        if (!path.empty() && RegOpenKeyExW(top, path.c_str(), 0, KEY_READ, &sub.h) != ERROR_SUCCESS)
            continue;  // deleted meanwhile
        const std::vector<std::u16string> subkeys =
            dump_key(path.empty() ? top : sub.h, path.empty() ? title : title + "\\" + core::to_utf8(path));
        for (auto it = subkeys.rbegin(); it != subkeys.rend(); ++it)
            pending.push_back(path.empty() ? *it : path + u"\\" + *it);
    }
}

void dump_path(const KeyPath& k) {
    Opened h;
    ok(RegOpenKeyExW(k.root, k.path.c_str(), 0, KEY_READ, &h.h), k.text());
    dump(h.h, k.text());
}

DWORD parse_dword(const std::string& s) {
    // stoull would accept a minus sign and wrap the number around, so a leading one is refused
    // beforehand.
    if (s.empty() || s[0] == '-') throw Failure{"not a DWORD: '" + s + "'"};
    size_t used = 0;
    unsigned long long v = 0;
    try {
        // Base 0 lets the prefix choose the base: 0x10 gives 16, while 10 gives 10.
        v = std::stoull(s, &used, 0);
    } catch (...) {
        // The text is not empty here, so 0 cannot equal its size and the check below reports the
        // failure.
        used = 0;
    }
    // Text left over after the number is refused: 12xy stops with used at 2 of 4 characters.
    if (used != s.size() || v > 0xFFFFFFFFull) throw Failure{"not a DWORD: '" + s + "'"};
    return DWORD(v);
}

std::vector<BYTE> parse_hex(const std::string& s) {
    std::vector<BYTE> out;
    // Holds the first digit of a byte until the second arrives; -1 means that none is waiting.
    // This is also why separators pass only between whole bytes: 00,ff is accepted and 0,0 is not.
    int hi = -1;
    for (char c : s) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else if ((c == ',' || c == ' ' || c == ':') && hi < 0) continue;
        else throw Failure{"not hexadecimal bytes: '" + s + "'"};
        if (hi < 0) hi = v;
        else {
            // For 1a, hi is 1 and v is 10, which gives 26.
            out.push_back(BYTE(hi * 16 + v));
            hi = -1;
        }
    }
    if (hi >= 0) throw Failure{"odd number of hex digits: '" + s + "'"};
    return out;
}

void set_value(const KeyPath& k, const std::u16string& name, const std::string& type,
               const std::vector<std::string>& data) {
    DWORD t;
    std::vector<BYTE> bytes;
    auto text_bytes = [&](const std::u16string& s) {
        const BYTE* p = reinterpret_cast<const BYTE*>(s.data());
        bytes.insert(bytes.end(), p, p + s.size() * 2);
        bytes.insert(bytes.end(), {0, 0});
    };
    if (type == "sz" || type == "expand_sz") {
        if (data.size() != 1) throw Failure{type + " takes one text"};
        t = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        text_bytes(core::to_utf16(data[0]));
    } else if (type == "dword") {
        if (data.size() != 1) throw Failure{"dword takes one number"};
        t = REG_DWORD;
        const DWORD d = parse_dword(data[0]);
        bytes.resize(4);
        std::memcpy(bytes.data(), &d, 4);
    } else if (type == "binary") {
        if (data.size() > 1) throw Failure{"binary takes one hex argument"};
        t = REG_BINARY;
        if (!data.empty()) bytes = parse_hex(data[0]);
    } else if (type == "multi_sz") {
        t = REG_MULTI_SZ;
        for (const auto& s : data) {
            if (s.empty()) throw Failure{"multi_sz strings cannot be empty"};
            text_bytes(core::to_utf16(s));
        }
        bytes.insert(bytes.end(), {0, 0});
    } else {
        throw Failure{"unknown type '" + type + "' (use sz, expand_sz, dword, binary or multi_sz)"};
    }
    HKEY h = nullptr;
    ok(RegCreateKeyExW(k.root, k.path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), k.text());
    LONG rc = RegSetValueExW(h, name.c_str(), 0, t, bytes.data(), DWORD(bytes.size()));
    RegCloseKey(h);
    ok(rc, k.text());
}

int run(int argc, char** argv) {
    std::vector<std::string> a(argv + 1, argv + argc);
    if (a.empty()) throw Failure{"no command (see tlvdreg --help)"};
    const std::string cmd = a[0];
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (cmd == "dump") {
        if (a.size() > 2) throw Failure{"dump takes at most one key"};
        if (a.size() == 2) {
            dump_path(parse_key(a[1]));
        } else {
            dump_path(parse_key("HKLM"));
            dump_path(parse_key("HKCU"));
        }
        return 0;
    }
    if (cmd == "set") {
        // Four words are enough here because binary and multi_sz accept an empty DATA; set_value
        // checks the count for each type.
        if (a.size() < 4) throw Failure{"set needs KEY NAME TYPE DATA"};
        const KeyPath k = parse_key(a[1]);
        set_value(k, value_name(a[2]), a[3], std::vector<std::string>(a.begin() + 4, a.end()));
        return 0;
    }
    if (cmd == "delete-value") {
        if (a.size() != 3) throw Failure{"delete-value needs KEY NAME"};
        const KeyPath k = parse_key(a[1]);
        HKEY h = nullptr;
        ok(RegOpenKeyExW(k.root, k.path.c_str(), 0, KEY_SET_VALUE, &h), k.text());
        LONG rc = RegDeleteValueW(h, value_name(a[2]).c_str());
        RegCloseKey(h);
        ok(rc, k.text() + " value " + quote(value_name(a[2])));
        return 0;
    }
    if (cmd == "delete-key") {
        // A third word other than --tree leaves this false and is refused below, so a mistyped
        // option never deletes anything.
        const bool tree = a.size() == 3 && a[2] == "--tree";
        if (a.size() != 2 && !tree) throw Failure{"delete-key needs KEY [--tree]"};
        const KeyPath k = parse_key(a[1]);
        // Must come before the deletion, since an empty path would aim the call at the root
        // itself.
        if (k.path.empty()) throw Failure{"a root key cannot be deleted"};
        // RegDeleteKeyW refuses a key that still has subkeys, which is why the access-denied text
        // mentions --tree.
        ok(tree ? RegDeleteTreeW(k.root, k.path.c_str()) : RegDeleteKeyW(k.root, k.path.c_str()), k.text());
        return 0;
    }
    throw Failure{"unknown command '" + cmd + "' (see tlvdreg --help)"};
}

}  // namespace

// Errors go to stderr with exit code 1, which keeps them out of dump output on stdout.
int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "tlvdreg: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tlvdreg: %s\n", e.what());
        return 1;
    }
}
