// The loaded form of a type-library file.
#pragma once

#include "win/typelib.h"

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
    UINT nIn = 0;                  // parameters before the retval
    UINT nRequired = 0;            // position after the last required one
    bool hasRetval = false;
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
    std::u16string baseName;
    GUID baseIid{};
    uint8_t baseKind = 0;
    uint64_t fingerprint = 0;
    std::vector<FuncInfo> funcs;
    std::vector<ImplInfo> impls;
    std::unordered_map<std::u16string, DISPID> byName;  // lower-case names
    std::map<DISPID, std::vector<UINT>> byId;
    // The members by dispid, sorted, for the lookup of every Invoke.
    struct Entry {
        DISPID memid;
        INVOKEKIND kind;
        UINT index;
    };
    std::vector<Entry> entries;

    void index();
    UINT firstSlot() const;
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

HRESULT Load(const std::string& path, ITypeLib** pptlib);

}  // namespace win::typelib
