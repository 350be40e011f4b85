// tlvdrc: compiles a resource script into a C++ source that gives a module its
// resources, and/or into a resource data file with the same contents.
//   tlvdrc [--cpp OUT.cpp] [--datafile OUT] [--depfile OUT.d] [-I DIR]... SCRIPT
#include "dialog_format.h"
#include "resource_format.h"
#include "core/utf.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Failure {
    std::string message;
};

const char* kUsage =
    "usage: tlvdrc [--cpp OUT.cpp] [--datafile OUT] [--depfile OUT.d] [-I DIR]... SCRIPT\n"
    "Compiles a resource script: --cpp writes a C++ source that registers the resources with the\n"
    "module it is linked into; --datafile writes a resource data file for LoadLibraryExW.\n"
    "Script: STRINGTABLE { ID \"text\" ... }, NAME DIALOG x, y, cx, cy [STYLE ...] [CAPTION \"text\"]\n"
    "[FONT size, \"face\"] { controls } and TYPE NAME \"file\" lines (BITMAP: type 2); // or # comments.\n";

// A resource type or name: a number or a name.
using Ident = std::variant<uint32_t, std::u16string>;

struct Resource {
    Ident type;
    Ident name;
    std::vector<unsigned char> data;
    bool is_string = false;
};

struct Token {
    enum Kind { End, Word, Number, String, LBrace, RBrace, Comma, Pipe } kind = End;
    std::string text;
    uint64_t number = 0;
    int line = 0;
};

class Lexer {
public:
    Lexer(std::string src, std::string file) : s_(std::move(src)), file_(std::move(file)) {}

    [[noreturn]] void fail(int line, const std::string& m) const {
        throw Failure{file_ + ":" + std::to_string(line) + ": " + m};
    }

    void push_back(const Token& t) { pending_ = t; }

    Token next() {
        if (pending_) {
            Token t = *pending_;
            pending_.reset();
            return t;
        }
        skip();
        Token t;
        t.line = line_;
        if (i_ >= s_.size()) return t;
        const char c = s_[i_];
        if (c == '{') return ++i_, t.kind = Token::LBrace, t;
        if (c == '}') return ++i_, t.kind = Token::RBrace, t;
        if (c == ',') return ++i_, t.kind = Token::Comma, t;
        if (c == '|') return ++i_, t.kind = Token::Pipe, t;
        if (c == '"') return string_token(t);
        if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i_;
            while (j < s_.size() && std::isalnum(static_cast<unsigned char>(s_[j]))) ++j;
            t.text = s_.substr(i_, j - i_);
            i_ = j;
            size_t used = 0;
            try {
                t.number = std::stoull(t.text, &used, 0);
            } catch (...) {
                used = 0;
            }
            if (used != t.text.size()) fail(t.line, "bad number '" + t.text + "'");
            t.kind = Token::Number;
            return t;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t j = i_;
            while (j < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[j])) || s_[j] == '_')) ++j;
            t.text = s_.substr(i_, j - i_);
            i_ = j;
            t.kind = Token::Word;
            return t;
        }
        fail(line_, std::string("unexpected character '") + c + "'");
    }

private:
    void skip() {
        while (i_ < s_.size()) {
            const char c = s_[i_];
            if (c == '\n') {
                ++line_;
                ++i_;
            } else if (c == ' ' || c == '\t' || c == '\r') {
                ++i_;
            } else if (c == '#' || (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/')) {
                while (i_ < s_.size() && s_[i_] != '\n') ++i_;
            } else {
                break;
            }
        }
    }

    Token string_token(Token& t) {
        ++i_;
        std::string out;
        for (;;) {
            if (i_ >= s_.size() || s_[i_] == '\n') fail(t.line, "unterminated string");
            char c = s_[i_++];
            if (c == '"') break;
            if (c == '\\') {
                if (i_ >= s_.size()) fail(t.line, "unterminated string");
                const char e = s_[i_++];
                switch (e) {
                case 'n': c = '\n'; break;
                case 't': c = '\t'; break;
                case 'r': c = '\r'; break;
                case '0': c = '\0'; break;
                case '\\': c = '\\'; break;
                case '"': c = '"'; break;
                default: fail(t.line, std::string("unknown escape '\\") + e + "'");
                }
            }
            out += c;
        }
        if (core::to_utf8(core::to_utf16(out)) != out) fail(t.line, "text is not valid UTF-8");
        t.kind = Token::String;
        t.text = out;
        return t;
    }

    std::string s_;
    std::string file_;
    std::optional<Token> pending_;
    size_t i_ = 0;
    int line_ = 1;
};

