// Client-side support: the outside-error exception _com_error, the checked
// call helpers _com_issue_error/_com_issue_errorex, the interface smart
// pointer _com_ptr_t, the BSTR and VARIANT holders _bstr_t and _variant_t, and
// _com_dispatch_t, a late-bound caller that binds members by name.
#pragma once

#include "win/objbase.h"
#include "win/oleauto.h"
#include "win/typelib.h"

#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class _bstr_t;
class _variant_t;

// ---- _com_error: an HRESULT with the error info that came with it.
class _com_error {
public:
    // info is kept (with its own reference when add_ref, else adopted).
    explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr, bool add_ref = false) noexcept;
    _com_error(const _com_error& other) noexcept;
    _com_error& operator=(const _com_error& other) noexcept;
    virtual ~_com_error();

    HRESULT Error() const noexcept { return hr_; }
    WORD WCode() const noexcept;
    // The error info (a new reference), or null.
    IErrorInfo* ErrorInfo() const noexcept;
    // Texts of the error info; empty (a null BSTR) without one.
    _bstr_t Description() const;
    _bstr_t Source() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const noexcept;
    ::GUID Guid() const noexcept;
    // A text for the code itself: the platform's own text for the codes it answers,
    // else "IDispatch error #N" for an interface code, else "Unknown error 0x8004xxxx".
    const OLECHAR* ErrorMessage() const;

private:
    HRESULT hr_;
    IErrorInfo* info_;
    mutable std::u16string message_;
};

// Throws _com_error(hr) without error info.
[[noreturn]] void _com_issue_error(HRESULT hr);
// Throws _com_error(hr) with the thread's error info when source answers
// ISupportErrorInfo with S_OK for iid; the error info is left alone otherwise.
[[noreturn]] void _com_issue_errorex(HRESULT hr, IUnknown* source, REFIID iid);
// Throws _com_error(hr) with the thread's error info, whoever set it.
[[noreturn]] void _com_raise_error(HRESULT hr, IErrorInfo* info = nullptr);

// ---- _bstr_t: a shared, counted BSTR (copies share one string).
class _bstr_t {
public:
    _bstr_t() noexcept : data_(nullptr) {}
    _bstr_t(const _bstr_t& s) noexcept : data_(s.data_) { if (data_) data_->AddRef(); }
    _bstr_t(_bstr_t&& s) noexcept : data_(s.data_) { s.data_ = nullptr; }
    _bstr_t(const char* s);            // UTF-8
    _bstr_t(const OLECHAR* s);         // copied; a null pointer gives a null string
    _bstr_t(const std::u16string& s);
    _bstr_t(const std::string& s);
    // copy false adopts the BSTR.
    _bstr_t(BSTR s, bool copy);
    ~_bstr_t() { if (data_) data_->Release(); }

    _bstr_t& operator=(const _bstr_t& s) noexcept;
    _bstr_t& operator=(_bstr_t&& s) noexcept;
    _bstr_t& operator=(const char* s);
    _bstr_t& operator=(const OLECHAR* s);
    _bstr_t& operator+=(const _bstr_t& s);
    _bstr_t operator+(const _bstr_t& s) const;

    // The BSTR, owned by this holder (null for a null string).
    operator const OLECHAR*() const noexcept { return data_ ? data_->str : nullptr; }
    operator OLECHAR*() const noexcept { return data_ ? data_->str : nullptr; }
    // UTF-8 text, cached; "" for a null string.
    operator const char*() const;
    BSTR GetBSTR() const noexcept { return data_ ? data_->str : nullptr; }
    // Frees the current string and answers the address of the now null BSTR,
    // for out parameters.
    BSTR* GetAddress();
    // A new BSTR owned by the caller.
    BSTR copy(bool copy_out = true) const;
    void Assign(BSTR s);  // copies
    void Attach(BSTR s);  // adopts
    BSTR Detach();        // hands the BSTR to the caller
    unsigned int length() const noexcept { return data_ ? SysStringLen(data_->str) : 0; }
    std::u16string wstr() const { return data_ && data_->str ? std::u16string(data_->str, length()) : std::u16string(); }
    std::string str() const;

