// The registrar: parses a registry script whole, then writes or removes it.
#include "atl/atlbase.h"

#include "core/utf.h"

#include <cstdlib>
#include <memory>
#include <optional>

namespace {

// One registry value in the form RegSetValueExW takes it: a type and the raw bytes. String data
// carries its terminators inside the bytes, so data.size() is the full size to write.
struct Value {
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

struct Key {
    std::u16string name;
    bool force_remove = false;
    bool no_remove = false;
    bool remove = false;  // "Delete"
    std::optional<Value> default_value;
    std::vector<std::pair<std::u16string, Value>> values;
    std::vector<Key> subkeys;
};

// The handle is one of the predefined root keys, so nothing has to close it.
struct Root {
    HKEY hkey;
    std::vector<Key> keys;
};

// Thrown by Parser and caught in CRegObject::Run. Parsing finishes before the first registry call,
// so a syntax error leaves the registry unchanged.
struct SyntaxError {
    std::u16string text;
};

class Parser {
public:
    Parser(std::u16string_view text, const std::vector<std::pair<std::u16string, std::u16string>>& repl)
        : s_(text), repl_(repl) {}

    std::vector<Root> parse() {
        std::vector<Root> roots;
        while (true) {
            Token t = next();
            if (t.kind == Token::End) break;
            if (t.kind != Token::Word) fail(u"a root key name expected");
            HKEY h = root_of(t.text);
            if (!h) fail(u"unknown root key '" + t.text + u"'");
            expect(u"{");
            Root r{h, {}};
            parse_block(&r.keys, nullptr);
            roots.push_back(std::move(r));
        }
        return roots;
    }

private:
    struct Token {
        // Quoted is kept apart from Word so that quoted text is not taken for a brace or keyword:
        // 'val' or 'Delete' in quotes is a key name.
        enum Kind { End, Word, Quoted, Equals } kind = End;
        std::u16string text;
    };

    [[noreturn]] void fail(const std::u16string& what) {
        std::string l = std::to_string(line_);
        throw SyntaxError{u"Registry script, line " + core::to_utf16(l) + u": " + what};
    }

    static HKEY root_of(const std::u16string& n) {
        if (core::iequals(n, u"HKCR") || core::iequals(n, u"HKEY_CLASSES_ROOT")) return HKEY_CLASSES_ROOT;
        if (core::iequals(n, u"HKCU") || core::iequals(n, u"HKEY_CURRENT_USER")) return HKEY_CURRENT_USER;
        if (core::iequals(n, u"HKLM") || core::iequals(n, u"HKEY_LOCAL_MACHINE")) return HKEY_LOCAL_MACHINE;
        return nullptr;
    }

    std::u16string substitute(const std::u16string& raw) {
        std::u16string out;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != u'%') {
                out += raw[i];
                continue;
            }
            size_t end = raw.find(u'%', i + 1);
            if (end == std::u16string::npos) fail(u"unterminated replacement parameter");
            std::u16string name = raw.substr(i + 1, end - i - 1);
            if (name.empty()) {
                out += u'%';
            } else {
                bool found = false;
                for (auto& [k, v] : repl_) {
                    if (core::iequals(k, name)) {
                        out += v;
                        found = true;
                        break;
                    }
                }
                if (!found) fail(u"unknown replacement parameter %" + name + u"%");
            }
            i = end;
        }
        return out;
    }

