// tlvdidl: the interface generator. From one interface description it writes
// the C++ header (GUIDs, interface structs in slot order, InterfaceTraits),
// the dispatch glue (one function per member, registered per IID at load)
// and the type-library file.
//
// The description language:
//
//   // and /* */ are comments.
//   import "other.idl";                      interfaces of another description
//                                            (its header is included, nothing
//                                            of it is generated here)
//   library Name uuid(8-4-4-4-12) version(1.0) [helpstring("text")] [wrappers];
//
//   interface IName : Base uuid(...) [dual] [helpstring("text")] {
//       [dispid] get    Prop(params) -> Type;      property get, C++ get_Prop
//       [dispid] put    Prop(params, Type value);  property put, C++ put_Prop
//       [dispid] putref Prop(params, Type value);  by-reference put, putref_Prop
//       [dispid] method Name(params) [-> Type];    method, C++ Name
//   }
//   interface IName;                         forward declaration, for
//                                            interfaces that name each other
//   coclass Name uuid(...) [helpstring("text")] { default IName; IOther; }
//
// Base is IUnknown, IDispatch or a described interface (of this file or an
// imported one); members are laid out in declaration order after the base's.
// A dispid is a number (decimal, 0x hex, negative) or DISPID_VALUE or
// DISPID_NEWENUM, optionally followed by a help string: [1, "text"].
// A parameter is [in|out|inout] [optional] Type name. Types: long, short,
// VARIANT_BOOL, double, DATE, BSTR, VARIANT, IDispatch*, IUnknown*, IName*
// (a described interface) and SAFEARRAY(T); out and inout parameters add one
// '*'. Optional parameters are in VARIANTs and come last. "-> Type [name]" is
// the [out, retval] result, passed as the last C++ parameter (Type*, named
// pRetVal unless a name is given). Interfaces derived from IDispatch get
// dispatch glue; the type library records a fingerprint of every
// interface's slot order and signatures, which the glue carries as well.
// "wrappers" also gives every interface non-virtual checked members for
// clients: GetProp/PutProp/PutRefProp and Name_ for methods, which answer the
// result and call _com_issue_errorex(hr, this, iid) on failure; with
// atl/comdef.h on the include path they return _bstr_t, _variant_t and the
// smart pointers INamePtr that _COM_SMARTPTR_TYPEDEF declares.
//
// Usage: tlvdidl [-I dir]... [--header F] [--glue F] [--tlb F]
//                [--depfile F --dep-target T] input.idl

#include "typelib_format.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace tlvd_tlb;

namespace {

[[noreturn]] void fail(const std::string& where, const std::string& message) {
    std::fprintf(stderr, "%s: error: %s\n", where.c_str(), message.c_str());
    std::exit(1);
}

// ---- Model

enum class Kind { Long, Short, Bool, Double, Date, Bstr, Variant, Dispatch, Unknown, Iface, Array };

struct Type {
    Kind kind = Kind::Long;
    std::string iface;     // Kind::Iface
    Kind elem = Kind::Variant;  // Kind::Array
    int stars = 0;         // as written
};

enum Dir { In = 1, Out = 2, InOut = 3 };

struct Param {
    std::string name;
    Type type;
    int dir = In;
    bool optional = false;
    bool retval = false;
};

enum class MKind { Method, Get, Put, PutRef };

struct Member {
    std::string name;
    MKind kind = MKind::Method;
    int32_t dispid = 0;
    std::string doc;
    std::vector<Param> params;  // retval last, when present
    std::string where;
};

struct Library;

struct Interface {
    std::string name;
    GUID iid{};
    std::string base_name;
    bool dual = false;
    std::string doc;
    std::vector<Member> members;  // own members
    bool imported = false;
    std::string where;
    const Interface* base = nullptr;  // null: IUnknown or IDispatch
    bool dispatchable = false;        // IDispatch among its ancestors
    std::vector<const Member*> slots;  // inherited described members first
    bool defined = false;              // false while only forward-declared
    int order = 0;                     // position among the definitions
};

struct Coclass {
    std::string name;
    GUID clsid{};
    std::string doc;
    std::vector<std::pair<std::string, bool>> impls;  // name, default
};

struct Library {
    std::string name;
    GUID libid{};
    uint16_t major = 1, minor = 0;
    std::string doc;
    bool wrappers = false;
    bool seen = false;
};

struct Program {
    Library lib;
    std::vector<std::unique_ptr<Interface>> ifaces;  // imported first
    std::vector<Coclass> coclasses;
    std::vector<std::string> import_headers;
    std::vector<std::string> deps;  // files read
    std::vector<std::string> include_dirs;
    std::set<std::string> imported_files;
    int definitions = 0;

    Interface* find(const std::string& n) {
        for (auto& i : ifaces)
            if (i->name == n) return i.get();
        return nullptr;
    }
};

// ---- Lexer

struct Token {
    enum T { End, Ident, Number, String, Punct } t = End;
    std::string s;
    int line = 0;
};

class Lexer {
public:
    Lexer(std::string text, std::string file) : src_(std::move(text)), file_(std::move(file)) {}