    bool operator!() const noexcept { return !data_ || !data_->str; }
    explicit operator bool() const noexcept { return !!*this; }
    bool operator==(const _bstr_t& s) const noexcept { return compare(s) == 0; }
    bool operator!=(const _bstr_t& s) const noexcept { return compare(s) != 0; }
    bool operator<(const _bstr_t& s) const noexcept { return compare(s) < 0; }

private:
    struct Data {
        BSTR str;
        mutable std::string narrow;
        mutable bool have_narrow = false;
        std::atomic<long> refs{1};
        explicit Data(BSTR s) : str(s) {}
        void AddRef() { ++refs; }
        void Release() {
            if (--refs == 0) {
                SysFreeString(str);
                delete this;
            }
        }
    };
    int compare(const _bstr_t& s) const noexcept;
    static Data* make(BSTR s);
    Data* data_;
};

// ---- _com_ptr_t: an interface smart pointer.
template <class I>
class _com_ptr_t {
public:
    typedef I Interface;
    static const IID& GetIID() { return __uuidof(I); }

    _com_ptr_t() noexcept : p_(nullptr) {}
    _com_ptr_t(std::nullptr_t) noexcept : p_(nullptr) {}
    _com_ptr_t(I* p, bool add_ref = true) noexcept : p_(p) { if (p_ && add_ref) p_->AddRef(); }
    _com_ptr_t(const _com_ptr_t& o) noexcept : p_(o.p_) { if (p_) p_->AddRef(); }
    _com_ptr_t(_com_ptr_t&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    // Another interface: asked for with QueryInterface (null when refused).
    template <class J, class = std::enable_if_t<!std::is_same_v<I, J>>>
    _com_ptr_t(const _com_ptr_t<J>& o) : p_(nullptr) { query(o.GetInterfacePtr()); }
    template <class J, class = std::enable_if_t<!std::is_same_v<I, J> && std::is_base_of_v<IUnknown, J>>>
    explicit _com_ptr_t(J* p) : p_(nullptr) { query(p); }
    // The object of a VT_UNKNOWN or VT_DISPATCH variant, asked for I.
    explicit _com_ptr_t(const VARIANT& v) : p_(nullptr) {
        VARIANT d;
        VariantInit(&d);
        if (SUCCEEDED(VariantCopyInd(&d, &v))) {
            if ((d.vt == VT_UNKNOWN || d.vt == VT_DISPATCH) && d.punkVal) query(d.punkVal);
            VariantClear(&d);
        }
    }
    // Creates an object: CreateInstance is called, failure throws.
    explicit _com_ptr_t(REFCLSID clsid, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL) : p_(nullptr) {
        HRESULT hr = CreateInstance(clsid, outer, ctx);
        if (FAILED(hr)) _com_issue_error(hr);
    }
    ~_com_ptr_t() { if (p_) p_->Release(); }

    _com_ptr_t& operator=(const _com_ptr_t& o) noexcept {
        if (o.p_) o.p_->AddRef();
        I* old = p_;
        p_ = o.p_;
        if (old) old->Release();
        return *this;
    }
    _com_ptr_t& operator=(_com_ptr_t&& o) noexcept {
        if (this != std::addressof(o)) {
            I* old = p_;
            p_ = o.p_;
            o.p_ = nullptr;
            if (old) old->Release();
        }
        return *this;
    }
    _com_ptr_t& operator=(I* p) noexcept {
        if (p) p->AddRef();
        I* old = p_;
        p_ = p;
        if (old) old->Release();
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t) noexcept {
        Release();
        return *this;
    }
    template <class J, class = std::enable_if_t<!std::is_same_v<I, J>>>
    _com_ptr_t& operator=(const _com_ptr_t<J>& o) {
        _com_ptr_t t(o);
        return *this = std::move(t);
    }

    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL) {
        Release();
        return CoCreateInstance(clsid, outer, ctx, __uuidof(I), reinterpret_cast<void**>(&p_));
    }
    HRESULT CreateInstance(LPCOLESTR progid_or_clsid, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL) {
        if (!progid_or_clsid) return E_INVALIDARG;
        CLSID clsid;
        HRESULT hr = progid_or_clsid[0] == u'{' ? CLSIDFromString(progid_or_clsid, &clsid)
                                               : CLSIDFromProgID(progid_or_clsid, &clsid);
        if (FAILED(hr)) return hr;
        return CreateInstance(clsid, outer, ctx);
    }
    template <class J>
    HRESULT QueryInterface(REFIID iid, J** pp) const {
        if (!p_) return E_POINTER;
        return p_->QueryInterface(iid, reinterpret_cast<void**>(pp));
    }