    // Returns the next token and advances pos_ and line_. At the end of the text it returns the
    // default End token, however often it is called.
    Token next() {
        while (pos_ < s_.size()) {
            char16_t c = s_[pos_];
            if (c == u'\n') ++line_;
            // 0xFEFF is a byte order mark, skipped like white space.
            if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == 0xFEFF) {
                ++pos_;
                continue;
            }
            break;
        }
        Token t;
        if (pos_ >= s_.size()) return t;
        char16_t c = s_[pos_];
        if (c == u'=') {
            ++pos_;
            t.kind = Token::Equals;
            return t;
        }
        if (c == u'\'') {
            ++pos_;
            std::u16string raw;
            while (true) {
                if (pos_ >= s_.size()) fail(u"unterminated quoted text");
                char16_t d = s_[pos_++];
                if (d == u'\n') ++line_;
                if (d == u'\'') {
                    // A doubled quote stands for one quote character, so 'it''s' reads as it's. A
                    // single quote ends the text.
                    if (pos_ < s_.size() && s_[pos_] == u'\'') {
                        raw += u'\'';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                raw += d;
            }
            t.kind = Token::Quoted;
            // Substitution runs after the quotes are resolved, so a quote inside a replacement
            // cannot end the text early.
            t.text = substitute(raw);
            return t;
        }
        std::u16string raw;
        while (pos_ < s_.size()) {
            char16_t d = s_[pos_];
            // Braces are not delimiters here: "Key{" is one word, and a brace counts as a block
            // mark only when it stands alone.
            if (d == u' ' || d == u'\t' || d == u'\r' || d == u'\n' || d == u'=' || d == u'\'') break;
            raw += d;
            ++pos_;
        }
        t.kind = Token::Word;
        t.text = raw == u"{" || raw == u"}" ? raw : substitute(raw);
        return t;
    }

    // Reads a token and then puts back both position and line. Without restoring line_, newlines
    // before the token would be counted twice and error messages would give the wrong line.
    Token peek() {
        size_t p = pos_, l = line_;
        Token t = next();
        pos_ = p;
        line_ = l;
        return t;
    }

    void expect(const char16_t* word) {
        Token t = next();
        if (t.kind != Token::Word || t.text != word) fail(std::u16string(u"'") + word + u"' expected");
    }

    Value parse_value() {
        Token type = next();
        if (type.kind != Token::Word) fail(u"a value type (s, e, d, b, m) expected");
        Token v = next();
        if (v.kind != Token::Quoted) fail(u"a quoted value expected after '" + type.text + u"'");
        Value out;
        const std::u16string& t = type.text;
        auto put_string = [&](const std::u16string& s, bool multi) {
            std::u16string w = s;
            w.push_back(0);
            if (multi) w.push_back(0);
            out.data.assign(reinterpret_cast<const BYTE*>(w.data()),
                            reinterpret_cast<const BYTE*>(w.data() + w.size()));
        };
        if (core::iequals(t, u"s")) {
            out.type = REG_SZ;
            put_string(v.text, false);
        } else if (core::iequals(t, u"e")) {
            out.type = REG_EXPAND_SZ;
            put_string(v.text, false);
        } else if (core::iequals(t, u"m")) {
            out.type = REG_MULTI_SZ;
            put_string(v.text, true);
        } else if (core::iequals(t, u"d")) {
            std::string n = core::to_utf8(v.text);
            char* end = nullptr;
            errno = 0;
            unsigned long long x = std::strtoull(n.c_str(), &end, 0);
            if (n.empty() || *end || errno || x > 0xFFFFFFFFull || n[0] == '-') fail(u"bad number '" + v.text + u"'");
            DWORD d = static_cast<DWORD>(x);
            out.type = REG_DWORD;
            out.data.assign(reinterpret_cast<BYTE*>(&d), reinterpret_cast<BYTE*>(&d) + sizeof d);
        } else if (core::iequals(t, u"b")) {
            out.type = REG_BINARY;
            std::string hex;
            for (char16_t ch : v.text)
                if (ch != u' ') hex += static_cast<char>(ch < 128 ? ch : '?');
            if (hex.size() % 2) fail(u"odd number of hex digits");
            for (size_t i = 0; i < hex.size(); i += 2) {
                char* end = nullptr;
                std::string byte = hex.substr(i, 2);
                unsigned long b = std::strtoul(byte.c_str(), &end, 16);
                if (*end) fail(u"bad hex digits '" + v.text + u"'");
                out.data.push_back(static_cast<BYTE>(b));
            }
        } else {
            fail(u"unknown value type '" + t + u"'");
        }
        return out;
    }

    // After "{": keys and values up to the closing "}".
    void parse_block(std::vector<Key>* keys, Key* owner) {
        while (true) {
            Token t = next();
            if (t.kind == Token::End) fail(u"'}' expected before the end of the script");
            if (t.kind == Token::Word && t.text == u"}") return;
            if (t.kind == Token::Word && t.text == u"{") fail(u"a key name expected before '{'");
            if (t.kind == Token::Equals) fail(u"a name expected before '='");
            if (t.kind == Token::Word && core::iequals(t.text, u"val")) {
                if (!owner) fail(u"a value needs a key");
                Token n = next();
                if (n.kind != Token::Word && n.kind != Token::Quoted) fail(u"a value name expected");
                if (next().kind != Token::Equals) fail(u"'=' expected after the value name");
                owner->values.emplace_back(n.text, parse_value());
                continue;
            }
            Key k;
            while (t.kind == Token::Word) {
                if (core::iequals(t.text, u"ForceRemove")) k.force_remove = true;
                else if (core::iequals(t.text, u"NoRemove")) k.no_remove = true;
                else if (core::iequals(t.text, u"Delete")) k.remove = true;
                else break;
                t = next();
            }
            if ((t.kind != Token::Word && t.kind != Token::Quoted) || t.text.empty() ||
                (t.kind == Token::Word && (t.text == u"{" || t.text == u"}")))
                fail(u"a key name expected");
            k.name = t.text;
            Token n = peek();
            if (n.kind == Token::Equals) {
                next();
                k.default_value = parse_value();
                n = peek();
            }
            if (n.kind == Token::Word && n.text == u"{") {
                next();
                parse_block(&k.subkeys, &k);
            }
            keys->push_back(std::move(k));
        }
    }

    std::u16string_view s_;
    const std::vector<std::pair<std::u16string, std::u16string>>& repl_;
    size_t pos_ = 0;
    size_t line_ = 1;
};

HRESULT fromWin32(LONG err) { return err == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(err); }

HRESULT writeKey(HKEY parent, const Key& k) {
    if (k.force_remove || k.remove) {
        LONG err = RegDeleteTreeW(parent, k.name.c_str());
        if (err != ERROR_SUCCESS && err != ERROR_FILE_NOT_FOUND) return fromWin32(err);
        if (k.remove) return S_OK;
    }
    HKEY key = nullptr;
    LONG err = RegCreateKeyExW(parent, k.name.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                               &key, nullptr);
    if (err != ERROR_SUCCESS) return fromWin32(err);
    HRESULT hr = S_OK;
    if (k.default_value)
        hr = fromWin32(RegSetValueExW(key, nullptr, 0, k.default_value->type, k.default_value->data.data(),
                                      static_cast<DWORD>(k.default_value->data.size())));
    for (size_t i = 0; SUCCEEDED(hr) && i < k.values.size(); ++i) {
        auto& [name, v] = k.values[i];
        hr = fromWin32(RegSetValueExW(key, name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size())));
    }
    for (size_t i = 0; SUCCEEDED(hr) && i < k.subkeys.size(); ++i) hr = writeKey(key, k.subkeys[i]);
    RegCloseKey(key);
    return hr;
}