    Token next() {
        skip();
        Token tok;
        tok.line = line_;
        if (pos_ >= src_.size()) return tok;
        char c = src_[pos_];
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            size_t b = pos_;
            while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '_')) ++pos_;
            tok.t = Token::Ident;
            tok.s = src_.substr(b, pos_ - b);
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   (c == '-' && pos_ + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[pos_ + 1])))) {
            size_t b = pos_++;
            while (pos_ < src_.size() && (std::isalnum(static_cast<unsigned char>(src_[pos_])) || src_[pos_] == '.')) ++pos_;
            tok.t = Token::Number;
            tok.s = src_.substr(b, pos_ - b);
        } else if (c == '"') {
            ++pos_;
            tok.t = Token::String;
            while (true) {
                if (pos_ >= src_.size() || src_[pos_] == '\n') fail(where(), "unterminated string");
                char d = src_[pos_++];
                if (d == '"') break;
                if (d == '\\' && pos_ < src_.size()) {
                    char e = src_[pos_++];
                    tok.s += e == 'n' ? '\n' : e == 't' ? '\t' : e;
                } else {
                    tok.s += d;
                }
            }
        } else if (c == '-' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '>') {
            pos_ += 2;
            tok.t = Token::Punct;
            tok.s = "->";
        } else {
            ++pos_;
            tok.t = Token::Punct;
            tok.s = std::string(1, c);
        }
        return tok;
    }

    // The raw text up to the next ')' (for GUIDs), the ')' consumed.
    std::string raw_until_paren() {
        size_t b = pos_;
        while (pos_ < src_.size() && src_[pos_] != ')' && src_[pos_] != '\n') ++pos_;
        if (pos_ >= src_.size() || src_[pos_] != ')') fail(where(), "expected ')'");
        std::string s = src_.substr(b, pos_ - b);
        ++pos_;
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.erase(0, 1);
        while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
        return s;
    }

    std::string where() const { return file_ + ":" + std::to_string(line_); }

private:
    void skip() {
        while (pos_ < src_.size()) {
            char c = src_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '/') {
                while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
            } else if (c == '/' && pos_ + 1 < src_.size() && src_[pos_ + 1] == '*') {
                size_t e = src_.find("*/", pos_ + 2);
                if (e == std::string::npos) fail(where(), "unterminated comment");
                for (size_t i = pos_; i < e; ++i)
                    if (src_[i] == '\n') ++line_;
                pos_ = e + 2;
            } else {
                break;
            }
        }
    }

    std::string src_;
    std::string file_;
    size_t pos_ = 0;
    int line_ = 1;
};

bool parse_guid(const std::string& text, GUID* g) {
    // 8-4-4-4-12, braces optional
    std::string s = text;
    if (s.size() == 38 && s.front() == '{' && s.back() == '}') s = s.substr(1, 36);
    if (s.size() != 36 || s[8] != '-' || s[13] != '-' || s[18] != '-' || s[23] != '-') return false;
    std::string hex;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) continue;
        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
        hex += s[i];
    }
    auto part = [&](size_t off, size_t n) { return std::stoull(hex.substr(off, n), nullptr, 16); };
    g->Data1 = static_cast<uint32_t>(part(0, 8));
    g->Data2 = static_cast<uint16_t>(part(8, 4));
    g->Data3 = static_cast<uint16_t>(part(12, 4));
    for (int i = 0; i < 8; ++i) g->Data4[i] = static_cast<uint8_t>(part(16 + 2 * i, 2));
    return true;
}

// ---- Parser

class Parser {
public:
    Parser(Program& prog, const fs::path& file, bool imported) : prog_(prog), file_(file), imported_(imported) {
        std::ifstream in(file, std::ios::binary);
        if (!in) fail(file.string(), "cannot read the file");
        std::stringstream ss;
        ss << in.rdbuf();
        lex_ = std::make_unique<Lexer>(ss.str(), file.string());
        prog_.deps.push_back(fs::absolute(file).lexically_normal().string());
        advance();
    }

    void parse() {
        while (tok_.t != Token::End) {
            if (is_ident("import")) {
                parse_import();
            } else if (is_ident("library")) {
                parse_library();
            } else if (is_ident("interface")) {
                parse_interface();
            } else if (is_ident("coclass")) {
                parse_coclass();
            } else {
                error("expected import, library, interface or coclass");
            }
        }
    }

private:
    void advance() { tok_ = lex_->next(); }
    [[noreturn]] void error(const std::string& m) {
        fail(file_.string() + ":" + std::to_string(tok_.line), m + (tok_.t == Token::End ? " at end of file" : " before '" + tok_.s + "'"));
    }
    bool is_ident(const char* s) const { return tok_.t == Token::Ident && tok_.s == s; }
    bool is_punct(const char* s) const { return tok_.t == Token::Punct && tok_.s == s; }
    void expect(const char* p) {
        if (!is_punct(p)) error(std::string("expected '") + p + "'");
        advance();
    }
    std::string ident() {
        if (tok_.t != Token::Ident) error("expected a name");
        std::string s = tok_.s;
        advance();
        return s;
    }
    std::string string() {
        if (tok_.t != Token::String) error("expected a string");
        std::string s = tok_.s;
        advance();
        return s;
    }
    std::string where() const { return file_.string() + ":" + std::to_string(tok_.line); }

    GUID uuid() {
        // current token is "uuid"
        advance();
        if (!is_punct("(")) error("expected '('");
        // The lexer has read past '('; take the raw text to ')'.
        std::string raw = lex_->raw_until_paren();
        GUID g{};
        if (!parse_guid(raw, &g)) fail(where(), "malformed uuid '" + raw + "'");
        advance();
        return g;
    }

    void parse_import() {
        advance();
        std::string name = string();
        expect(";");
        fs::path found;
        std::vector<fs::path> dirs{file_.parent_path()};
        for (auto& d : prog_.include_dirs) dirs.emplace_back(d);
        for (auto& d : dirs) {
            fs::path p = d / name;
            if (fs::exists(p)) {
                found = p;
                break;
            }
        }
        if (found.empty()) fail(where(), "cannot find import \"" + name + "\"");
        std::string key = fs::absolute(found).lexically_normal().string();
        if (!imported_) prog_.import_headers.push_back(fs::path(name).stem().string() + ".h");
        if (!prog_.imported_files.insert(key).second) return;
        Parser sub(prog_, found, true);
        sub.parse();
    }