    void Attach(I* p) noexcept {
        Release();
        p_ = p;
    }
    void Attach(I* p, bool add_ref) noexcept {
        if (p && add_ref) p->AddRef();
        Attach(p);
    }
    I* Detach() noexcept {
        I* p = p_;
        p_ = nullptr;
        return p;
    }
    void Release() noexcept {
        if (p_) {
            I* p = p_;
            p_ = nullptr;
            p->Release();
        }
    }
    void AddRef() {
        if (!p_) _com_issue_error(E_POINTER);
        p_->AddRef();
    }
    I* GetInterfacePtr() const noexcept { return p_; }
    I*& GetInterfacePtr() noexcept { return p_; }

    operator I*() const noexcept { return p_; }
    I& operator*() const {
        if (!p_) _com_issue_error(E_POINTER);
        return *p_;
    }
    // For out parameters: releases what is held first.
    I** operator&() noexcept {
        Release();
        return &p_;
    }
    I* operator->() const {
        if (!p_) _com_issue_error(E_POINTER);
        return p_;
    }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    bool operator!() const noexcept { return p_ == nullptr; }
    bool operator==(std::nullptr_t) const noexcept { return p_ == nullptr; }
    bool operator==(I* p) const noexcept { return p_ == p; }

private:
    void query(IUnknown* p) {
        if (p) p->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&p_));
    }
    I* p_;
};

#define _COM_SMARTPTR_TYPEDEF(Interface, iid) typedef _com_ptr_t<Interface> Interface##Ptr

_COM_SMARTPTR_TYPEDEF(IUnknown, __uuidof(IUnknown));
_COM_SMARTPTR_TYPEDEF(IDispatch, __uuidof(IDispatch));
_COM_SMARTPTR_TYPEDEF(IClassFactory, __uuidof(IClassFactory));
_COM_SMARTPTR_TYPEDEF(IErrorInfo, __uuidof(IErrorInfo));
_COM_SMARTPTR_TYPEDEF(ICreateErrorInfo, __uuidof(ICreateErrorInfo));
_COM_SMARTPTR_TYPEDEF(ISupportErrorInfo, __uuidof(ISupportErrorInfo));
_COM_SMARTPTR_TYPEDEF(IEnumVARIANT, __uuidof(IEnumVARIANT));
_COM_SMARTPTR_TYPEDEF(ITypeInfo, __uuidof(ITypeInfo));
_COM_SMARTPTR_TYPEDEF(ITypeLib, __uuidof(ITypeLib));

// ---- _variant_t: a VARIANT that frees what it holds. Conversions that fail
// throw _com_error with the conversion's HRESULT.
class _variant_t : public VARIANT {
public:
    _variant_t() noexcept { VariantInit(this); }
    _variant_t(const VARIANT& v);
    _variant_t(const VARIANT* v);
    // copy false adopts v and leaves it VT_EMPTY.
    _variant_t(VARIANT& v, bool copy);
    _variant_t(const _variant_t& v) : _variant_t(static_cast<const VARIANT&>(v)) {}
    _variant_t(_variant_t&& v) noexcept {
        *static_cast<VARIANT*>(this) = v;
        VariantInit(&v);
    }
    _variant_t(short s, VARTYPE vt = VT_I2);   // VT_I2 or VT_BOOL
    _variant_t(int l, VARTYPE vt = VT_I4);     // VT_I4 or VT_ERROR or VT_BOOL
    _variant_t(long l, VARTYPE vt = VT_I4);    // stored as a 32-bit VT_I4 or VT_ERROR
    _variant_t(long long l) noexcept;          // VT_I8
    _variant_t(unsigned int u) noexcept;       // VT_UI4
    _variant_t(double d, VARTYPE vt = VT_R8);  // VT_R8 or VT_DATE
    _variant_t(float f) noexcept;
    _variant_t(bool b) noexcept;
    _variant_t(const OLECHAR* s);  // VT_BSTR (a null pointer gives a null BSTR)
    _variant_t(const char* s);     // UTF-8, VT_BSTR
    _variant_t(const _bstr_t& s);
    _variant_t(const std::u16string& s);
    _variant_t(IDispatch* p, bool add_ref = true) noexcept;
    _variant_t(IUnknown* p, bool add_ref = true) noexcept;
    template <class I>
    _variant_t(const _com_ptr_t<I>& p) noexcept {
        VariantInit(this);
        I* q = p.GetInterfacePtr();
        if constexpr (std::is_base_of_v<IDispatch, I>) {
            vt = VT_DISPATCH;
            pdispVal = q;
        } else {
            vt = VT_UNKNOWN;
            punkVal = q;
        }
        if (q) q->AddRef();
    }
    ~_variant_t() { VariantClear(this); }