// True if the key has no subkeys and no values besides the default one. A failed query counts as
// not empty, so the key is kept.
bool isEmpty(HKEY key) {
    DWORD subkeys = 0, values = 0;
    if (RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values, nullptr, nullptr,
                         nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    if (subkeys) return false;
    if (values == 0) return true;
    // Only a default value left.
    if (values == 1) {
        DWORD type = 0, size = 0;
        // A null name asks for the default value. If the one remaining value has a name, the query
        // fails and the key counts as in use.
        return RegQueryValueExW(key, nullptr, nullptr, &type, nullptr, &size) == ERROR_SUCCESS;
    }
    return false;
}

// Removes what the script wrote beneath parent; keys the script does not
// know are left, and so is any key that still holds them.
HRESULT removeKey(HKEY parent, const Key& k) {
    if (k.remove) return S_OK;
    if (k.force_remove && !k.no_remove) {
        LONG err = RegDeleteTreeW(parent, k.name.c_str());
        return err == ERROR_FILE_NOT_FOUND ? S_OK : fromWin32(err);
    }
    HKEY key = nullptr;
    LONG err = RegOpenKeyExW(parent, k.name.c_str(), 0, KEY_ALL_ACCESS, &key);
    if (err == ERROR_FILE_NOT_FOUND) return S_OK;
    if (err != ERROR_SUCCESS) return fromWin32(err);
    HRESULT hr = S_OK;
    for (const Key& sub : k.subkeys) {
        HRESULT h = removeKey(key, sub);
        if (FAILED(h) && SUCCEEDED(hr)) hr = h;
    }
    bool remove = !k.no_remove;
    if (remove) {
        for (auto& [name, v] : k.values) {
            LONG e = RegDeleteValueW(key, name.c_str());
            if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND && SUCCEEDED(hr)) hr = fromWin32(e);
        }
    }
    bool empty = remove && isEmpty(key);
    RegCloseKey(key);
    if (empty) {
        LONG e = RegDeleteKeyW(parent, k.name.c_str());
        if (e != ERROR_SUCCESS && e != ERROR_FILE_NOT_FOUND && SUCCEEDED(hr)) hr = fromWin32(e);
    }
    return hr;
}