    void parse_library() {
        std::string at = where();
        advance();
        Library lib;
        lib.name = ident();
        bool have_uuid = false;
        while (!is_punct(";")) {
            if (is_ident("uuid")) {
                lib.libid = uuid();
                have_uuid = true;
            } else if (is_ident("version")) {
                advance();
                expect("(");
                if (tok_.t != Token::Number) error("expected a version");
                std::string v = tok_.s;
                advance();
                expect(")");
                size_t dot = v.find('.');
                try {
                    lib.major = static_cast<uint16_t>(std::stoul(v.substr(0, dot)));
                    lib.minor = dot == std::string::npos ? 0 : static_cast<uint16_t>(std::stoul(v.substr(dot + 1)));
                } catch (...) {
                    fail(at, "malformed version '" + v + "'");
                }
            } else if (is_ident("helpstring")) {
                advance();
                expect("(");
                lib.doc = string();
                expect(")");
            } else if (is_ident("wrappers")) {
                advance();
                lib.wrappers = true;
            } else {
                error("expected uuid, version, helpstring or wrappers");
            }
        }
        advance();
        if (!have_uuid) fail(at, "library " + lib.name + " has no uuid");
        if (imported_) return;
        if (prog_.lib.seen) fail(at, "a second library statement");
        lib.seen = true;
        prog_.lib = lib;
    }

    Type parse_type() {
        Type t;
        std::string n = ident();
        if (n == "long") t.kind = Kind::Long;
        else if (n == "short") t.kind = Kind::Short;
        else if (n == "VARIANT_BOOL") t.kind = Kind::Bool;
        else if (n == "double") t.kind = Kind::Double;
        else if (n == "DATE") t.kind = Kind::Date;
        else if (n == "BSTR") t.kind = Kind::Bstr;
        else if (n == "VARIANT") t.kind = Kind::Variant;
        else if (n == "IDispatch") t.kind = Kind::Dispatch;
        else if (n == "IUnknown") t.kind = Kind::Unknown;
        else if (n == "SAFEARRAY") {
            t.kind = Kind::Array;
            expect("(");
            Type e = parse_type();
            if (e.stars || e.kind == Kind::Array || e.kind == Kind::Iface)
                fail(where(), "SAFEARRAY elements are long, short, VARIANT_BOOL, double, DATE, BSTR, VARIANT, IDispatch* or IUnknown*");
            t.elem = e.kind;
            expect(")");
        } else {
            if (!prog_.find(n)) fail(where(), "unknown type '" + n + "'");
            t.kind = Kind::Iface;
            t.iface = n;
        }
        while (is_punct("*")) {
            ++t.stars;
            advance();
        }
        return t;
    }

    static bool is_object(Kind k) { return k == Kind::Dispatch || k == Kind::Unknown || k == Kind::Iface; }

    // Checks the pointer depth of a type used with extra indirections.
    void check_stars(const Type& t, int extra, const std::string& at) {
        int want = (is_object(t.kind) ? 1 : 0) + extra;
        if (t.stars != want)
            fail(at, std::string("wrong pointer depth for this type (") + (extra ? "out parameters add one '*'" : "values take none, objects one") + ")");
    }

    Param parse_param() {
        Param p;
        std::string at = where();
        if (is_ident("in")) { advance(); p.dir = In; }
        else if (is_ident("out")) { advance(); p.dir = Out; }
        else if (is_ident("inout")) { advance(); p.dir = InOut; }
        if (is_ident("optional")) {
            advance();
            p.optional = true;
        }
        p.type = parse_type();
        p.name = ident();
        check_stars(p.type, p.dir == In ? 0 : 1, at);
        if (p.optional && (p.dir != In || p.type.kind != Kind::Variant)) fail(at, "optional parameters are in VARIANTs");
        return p;
    }

    int32_t parse_dispid() {
        if (tok_.t == Token::Ident) {
            std::string n = ident();
            if (n == "DISPID_VALUE") return 0;
            if (n == "DISPID_NEWENUM") return -4;
            fail(where(), "unknown dispid '" + n + "'");
        }
        if (tok_.t != Token::Number) error("expected a dispid");
        std::string s = tok_.s;
        advance();
        try {
            size_t used = 0;
            long long v = std::stoll(s, &used, 0);
            if (used != s.size() || v < INT32_MIN || v > UINT32_MAX) throw 1;
            return static_cast<int32_t>(v);
        } catch (...) {
            fail(where(), "malformed dispid '" + s + "'");
        }
    }

    void parse_member(Interface& itf) {
        Member m;
        m.where = where();
        expect("[");
        m.dispid = parse_dispid();
        if (is_punct(",")) {
            advance();
            m.doc = string();
        }
        expect("]");
        std::string k = ident();
        if (k == "method") m.kind = MKind::Method;
        else if (k == "get") m.kind = MKind::Get;
        else if (k == "put") m.kind = MKind::Put;
        else if (k == "putref") m.kind = MKind::PutRef;
        else fail(m.where, "expected method, get, put or putref");
        m.name = ident();
        expect("(");
        if (!is_punct(")")) {
            while (true) {
                m.params.push_back(parse_param());
                if (is_punct(",")) {
                    advance();
                    continue;
                }
                break;
            }
        }
        expect(")");
        if (is_punct("->")) {
            advance();
            std::string at = where();
            Param r;
            r.type = parse_type();
            check_stars(r.type, 0, at);
            r.name = tok_.t == Token::Ident ? ident() : "pRetVal";
            r.dir = Out;
            r.retval = true;
            m.params.push_back(r);
        }
        expect(";");
        validate(m);
        itf.members.push_back(std::move(m));
    }

    void validate(const Member& m) {
        bool has_ret = !m.params.empty() && m.params.back().retval;
        if (m.kind == MKind::Get && !has_ret) fail(m.where, "a property get needs a result (-> Type)");
        if ((m.kind == MKind::Put || m.kind == MKind::PutRef)) {
            if (has_ret) fail(m.where, "a property put has no result");
            if (m.params.empty() || m.params.back().dir != In || m.params.back().optional)
                fail(m.where, "a property put takes its value as the last, required in parameter");
        }
        if (m.kind == MKind::PutRef && !is_object(m.params.back().type.kind) && m.params.back().type.kind != Kind::Variant)
            fail(m.where, "a putref takes an object or a VARIANT");
        bool saw_optional = false;
        std::set<std::string> names;
        for (auto& p : m.params) {
            if (!names.insert(p.name).second) fail(m.where, "parameter '" + p.name + "' given twice");
            if (p.retval) break;
            if (p.optional) saw_optional = true;
            else if (saw_optional) fail(m.where, "optional parameters come last");
        }
    }

