// Client-side support: _com_error, _bstr_t, _variant_t and _com_dispatch_t.
#include "atl/comdef.h"

#include "core/utf.h"

#include <cstdio>

// ---- _com_error
_com_error::_com_error(HRESULT hr, IErrorInfo* info, bool add_ref) noexcept : hr_(hr), info_(info) {
    if (info_ && add_ref) info_->AddRef();
}

_com_error::_com_error(const _com_error& other) noexcept : hr_(other.hr_), info_(other.info_) {
    if (info_) info_->AddRef();
}

_com_error& _com_error::operator=(const _com_error& other) noexcept {
    if (this != &other) {
        if (other.info_) other.info_->AddRef();
        if (info_) info_->Release();
        hr_ = other.hr_;
        info_ = other.info_;
        message_.clear();
    }
    return *this;
}

_com_error::~_com_error() {
    if (info_) info_->Release();
}

WORD _com_error::WCode() const noexcept {
    // Reverses the mapping Invoke applies to wCode: 0x80040205 has code 0x205 and gives 5. Other
    // facilities, and interface codes below 0x200, give 0.
    return HRESULT_FACILITY(hr_) == FACILITY_ITF && HRESULT_CODE(hr_) >= 0x200
               ? static_cast<WORD>(HRESULT_CODE(hr_) - 0x200)
               : 0;
}

IErrorInfo* _com_error::ErrorInfo() const noexcept {
    // The caller gets a reference of its own and must release it; without error info the result is
    // null.
    if (info_) info_->AddRef();
    return info_;
}

_bstr_t _com_error::Description() const {
    BSTR b = nullptr;
    if (info_) info_->GetDescription(&b);
    // The getter hands over the BSTR, so it is adopted without a copy. With no error info b is
    // still null and the result is a null _bstr_t.
    return _bstr_t(b, false);
}

_bstr_t _com_error::Source() const {
    BSTR b = nullptr;
    if (info_) info_->GetSource(&b);
    return _bstr_t(b, false);
}

_bstr_t _com_error::HelpFile() const {
    BSTR b = nullptr;
    if (info_) info_->GetHelpFile(&b);
    return _bstr_t(b, false);
}

DWORD _com_error::HelpContext() const noexcept {
    DWORD c = 0;
    if (info_) info_->GetHelpContext(&c);
    return c;
}

::GUID _com_error::Guid() const noexcept {
    ::GUID g = GUID_NULL;
    if (info_) info_->GetGUID(&g);
    return g;
}

namespace {

// Texts for the codes the platform answers itself, so that a failure without
// error info (an unregistered ProgID, a missing module) still reads clearly.
const char* code_text(HRESULT hr) {
    struct Entry {
        HRESULT hr;
        const char* text;
    };
    static const Entry table[] = {
        {S_OK, "The operation succeeded."},
        {S_FALSE, "The operation succeeded with nothing to do."},
        {E_NOTIMPL, "The member is not implemented."},
        {E_NOINTERFACE, "The object does not support the requested interface."},
        {E_POINTER, "A required pointer is null."},
        {E_FAIL, "The operation failed."},
        {E_UNEXPECTED, "The call was not expected in this state."},
        {E_OUTOFMEMORY, "Out of memory."},
        {E_INVALIDARG, "An argument is not valid."},
        {E_ACCESSDENIED, "Access is denied."},
        {DISP_E_MEMBERNOTFOUND, "The object has no member of that kind with that name."},
        {DISP_E_PARAMNOTFOUND, "A required argument is missing."},
        {DISP_E_TYPEMISMATCH, "An argument has the wrong type."},
        {DISP_E_UNKNOWNNAME, "The object has no member of that name."},
        {DISP_E_EXCEPTION, "The member failed."},
        {DISP_E_OVERFLOW, "The value does not fit the type."},
        {DISP_E_BADINDEX, "The index is out of range."},
        {DISP_E_ARRAYISLOCKED, "The array is locked."},
        {DISP_E_BADPARAMCOUNT, "The number of arguments is wrong."},
        {CLASS_E_NOAGGREGATION, "The class cannot be created as part of an aggregate."},
        {CLASS_E_CLASSNOTAVAILABLE, "The server module does not provide the class."},
        {REGDB_E_CLASSNOTREG, "The class is not registered."},
        {CO_E_CLASSSTRING, "The class name is not registered or is not a valid class id."},
        {CO_E_NOTINITIALIZED, "The activation library is not initialised on this thread."},
        {CO_E_DLLNOTFOUND, "The server module registered for the class was not found at an absolute path."},
        {CO_E_ERRORINDLL, "The server module registered for the class could not be loaded."},
        {TYPE_E_LIBNOTREGISTERED, "The type library is not registered."},
        {TYPE_E_CANTLOADLIBRARY, "The type-library file is missing or cannot be read."},
        {MK_E_UNAVAILABLE, "No object of the class is registered as running."},
    };
    for (const Entry& e : table)
        if (e.hr == hr) return e.text;
    return nullptr;
}

}  // namespace