std::string read_file(const fs::path& p, bool* ok) {
    std::ifstream f(p, std::ios::binary);
    *ok = bool(f);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string ident_text(const Ident& id) {
    if (auto n = std::get_if<uint32_t>(&id)) return std::to_string(*n);
    return core::to_utf8(std::get<std::u16string>(id));
}

struct Script {
    std::vector<Resource> resources;
    std::vector<fs::path> inputs;  // the script and every file it names
};

// Parses a style expression: words joined by "|", each may be preceded by
// NOT (clears the bits); starts from base.
uint32_t parse_style(Lexer& lex, Token& t, uint32_t base) {
    uint32_t style = base;
    for (;;) {
        bool negate = false;
        if (t.kind == Token::Word && t.text == "NOT") {
            negate = true;
            t = lex.next();
        }
        uint32_t v = 0;
        if (t.kind == Token::Number) {
            v = uint32_t(t.number);
        } else if (t.kind == Token::Word) {
            bool found = false;
            for (const auto& s : tlvd_rc::kStyles)
                if (t.text == s.name) v = s.value, found = true;
            if (!found) lex.fail(t.line, "unknown style " + t.text);
        } else {
            lex.fail(t.line, "expected a style");
        }
        style = negate ? (style & ~v) : (style | v);
        t = lex.next();
        if (t.kind != Token::Pipe) return style;
        t = lex.next();
    }
}

int16_t coordinate(Lexer& lex, const Token& t) {
    if (t.kind != Token::Number || t.number > 0x7FFF) lex.fail(t.line, "expected a coordinate (0..32767)");
    return int16_t(t.number);
}

Token expect_comma(Lexer& lex) {
    Token t = lex.next();
    if (t.kind != Token::Comma) lex.fail(t.line, "expected ','");
    return lex.next();
}

// Reads "x, y, cx, cy" starting at t; t is left on the token after.
void parse_rect(Lexer& lex, Token& t, int16_t* r) {
    for (int i = 0; i < 4; ++i) {
        r[i] = coordinate(lex, t);
        t = i < 3 ? expect_comma(lex) : lex.next();
    }
}

// The body of NAME DIALOG(EX): the header, its options and the controls.
std::vector<unsigned char> parse_dialog(Lexer& lex) {
    tlvd_rc::DialogTemplate d;
    d.style = tlvd_rc::kVisible;
    int16_t rect[4];
    Token t = lex.next();
    parse_rect(lex, t, rect);
    d.x = rect[0], d.y = rect[1], d.cx = rect[2], d.cy = rect[3];
    for (;;) {
        if (t.kind == Token::Word && t.text == "STYLE") {
            t = lex.next();
            d.style = parse_style(lex, t, 0);
        } else if (t.kind == Token::Word && t.text == "CAPTION") {
            t = lex.next();
            if (t.kind != Token::String) lex.fail(t.line, "expected the caption text");
            d.caption = t.text;
            t = lex.next();
        } else if (t.kind == Token::Word && t.text == "FONT") {
            t = lex.next();
            if (t.kind != Token::Number || t.number < 1 || t.number > 72) lex.fail(t.line, "expected a point size");
            d.point_size = uint16_t(t.number);
            t = expect_comma(lex);
            if (t.kind != Token::String) lex.fail(t.line, "expected the font face");
            d.face = t.text;
            t = lex.next();
        } else {
            break;
        }
    }
    if (t.kind != Token::LBrace && !(t.kind == Token::Word && t.text == "BEGIN")) lex.fail(t.line, "expected '{'");
    struct Keyword {
        const char* word;
        const char* kind;
        bool has_text;
        uint32_t style;
    };
    static const Keyword keywords[] = {
        {"LTEXT", "static", true, 0},        {"RTEXT", "static", true, 0},
        {"CTEXT", "static", true, 0},        {"GROUPBOX", "group", true, 0},
        {"PUSHBUTTON", "button", true, tlvd_rc::kVisible | 0x00010000u},
        {"DEFPUSHBUTTON", "defbutton", true, tlvd_rc::kVisible | 0x00010000u},
        {"RADIOBUTTON", "radio", true, 0},   {"AUTORADIOBUTTON", "radio", true, 0},
        {"CHECKBOX", "check", true, 0},      {"AUTOCHECKBOX", "check", true, 0},
        {"EDITTEXT", "edit", false, 0},      {"LISTBOX", "listbox", false, 0},
        {"COMBOBOX", "combobox", false, 0},  {"CONTROL", "control", true, 0},
    };
    for (t = lex.next();; t = lex.next()) {
        if (t.kind == Token::RBrace || (t.kind == Token::Word && t.text == "END")) break;
        if (t.kind == Token::End) lex.fail(t.line, "DIALOG is not closed");
        const Keyword* k = nullptr;
        if (t.kind == Token::Word)
            for (const auto& kw : keywords)
                if (t.text == kw.word) k = &kw;
        if (!k) lex.fail(t.line, "unknown control " + t.text);
        tlvd_rc::DialogItem item;
        item.kind = k->kind;
        item.style = tlvd_rc::kVisible | k->style;
        Token v = lex.next();
        if (k->has_text) {
            if (v.kind != Token::String) lex.fail(v.line, std::string("expected the text of ") + k->word);
            item.text = v.text;
            v = expect_comma(lex);
        }
        if (v.kind != Token::Number || v.number > 0xFFFF) lex.fail(v.line, "expected a control id (0..65535)");
        item.id = uint32_t(v.number);
        v = expect_comma(lex);
        if (item.kind == "control") {
            if (v.kind != Token::String) lex.fail(v.line, "expected the class name of CONTROL");
            item.class_name = v.text;
            v = expect_comma(lex);
            item.style = parse_style(lex, v, item.style);
            if (v.kind != Token::Comma) lex.fail(v.line, "expected ','");
            v = lex.next();
        }
        int16_t r[4];
        parse_rect(lex, v, r);
        item.x = r[0], item.y = r[1], item.cx = r[2], item.cy = r[3];
        if (v.kind == Token::Comma) {
            v = lex.next();
            item.style = parse_style(lex, v, item.style);
        }
        d.items.push_back(std::move(item));
        t = v;
        if (t.kind == Token::RBrace || (t.kind == Token::Word && t.text == "END")) break;
        // t is the next keyword: step back by handling it in the loop.
        if (t.kind == Token::End) lex.fail(t.line, "DIALOG is not closed");
        lex.push_back(t);
    }
    return tlvd_rc::encode_dialog(d);
}

Script parse(const fs::path& script, const std::vector<fs::path>& includes) {
    bool ok = false;
    const std::string src = read_file(script, &ok);
    if (!ok) throw Failure{script.string() + ": cannot read the script"};
    Script out;
    out.inputs.push_back(fs::absolute(script));
    Lexer lex(src, script.string());
    std::set<uint32_t> string_ids;
    std::set<std::pair<std::string, std::string>> names;  // (type, name) folded

    auto ident = [&](const Token& t, const char* what) -> Ident {
        if (t.kind == Token::Number) {
            if (t.number < 1 || t.number > 0xFFFF) lex.fail(t.line, std::string(what) + " id must be 1..65535");
            return uint32_t(t.number);
        }
        if (t.kind == Token::Word) {
            if (t.text == "RCDATA") return uint32_t(10);
            return core::to_utf16(t.text);
        }
        lex.fail(t.line, std::string("expected a ") + what + " (a number or a name)");
    };

    for (Token t = lex.next(); t.kind != Token::End; t = lex.next()) {
        if (t.kind == Token::Word && t.text == "STRINGTABLE") {
            Token b = lex.next();
            if (b.kind != Token::LBrace && !(b.kind == Token::Word && b.text == "BEGIN"))
                lex.fail(b.line, "expected '{' after STRINGTABLE");
            for (;;) {
                Token id = lex.next();
                if (id.kind == Token::RBrace || (id.kind == Token::Word && id.text == "END")) break;
                if (id.kind == Token::End) lex.fail(id.line, "STRINGTABLE is not closed");
                if (id.kind != Token::Number) lex.fail(id.line, "expected a string id");
                if (id.number > 0xFFFF) lex.fail(id.line, "string id must be 0..65535");
                Token text = lex.next();
                if (text.kind == Token::Comma) text = lex.next();
                if (text.kind != Token::String) lex.fail(text.line, "expected the text of string " + id.text);
                if (!string_ids.insert(uint32_t(id.number)).second)
                    lex.fail(id.line, "duplicate string id " + std::to_string(id.number));
                Resource r;
                r.type = tlvd_rc::kStringType;
                r.name = uint32_t(id.number);
                r.is_string = true;
                const std::u16string w = core::to_utf16(text.text);
                r.data.resize(w.size() * 2);
                if (!w.empty()) std::memcpy(r.data.data(), w.data(), r.data.size());
                out.resources.push_back(std::move(r));
            }
            continue;
        }
        Resource r;
        Token second = lex.next();
        if (second.kind == Token::Word && (second.text == "DIALOG" || second.text == "DIALOGEX")) {
            r.type = tlvd_rc::kDialogType;
            r.name = ident(t, "dialog");
            const std::string key_n = core::to_utf8(core::ascii_lower(core::to_utf16(ident_text(r.name))));
            if (!names.insert({"5", key_n}).second) lex.fail(t.line, "duplicate dialog " + ident_text(r.name));
            r.data = parse_dialog(lex);
            out.resources.push_back(std::move(r));
            continue;
        }
        // BITMAP is the numbered type RT_BITMAP.
        if (t.kind == Token::Word && t.text == "BITMAP") r.type = uint32_t{2};
        else r.type = ident(t, "type");
        if (auto n = std::get_if<uint32_t>(&r.type); n && *n == tlvd_rc::kStringType)
            lex.fail(t.line, "strings belong in a STRINGTABLE");
        Token name = second;
        r.name = ident(name, "name");
        Token file = lex.next();
        if (file.kind != Token::String) lex.fail(file.line, "expected a quoted file name");
        const std::string key_t = core::to_utf8(core::ascii_lower(core::to_utf16(ident_text(r.type))));
        const std::string key_n = core::to_utf8(core::ascii_lower(core::to_utf16(ident_text(r.name))));
        if (!names.insert({key_t, key_n}).second)
            lex.fail(name.line, "duplicate resource " + ident_text(r.type) + " " + ident_text(r.name));
        std::optional<fs::path> found;
        fs::path rel(file.text);
        if (rel.is_absolute()) {
            if (fs::is_regular_file(rel)) found = rel;
        } else {
            std::vector<fs::path> dirs{fs::absolute(script).parent_path()};
            dirs.insert(dirs.end(), includes.begin(), includes.end());
            for (const auto& d : dirs)
                if (fs::is_regular_file(d / rel)) {
                    found = fs::absolute(d / rel);
                    break;
                }
        }
        if (!found) lex.fail(file.line, "file not found: " + file.text);
        bool read_ok = false;
        const std::string bytes = read_file(*found, &read_ok);
        if (!read_ok) lex.fail(file.line, "cannot read " + found->string());
        r.data.assign(bytes.begin(), bytes.end());
        out.inputs.push_back(*found);
        out.resources.push_back(std::move(r));
    }
    return out;
}

void put32(std::vector<unsigned char>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
}

std::vector<unsigned char> build_image(const std::vector<Resource>& rs) {
    std::vector<unsigned char> img(tlvd_rc::kHeaderSize + rs.size() * tlvd_rc::kEntrySize, 0);
    std::memcpy(img.data(), tlvd_rc::kMagic, 8);
    put32(img, 8, tlvd_rc::kVersion);
    put32(img, 12, uint32_t(rs.size()));
    auto align = [&](size_t a) {
        while (img.size() % a) img.push_back(0);
    };
    auto add_name = [&](const Ident& id, uint32_t* idv) -> uint32_t {
        if (auto n = std::get_if<uint32_t>(&id)) {
            *idv = *n;
            return 0;
        }
        const std::u16string& s = std::get<std::u16string>(id);
        align(4);
        const uint32_t off = uint32_t(img.size());
        img.resize(img.size() + 4 + s.size() * 2);
        put32(img, off, uint32_t(s.size()));
        std::memcpy(img.data() + off + 4, s.data(), s.size() * 2);
        *idv = 0;
        return off;
    };
    for (size_t i = 0; i < rs.size(); ++i) {
        const size_t e = tlvd_rc::kHeaderSize + i * tlvd_rc::kEntrySize;
        uint32_t type_id = 0, name_id = 0;
        const uint32_t type_off = add_name(rs[i].type, &type_id);
        const uint32_t name_off = add_name(rs[i].name, &name_id);
        align(8);
        const uint32_t data_off = uint32_t(img.size());
        img.insert(img.end(), rs[i].data.begin(), rs[i].data.end());
        if (rs[i].is_string) img.insert(img.end(), {0, 0});
        put32(img, e, type_id);
        put32(img, e + 4, type_off);
        put32(img, e + 8, name_id);
        put32(img, e + 12, name_off);
        put32(img, e + 16, data_off);
        put32(img, e + 20, uint32_t(rs[i].data.size()));
    }
    align(8);
    put32(img, 16, uint32_t(img.size()));
    put32(img, 20, tlvd_rc::checksum(img.data() + tlvd_rc::kHeaderSize, img.size() - tlvd_rc::kHeaderSize));
    return img;
}

void write_file(const fs::path& p, const std::string& content) {
    const fs::path tmp = p.string() + ".tmp";
    {
        std::ofstream f(tmp, std::ios::binary | std::ios::trunc);
        f.write(content.data(), std::streamsize(content.size()));
        if (!f) throw Failure{tmp.string() + ": cannot write"};
    }
    std::error_code ec;
    fs::rename(tmp, p, ec);
    if (ec) throw Failure{p.string() + ": cannot write: " + ec.message()};
}

std::string cpp_source(const std::vector<unsigned char>& img, const fs::path& script) {
    std::string s = "// Generated by tlvdrc from " + script.filename().string() +
                    ". Do not edit.\n#include \"win/resource.h\"\n\nnamespace {\n\nalignas(8) const unsigned char "
                    "resource_image[] = {";
    char buf[8];
    for (size_t i = 0; i < img.size(); ++i) {
        if (i % 16 == 0) s += "\n   ";
        std::snprintf(buf, sizeof buf, " %u,", img[i]);
        s += buf;
    }
    s += "\n};\n\n"
         "struct ResourceRegistration {\n"
         "    ResourceRegistration() { win::register_module_resources(resource_image, sizeof resource_image); }\n"
         "    ~ResourceRegistration() { win::unregister_module_resources(resource_image); }\n"
         "} resource_registration;\n\n}  // namespace\n";
    return s;
}

std::string make_escape(const std::string& p) {
    std::string out;
    for (char c : p) {
        if (c == ' ' || c == '#' || c == ':' || c == '\\') out += '\\';
        if (c == '$') out += '$';
        out += c;
    }
    return out;
}

int run(int argc, char** argv) {
    std::optional<fs::path> cpp, datafile, depfile, script;
    std::vector<fs::path> includes;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> fs::path {
            if (i + 1 >= argc) throw Failure{a + " needs a value"};
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (a == "--cpp") cpp = value();
        else if (a == "--datafile") datafile = value();
        else if (a == "--depfile") depfile = value();
        else if (a == "-I") includes.push_back(fs::absolute(value()));
        else if (!a.empty() && a[0] == '-') throw Failure{"unknown option " + a};
        else if (script) throw Failure{"only one script"};
        else script = a;
    }
    if (!script) throw Failure{"no script (see tlvdrc --help)"};
    if (!cpp && !datafile) throw Failure{"nothing to write: give --cpp or --datafile"};
    const Script parsed = parse(*script, includes);
    const std::vector<unsigned char> img = build_image(parsed.resources);
    if (cpp) write_file(*cpp, cpp_source(img, *script));
    if (datafile) write_file(*datafile, std::string(img.begin(), img.end()));
    if (depfile) {
        std::string d = make_escape(fs::absolute(cpp ? *cpp : *datafile).string()) + ":";
        for (const auto& in : parsed.inputs) d += " " + make_escape(in.string());
        write_file(*depfile, d + "\n");
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const Failure& f) {
        std::fprintf(stderr, "tlvdrc: %s\n", f.message.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tlvdrc: %s\n", e.what());
        return 1;
    }
}