    void parse_interface() {
        std::string at = where();
        advance();
        std::string name = ident();
        Interface* itf = prog_.find(name);
        if (is_punct(";")) {  // forward declaration
            advance();
            if (!itf) {
                auto fwd = std::make_unique<Interface>();
                fwd->name = name;
                fwd->where = at;
                fwd->imported = imported_;
                prog_.ifaces.push_back(std::move(fwd));
            }
            return;
        }
        if (itf && itf->defined) fail(at, "interface " + name + " described twice");
        if (!itf) {
            auto fresh = std::make_unique<Interface>();
            itf = fresh.get();
            prog_.ifaces.push_back(std::move(fresh));
        }
        itf->name = name;
        itf->where = at;
        itf->imported = imported_;
        itf->defined = true;
        itf->order = ++prog_.definitions;
        expect(":");
        itf->base_name = ident();
        bool have_uuid = false;
        while (!is_punct("{")) {
            if (is_ident("uuid")) {
                itf->iid = uuid();
                have_uuid = true;
            } else if (is_ident("dual")) {
                advance();
                itf->dual = true;
            } else if (is_ident("helpstring")) {
                advance();
                expect("(");
                itf->doc = string();
                expect(")");
            } else {
                error("expected uuid, dual, helpstring or '{'");
            }
        }
        advance();
        if (!have_uuid) fail(itf->where, "interface " + itf->name + " has no uuid");
        if (itf->base_name == "IDispatch") {
            itf->dispatchable = true;
        } else if (itf->base_name != "IUnknown") {
            const Interface* b = prog_.find(itf->base_name);
            if (!b) fail(itf->where, "unknown base interface " + itf->base_name);
            if (!b->defined || b == itf) fail(itf->where, "base interface " + itf->base_name + " is not described yet");
            itf->base = b;
            itf->dispatchable = b->dispatchable;
            itf->slots = b->slots;
        }
        if (itf->dual && !itf->dispatchable) fail(itf->where, "a dual interface derives from IDispatch");
        // Known before the members, so they may take the interface itself.
        Interface* raw = itf;
        while (!is_punct("}")) parse_member(*raw);
        advance();
        if (is_punct(";")) advance();
        for (auto& m : raw->members) raw->slots.push_back(&m);
        check_members(*raw);
    }

    void check_members(const Interface& itf) {
        std::map<int32_t, std::vector<const Member*>> by_id;
        for (auto* m : itf.slots) {
            by_id[m->dispid].push_back(m);
        }
        std::set<std::string> cpp_names;
        for (auto* m : itf.slots) {
            std::string n = (m->kind == MKind::Get ? "get_" : m->kind == MKind::Put ? "put_" : m->kind == MKind::PutRef ? "putref_" : "") + m->name;
            if (!cpp_names.insert(n).second) fail(m->where, "member " + n + " declared twice in " + itf.name);
        }
        for (auto& [id, ms] : by_id) {
            std::string name = ms.front()->name;
            for (auto* m : ms) {
                std::string a = m->name, b = name;
                for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                for (auto& c : b) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                if (a != b) fail(m->where, "dispid " + std::to_string(id) + " names two members");
                for (auto* o : ms)
                    if (o != m && o->kind == m->kind) fail(m->where, "dispid " + std::to_string(id) + " given twice");
                if (m->kind == MKind::Method && ms.size() > 1) fail(m->where, "a method shares its dispid with a property");
            }
        }
        // A name belongs to one dispid.
        std::map<std::string, int32_t> id_of;
        for (auto* m : itf.slots) {
            std::string a = m->name;
            for (auto& c : a) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            auto [it, fresh] = id_of.emplace(a, m->dispid);
            if (!fresh && it->second != m->dispid) fail(m->where, "member " + m->name + " has two dispids");
        }
    }

    void parse_coclass() {
        Coclass c;
        std::string at = where();
        advance();
        c.name = ident();
        bool have_uuid = false;
        while (!is_punct("{")) {
            if (is_ident("uuid")) {
                c.clsid = uuid();
                have_uuid = true;
            } else if (is_ident("helpstring")) {
                advance();
                expect("(");
                c.doc = string();
                expect(")");
            } else {
                error("expected uuid, helpstring or '{'");
            }
        }
        advance();
        if (!have_uuid) fail(at, "coclass " + c.name + " has no uuid");
        bool any_default = false;
        while (!is_punct("}")) {
            bool def = false;
            if (is_ident("default")) {
                advance();
                def = true;
                if (any_default) fail(where(), "two default interfaces");
                any_default = true;
            }
            std::string n = ident();
            if (n != "IDispatch" && n != "IUnknown" && !prog_.find(n)) fail(where(), "unknown interface " + n);
            c.impls.emplace_back(n, def);
            expect(";");
        }
        advance();
        if (is_punct(";")) advance();
        if (c.impls.empty()) fail(at, "coclass " + c.name + " implements nothing");
        if (!any_default) c.impls.front().second = true;
        if (!imported_) prog_.coclasses.push_back(std::move(c));
    }

    Program& prog_;
    fs::path file_;
    bool imported_;
    std::unique_ptr<Lexer> lex_;
    Token tok_;
};

// ---- Types in the outputs

bool is_object(Kind k) { return k == Kind::Dispatch || k == Kind::Unknown || k == Kind::Iface; }

const char* kind_name(Kind k) {
    switch (k) {
        case Kind::Long: return "long";
        case Kind::Short: return "short";
        case Kind::Bool: return "VARIANT_BOOL";
        case Kind::Double: return "double";
        case Kind::Date: return "DATE";
        case Kind::Bstr: return "BSTR";
        case Kind::Variant: return "VARIANT";
        case Kind::Dispatch: return "IDispatch";
        case Kind::Unknown: return "IUnknown";
        case Kind::Iface: return "interface";
        case Kind::Array: return "SAFEARRAY";
    }
    return "?";
}

