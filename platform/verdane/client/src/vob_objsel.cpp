// Object selectors: their kinds, kind names and meta-types, parsing and
// building selector texts.
#include "vob.h"

#include "frame.h"
#include "vob_core_internal.h"

#include <cctype>

using namespace vdclient;

namespace {

struct KindInfo {
    int kind;
    const char* word;
    int mtype;
};

const KindInfo kKinds[] = {
    {VOB_OBJSEL_PNAME, "pname", 0},
    {VOB_OBJSEL_OID, "oid", 0},
    {VOB_OBJSEL_DBID, "dbid", 0},
    {VOB_OBJSEL_VOB, "vob", VDSTORE_MT_VOB},
    {VOB_OBJSEL_ELTYPE, "eltype", VDSTORE_MT_ELEMENT_TYPE},
    {VOB_OBJSEL_BRTYPE, "brtype", VDSTORE_MT_BRANCH_TYPE},
    {VOB_OBJSEL_ATTYPE, "attype", VDSTORE_MT_ATTRIBUTE_TYPE},
    {VOB_OBJSEL_TRTYPE, "trtype", VDSTORE_MT_TRIGGER_TYPE},
    {VOB_OBJSEL_LBTYPE, "lbtype", VDSTORE_MT_LABEL_TYPE},
    {VOB_OBJSEL_HLTYPE, "hltype", VDSTORE_MT_HYPERLINK_TYPE},
    {VOB_OBJSEL_HLINK, "hlink", VDSTORE_MT_HYPERLINK},
};

const KindInfo* by_kind(int kind) {
    for (const KindInfo& k : kKinds)
        if (k.kind == kind) return &k;
    return nullptr;
}

const KindInfo* by_word(const std::string& w) {
    for (const KindInfo& k : kKinds)
        if (w == k.word) return &k;
    return nullptr;
}

}  // namespace

namespace vdclient {

bool is_path_kind(int kind) { return kind == VOB_OBJSEL_DEFAULT || kind == VOB_OBJSEL_PNAME; }

int parse_selector(const std::string& text, int default_kind, Selector& out) {
    if (text.empty()) return TBS_ST_INVALID;
    out = Selector{};
    out.kind = default_kind;
    std::string rest = text;
    bool prefixed = false;
    if (size_t c = text.find(':'); c != std::string::npos && c >= 2) {
        const std::string word = text.substr(0, c);
        bool letters = true;
        for (char ch : word) letters = letters && std::isalpha(static_cast<unsigned char>(ch));
        if (letters) {
            const KindInfo* k = by_word(word);
            if (!k) return TBS_ST_INVALID;
            out.kind = k->kind;
            rest = text.substr(c + 1);
            prefixed = true;
        }
    }
    if (is_path_kind(out.kind) || out.kind == VOB_OBJSEL_VOB || (!prefixed && !by_kind(out.kind))) {
        out.name = rest;
    } else if (size_t at = rest.rfind('@'); at != std::string::npos) {
        out.name = rest.substr(0, at);
        out.context = rest.substr(at + 1);
    } else {
        out.name = rest;
    }
    return out.name.empty() ? TBS_ST_INVALID : 0;
}

}  // namespace vdclient

extern "C" {

int vob_utl_parse_objsel(const char* text, int default_kind, int* kind, size_t name_size, char* name,
                         size_t context_size, char* context) {
    if (int c = enter("verdane.vob.utl_parse_objsel", "kind=" + std::to_string(default_kind))) return c;
    if (!text || !kind || !name || !context) return VDCL_ST_BAD_ARGUMENT;
    Selector s;
    if (int st = parse_selector(text, default_kind, s)) return st;
    if (int st = copy_out(s.name, name, name_size)) return st;
    if (int st = copy_out(s.context, context, context_size)) return st;
    *kind = s.kind;
    return 0;
}

int vob_utl_create_objsel(int kind, const char* name, const char* context, size_t size, char* buf) {
    if (int c = enter("verdane.vob.utl_create_objsel", "kind=" + std::to_string(kind))) return c;
    if (!name || !buf) return VDCL_ST_BAD_ARGUMENT;
    if (!*name) return TBS_ST_INVALID;
    const KindInfo* k = by_kind(kind);
    if (!k && kind != VOB_OBJSEL_DEFAULT) return VDCL_ST_BAD_ARGUMENT;
    std::string text;
    if (is_path_kind(kind)) text = name;
    else if (kind == VOB_OBJSEL_VOB) text = std::string(k->word) + ":" + name;
    else text = std::string(k->word) + ":" + name + (context && *context ? std::string("@") + context : "");
    return copy_out(text, buf, size);
}

int vob_utl_str_to_objsel_kind(const char* text) {
    if (enter("verdane.vob.utl_str_to_objsel_kind")) return VOB_OBJSEL_DEFAULT;
    const KindInfo* k = text ? by_word(text) : nullptr;
    return k ? k->kind : VOB_OBJSEL_DEFAULT;
}

const char* vob_utl_objsel_kind_to_str(int kind) {
    enter("verdane.vob.utl_objsel_kind_to_str");
    const KindInfo* k = by_kind(kind);
    return k ? k->word : "unknown";
}

int vob_utl_objsel_kind_to_mtype(int kind) {
    if (enter("verdane.vob.utl_objsel_kind_to_mtype")) return 0;
    const KindInfo* k = by_kind(kind);
    return k ? k->mtype : 0;
}

int vob_utl_mtype_to_objsel_kind(int mtype) {
    if (enter("verdane.vob.utl_mtype_to_objsel_kind")) return VOB_OBJSEL_DEFAULT;
    switch (mtype) {
    case VDSTORE_MT_DIR_ELEMENT:
    case VDSTORE_MT_FILE_ELEMENT:
    case VDSTORE_MT_VERSION:
    case VDSTORE_MT_DIR_VERSION:
    case VDSTORE_MT_CHECKEDOUT:
    case VDSTORE_MT_BRANCH:
        return VOB_OBJSEL_PNAME;
    default:
        for (const KindInfo& k : kKinds)
            if (k.mtype && k.mtype == mtype) return k.kind;
        return VOB_OBJSEL_DEFAULT;
    }
}

const char* vob_utl_mtype_to_str(int mtype) {
    enter("verdane.vob.utl_mtype_to_str");
    const char* name = vdstore::mtype_name(mtype);
    return name ? name : "unknown";
}

}  // extern "C"
