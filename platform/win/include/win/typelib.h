// Type libraries: ITypeLib and ITypeInfo as far as name lookup and invocation
// need, the type-library file loader, registration, and the dispatch glue
// that the interface generator (tlvdidl) emits for every dispatchable
// interface.
#pragma once

#include "win/oleauto.h"

#include <cstdint>

typedef DWORD HREFTYPE;

#define MEMBERID_NIL DISPID_UNKNOWN

#ifndef TYPE_E_TYPEMISMATCH
// The type library's layout of an interface differs from the compiled one.
#define TYPE_E_TYPEMISMATCH _HR(0x80028CA0)
#endif

enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
};

enum SYSKIND {
    SYS_WIN16 = 0,
    SYS_WIN32 = 1,
    SYS_MAC = 2,
    SYS_WIN64 = 3,
};

enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum REGKIND {
    REGKIND_DEFAULT = 0,
    REGKIND_REGISTER = 1,
    REGKIND_NONE = 2,
};

// TYPEATTR::wTypeFlags
#define TYPEFLAG_FAPPOBJECT 0x01
#define TYPEFLAG_FCANCREATE 0x02
#define TYPEFLAG_FHIDDEN 0x10
#define TYPEFLAG_FDUAL 0x40
#define TYPEFLAG_FNONEXTENSIBLE 0x80
#define TYPEFLAG_FOLEAUTOMATION 0x100
#define TYPEFLAG_FDISPATCHABLE 0x1000

// Parameter flags
#define PARAMFLAG_NONE 0x00
#define PARAMFLAG_FIN 0x01
#define PARAMFLAG_FOUT 0x02
#define PARAMFLAG_FRETVAL 0x08
#define PARAMFLAG_FOPT 0x10

// Implemented-interface flags of a coclass
#define IMPLTYPEFLAG_FDEFAULT 0x1
#define IMPLTYPEFLAG_FSOURCE 0x2

// Library flags
#define LIBFLAG_FRESTRICTED 0x1
#define LIBFLAG_FCONTROL 0x2
#define LIBFLAG_FHIDDEN 0x4

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};
typedef TLIBATTR* LPTLIBATTR;

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;      // members, inherited described members included
    WORD cVars;
    WORD cImplTypes;  // base interface (0 or 1) or a coclass's interfaces
    WORD cbSizeVft;   // bytes of the vtable: slot count times pointer size
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
};
typedef TYPEATTR* LPTYPEATTR;

// One parameter of a member. vt is the automation type of the parameter's
// value (VT_I4, VT_BSTR, VT_DISPATCH, VT_ARRAY|VT_VARIANT, ...); out
// parameters carry VT_BYREF. iid names the interface of an object parameter
// (IID_IDispatch, IID_IUnknown or a described interface).
struct ELEMDESC_LITE {
    VARTYPE vt;
    USHORT wParamFlags;
    IID iid;
};

struct FUNCDESC {
    MEMBERID memid;
    INVOKEKIND invkind;
    SHORT cParams;      // retval included
    SHORT cParamsOpt;   // optional parameters
    SHORT oVft;         // byte offset of the member's vtable slot
    WORD wFuncFlags;
    const ELEMDESC_LITE* lprgelemdescParam;
    ELEMDESC_LITE elemdescFunc;  // VT_HRESULT
};
typedef FUNCDESC* LPFUNCDESC;

struct ITypeLib;