const char* cpp_scalar(Kind k) {
    switch (k) {
        case Kind::Long: return "LONG";
        case Kind::Short: return "SHORT";
        case Kind::Bool: return "VARIANT_BOOL";
        case Kind::Double: return "DOUBLE";
        case Kind::Date: return "DATE";
        case Kind::Bstr: return "BSTR";
        case Kind::Variant: return "VARIANT";
        case Kind::Dispatch: return "IDispatch*";
        case Kind::Unknown: return "IUnknown*";
        case Kind::Array: return "SAFEARRAY*";
        case Kind::Iface: return "";
    }
    return "";
}

uint16_t scalar_vt(Kind k) {
    switch (k) {
        case Kind::Long: return 3;      // VT_I4
        case Kind::Short: return 2;     // VT_I2
        case Kind::Bool: return 11;     // VT_BOOL
        case Kind::Double: return 5;    // VT_R8
        case Kind::Date: return 7;      // VT_DATE
        case Kind::Bstr: return 8;      // VT_BSTR
        case Kind::Variant: return 12;  // VT_VARIANT
        case Kind::Dispatch: return 9;  // VT_DISPATCH
        case Kind::Unknown: return 13;  // VT_UNKNOWN
        default: return 0;
    }
}

const char* vt_name(uint16_t vt) {
    switch (vt) {
        case 2: return "VT_I2";
        case 3: return "VT_I4";
        case 5: return "VT_R8";
        case 7: return "VT_DATE";
        case 8: return "VT_BSTR";
        case 9: return "VT_DISPATCH";
        case 11: return "VT_BOOL";
        case 12: return "VT_VARIANT";
        case 13: return "VT_UNKNOWN";
    }
    return "VT_EMPTY";
}

class Gen {
public:
    explicit Gen(Program& p) : p_(p) {}

    const Interface& iface(const std::string& n) const { return *p_.find(n); }

    // The value VARTYPE of a type (without VT_BYREF).
    uint16_t value_vt(const Type& t) const {
        if (t.kind == Kind::Array) return static_cast<uint16_t>(0x2000 | scalar_vt(t.elem));
        if (t.kind == Kind::Iface) return iface(t.iface).dispatchable ? 9 : 13;
        return scalar_vt(t.kind);
    }

    std::string value_vt_expr(const Type& t) const {
        if (t.kind == Kind::Array) return std::string("VT_ARRAY | ") + vt_name(scalar_vt(t.elem));
        return vt_name(value_vt(t));
    }

    // C++ type of the value.
    std::string cpp_value(const Type& t) const {
        if (t.kind == Kind::Iface) return t.iface + "*";
        return cpp_scalar(t.kind);
    }

    std::string cpp_param(const Param& p) const {
        std::string s = cpp_value(p.type);
        if (p.dir != In) s += "*";
        return s;
    }

    std::string cpp_name(const Member& m) const {
        switch (m.kind) {
            case MKind::Get: return "get_" + m.name;
            case MKind::Put: return "put_" + m.name;
            case MKind::PutRef: return "putref_" + m.name;
            default: return m.name;
        }
    }


    static uint8_t invoke_kind(const Member& m) {
        return m.kind == MKind::Method ? 1 : m.kind == MKind::Get ? 2 : m.kind == MKind::Put ? 4 : 8;
    }

