// The loaded form of a type-library file.
#pragma once

#include "win/typelib.h"

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace win::typelib {

struct ParamInfo {
    std::u16string name;
    ELEMDESC_LITE elem{};
};

struct FuncInfo {
    std::u16string name;
    std::u16string doc;
    DISPID memid = 0;
    INVOKEKIND kind = INVOKE_FUNC;
    UINT slot = 0;                 // index among the members after the base's slots
    std::vector<ParamInfo> params;  // retval last
    UINT n_in = 0;                  // parameters before the retval
    UINT n_required = 0;            // position after the last required one
    bool has_retval = false;
    bool is_put = false;            // PROPERTYPUT or PROPERTYPUTREF
    // Bit k set when in parameter k is optional (the first 64; the others
    // are read from params).
    uint64_t optional_mask = 0;
    std::vector<ELEMDESC_LITE> elems;
    FUNCDESC desc{};
};

struct ImplInfo {
    std::u16string name;
    GUID iid{};
    USHORT flags = 0;
};

struct TypeData {
    TYPEKIND kind = TKIND_INTERFACE;
    std::u16string name;
    std::u16string doc;
    GUID guid{};
    WORD flags = 0;
    std::u16string base_name;
    GUID base_iid{};
    uint8_t base_kind = 0;
    uint64_t fingerprint = 0;
    std::vector<FuncInfo> funcs;
    std::vector<ImplInfo> impls;
    std::unordered_map<std::u16string, DISPID> by_name;  // lower-case names
    std::map<DISPID, std::vector<UINT>> by_id;
    // The members by dispid, sorted.
    struct Entry {
        DISPID memid;
        INVOKEKIND kind;
        UINT index;
    };
    std::vector<Entry> entries;
    // The member Invoke calls, resolved at load for every dispid of a compact
    // range and every combination of the four dispatch flags:
    // resolved[(memid - resolved_base) * 16 + (flags & 15)] is the index in
    // funcs, or -1 when no member answers.
    std::vector<int32_t> resolved;
    DISPID resolved_base = 0;
    UINT resolved_count = 0;  // dispids covered

    void index();
    UINT first_slot() const;
    // The member that answers memid for these dispatch flags (a method before
    // a property get when both are asked for), or null.
    const FuncInfo* lookup(DISPID memid, WORD flags) const {
        const UINT d = static_cast<UINT>(memid) - static_cast<UINT>(resolved_base);
        if (d < resolved_count) {
            const int32_t i = resolved[d * 16 + (flags & 15)];
            return i < 0 ? nullptr : &funcs[static_cast<size_t>(i)];
        }
        return search(memid, flags);
    }
    const FuncInfo* search(DISPID memid, WORD flags) const;
};

struct LibData {
    std::string path;
    std::u16string name;
    std::u16string doc;
    GUID guid{};
    WORD major = 0, minor = 0;
    LCID lcid = 0;
    WORD flags = 0;
    std::vector<TypeData> types;

    void finish();
    int find(REFGUID g) const;
};

HRESULT load(const std::string& path, ITypeLib** pptlib);

}  // namespace win::typelib