inline constexpr IID IID_ITypeInfo = {0x00020401, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_ITypeLib = {0x00020402, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

struct ITypeInfo : IUnknown {
    STDMETHOD(GetTypeAttr)(TYPEATTR** ppTypeAttr) PURE;
    STDMETHOD_(void, ReleaseTypeAttr)(TYPEATTR* pTypeAttr) PURE;
    // index counts the members in slot order, inherited described members first.
    STDMETHOD(GetFuncDesc)(UINT index, FUNCDESC** ppFuncDesc) PURE;
    STDMETHOD_(void, ReleaseFuncDesc)(FUNCDESC* pFuncDesc) PURE;
    // The member's name, then its parameters' names (retval included).
    STDMETHOD(GetNames)(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames, UINT* pcNames) PURE;
    // rgszNames[0] is a member name, the others its parameter names, all
    // compared case-insensitively. Parameter ids are 0-based positions.
    // DISP_E_UNKNOWNNAME (with DISPID_UNKNOWN in the unknown slots) when a
    // name is not found.
    STDMETHOD(GetIDsOfNames)(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) PURE;
    // Calls the member through the dispatch glue of this interface.
    // pvInstance is a pointer to the interface this type info describes.
    // When the member fails and the object supports error info for the
    // interface, the thread's error info goes into *pExcepInfo and
    // DISP_E_EXCEPTION is answered; without pExcepInfo the member's HRESULT
    // is answered and the error info left for GetErrorInfo.
    STDMETHOD(Invoke)(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                      VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) PURE;
    // memid MEMBERID_NIL documents the type itself.
    STDMETHOD(GetDocumentation)(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) PURE;
    // Interfaces: index 0 is the base interface when it is a described one.
    // Coclasses: the implemented interfaces in declared order.
    STDMETHOD(GetRefTypeOfImplType)(UINT index, HREFTYPE* pRefType) PURE;
    STDMETHOD(GetImplTypeFlags)(UINT index, INT* pImplTypeFlags) PURE;
    STDMETHOD(GetRefTypeInfo)(HREFTYPE hRefType, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetContainingTypeLib)(ITypeLib** ppTLib, UINT* pIndex) PURE;

protected:
    ~ITypeInfo() = default;
};
typedef ITypeInfo* LPTYPEINFO;

struct ITypeLib : IUnknown {
    STDMETHOD_(UINT, GetTypeInfoCount)() PURE;
    // Refused with TYPE_E_TYPEMISMATCH when the process holds dispatch glue
    // for the interface and none of it matches the file's layout.
    STDMETHOD(GetTypeInfo)(UINT index, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetTypeInfoType)(UINT index, TYPEKIND* pTKind) PURE;
    // TYPE_E_ELEMENTNOTFOUND when the library describes no such type.
    STDMETHOD(GetTypeInfoOfGuid)(REFGUID guid, ITypeInfo** ppTInfo) PURE;
    STDMETHOD(GetLibAttr)(TLIBATTR** ppTLibAttr) PURE;
    STDMETHOD_(void, ReleaseTLibAttr)(TLIBATTR* pTLibAttr) PURE;
    // index -1 documents the library itself.
    STDMETHOD(GetDocumentation)(INT index, BSTR* pBstrName, BSTR* pBstrDocString, DWORD* pdwHelpContext,
                                BSTR* pBstrHelpFile) PURE;

protected:
    ~ITypeLib() = default;
};
typedef ITypeLib* LPTYPELIB;

template <> struct InterfaceTraits<ITypeInfo> { static constexpr const IID& iid() { return IID_ITypeInfo; } };
template <> struct InterfaceTraits<ITypeLib> { static constexpr const IID& iid() { return IID_ITypeLib; } };

// Loads a type-library file. TYPE_E_CANTLOADLIBRARY when the file is missing,
// unreadable or malformed.
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib);
// REGKIND_REGISTER also registers the library with the file's path.
HRESULT LoadTypeLibEx(LPCOLESTR szFile, REGKIND regkind, ITypeLib** pptlib);
// Writes HKEY_CLASSES_ROOT\TypeLib\{libid}\<major>.<minor> (hexadecimal) with
// its name, FLAGS, HELPDIR and 0\win32 = szFullPath (an absolute path), and
// Interface\{iid} for every dispatchable interface. TYPE_E_TYPEMISMATCH,
// with nothing written, when an interface's layout differs from the glue
// compiled into the process.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir);
// Removes what RegisterTypeLib wrote. TYPE_E_LIBNOTREGISTERED when that
// version was never registered.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid, SYSKIND syskind);
// Loads the registered library of that major version with the highest minor
// version not below wVerMinor. TYPE_E_LIBNOTREGISTERED when none is.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid, ITypeLib** pptlib);
HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid, BSTR* lpbstrPathName);

// Thin helpers over ITypeInfo.
HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames, DISPID* rgdispid);
HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags, DISPPARAMS* pparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr);