    // A parameter as the type library records it.
    void param_code(const Param& p, uint16_t* vt, uint16_t* pf, GUID* iid) const {
        *vt = value_vt(p.type);
        if (p.dir != In) *vt |= 0x4000;  // VT_BYREF
        *pf = 0;
        if (p.dir & In) *pf |= 0x01;
        if (p.dir & Out) *pf |= 0x02;
        if (p.retval) *pf = 0x02 | 0x08;
        if (p.optional) *pf |= 0x10;
        *iid = GUID{};
        if (p.type.kind == Kind::Iface) *iid = iface(p.type.iface).iid;
        else if (p.type.kind == Kind::Dispatch) *iid = GUID{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
        else if (p.type.kind == Kind::Unknown) *iid = GUID{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
    }

    // The layout fingerprint: slot order and signatures.
    uint64_t fingerprint(const Interface& itf) const {
        LayoutHash h(itf.dispatchable);
        for (auto* m : itf.slots) {
            h.member(invoke_kind(*m), m->name, static_cast<uint16_t>(m->params.size()));
            for (auto& p : m->params) {
                uint16_t vt, pf;
                GUID iid;
                param_code(p, &vt, &pf, &iid);
                h.param(vt, pf, iid);
            }
        }
        return h.value();
    }

    static std::string guid_init(const GUID& g) {
        char buf[128];
        std::snprintf(buf, sizeof buf, "{0x%08X, 0x%04X, 0x%04X, {0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X, 0x%02X}}",
                      g.Data1, g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
                      g.Data4[6], g.Data4[7]);
        return buf;
    }

    static std::string cstr(const std::string& s) {
        std::string o = "\"";
        for (char c : s) {
            if (c == '"' || c == '\\') o += '\\';
            if (c == '\n') {
                o += "\\n";
                continue;
            }
            o += c;
        }
        return o + "\"";
    }

    std::vector<const Interface*> own() const {
        std::vector<const Interface*> v;
        for (auto& i : p_.ifaces)
            if (!i->imported) v.push_back(i.get());
        std::sort(v.begin(), v.end(), [](const Interface* a, const Interface* b) { return a->order < b->order; });
        return v;
    }

    // ---- Header
    std::string header(const std::string& stem) const {
        std::ostringstream o;
        o << "// Generated by tlvdidl from " << stem << ".idl. Do not edit.\n#pragma once\n\n"
          << "#include \"win/oleauto.h\"\n#include \"win/typelib.h\"\n";
        for (auto& h : p_.import_headers) o << "#include \"" << h << "\"\n";
        o << "\n";
        if (p_.lib.seen)
            o << "inline constexpr GUID LIBID_" << p_.lib.name << " = " << guid_init(p_.lib.libid) << ";\n";
        for (auto* i : own()) o << "inline constexpr IID IID_" << i->name << " = " << guid_init(i->iid) << ";\n";
        for (auto& c : p_.coclasses) o << "inline constexpr CLSID CLSID_" << c.name << " = " << guid_init(c.clsid) << ";\n";
        o << "\n";
        for (auto* i : own()) o << "struct " << i->name << ";\n";
        for (auto& c : p_.coclasses) o << "struct " << c.name << ";\n";
        o << "\n";
        for (auto* i : own())
            o << "template <> struct InterfaceTraits<" << i->name << "> { static constexpr const IID& iid() { return IID_"
              << i->name << "; } };\n";
        for (auto& c : p_.coclasses)
            o << "template <> struct InterfaceTraits<" << c.name << "> { static constexpr const CLSID& iid() { return CLSID_"
              << c.name << "; } };\n";
        o << "\n";
        if (p_.lib.wrappers) wrapper_prologue(o);
        for (auto* i : own()) {
            if (!i->doc.empty()) o << "// " << i->doc << "\n";
            o << "struct " << i->name << " : " << i->base_name << " {\n";
            for (auto& m : i->members) {
                o << "    STDMETHOD(" << cpp_name(m) << ")(";
                for (size_t k = 0; k < m.params.size(); ++k) {
                    if (k) o << ", ";
                    o << cpp_param(m.params[k]) << " " << m.params[k].name;
                }
                o << ") PURE;\n";
            }
            if (p_.lib.wrappers) wrapper_decls(o, *i);
            o << "\nprotected:\n    ~" << i->name << "() = default;\n};\n\n";
        }
        if (p_.lib.wrappers) wrapper_defs(o);
        return o.str();
    }

    // ---- Client wrappers: non-virtual members that throw through
    // _com_issue_errorex on failure and answer the retval: GetX, PutX and
    // PutRefX for properties, X_ for methods. Results are _bstr_t,
    // _variant_t and smart pointers IXPtr, which come from atl/comdef.h.
    std::string wrap_ret(const Param& r) const {
        if (r.type.kind == Kind::Bstr) return "_bstr_t";
        if (r.type.kind == Kind::Variant) return "_variant_t";
        if (r.type.kind == Kind::Iface) return r.type.iface + "Ptr";
        if (r.type.kind == Kind::Dispatch) return "IDispatchPtr";
        if (r.type.kind == Kind::Unknown) return "IUnknownPtr";
        return cpp_value(r.type);
    }
    std::string wrap_name(const Member& m) const {
        switch (m.kind) {
            case MKind::Get: return "Get" + m.name;
            case MKind::Put: return "Put" + m.name;
            case MKind::PutRef: return "PutRef" + m.name;
            default: return m.name + "_";
        }
    }
    void wrapper_sig(std::ostringstream& o, const Member& m, bool qualified, const std::string& owner) const {
        bool has_ret = !m.params.empty() && m.params.back().retval;
        o << (has_ret ? wrap_ret(m.params.back()) : std::string("void")) << " ";
        if (qualified) o << owner << "::";
        o << wrap_name(m) << "(";
        bool first = true;
        for (auto& p : m.params) {
            if (p.retval) break;
            if (!first) o << ", ";
            first = false;
            o << cpp_param(p) << " " << p.name;
        }
        o << ")";
    }
    void wrapper_decls(std::ostringstream& o, const Interface& i) const {
        o << "\n    // Checked calls: throw on failure, answer the result.\n";
        for (auto& m : i.members) {
            o << "    ";
            wrapper_sig(o, m, false, "");
            o << ";\n";
        }
    }
    void wrapper_prologue(std::ostringstream& o) const {
        o << "#if __has_include(\"atl/comdef.h\")\n#include \"atl/comdef.h\"\n";
        for (auto* i : own()) o << "_COM_SMARTPTR_TYPEDEF(" << i->name << ", __uuidof(" << i->name << "));\n";
        o << "#else\n[[noreturn]] void _com_issue_errorex(HRESULT, IUnknown*, REFIID);\n#endif\n\n";
    }
    void wrapper_defs(std::ostringstream& o) const {
        o << "// ---- Client wrappers\n";
        for (auto* i : own()) {
            for (auto& m : i->members) {
                bool has_ret = !m.params.empty() && m.params.back().retval;
                o << "inline ";
                wrapper_sig(o, m, true, i->name);
                o << " {\n";
                std::string args;
                for (auto& p : m.params) {
                    if (p.retval) break;
                    if (!args.empty()) args += ", ";
                    args += p.name;
                }
                if (has_ret) {
                    const Param& r = m.params.back();
                    std::string raw = cpp_value(r.type);
                    if (r.type.kind == Kind::Variant) o << "    VARIANT tlvd_r;\n    VariantInit(&tlvd_r);\n";
                    else o << "    " << raw << " tlvd_r{};\n";
                    if (!args.empty()) args += ", ";
                    args += "&tlvd_r";
                    o << "    HRESULT tlvd_hr = " << cpp_name(m) << "(" << args << ");\n"
                      << "    if (FAILED(tlvd_hr)) _com_issue_errorex(tlvd_hr, this, __uuidof(" << i->name << "));\n";
                    if (r.type.kind == Kind::Bstr) o << "    return _bstr_t(tlvd_r, false);\n";
                    else if (r.type.kind == Kind::Variant) o << "    return _variant_t(tlvd_r, false);\n";
                    else if (is_object(r.type.kind)) o << "    return " << wrap_ret(r) << "(tlvd_r, false);\n";
                    else o << "    return tlvd_r;\n";
                } else {
                    o << "    HRESULT tlvd_hr = " << cpp_name(m) << "(" << args << ");\n"
                      << "    if (FAILED(tlvd_hr)) _com_issue_errorex(tlvd_hr, this, __uuidof(" << i->name << "));\n";
                }
                o << "}\n";
            }
        }
    }

    // ---- Glue
    std::string glue(const std::string& stem) const {
        std::ostringstream o;
        o << "// Generated by tlvdidl from " << stem << ".idl. Do not edit.\n"
          << "#include \"" << stem << ".h\"\n\n"
          << "namespace {\n\nusing namespace win::dispatch;\n\n";
        for (auto* i : own()) {
            if (!i->dispatchable) continue;
            for (size_t s = 0; s < i->slots.size(); ++s) slot_fn(o, *i, s, *i->slots[s]);
            if (!i->slots.empty()) {
                o << "const SlotFn slots_" << i->name << "[] = {";
                for (size_t s = 0; s < i->slots.size(); ++s) o << (s ? ", " : "") << "glue_" << i->name << "_" << s;
                o << "};\n";
            }
            char fp[32];
            std::snprintf(fp, sizeof fp, "0x%016llXull", static_cast<unsigned long long>(fingerprint(*i)));
            o << "const InterfaceGlue glue_" << i->name << " = {IID_" << i->name << ", \"" << i->name << "\", " << fp << ", "
              << i->slots.size() << "u, " << (i->slots.empty() ? std::string("nullptr") : "slots_" + i->name) << "};\n\n";
        }
        o << "struct Registration {\n    Registration() {\n";
        for (auto* i : own())
            if (i->dispatchable) o << "        register_glue(&glue_" << i->name << ");\n";
        o << "    }\n    ~Registration() {\n";
        for (auto* i : own())
            if (i->dispatchable) o << "        unregister_glue(&glue_" << i->name << ");\n";
        o << "    }\n} registration;\n\n}  // namespace\n";
        return o.str();
    }

    void slot_fn(std::ostringstream& o, const Interface& itf, size_t slot, const Member& m) const {
        o << "// " << cpp_name(m) << "\nHRESULT glue_" << itf.name << "_" << slot << "(const Call& c) {\n";
        std::vector<std::string> call_args;
        std::vector<std::string> after;  // statements after the call, given hr
        std::string ret_decl, ret_store;
        UINT arg_index = 0;
        for (size_t k = 0; k < m.params.size(); ++k) {
            const Param& p = m.params[k];
            std::string a = "a" + std::to_string(k);
            if (p.retval) {
                const Type& t = p.type;
                if (t.kind == Kind::Variant) {
                    o << "    VariantHolder " << a << ";\n";
                    call_args.push_back("c.result ? c.result : &" + a + ".v");
                } else {
                    std::string raw = cpp_value(t);
                    o << "    " << raw << " " << a << "{};\n";
                    call_args.push_back("&" + a);
                    std::string field;
                    switch (t.kind) {
                        case Kind::Long: field = "lVal"; break;
                        case Kind::Short: field = "iVal"; break;
                        case Kind::Bool: field = "boolVal"; break;
                        case Kind::Double: field = "dblVal"; break;
                        case Kind::Date: field = "date"; break;
                        case Kind::Bstr: field = "bstrVal"; break;
                        case Kind::Array: field = "parray"; break;
                        default: field = value_vt(t) == 9 ? "pdispVal" : "punkVal"; break;
                    }
                    std::string store = "c.result->vt = " + value_vt_expr(t) + "; c.result->" + field + " = " + a + ";";
                    std::string drop;
                    if (t.kind == Kind::Bstr) drop = "SysFreeString(" + a + ");";
                    else if (t.kind == Kind::Array) drop = "if (" + a + ") SafeArrayDestroy(" + a + ");";
                    else if (is_object(t.kind)) drop = "if (" + a + ") " + a + "->Release();";
                    if (drop.empty()) {
                        ret_store = "    if (SUCCEEDED(hr) && c.result) { " + store + " }\n";
                    } else {
                        ret_store = "    if (SUCCEEDED(hr) && c.result) { " + store + " } else { " + drop + " }\n";
                    }
                }
                continue;
            }
            std::string idx = std::to_string(arg_index++);
            if (p.dir != In) {
                o << "    OutRef " << a << ";\n"
                  << "    if (HRESULT e = arg_out(c, " << idx << ", " << value_vt_expr(p.type) << ", " << (p.dir == InOut ? "true" : "false")
                  << ", &" << a << "); FAILED(e)) return e;\n";
                call_args.push_back("static_cast<" + cpp_param(p) + ">(" + a + ".target)");
                after.push_back("    out_store(&" + a + ", " + value_vt_expr(p.type) + ", SUCCEEDED(hr));\n");
                continue;
            }
            switch (p.type.kind) {
                case Kind::Long:
                case Kind::Short:
                case Kind::Bool:
                case Kind::Double:
                case Kind::Date: {
                    static const std::map<Kind, std::string> fn = {{Kind::Long, "arg_long"}, {Kind::Short, "arg_short"},
                                                                   {Kind::Bool, "arg_bool"}, {Kind::Double, "arg_double"},
                                                                   {Kind::Date, "arg_date"}};
                    o << "    " << cpp_value(p.type) << " " << a << "{};\n"
                      << "    if (HRESULT e = " << fn.at(p.type.kind) << "(c, " << idx << ", &" << a << "); FAILED(e)) return e;\n";
                    call_args.push_back(a);
                    break;
                }
                case Kind::Bstr:
                    o << "    BstrHolder " << a << ";\n"
                      << "    if (HRESULT e = arg_bstr(c, " << idx << ", &" << a << "); FAILED(e)) return e;\n";
                    call_args.push_back(a + ".v");
                    break;
                case Kind::Variant:
                    o << "    VARIANT " << a << ";\n"
                      << "    if (HRESULT e = arg_variant(c, " << idx << ", &" << a << "); FAILED(e)) return e;\n";
                    call_args.push_back(a);
                    break;
                case Kind::Array:
                    o << "    SAFEARRAY* " << a << " = nullptr;\n"
                      << "    if (HRESULT e = arg_array(c, " << idx << ", " << vt_name(scalar_vt(p.type.elem)) << ", &" << a
                      << "); FAILED(e)) return e;\n";
                    call_args.push_back(a);
                    break;
                default: {
                    std::string itype = p.type.kind == Kind::Iface ? p.type.iface : kind_name(p.type.kind);
                    o << "    ObjectHolder<" << itype << "> " << a << ";\n"
                      << "    if (HRESULT e = arg_object(c, " << idx << ", __uuidof(" << itype << "), reinterpret_cast<void**>(&" << a
                      << ".v), &" << a << ".owned); FAILED(e)) return e;\n";
                    call_args.push_back(a + ".v");
                    break;
                }
            }
        }
        o << "    HRESULT hr = static_cast<" << itf.name << "*>(c.instance)->" << cpp_name(m) << "(";
        for (size_t k = 0; k < call_args.size(); ++k) o << (k ? ", " : "") << call_args[k];
        o << ");\n";
        for (auto& s : after) o << s;
        o << ret_store << "    return hr;\n}\n\n";
    }

    // ---- Type library
    std::vector<uint8_t> tlb() const {
        Writer w;
        w.str(p_.lib.name);
        w.str(p_.lib.doc);
        w.guid(p_.lib.libid);
        w.u16(p_.lib.major);
        w.u16(p_.lib.minor);
        w.u32(0);  // lcid
        w.u16(0);  // flags
        auto mine = own();
        w.u32(static_cast<uint32_t>(mine.size() + p_.coclasses.size()));
        for (auto* i : mine) {
            w.u8(kTypeInterface);
            w.str(i->name);
            w.str(i->doc);
            w.guid(i->iid);
            uint16_t flags = 0;
            if (i->dual) flags |= 0x40 | 0x100;  // dual, ole automation
            if (i->dispatchable) flags |= 0x1000;
            w.u16(flags);
            w.str(i->base ? i->base->name : i->base_name);
            w.guid(i->base ? i->base->iid : GUID{});
            w.u8(i->base ? kBaseDescribed : i->dispatchable ? kBaseDispatch : kBaseUnknown);
            w.u64(fingerprint(*i));
            w.u32(static_cast<uint32_t>(i->slots.size()));
            for (size_t s = 0; s < i->slots.size(); ++s) {
                const Member& m = *i->slots[s];
                w.str(m.name);
                w.str(m.doc);
                w.u32(static_cast<uint32_t>(m.dispid));
                w.u8(invoke_kind(m));
                w.u16(static_cast<uint16_t>(s));
                w.u16(static_cast<uint16_t>(m.params.size()));
                for (auto& p : m.params) {
                    w.str(p.name);
                    uint16_t vt, pf;
                    GUID iid;
                    param_code(p, &vt, &pf, &iid);
                    w.u16(vt);
                    w.u16(pf);
                    w.guid(iid);
                }
            }
        }
        for (auto& c : p_.coclasses) {
            w.u8(kTypeCoclass);
            w.str(c.name);
            w.str(c.doc);
            w.guid(c.clsid);
            w.u16(0x02);  // can create
            w.u32(static_cast<uint32_t>(c.impls.size()));
            for (auto& [n, def] : c.impls) {
                GUID iid{};
                if (n == "IDispatch") iid = GUID{0x00020400, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
                else if (n == "IUnknown") iid = GUID{0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
                else iid = iface(n).iid;
                w.str(n);
                w.guid(iid);
                w.u16(def ? 1 : 0);
            }
        }
        return seal(w.bytes);
    }

private:
    Program& p_;
};

void write_file(const fs::path& path, const std::string& data) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    // Unchanged outputs keep their time stamps, so dependents are not rebuilt.
    {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            std::stringstream ss;
            ss << in.rdbuf();
            if (ss.str() == data) return;
        }
    }
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) fail(path.string(), "cannot write the file");
        out.write(data.data(), static_cast<std::streamsize>(data.size()));
        if (!out) fail(path.string(), "cannot write the file");
    }
    fs::rename(tmp, path);
}

