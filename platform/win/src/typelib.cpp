// Type libraries: the file loader, ITypeLib and ITypeInfo, and invocation
// through the registered dispatch glue.
#include "win/typelib.h"

#include "typelib_format.h"
#include "typelib_internal.h"
#include "typelib_impl.h"
#include "core/utf.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

namespace win::typelib {

namespace {

// 64 MiB, tested in Load before the buffer is allocated.
constexpr size_t kMaxFileSize = 64u << 20;

// The length is passed along, so embedded zeros survive. The string belongs to whoever receives
// it.
BSTR alloc(const std::u16string& s) { return SysAllocStringLen(s.data(), static_cast<UINT>(s.size())); }

bool parse(const std::vector<uint8_t>& file, LibData* lib) {
    using namespace tlvd_tlb;
    if (file.size() < kHeaderSize || std::memcmp(file.data(), kMagic, sizeof kMagic) != 0) return false;
    Reader h(file.data() + 8, kHeaderSize - 8);
    if (h.u16() != kFormatVersion) return false;
    h.u16();
    uint32_t size = h.u32();
    uint32_t sum = h.u32();
    if (size != file.size() - kHeaderSize) return false;
    const uint8_t* payload = file.data() + kHeaderSize;
    if (fnv1a32(payload, size) != sum) return false;

    Reader r(payload, size);
    lib->name = core::to_utf16(r.str());
    lib->doc = core::to_utf16(r.str());
    lib->guid = r.guid();
    lib->major = r.u16();
    lib->minor = r.u16();
    lib->lcid = r.u32();
    lib->flags = r.u16();
    uint32_t ntypes = r.count(1 + 4 + 4 + 16 + 2);
    for (uint32_t t = 0; t < ntypes && r.ok; ++t) {
        TypeData td;
        uint8_t kind = r.u8();
        td.name = core::to_utf16(r.str());
        td.doc = core::to_utf16(r.str());
        td.guid = r.guid();
        td.flags = r.u16();
        if (kind == kTypeInterface) {
            td.kind = TKIND_INTERFACE;
            td.base_name = core::to_utf16(r.str());
            td.base_iid = r.guid();
            td.base_kind = r.u8();
            if (td.base_kind > kBaseDescribed) return false;
            td.fingerprint = r.u64();
            LayoutHash layout((td.flags & TYPEFLAG_FDISPATCHABLE) != 0);
            uint32_t nf = r.count(4 + 4 + 4 + 1 + 2 + 2);
            for (uint32_t f = 0; f < nf && r.ok; ++f) {
                FuncInfo fi;
                const std::string name8 = r.str();
                fi.name = core::to_utf16(name8);
                fi.doc = core::to_utf16(r.str());
                fi.memid = static_cast<DISPID>(r.u32());
                uint8_t ik = r.u8();
                if (ik != INVOKE_FUNC && ik != INVOKE_PROPERTYGET && ik != INVOKE_PROPERTYPUT && ik != INVOKE_PROPERTYPUTREF)
                    return false;
                fi.kind = static_cast<INVOKEKIND>(ik);
                fi.slot = r.u16();
                if (fi.slot != f) return false;
                uint16_t np = r.u16();
                layout.member(ik, name8, np);
                for (uint32_t p = 0; p < np && r.ok; ++p) {
                    ParamInfo pi;
                    pi.name = core::to_utf16(r.str());
                    pi.elem.vt = r.u16();
                    pi.elem.wParamFlags = r.u16();
                    pi.elem.iid = r.guid();
                    layout.param(pi.elem.vt, pi.elem.wParamFlags, pi.elem.iid);
                    fi.params.push_back(std::move(pi));
                }
                fi.n_in = 0;
                fi.n_required = 0;
                fi.has_retval = false;
                for (size_t p = 0; p < fi.params.size(); ++p) {
                    USHORT pf = fi.params[p].elem.wParamFlags;
                    if (pf & PARAMFLAG_FRETVAL) {
                        if (p + 1 != fi.params.size()) return false;  // the retval comes last
                        fi.has_retval = true;
                    } else {
                        ++fi.n_in;
                        if (!(pf & PARAMFLAG_FOPT)) fi.n_required = fi.n_in;
                    }
                }
                if ((fi.kind == INVOKE_PROPERTYPUT || fi.kind == INVOKE_PROPERTYPUTREF) && fi.n_in == 0) return false;
                td.funcs.push_back(std::move(fi));
            }
            // The recorded fingerprint must be the one of the members given.
            if (r.ok && layout.value() != td.fingerprint) return false;
        } else if (kind == kTypeCoclass) {
            td.kind = TKIND_COCLASS;
            uint32_t ni = r.count(4 + 16 + 2);
            for (uint32_t i = 0; i < ni && r.ok; ++i) {
                ImplInfo ii;
                ii.name = core::to_utf16(r.str());
                ii.iid = r.guid();
                ii.flags = r.u16();
                td.impls.push_back(std::move(ii));
            }
        } else {
            return false;
        }
        lib->types.push_back(std::move(td));
    }
    if (!r.ok || r.pos != r.n) return false;
    lib->finish();
    return true;
}

// Which invoke kinds a dispatch flag set accepts.
bool accepts(WORD flags, INVOKEKIND kind) {
    switch (kind) {
        case INVOKE_FUNC: return flags & DISPATCH_METHOD;
        case INVOKE_PROPERTYGET: return flags & DISPATCH_PROPERTYGET;
        case INVOKE_PROPERTYPUT: return flags & DISPATCH_PROPERTYPUT;
        case INVOKE_PROPERTYPUTREF: return flags & DISPATCH_PROPERTYPUTREF;
    }
    return false;
}

}  // namespace

void TypeData::index() {
    by_name.clear();
    by_id.clear();
    entries.clear();
    for (size_t i = 0; i < funcs.size(); ++i) {
        FuncInfo& f = funcs[i];
        by_name.emplace(core::ascii_lower(f.name), f.memid);
        by_id[f.memid].push_back(static_cast<UINT>(i));
        entries.push_back({f.memid, f.kind, static_cast<UINT>(i)});
        f.elems.clear();
        USHORT opt = 0;
        for (auto& p : f.params) {
            f.elems.push_back(p.elem);
            if (p.elem.wParamFlags & PARAMFLAG_FOPT) ++opt;
        }
        f.desc = FUNCDESC{};
        f.desc.memid = f.memid;
        f.desc.invkind = f.kind;
        f.desc.cParams = static_cast<SHORT>(f.params.size());
        f.desc.cParamsOpt = static_cast<SHORT>(opt);
        f.desc.oVft = static_cast<SHORT>((first_slot() + f.slot) * sizeof(void*));
        f.desc.lprgelemdescParam = f.elems.empty() ? nullptr : f.elems.data();
        f.desc.elemdescFunc.vt = VT_HRESULT;
        f.is_put = f.kind == INVOKE_PROPERTYPUT || f.kind == INVOKE_PROPERTYPUTREF;
        f.optional_mask = 0;
        for (UINT k = 0; k < f.n_in && k < 64; ++k)
            if (f.params[k].elem.wParamFlags & PARAMFLAG_FOPT) f.optional_mask |= uint64_t{1} << k;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.memid < b.memid; });