const OLECHAR* _com_error::ErrorMessage() const {
    if (message_.empty()) {
        char buf[64];
        if (const char* t = code_text(hr_)) {
            message_ = core::to_utf16(t);
            return message_.c_str();
        }
        if (WCode()) std::snprintf(buf, sizeof buf, "IDispatch error #%u", static_cast<unsigned>(WCode()));
        else std::snprintf(buf, sizeof buf, "Unknown error 0x%08X", static_cast<unsigned>(hr_));
        message_ = core::to_utf16(buf);
    }
    return message_.c_str();
}

void _com_issue_error(HRESULT hr) { throw _com_error(hr); }

void _com_raise_error(HRESULT hr, IErrorInfo* info) {
    if (!info) {
        IErrorInfo* ei = nullptr;
        // GetErrorInfo gives up its reference along with the thread's error object, so the
        // exception adopts it. An info passed by the caller gets an added reference below, since
        // the caller keeps its own.
        if (GetErrorInfo(0, &ei) == S_OK) throw _com_error(hr, ei);
    }
    throw _com_error(hr, info, true);
}

void _com_issue_errorex(HRESULT hr, IUnknown* source, REFIID iid) {
    IErrorInfo* info = nullptr;
    if (source) {
        ISupportErrorInfo* sei = nullptr;
        if (SUCCEEDED(source->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&sei))) && sei) {
            // The thread's error object may come from an unrelated call, so it is taken only when
            // source states that it reports errors for iid. Any answer but S_OK leaves info null
            // and the exception carries the code alone.
            if (sei->InterfaceSupportsErrorInfo(iid) == S_OK && GetErrorInfo(0, &info) != S_OK) info = nullptr;
            sei->Release();
        }
    }
    throw _com_error(hr, info);
}

// ---- _bstr_t
_bstr_t::Data* _bstr_t::make(BSTR s) {
    auto* d = new Data(s);
    return d;
}

_bstr_t::_bstr_t(const char* s) : data_(nullptr) {
    if (!s) return;
    std::u16string w = core::to_utf16(s);
    BSTR b = SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    data_ = make(b);
}

_bstr_t::_bstr_t(const OLECHAR* s) : data_(nullptr) {
    if (!s) return;
    BSTR b = SysAllocString(s);
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    data_ = make(b);
}

_bstr_t::_bstr_t(const std::u16string& s) : data_(nullptr) {
    BSTR b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    data_ = make(b);
}

_bstr_t::_bstr_t(const std::string& s) : _bstr_t(core::to_utf16(s)) {}

_bstr_t::_bstr_t(BSTR s, bool copy) : data_(nullptr) {
    if (!s) return;
    // Without copy the string is adopted and belongs to the new Data, so the caller must not free
    // it. Copying by SysStringLen keeps embedded nulls.
    if (copy) {
        BSTR b = SysAllocStringLen(s, SysStringLen(s));
        if (!b) _com_issue_error(E_OUTOFMEMORY);
        s = b;
    }
    data_ = make(s);
}

_bstr_t& _bstr_t::operator=(const _bstr_t& s) noexcept {
    // Adding before releasing makes self-assignment work without a test: a count of 1 goes to 2
    // and back to 1 rather than to 0.
    if (s.data_) s.data_->AddRef();
    if (data_) data_->Release();
    data_ = s.data_;
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& s) noexcept {
    if (this != &s) {
        if (data_) data_->Release();
        data_ = s.data_;
        s.data_ = nullptr;
    }
    return *this;
}