    _variant_t& operator=(const _variant_t& v);
    _variant_t& operator=(_variant_t&& v) noexcept;
    _variant_t& operator=(const VARIANT& v);

    operator short() const;
    operator int() const;
    operator long() const;
    operator long long() const;
    operator double() const;
    operator bool() const;
    operator _bstr_t() const;
    // New reference handed to the caller is NOT taken: the pointer stays
    // owned by the variant (or by the converted copy, for non-object values a
    // failure is thrown).
    operator IDispatch*() const;
    operator IUnknown*() const;

    bool operator==(const VARIANT& v) const;
    bool operator!=(const VARIANT& v) const { return !(*this == v); }

    void Clear();
    void Attach(VARIANT& v);
    VARIANT Detach();
    VARIANT& GetVARIANT() noexcept { return *this; }
    VARIANT* GetAddress();  // cleared first
    // In place; src null converts this variant itself.
    void ChangeType(VARTYPE vt, const _variant_t* src = nullptr);
    void SetString(const char* s);

private:
    // A converted copy, kept so that object conversions can lend pointers.
    _variant_t to(VARTYPE vt) const;
};

// ---- _com_dispatch_t: late binding by member name. Member ids are looked
// up with GetIDsOfNames once per name and kept. A failed call throws
// _com_error: for DISP_E_EXCEPTION the code, description and source of the
// EXCEPINFO, otherwise the call's HRESULT with the thread's error info when
// the object supports it for IDispatch.
class _com_dispatch_t {
public:
    _com_dispatch_t() = default;
    explicit _com_dispatch_t(IDispatch* p) : disp_(p) {}
    explicit _com_dispatch_t(const IDispatchPtr& p) : disp_(p) {}
    // An object's IDispatch; throws E_NOINTERFACE when it has none.
    explicit _com_dispatch_t(IUnknown* p);
    explicit _com_dispatch_t(const VARIANT& v);

    // Creates an object by ProgID (or "{clsid}" text); throws on failure.
    static _com_dispatch_t CreateObject(LPCOLESTR progid, DWORD ctx = CLSCTX_ALL);
    static _com_dispatch_t CreateObject(REFCLSID clsid, DWORD ctx = CLSCTX_ALL);

    // Arguments in natural (left to right) order.
    _variant_t Get(LPCOLESTR name, std::initializer_list<_variant_t> args = {});
    void Put(LPCOLESTR name, const _variant_t& value) { Put(name, {}, value); }
    void Put(LPCOLESTR name, std::initializer_list<_variant_t> args, const _variant_t& value);
    void PutRef(LPCOLESTR name, const _variant_t& value);
    _variant_t Call(LPCOLESTR name, std::initializer_list<_variant_t> args = {});
    template <class... A>
    _variant_t operator()(LPCOLESTR name, A&&... args) {
        return Call(name, {_variant_t(std::forward<A>(args))...});
    }

    // Looks a name up (case-insensitively, by the object); throws
    // DISP_E_UNKNOWNNAME.
    DISPID GetIDOfName(LPCOLESTR name);
    // The raw call: flags DISPATCH_*; args in natural order; result may be
    // null. Throws on failure.
    _variant_t Invoke(DISPID id, WORD flags, const _variant_t* args, UINT count, bool named_put = false);

    IDispatch* GetInterfacePtr() const noexcept { return disp_.GetInterfacePtr(); }
    explicit operator bool() const noexcept { return static_cast<bool>(disp_); }

private:
    IDispatchPtr disp_;
    std::vector<std::pair<std::u16string, DISPID>> ids_;
};