    // The table of resolved members, when the dispids are compact enough
    // (the usual 1..n, with DISPID_VALUE and DISPID_NEWENUM near by).
    resolved.clear();
    resolved_base = 0;
    resolved_count = 0;
    if (kind != TKIND_INTERFACE || entries.empty()) return;
    const int64_t lo = entries.front().memid, hi = entries.back().memid;
    const int64_t span = hi - lo + 1;
    if (span > std::max<int64_t>(64, 4 * static_cast<int64_t>(entries.size()))) return;
    std::vector<int32_t> table(static_cast<size_t>(span) * 16, -1);
    for (int64_t d = 0; d < span; ++d)
        for (WORD fl = 0; fl < 16; ++fl)
            if (const FuncInfo* f = search(static_cast<DISPID>(lo + d), fl))
                table[static_cast<size_t>(d) * 16 + fl] = static_cast<int32_t>(f - funcs.data());
    resolved = std::move(table);
    resolved_base = static_cast<DISPID>(lo);
    resolved_count = static_cast<UINT>(span);
}

// Finds the first entry of the id by binary search, then walks its neighbours with the same id.
// Among acceptable members of equal rank the first declared wins. Returns null if the id is absent
// or no kind fits the flags.
const FuncInfo* TypeData::search(DISPID memid, WORD flags) const {
    const FuncInfo* f = nullptr;
    auto e = std::lower_bound(entries.begin(), entries.end(), memid,
                              [](const Entry& a, DISPID id) { return a.memid < id; });
    for (; e != entries.end() && e->memid == memid; ++e) {
        if (!accepts(flags, e->kind)) continue;
        // A method before a property get when both are asked for.
        if (!f || (e->kind == INVOKE_FUNC && f->kind != INVOKE_FUNC)) f = &funcs[e->index];
    }
    return f;
}