// The temporary is complete before the old text is released, so a failed allocation changes
// nothing and s may point into this object's own text.
_bstr_t& _bstr_t::operator=(const char* s) { return *this = _bstr_t(s); }
_bstr_t& _bstr_t::operator=(const OLECHAR* s) { return *this = _bstr_t(s); }

_bstr_t& _bstr_t::operator+=(const _bstr_t& s) {
    // The joined text goes into a new Data, so other _bstr_t objects sharing the old one keep
    // their text. s may be this object.
    std::u16string w = wstr() + s.wstr();
    return *this = _bstr_t(w);
}

_bstr_t _bstr_t::operator+(const _bstr_t& s) const {
    _bstr_t r(*this);
    r += s;
    return r;
}

_bstr_t::operator const char*() const {
    if (!data_) return "";
    if (!data_->have_narrow) {
        data_->narrow = core::to_utf8(std::u16string_view(data_->str, SysStringLen(data_->str)));
        data_->have_narrow = true;
    }
    return data_->narrow.c_str();
}

std::string _bstr_t::str() const { return core::to_utf8(wstr()); }

BSTR* _bstr_t::GetAddress() {
    if (data_) data_->Release();
    // A fresh Data keeps text written through the address out of the objects that shared the old
    // one. Write the string before asking for the narrow form, whose cached copy is not renewed
    // afterwards.
    data_ = new Data(nullptr);
    return &data_->str;
}

BSTR _bstr_t::copy(bool copy_out) const {
    if (!data_ || !data_->str) return nullptr;
    if (!copy_out) return data_->str;
    BSTR b = SysAllocStringLen(data_->str, SysStringLen(data_->str));
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    return b;
}

void _bstr_t::Assign(BSTR s) { *this = _bstr_t(s, true); }
void _bstr_t::Attach(BSTR s) { *this = _bstr_t(s, false); }

BSTR _bstr_t::Detach() {
    if (!data_) return nullptr;
    BSTR s;
    // A sole owner hands out the buffer itself and nulls str so that dropping the Data does not
    // free it. When the Data is shared the caller gets a copy and the other owners keep theirs.
    if (data_->refs == 1) {
        s = data_->str;
        data_->str = nullptr;
    } else {
        s = copy();
    }
    data_->Release();
    data_ = nullptr;
    return s;
}

int _bstr_t::compare(const _bstr_t& s) const noexcept {
    std::u16string_view a = data_ && data_->str ? std::u16string_view(data_->str, length()) : std::u16string_view();
    std::u16string_view b =
        s.data_ && s.data_->str ? std::u16string_view(s.data_->str, s.length()) : std::u16string_view();
    // A null string equals an empty one.
    return a.compare(b);
}

// ---- _variant_t
namespace {
void check(HRESULT hr) {
    if (FAILED(hr)) _com_issue_error(hr);
}
}  // namespace

_variant_t::_variant_t(const VARIANT& v) {
    // VariantCopy clears its destination first, so the tag must be valid before it runs.
    VariantInit(this);
    check(VariantCopy(this, &v));
}

_variant_t::_variant_t(const VARIANT* v) {
    VariantInit(this);
    if (!v) _com_issue_error(E_POINTER);
    check(VariantCopy(this, v));
}

_variant_t::_variant_t(VARIANT& v, bool copy) {
    VariantInit(this);
    if (copy) {
        check(VariantCopy(this, &v));
    } else {
        *static_cast<VARIANT*>(this) = v;
        // The bits were taken over without a copy, so the source is marked empty; otherwise both
        // variants would free the same string or reference.
        v.vt = VT_EMPTY;
    }
}