// Publishes the message as the thread's COM error object, for callers that read IErrorInfo. If
// that cannot be created, the error is still reported through Run's return code and error_.
void reportSyntax(const std::u16string& text) {
    ICreateErrorInfo* cei = nullptr;
    if (FAILED(CreateErrorInfo(&cei))) return;
    // Local copies, because the setters take non-const string pointers.
    std::u16string d = text, s = u"Registrar";
    cei->SetDescription(d.data());
    cei->SetSource(s.data());
    IErrorInfo* ei = nullptr;
    if (SUCCEEDED(cei->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&ei)))) {
        SetErrorInfo(0, ei);
        // SetErrorInfo holds its own reference, so this one is released.
        ei->Release();
    }
    cei->Release();
}

}  // namespace

HRESULT CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item) {
    if (!key || !item) return E_INVALIDARG;
    for (auto& [k, v] : replacements_) {
        if (core::iequals(k, key)) {
            v = item;
            return S_OK;
        }
    }
    replacements_.emplace_back(key, item);
    return S_OK;
}

HRESULT CRegObject::ClearReplacements() {
    replacements_.clear();
    return S_OK;
}

HRESULT CRegObject::Run(LPCOLESTR script, bool do_register) {
    error_.clear();
    if (!script) return E_INVALIDARG;
    std::vector<Root> roots;
    try {
        roots = Parser(script, replacements_).parse();
    } catch (const SyntaxError& e) {
        error_ = e.text;
        reportSyntax(e.text);
        return DISP_E_EXCEPTION;
    }
    HRESULT result = S_OK;
    for (const Root& r : roots) {
        for (const Key& k : r.keys) {
            if (do_register) {
                HRESULT hr = writeKey(r.hkey, k);
                if (FAILED(hr)) return hr;
            } else {
                HRESULT hr = removeKey(r.hkey, k);
                if (FAILED(hr) && SUCCEEDED(result)) result = hr;
            }
        }
    }
    return result;
}

HRESULT CRegObject::RunResource(HINSTANCE module, LPCOLESTR name, LPCOLESTR type, bool do_register) {
    HRSRC res = FindResourceW(module, name, type);
    if (!res) return HRESULT_FROM_WIN32(GetLastError() ? GetLastError() : ERROR_RESOURCE_NAME_NOT_FOUND);
    HGLOBAL data = LoadResource(module, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    DWORD size = SizeofResource(module, res);
    if (!bytes) return HRESULT_FROM_WIN32(ERROR_RESOURCE_DATA_NOT_FOUND);
    const auto* b = static_cast<const unsigned char*>(bytes);
    std::u16string text;
    if (size >= 2 && b[0] == 0xFF && b[1] == 0xFE) {
        for (DWORD i = 2; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(b[i] | (b[i + 1] << 8)));
    } else {
        std::string_view u8(reinterpret_cast<const char*>(b), size);
        if (u8.size() >= 3 && u8.substr(0, 3) == "\xEF\xBB\xBF") u8.remove_prefix(3);
        text = core::to_utf16(u8);
    }
    // Embedded NULs end the script.
    text = std::u16string(text.c_str());
    return Run(text.c_str(), do_register);
}