UINT TypeData::first_slot() const {
    return (flags & TYPEFLAG_FDISPATCHABLE) ? 7u : 3u;
}

void LibData::finish() {
    for (auto& t : types) t.index();
}

// The first match wins. The result is a position in types, which GetRefTypeOfImplType also hands
// out as a type reference.
int LibData::find(REFGUID g) const {
    for (size_t i = 0; i < types.size(); ++i)
        if (types[i].guid == g) return static_cast<int>(i);
    return -1;
}

namespace {

// ---- ITypeLib

class TypeLib final : public ITypeLib {
public:
    // Shares the parsed data with the cache and with other TypeLib objects for the same file; the
    // data is const, so no lock is needed to read it.
    explicit TypeLib(std::shared_ptr<const LibData> d) : data_(std::move(d)) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeLib) {
            *ppv = static_cast<ITypeLib*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is kept in a local because the object may be gone by the time it is
        // returned.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP_(UINT) GetTypeInfoCount() override { return static_cast<UINT>(data_->types.size()); }
    STDMETHODIMP GetTypeInfo(UINT index, ITypeInfo** pp) override;
    STDMETHODIMP GetTypeInfoType(UINT index, TYPEKIND* kind) override {
        if (!kind) return E_INVALIDARG;
        if (index >= data_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *kind = data_->types[index].kind;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** pp) override {
        if (!pp) return E_INVALIDARG;
        *pp = nullptr;
        int i = data_->find(guid);
        if (i < 0) return TYPE_E_ELEMENTNOTFOUND;
        return GetTypeInfo(static_cast<UINT>(i), pp);
    }
    STDMETHODIMP GetLibAttr(TLIBATTR** pp) override {
        if (!pp) return E_INVALIDARG;
        // Allocated for the caller, who must hand it back to ReleaseTLibAttr.
        auto* a = new (std::nothrow) TLIBATTR{};
        if (!a) return E_OUTOFMEMORY;
        a->guid = data_->guid;
        a->lcid = data_->lcid;
        a->syskind = SYS_WIN32;
        a->wMajorVerNum = data_->major;
        a->wMinorVerNum = data_->minor;
        a->wLibFlags = data_->flags;
        *pp = a;
        return S_OK;
    }
    STDMETHODIMP_(void) ReleaseTLibAttr(TLIBATTR* p) override { delete p; }
    STDMETHODIMP GetDocumentation(INT index, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
        const std::u16string* n;
        const std::u16string* d;
        // Index -1 asks about the library itself rather than one of its types.
        if (index == -1) {
            n = &data_->name;
            d = &data_->doc;
        } else if (index >= 0 && static_cast<size_t>(index) < data_->types.size()) {
            n = &data_->types[index].name;
            d = &data_->types[index].doc;
        } else {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        // Each output is optional. The strings are fresh copies that the caller frees.
        if (name) *name = alloc(*n);
        if (doc) *doc = alloc(*d);
        if (ctx) *ctx = 0;
        if (file) *file = nullptr;
        return S_OK;
    }

    const std::shared_ptr<const LibData>& data() const { return data_; }

private:
    // Private, so that destruction goes through Release and nobody can place the object on the
    // stack.
    ~TypeLib() = default;
    // Starts at one: the creator already owns a reference and passes it on without AddRef.
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<const LibData> data_;
};

// ---- ITypeInfo

class TypeInfo final : public ITypeInfo {
public:
    // type_ refers directly into the library's data, and the reference taken on lib keeps that
    // data alive for as long as this object exists.
    TypeInfo(TypeLib* lib, UINT index) : lib_(lib), index_(index), type_(lib->data()->types[index]) { lib_->AddRef(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ITypeInfo) {
            *ppv = static_cast<ITypeInfo*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    STDMETHODIMP GetTypeAttr(TYPEATTR** pp) override {
        if (!pp) return E_INVALIDARG;
        auto* a = new (std::nothrow) TYPEATTR{};
        if (!a) return E_OUTOFMEMORY;
        a->guid = type_.guid;
        a->lcid = lib_->data()->lcid;
        a->memidConstructor = MEMBERID_NIL;
        a->memidDestructor = MEMBERID_NIL;
        a->typekind = type_.kind;
        a->cFuncs = static_cast<WORD>(type_.funcs.size());
        if (type_.kind == TKIND_COCLASS) {
            a->cImplTypes = static_cast<WORD>(type_.impls.size());
        } else {
            a->cImplTypes = 1;
            a->cbSizeVft = static_cast<WORD>((type_.first_slot() + type_.funcs.size()) * sizeof(void*));
        }
        a->wTypeFlags = type_.flags;
        a->wMajorVerNum = lib_->data()->major;
        a->wMinorVerNum = lib_->data()->minor;
        *pp = a;
        return S_OK;
    }
    STDMETHODIMP_(void) ReleaseTypeAttr(TYPEATTR* p) override { delete p; }

    STDMETHODIMP GetFuncDesc(UINT index, FUNCDESC** pp) override {
        if (!pp) return E_INVALIDARG;
        if (index >= type_.funcs.size()) return TYPE_E_ELEMENTNOTFOUND;
        // Points into the library's data, which this type info keeps alive.
        *pp = const_cast<FUNCDESC*>(&type_.funcs[index].desc);
        return S_OK;
    }
    // Nothing to free, since GetFuncDesc lends a pointer into shared data. Callers must not modify
    // the descriptor or use it after releasing the type info.
    STDMETHODIMP_(void) ReleaseFuncDesc(FUNCDESC*) override {}

    STDMETHODIMP GetNames(MEMBERID memid, BSTR* names, UINT cMax, UINT* pcNames) override {
        if (!names || !pcNames) return E_INVALIDARG;
        *pcNames = 0;
        auto it = type_.by_id.find(memid);
        if (it == type_.by_id.end()) return TYPE_E_ELEMENTNOTFOUND;
        // The member with the most parameter names (a get next to its put).
        const FuncInfo* best = nullptr;
        for (UINT i : it->second)
            if (!best || type_.funcs[i].params.size() > best->params.size()) best = &type_.funcs[i];
        UINT n = 0;
        if (n < cMax) names[n++] = alloc(best->name);
        for (auto& p : best->params) {
            if (n >= cMax) break;
            names[n++] = alloc(p.name);
        }
        *pcNames = n;
        return S_OK;
    }

    STDMETHODIMP GetIDsOfNames(LPOLESTR* names, UINT cNames, MEMBERID* ids) override {
        if (!names || !ids) return E_INVALIDARG;
        if (cNames == 0) return E_INVALIDARG;
        for (UINT i = 0; i < cNames; ++i) ids[i] = DISPID_UNKNOWN;
        if (!names[0]) return E_INVALIDARG;
        auto it = type_.by_name.find(core::ascii_lower(names[0]));
        if (it == type_.by_name.end()) return DISP_E_UNKNOWNNAME;
        ids[0] = it->second;
        HRESULT hr = S_OK;
        const auto& funcs = type_.by_id.at(it->second);
        for (UINT i = 1; i < cNames; ++i) {
            bool found = false;
            for (UINT fi : funcs) {
                const FuncInfo& f = type_.funcs[fi];
                for (UINT p = 0; p < f.n_in && !found; ++p) {
                    if (names[i] && core::iequals(f.params[p].name, names[i])) {
                        ids[i] = static_cast<MEMBERID>(p);
                        found = true;
                    }
                }
                if (found) break;
            }
            if (!found) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }

    STDMETHODIMP Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                        EXCEPINFO* excep, UINT* arg_err) override;

    STDMETHODIMP GetDocumentation(MEMBERID memid, BSTR* name, BSTR* doc, DWORD* ctx, BSTR* file) override {
        const std::u16string* n;
        const std::u16string* d;
        if (memid == MEMBERID_NIL) {
            n = &type_.name;
            d = &type_.doc;
        } else {
            auto it = type_.by_id.find(memid);
            if (it == type_.by_id.end()) return TYPE_E_ELEMENTNOTFOUND;
            const FuncInfo& f = type_.funcs[it->second.front()];
            n = &f.name;
            d = &f.doc;
            for (UINT i : it->second)
                if (!type_.funcs[i].doc.empty()) d = &type_.funcs[i].doc;
        }
        if (name) *name = alloc(*n);
        if (doc) *doc = alloc(*d);
        if (ctx) *ctx = 0;
        if (file) *file = nullptr;
        return S_OK;
    }

    STDMETHODIMP GetRefTypeOfImplType(UINT index, HREFTYPE* ref) override {
        if (!ref) return E_INVALIDARG;
        GUID g;
        if (type_.kind == TKIND_COCLASS) {
            if (index >= type_.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
            g = type_.impls[index].iid;
        } else {
            if (index != 0 || type_.base_kind != tlvd_tlb::kBaseDescribed) return TYPE_E_ELEMENTNOTFOUND;
            g = type_.base_iid;
        }
        int i = lib_->data()->find(g);
        if (i < 0) return TYPE_E_ELEMENTNOTFOUND;  // described in another library
        *ref = static_cast<HREFTYPE>(i);
        return S_OK;
    }
    STDMETHODIMP GetImplTypeFlags(UINT index, INT* pflags) override {
        if (!pflags) return E_INVALIDARG;
        if (type_.kind != TKIND_COCLASS || index >= type_.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pflags = type_.impls[index].flags;
        return S_OK;
    }
    STDMETHODIMP GetRefTypeInfo(HREFTYPE ref, ITypeInfo** pp) override { return lib_->GetTypeInfo(ref, pp); }
    STDMETHODIMP GetContainingTypeLib(ITypeLib** pp, UINT* index) override {
        if (pp) {
            *pp = lib_;
            lib_->AddRef();
        }
        if (index) *index = index_;
        return S_OK;
    }

private:
    ~TypeInfo() { lib_->Release(); }

    const dispatch::InterfaceGlue* glue();
    __attribute__((noinline)) const dispatch::InterfaceGlue* refresh_glue(uint64_t gen);
    __attribute__((noinline)) HRESULT invoke_args(const FuncInfo& f, dispatch::SlotFn fn, void* instance,
                                                 DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep, UINT* arg_err);
    __attribute__((noinline)) HRESULT invoke_any(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params,
                                                VARIANT* result, EXCEPINFO* excep, UINT* arg_err);
    __attribute__((noinline)) HRESULT invoke_no_args(dispatch::SlotFn fn, void* instance, VARIANT* result,
                                                   EXCEPINFO* excep);
    HRESULT call(const FuncInfo& f, dispatch::SlotFn fn, void* instance, DISPPARAMS* params, VARIANT** args,
                 UINT* arg_index, VARIANT* result, EXCEPINFO* excep, UINT* arg_err);
    __attribute__((noinline)) HRESULT no_glue();
    __attribute__((noinline)) HRESULT exception(void* instance, HRESULT hr, EXCEPINFO* excep);

    std::atomic<ULONG> refs_{1};
    TypeLib* lib_;
    UINT index_;
    const TypeData& type_;
    std::atomic<const dispatch::InterfaceGlue*> glue_{nullptr};
    std::atomic<uint64_t> glue_generation_{0};
};

STDMETHODIMP TypeLib::GetTypeInfo(UINT index, ITypeInfo** pp) {
    if (!pp) return E_INVALIDARG;
    *pp = nullptr;
    if (index >= data_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
    const TypeData& t = data_->types[index];
    if (t.kind == TKIND_INTERFACE && (t.flags & TYPEFLAG_FDISPATCHABLE)) {
        // Glue compiled from another layout of this interface: refuse the
        // library's description rather than call through it.
        bool any = false;
        if (!dispatch::find_glue(t.guid, t.fingerprint, &any) && any) return TYPE_E_TYPEMISMATCH;
    }
    auto* ti = new (std::nothrow) TypeInfo(this, index);
    if (!ti) return E_OUTOFMEMORY;
    *pp = ti;
    return S_OK;
}

inline const dispatch::InterfaceGlue* TypeInfo::glue() {
    const uint64_t gen = dispatch::current_glue_generation();
    if (glue_generation_.load(std::memory_order_acquire) == gen) [[likely]]
        return glue_.load(std::memory_order_acquire);
    return refresh_glue(gen);
}

const dispatch::InterfaceGlue* TypeInfo::refresh_glue(uint64_t gen) {
    const dispatch::InterfaceGlue* g = dispatch::find_glue(type_.guid, type_.fingerprint);
    glue_.store(g, std::memory_order_release);
    glue_generation_.store(gen, std::memory_order_release);
    return g;
}

namespace {

bool is_missing(const VARIANT* v) { return v->vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND; }

void fill_exception(EXCEPINFO* e, HRESULT hr, IErrorInfo* info) {
    std::memset(e, 0, sizeof *e);
    e->scode = hr;
    if (!info) return;
    info->GetSource(&e->bstrSource);
    info->GetDescription(&e->bstrDescription);
    info->GetHelpFile(&e->bstrHelpFile);
    info->GetHelpContext(&e->dwHelpContext);
}

// Marks a value with no position, in rgIndex for an omitted argument and in declErr for no
// argument error.
constexpr UINT kNone = UINT_MAX;

bool is_optional(const FuncInfo& f, UINT k) {
    if (k < 64) return (f.optional_mask >> k) & 1;
    return f.params[k].elem.wParamFlags & PARAMFLAG_FOPT;
}

// Puts the arguments of params in declared order into args (arg_index[k]: the
// position in rgvarg of argument k), omitted optionals as *missing.
HRESULT arrange(const FuncInfo& f, DISPPARAMS* params, VARIANT** args, UINT* arg_index, VARIANT* missing,
                UINT* arg_err) {
    const UINT cArgs = params->cArgs;
    const UINT named_count = params->cNamedArgs;
    const UINT n_in = f.n_in;
    auto fill_missing = [missing]() {
        missing->vt = VT_ERROR;
        missing->scode = DISP_E_PARAMNOTFOUND;
        return missing;
    };
    if (named_count == 0) {
        // Positional only, in reverse order.
        for (UINT k = 0; k < n_in; ++k) {
            const bool optional = is_optional(f, k);
            if (k >= cArgs) {
                if (!optional) return DISP_E_BADPARAMCOUNT;
                args[k] = fill_missing();
                arg_index[k] = kNone;
                continue;
            }
            args[k] = &params->rgvarg[cArgs - 1 - k];
            arg_index[k] = cArgs - 1 - k;
            if (!optional && is_missing(args[k])) {
                if (arg_err) *arg_err = arg_index[k];
                return DISP_E_PARAMNOTOPTIONAL;
            }
        }
        return S_OK;
    }

    for (UINT i = 0; i < n_in; ++i) {
        args[i] = nullptr;
        arg_index[i] = kNone;
    }
    // Named arguments come first in rgvarg, then the positional ones in
    // reverse order.
    for (UINT n = 0; n < named_count; ++n) {
        DISPID id = params->rgdispidNamedArgs[n];
        UINT pos;
        if (id == DISPID_PROPERTYPUT && f.is_put) {
            pos = n_in - 1;
        } else if (id >= 0 && static_cast<UINT>(id) < n_in && !(f.is_put && static_cast<UINT>(id) == n_in - 1)) {
            pos = static_cast<UINT>(id);
        } else {
            if (arg_err) *arg_err = n;
            return DISP_E_PARAMNOTFOUND;
        }
        if (args[pos]) {
            if (arg_err) *arg_err = n;
            return DISP_E_PARAMNOTFOUND;
        }
        args[pos] = &params->rgvarg[n];
        arg_index[pos] = n;
    }
    const UINT positional_count = cArgs - named_count;
    for (UINT k = 0; k < positional_count; ++k) {
        if (args[k]) {
            if (arg_err) *arg_err = cArgs - 1 - k;
            return DISP_E_BADPARAMCOUNT;
        }
        args[k] = &params->rgvarg[cArgs - 1 - k];
        arg_index[k] = cArgs - 1 - k;
    }
    for (UINT k = 0; k < n_in; ++k) {
        const bool optional = is_optional(f, k);
        if (!args[k]) {
            if (optional) {
                args[k] = fill_missing();
                continue;
            }
            return DISP_E_PARAMNOTOPTIONAL;
        }
        if (!optional && is_missing(args[k])) {
            if (arg_err) *arg_err = arg_index[k];
            return DISP_E_PARAMNOTOPTIONAL;
        }
    }
    return S_OK;
}

}  // namespace

STDMETHODIMP TypeInfo::Invoke(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                              EXCEPINFO* excep, UINT* arg_err) {
    // The common case first, where every check of invoke_any passes and only
    // tail calls remain: no arguments, a member of the table, its glue known.
    if (instance && params && params->cArgs == 0 && params->cNamedArgs == 0) {
        const UINT d = static_cast<UINT>(memid) - static_cast<UINT>(type_.resolved_base);
        if (d < type_.resolved_count) {
            const int32_t i = type_.resolved[d * 16 + (flags & 15)];
            if (i >= 0) {
                const FuncInfo& f = type_.funcs[static_cast<size_t>(i)];
                if (f.n_in == 0 && glue_generation_.load(std::memory_order_acquire) == dispatch::current_glue_generation()) {
                    const dispatch::InterfaceGlue* g = glue_.load(std::memory_order_acquire);
                    if (g && f.slot < g->slot_count) {
                        if (result) {
                            result->vt = VT_EMPTY;
                            result->llVal = 0;
                        }
                        // Without arguments the glue has nothing to coerce, so reports no
                        // argument error.
                        const dispatch::Call c{instance, nullptr, 0, f.has_retval ? result : nullptr, nullptr};
                        const HRESULT hr = g->slots[f.slot](c);
                        if (SUCCEEDED(hr) || !excep) [[likely]]
                            return hr;
                        return exception(instance, hr, excep);
                    }
                }
            }
        }
    }
    return invoke_any(instance, memid, flags, params, result, excep, arg_err);
}

HRESULT TypeInfo::invoke_any(PVOID instance, MEMBERID memid, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO* excep, UINT* arg_err) {
    if (!instance || !params) return E_INVALIDARG;
    if (params->cArgs && !params->rgvarg) return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cNamedArgs && !params->rgdispidNamedArgs)) return E_INVALIDARG;

    // A type other than an interface has no members, so finds none.
    const FuncInfo* f = type_.lookup(memid, flags);
    if (!f) [[unlikely]]
        return type_.kind != TKIND_INTERFACE ? TYPE_E_ELEMENTNOTFOUND : DISP_E_MEMBERNOTFOUND;
    const dispatch::InterfaceGlue* g = glue();
    if (!g) [[unlikely]]
        return no_glue();
    if (f->slot >= g->slot_count) return TYPE_E_TYPEMISMATCH;
    const UINT n_in = f->n_in;
    if (params->cArgs > n_in) return DISP_E_BADPARAMCOUNT;
    const dispatch::SlotFn fn = g->slots[f->slot];
    if (n_in) return invoke_args(*f, fn, instance, params, result, excep, arg_err);
    if (result) {
        result->vt = VT_EMPTY;
        result->llVal = 0;
    }
    return invoke_no_args(fn, instance, f->has_retval ? result : nullptr, excep);
}

// No arguments: nothing to arrange, nothing to coerce.
HRESULT TypeInfo::invoke_no_args(dispatch::SlotFn fn, void* instance, VARIANT* result, EXCEPINFO* excep) {
    UINT decl_err = kNone;
    const dispatch::Call c{instance, nullptr, 0, result, &decl_err};
    HRESULT hr = fn(c);
    if (SUCCEEDED(hr) || !excep || decl_err != kNone) [[likely]]
        return hr;
    return exception(instance, hr, excep);
}

HRESULT TypeInfo::invoke_args(const FuncInfo& f, dispatch::SlotFn fn, void* instance, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
    constexpr UINT kSmall = 8;
    if (f.n_in <= kSmall) {
        VARIANT* args[kSmall];
        UINT arg_index[kSmall];
        return call(f, fn, instance, params, args, arg_index, result, excep, arg_err);
    }
    std::vector<VARIANT*> args(f.n_in);
    std::vector<UINT> arg_index(f.n_in);
    return call(f, fn, instance, params, args.data(), arg_index.data(), result, excep, arg_err);
}

HRESULT TypeInfo::call(const FuncInfo& f, dispatch::SlotFn fn, void* instance, DISPPARAMS* params, VARIANT** args,
                       UINT* arg_index, VARIANT* result, EXCEPINFO* excep, UINT* arg_err) {
    VARIANT missing;
    HRESULT hr = arrange(f, params, args, arg_index, &missing, arg_err);
    if (FAILED(hr)) return hr;
    if (result) {
        result->vt = VT_EMPTY;
        result->llVal = 0;
    }
    UINT decl_err = kNone;
    const dispatch::Call c{instance, args, f.n_in, f.has_retval ? result : nullptr, &decl_err};
    hr = fn(c);
    if (decl_err != kNone) [[unlikely]] {
        // The arguments could not be coerced; the member was not called.
        if (arg_err && decl_err < f.n_in) *arg_err = arg_index[decl_err];
        return hr;
    }
    if (SUCCEEDED(hr) || !excep) [[likely]]
        return hr;
    return exception(instance, hr, excep);
}

HRESULT TypeInfo::no_glue() {
    bool any = false;
    dispatch::find_glue(type_.guid, type_.fingerprint, &any);
    return any ? TYPE_E_TYPEMISMATCH : E_NOTIMPL;
}

HRESULT TypeInfo::exception(void* instance, HRESULT hr, EXCEPINFO* excep) {
    auto* unk = static_cast<IUnknown*>(instance);
    ISupportErrorInfo* sei = nullptr;
    bool supports = false;
    if (SUCCEEDED(unk->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei))) && sei) {
        supports = sei->InterfaceSupportsErrorInfo(type_.guid) == S_OK;
        sei->Release();
    }
    if (!supports) return hr;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK) info = nullptr;
    fill_exception(excep, hr, info);
    if (info) info->Release();
    return DISP_E_EXCEPTION;
}

}  // namespace

namespace {

// Parsed libraries by absolute path. A load reads the file and reuses the
// parsed form while the bytes are the ones it was parsed from.
struct CachedLib {
    // The whole file content, compared byte for byte on each load, so a changed file is noticed
    // without relying on its timestamp.
    std::vector<uint8_t> bytes;
    std::shared_ptr<const LibData> data;
};

// Held for the lookup and for the store, not while parsing. Two threads may parse the same file at
// once; both results are valid and the later one stays in the cache.
std::mutex cache_mutex;

std::unordered_map<std::string, CachedLib>& cache() {
    static auto* kept = new std::unordered_map<std::string, CachedLib>;  // loads may come while the process ends
    return *kept;
}

}  // namespace

HRESULT load(const std::string& path, ITypeLib** pptlib) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return TYPE_E_CANTLOADLIBRARY;
    in.seekg(0, std::ios::end);
    std::streamoff size = in.tellg();
    if (size < 0 || static_cast<uint64_t>(size) > kMaxFileSize) return TYPE_E_CANTLOADLIBRARY;
    in.seekg(0, std::ios::beg);
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return TYPE_E_CANTLOADLIBRARY;
    const bool cacheable = !path.empty() && path[0] == '/';
    std::shared_ptr<const LibData> data;
    if (cacheable) {
        std::lock_guard<std::mutex> lock(cache_mutex);
        if (auto it = cache().find(path); it != cache().end() && it->second.bytes == bytes) data = it->second.data;
    }
    if (!data) {
        auto parsed = std::make_shared<LibData>();
        parsed->path = path;
        if (!parse(bytes, parsed.get())) return TYPE_E_CANTLOADLIBRARY;
        data = std::move(parsed);
        if (cacheable) {
            std::lock_guard<std::mutex> lock(cache_mutex);
            cache()[path] = CachedLib{std::move(bytes), data};
        }
    }
    auto* lib = new (std::nothrow) TypeLib(std::move(data));
    if (!lib) return E_OUTOFMEMORY;
    *pptlib = lib;
    return S_OK;
}

}  // namespace win::typelib

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) {
    if (!pptlib) return E_POINTER;
    *pptlib = nullptr;
    if (!szFile || !*szFile) return TYPE_E_CANTLOADLIBRARY;
    return win::typelib::load(core::to_utf8(szFile), pptlib);
}

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid) {
    if (!ptinfo) return E_INVALIDARG;
    return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

// Passes everything on to the type info. _this must be the interface that ptinfo describes,
// because the glue calls through its slots.
HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
    if (!ptinfo) return E_INVALIDARG;
    return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}