_variant_t::_variant_t(short s, VARTYPE t) {
    VariantInit(this);
    if (t == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = s ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (t == VT_I2) {
        vt = VT_I2;
        iVal = s;
    } else {
        _com_issue_error(E_INVALIDARG);
    }
}

_variant_t::_variant_t(int l, VARTYPE t) {
    VariantInit(this);
    // VT_ERROR carries a status code; DISP_E_PARAMNOTFOUND in this form is the usual mark for an
    // omitted optional argument.
    if (t == VT_I4 || t == VT_ERROR) {
        vt = t;
        lVal = l;
    } else if (t == VT_BOOL) {
        vt = VT_BOOL;
        boolVal = l ? VARIANT_TRUE : VARIANT_FALSE;
    } else {
        _com_issue_error(E_INVALIDARG);
    }
}

_variant_t::_variant_t(long l, VARTYPE t) : _variant_t(static_cast<int>(l), t) {}

_variant_t::_variant_t(long long l) noexcept {
    VariantInit(this);
    vt = VT_I8;
    llVal = l;
}

_variant_t::_variant_t(unsigned int u) noexcept {
    VariantInit(this);
    vt = VT_UI4;
    ulVal = u;
}

_variant_t::_variant_t(double d, VARTYPE t) {
    VariantInit(this);
    if (t != VT_R8 && t != VT_DATE) _com_issue_error(E_INVALIDARG);
    vt = t;
    dblVal = d;
}

_variant_t::_variant_t(float f) noexcept {
    VariantInit(this);
    vt = VT_R4;
    fltVal = f;
}

_variant_t::_variant_t(bool b) noexcept {
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
}

_variant_t::_variant_t(const OLECHAR* s) {
    VariantInit(this);
    // A null pointer gives a VT_BSTR with a null bstrVal, not VT_EMPTY. The narrow overload
    // differs: it turns null into an empty, allocated BSTR.
    BSTR b = s ? SysAllocString(s) : nullptr;
    if (s && !b) _com_issue_error(E_OUTOFMEMORY);
    vt = VT_BSTR;
    bstrVal = b;
}

_variant_t::_variant_t(const char* s) : _variant_t(s ? core::to_utf16(s) : std::u16string()) {}

_variant_t::_variant_t(const std::u16string& s) {
    VariantInit(this);
    BSTR b = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    if (!b) _com_issue_error(E_OUTOFMEMORY);
    vt = VT_BSTR;
    bstrVal = b;
}

_variant_t::_variant_t(const _bstr_t& s) {
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = s.copy();
}

_variant_t::_variant_t(IDispatch* p, bool add_ref) noexcept {
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = p;
    if (p && add_ref) p->AddRef();
}

_variant_t::_variant_t(IUnknown* p, bool add_ref) noexcept {
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = p;
    if (p && add_ref) p->AddRef();
}

_variant_t& _variant_t::operator=(const _variant_t& v) { return *this = static_cast<const VARIANT&>(v); }

_variant_t& _variant_t::operator=(_variant_t&& v) noexcept {
    if (this != &v) {
        VariantClear(this);
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    return *this;
}

_variant_t& _variant_t::operator=(const VARIANT& v) {
    if (static_cast<const VARIANT*>(this) != &v) {
        VARIANT t;
        VariantInit(&t);
        // The copy is made into t before the old value goes, so a failed copy leaves this object
        // unchanged, and v may sit inside storage that the old value owns.
        check(VariantCopy(&t, &v));
        Clear();
        *static_cast<VARIANT*>(this) = t;
    }
    return *this;
}

_variant_t _variant_t::to(VARTYPE t) const {
    _variant_t r;
    // The result is a separate variant, so this one keeps its type. A VT_I4 of 70000 asked for as
    // VT_I2 ends in a DISP_E_OVERFLOW exception.
    check(VariantChangeType(&r, this, 0, t));
    return r;
}

_variant_t::operator short() const {
    if (vt == VT_I2) return iVal;
    return to(VT_I2).iVal;
}
_variant_t::operator int() const {
    if (vt == VT_I4) return lVal;
    return to(VT_I4).lVal;
}
// Goes through VT_I4, so a VT_I8 of 5000000000 throws and does not get cut to 32 bits.
_variant_t::operator long() const { return static_cast<int>(*this); }
_variant_t::operator long long() const {
    if (vt == VT_I8) return llVal;
    return to(VT_I8).llVal;
}
_variant_t::operator double() const {
    if (vt == VT_R8) return dblVal;
    return to(VT_R8).dblVal;
}
_variant_t::operator bool() const {
    if (vt == VT_BOOL) return boolVal != VARIANT_FALSE;
    return to(VT_BOOL).boolVal != VARIANT_FALSE;
}
_variant_t::operator _bstr_t() const {
    if (vt == VT_BSTR) return _bstr_t(bstrVal, true);
    _variant_t r = to(VT_BSTR);
    // r frees its BSTR on return, so the text has to be copied out.
    return _bstr_t(r.bstrVal, true);
}
_variant_t::operator IDispatch*() const {
    // The pointer is lent without AddRef and may be null. Other types are refused, with no
    // conversion tried.
    if (vt == VT_DISPATCH) return pdispVal;
    if (vt == (VT_DISPATCH | VT_BYREF)) return *ppdispVal;
    _com_issue_error(DISP_E_TYPEMISMATCH);
}
_variant_t::operator IUnknown*() const {
    // IDispatch derives from IUnknown and both pointers share the same union storage, so punkVal
    // serves for either tag.
    if (vt == VT_UNKNOWN || vt == VT_DISPATCH) return punkVal;
    if (vt == (VT_UNKNOWN | VT_BYREF) || vt == (VT_DISPATCH | VT_BYREF)) return *ppunkVal;
    _com_issue_error(DISP_E_TYPEMISMATCH);
}

bool _variant_t::operator==(const VARIANT& v) const {
    if (vt != v.vt) return false;
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL: return true;
        case VT_I2: return iVal == v.iVal;
        case VT_I4:
        case VT_ERROR: return lVal == v.lVal;
        case VT_BOOL: return boolVal == v.boolVal;
        case VT_R8:
        case VT_DATE: return dblVal == v.dblVal;
        case VT_I8: return llVal == v.llVal;
        case VT_BSTR:
            return SysStringLen(bstrVal) == SysStringLen(v.bstrVal) &&
                   std::u16string_view(bstrVal ? bstrVal : u"", SysStringLen(bstrVal)) ==
                       std::u16string_view(v.bstrVal ? v.bstrVal : u"", SysStringLen(v.bstrVal));
        case VT_UNKNOWN:
        case VT_DISPATCH: return punkVal == v.punkVal;
        default: return llVal == v.llVal;
    }
}

void _variant_t::Clear() { check(VariantClear(this)); }

void _variant_t::Attach(VARIANT& v) {
    Clear();
    *static_cast<VARIANT*>(this) = v;
    v.vt = VT_EMPTY;
}

VARIANT _variant_t::Detach() {
    VARIANT v = *this;
    // Only the tag is reset; the returned bits now own the contents and the caller has to clear
    // them.
    vt = VT_EMPTY;
    return v;
}

VARIANT* _variant_t::GetAddress() {
    Clear();
    return this;
}

void _variant_t::ChangeType(VARTYPE t, const _variant_t* src) {
    check(VariantChangeType(this, src ? src : this, 0, t));
}

void _variant_t::SetString(const char* s) { *this = _variant_t(s); }

// ---- _com_dispatch_t
_com_dispatch_t::_com_dispatch_t(IUnknown* p) {
    if (!p) _com_issue_error(E_POINTER);
    IDispatch* d = nullptr;
    HRESULT hr = p->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&d));
    if (FAILED(hr) || !d) _com_issue_error(FAILED(hr) ? hr : E_NOINTERFACE);
    disp_.Attach(d);
}