std::string dep_escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        if (c == ' ' || c == '#' || c == ':') o += '\\';
        o += c;
    }
    return o;
}

}  // namespace

int main(int argc, char** argv) {
    Program prog;
    std::string header, glue, tlb, depfile, dep_target, input;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) fail("tlvdidl", "missing value after " + a);
            return argv[++i];
        };
        if (a == "-I") prog.include_dirs.push_back(value());
        else if (a == "--header") header = value();
        else if (a == "--glue") glue = value();
        else if (a == "--tlb") tlb = value();
        else if (a == "--depfile") depfile = value();
        else if (a == "--dep-target") dep_target = value();
        else if (a == "--help" || a == "-h") {
            std::printf("usage: tlvdidl [-I dir]... [--header F] [--glue F] [--tlb F] [--depfile F --dep-target T] input.idl\n");
            return 0;
        } else if (!a.empty() && a[0] == '-') fail("tlvdidl", "unknown option " + a);
        else if (input.empty()) input = a;
        else fail("tlvdidl", "more than one input file");
    }
    if (input.empty()) fail("tlvdidl", "no input file (see --help)");
    prog.imported_files.insert(fs::absolute(input).lexically_normal().string());
    Parser parser(prog, input, false);
    parser.parse();
    for (auto& i : prog.ifaces)
        if (!i->defined) fail(i->where, "interface " + i->name + " is declared but never described");
    if (!tlb.empty() && !prog.lib.seen) fail(input, "a type library needs a library statement");
    Gen gen(prog);
    std::string stem = fs::path(input).stem().string();
    if (!header.empty()) write_file(header, gen.header(stem));
    if (!glue.empty()) write_file(glue, gen.glue(stem));
    if (!tlb.empty()) {
        auto bytes = gen.tlb();
        write_file(tlb, std::string(bytes.begin(), bytes.end()));
    }
    if (!depfile.empty()) {
        std::string d = dep_escape(dep_target.empty() ? header : dep_target) + ":";
        for (auto& f : prog.deps) d += " " + dep_escape(f);
        write_file(depfile, d + "\n");
    }
    return 0;
}