// ---- Dispatch glue, written by tlvdidl into every module that carries a
// dispatchable interface, registered per IID while the module is loaded.
namespace win::dispatch {

// One call of a member through the glue. The runtime has found the member,
// checked the count and put the arguments in declared order (retval
// excluded); an omitted optional argument is a VT_ERROR variant holding
// DISP_E_PARAMNOTFOUND. The glue coerces, calls the vtable slot, stores the
// retval in result (when result is not null) and frees its temporaries. On
// a coercion failure it answers DISP_E_TYPEMISMATCH (or the conversion's
// error) with *arg_err set to the declared position of the argument.
struct Call {
    void* instance;
    VARIANT* const* args;
    UINT nargs;
    VARIANT* result;
    UINT* arg_err;
};
typedef HRESULT (*SlotFn)(const Call& call);

// The glue of one interface: one function per member after IDispatch's
// slots, in slot order (inherited described members first).
struct InterfaceGlue {
    IID iid;
    const char* name;
    uint64_t fingerprint;
    UINT slot_count;
    const SlotFn* slots;
};

void register_glue(const InterfaceGlue* glue);
void unregister_glue(const InterfaceGlue* glue);
// The registered glue for iid with that fingerprint, or null. *any_for_iid
// tells whether some glue, of any fingerprint, is registered for iid.
const InterfaceGlue* find_glue(REFIID iid, uint64_t fingerprint, bool* any_for_iid = nullptr);

// Temporaries of generated glue, freed when the glue function returns.
// In arguments are borrowed from the caller where their type already fits
// (owned stays false), as the member must not free an in argument anyway.
struct BstrHolder {
    BSTR v = nullptr;
    bool owned = false;
    BstrHolder() = default;
    ~BstrHolder() {
        if (owned) SysFreeString(v);
    }
    BstrHolder(const BstrHolder&) = delete;
    BstrHolder& operator=(const BstrHolder&) = delete;
};
struct VariantHolder {
    VARIANT v;
    VariantHolder() { VariantInit(&v); }
    ~VariantHolder() { VariantClear(&v); }
    VariantHolder(const VariantHolder&) = delete;
    VariantHolder& operator=(const VariantHolder&) = delete;
};
template <class T>
struct ObjectHolder {
    T* v = nullptr;
    bool owned = false;
    ObjectHolder() = default;
    ~ObjectHolder() {
        if (v && owned) v->Release();
    }
    ObjectHolder(const ObjectHolder&) = delete;
    ObjectHolder& operator=(const ObjectHolder&) = delete;
};

// Helpers used by generated glue. Each coerces the argument (BYREF followed)
// to the parameter's type with VariantChangeType. On failure *arg_err is set
// to index and DISP_E_TYPEMISMATCH (or the conversion's error) answered.
HRESULT arg_long(const Call& c, UINT index, LONG* out);
HRESULT arg_short(const Call& c, UINT index, SHORT* out);
HRESULT arg_bool(const Call& c, UINT index, VARIANT_BOOL* out);
HRESULT arg_double(const Call& c, UINT index, DOUBLE* out);
HRESULT arg_date(const Call& c, UINT index, DATE* out);
HRESULT arg_bstr(const Call& c, UINT index, BstrHolder* out);
// A by-value view of the argument (BYREF followed), borrowed from the caller.
HRESULT arg_variant(const Call& c, UINT index, VARIANT* out);
// Null for Nothing, VT_EMPTY and VT_NULL; DISP_E_TYPEMISMATCH when the
// object does not answer iid.
HRESULT arg_object(const Call& c, UINT index, REFIID iid, void** out, bool* owned);
HRESULT arg_array(const Call& c, UINT index, VARTYPE elem, SAFEARRAY** out);  // borrowed
// Out and in/out parameters: the argument must be VT_BYREF of the
// parameter's type, or VT_BYREF|VT_VARIANT (a temporary is then passed and
// written back by out_store). For pure out parameters the old value is freed
// first.
struct OutRef {
    void* target = nullptr;        // the pointer passed to the member
    VARIANT* write_back = nullptr;  // the caller's variant when passed through temp
    VARIANT temp;
    OutRef() { VariantInit(&temp); }
    ~OutRef() { VariantClear(&temp); }
    OutRef(const OutRef&) = delete;
    OutRef& operator=(const OutRef&) = delete;
};
HRESULT arg_out(const Call& c, UINT index, VARTYPE vt, bool inout, OutRef* out);
// Finishes an out parameter after the call: on success a temporary's value
// moves into the caller's variant.
void out_store(OutRef* out, VARTYPE vt, bool succeeded);

}  // namespace win::dispatch