_com_dispatch_t::_com_dispatch_t(const VARIANT& v) {
    _variant_t d;
    HRESULT hr = VariantChangeType(&d, &v, 0, VT_DISPATCH);
    if (FAILED(hr)) _com_issue_error(hr);
    // A null object pointer can pass the conversion, so it is tested apart.
    if (!d.pdispVal) _com_issue_error(E_POINTER);
    // d gives up its reference when the constructor ends, so disp_ must hold its own.
    disp_ = d.pdispVal;
}

_com_dispatch_t _com_dispatch_t::CreateObject(LPCOLESTR progid, DWORD ctx) {
    IDispatchPtr p;
    HRESULT hr = p.CreateInstance(progid, nullptr, ctx);
    if (FAILED(hr)) _com_issue_error(hr);
    return _com_dispatch_t(p);
}

_com_dispatch_t _com_dispatch_t::CreateObject(REFCLSID clsid, DWORD ctx) {
    IDispatchPtr p;
    HRESULT hr = p.CreateInstance(clsid, nullptr, ctx);
    if (FAILED(hr)) _com_issue_error(hr);
    return _com_dispatch_t(p);
}

DISPID _com_dispatch_t::GetIDOfName(LPCOLESTR name) {
    if (!disp_) _com_issue_error(E_POINTER);
    if (!name) _com_issue_error(E_INVALIDARG);
    // Ids stay fixed for the life of an object, so a name found once is not asked for again. The
    // match is case-sensitive: Count and count get separate entries. Failed lookups are not kept.
    for (auto& [n, id] : ids_)
        if (n == name) return id;
    DISPID id = DISPID_UNKNOWN;
    LPOLESTR names[1] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = disp_->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) _com_issue_errorex(hr, disp_, IID_IDispatch);
    ids_.emplace_back(name, id);
    return id;
}

_variant_t _com_dispatch_t::Invoke(DISPID id, WORD flags, const _variant_t* args, UINT count, bool named_put) {
    if (!disp_) _com_issue_error(E_POINTER);
    // DISPPARAMS takes the arguments last first.
    std::vector<VARIANT> rev(count);
    for (UINT i = 0; i < count; ++i) rev[i] = args[count - 1 - i];
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS dp{count ? rev.data() : nullptr, named_put ? &put : nullptr, count, named_put ? 1u : 0u};
    _variant_t result;
    EXCEPINFO ei{};
    UINT arg_err = 0;
    HRESULT hr = disp_->Invoke(id, GUID_NULL, LOCALE_USER_DEFAULT, flags, &dp, named_put ? nullptr : &result, &ei,
                               &arg_err);
    if (FAILED(hr)) {
        if (hr == DISP_E_EXCEPTION) {
            if (ei.pfnDeferredFillIn) ei.pfnDeferredFillIn(&ei);
            HRESULT code = ei.scode ? ei.scode : (ei.wCode ? MAKE_HRESULT(1, FACILITY_ITF, 0x200 + ei.wCode) : hr);
            IErrorInfo* info = nullptr;
            ICreateErrorInfo* cei = nullptr;
            if (SUCCEEDED(CreateErrorInfo(&cei))) {
                if (ei.bstrDescription) cei->SetDescription(ei.bstrDescription);
                if (ei.bstrSource) cei->SetSource(ei.bstrSource);
                if (ei.bstrHelpFile) cei->SetHelpFile(ei.bstrHelpFile);
                cei->SetHelpContext(ei.dwHelpContext);
                cei->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
                cei->Release();
            }
            SysFreeString(ei.bstrDescription);
            SysFreeString(ei.bstrSource);
            SysFreeString(ei.bstrHelpFile);
            throw _com_error(code, info);
        }
        _com_issue_errorex(hr, disp_, IID_IDispatch);
    }
    return result;
}

_variant_t _com_dispatch_t::Get(LPCOLESTR name, std::initializer_list<_variant_t> args) {
    // Both flags are set so that a member works whether the object exposes it as a property or as
    // a method. Call passes the same pair.
    return Invoke(GetIDOfName(name), DISPATCH_PROPERTYGET | DISPATCH_METHOD, args.begin(),
                  static_cast<UINT>(args.size()));
}

void _com_dispatch_t::Put(LPCOLESTR name, std::initializer_list<_variant_t> args, const _variant_t& value) {
    std::vector<_variant_t> all(args);
    // The value goes last here because Invoke reverses the list, bringing it to the front.
    all.push_back(value);
    Invoke(GetIDOfName(name), DISPATCH_PROPERTYPUT, all.data(), static_cast<UINT>(all.size()), true);
}

void _com_dispatch_t::PutRef(LPCOLESTR name, const _variant_t& value) {
    Invoke(GetIDOfName(name), DISPATCH_PROPERTYPUTREF, &value, 1, true);
}

_variant_t _com_dispatch_t::Call(LPCOLESTR name, std::initializer_list<_variant_t> args) {
    return Invoke(GetIDOfName(name), DISPATCH_METHOD | DISPATCH_PROPERTYGET, args.begin(),
                  static_cast<UINT>(args.size()));
}
