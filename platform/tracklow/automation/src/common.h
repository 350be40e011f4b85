// Shared pieces of the tracker's automation objects: the error frame every
// member runs in, text and variant conversions, and the private interface
// through which objects of this module find each other's store objects.
#pragma once

#include "atl/atlcom.h"
#include "tlstore/store.h"
#include "tracklow.h"

#include <memory>
#include <new>
#include <string>
#include <vector>

extern CComModule _Module;

namespace tlauto {

// ---- Private interface: the store object behind an automation object.
inline constexpr IID IID_ITracklowNative = {0x2F5790EC, 0xE0C8, 0x4D89, {0xB0, 0x1D, 0x3B, 0x76, 0xE4, 0x0A, 0xC0, 0xC2}};

enum class NativeKind { session = 1, entity = 2, query = 3 };

struct ITracklowNative : IUnknown {
    // The object's C++ self when it is of that kind, else null.
    virtual void* STDMETHODCALLTYPE Native(NativeKind kind) = 0;

protected:
    ~ITracklowNative() = default;
};

// The native object of kind K behind any automation object, or null when the
// object is not one of this module's (or of another kind). The module keeps
// the object alive while the caller holds the automation pointer.
template <class T>
T* native_of(IUnknown* unk, NativeKind kind) {
    if (!unk) return nullptr;
    ITracklowNative* n = nullptr;
    if (FAILED(unk->QueryInterface(IID_ITracklowNative, reinterpret_cast<void**>(&n))) || !n) return nullptr;
    void* self = n->Native(kind);
    n->Release();
    return static_cast<T*>(self);
}

// ---- Errors.

// A failure the member reports itself: an HRESULT and a description.
struct AutoError {
    HRESULT hr;
    std::string text;
};

// Runs one member: counts it in the site's fault plan under
// "tracklow.<object>.<member>" (a planned fault answers its code with error info
// naming the member), then the body; store errors and AutoErrors become the
// error info of the source class and DISP_E_EXCEPTION (a planned store fault
// that carries an HRESULT keeps it), out of memory E_OUTOFMEMORY.
template <class F>
HRESULT run_member(const CLSID& source, const IID& iid, const char* member, F&& body);

HRESULT report(const CLSID& source, const IID& iid, HRESULT hr, const std::string& text);
HRESULT enter_member(const CLSID& source, const IID& iid, const char* member);
HRESULT store_failure(const CLSID& source, const IID& iid, const tlstore::Error& e);

template <class F>
HRESULT run_member(const CLSID& source, const IID& iid, const char* member, F&& body) {
    HRESULT hr = enter_member(source, iid, member);
    if (FAILED(hr)) return hr;
    try {
        return body();
    } catch (const AutoError& e) {
        return report(source, iid, e.hr, e.text);
    } catch (const tlstore::Error& e) {
        return store_failure(source, iid, e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return report(source, iid, E_FAIL, e.what());
    }
}

[[noreturn]] inline void fail(HRESULT hr, std::string text) { throw AutoError{hr, std::move(text)}; }

// ---- Conversions.
std::string utf8(const OLECHAR* s);  // null is ""
BSTR bstr(const std::string& s);     // throws std::bad_alloc

// VARIANT arguments: the value behind a reference, whether an optional one
// was left out (missing, VT_EMPTY), a text (numbers converted; E_INVALIDARG
// for objects and arrays), and a list of texts (empty; a text; a 1-D array of
// strings or of variants holding strings).
const VARIANT& deref(const VARIANT& v);
bool omitted(const VARIANT& v);
std::string variant_text(const VARIANT& v, const char* what);
std::vector<std::string> variant_texts(const VARIANT& v, const char* what);
// VT_EMPTY for no entry, else a 1-D array (lower bound 0) of variants holding
// strings. Throws std::bad_alloc.
void list_variant(const std::vector<std::string>& items, VARIANT* out);

// Hands out a new object of class T through interface I; init runs on the
// object before the caller gets it.
template <class T, class I, class Init>
HRESULT make_object(I** out, Init&& init) {
    CComObject<T>* p = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    CComPtr<I> hold(static_cast<I*>(p));
    init(*p);
    *out = hold.Detach();
    return S_OK;
}

// ---- Makers of the objects handed out (defined beside their classes).
HRESULT make_session(std::shared_ptr<tlstore::Session> s, IOAdSession** out);
HRESULT make_entity(IOAdSession* session, std::shared_ptr<tlstore::Entity> e, IOAdEntity** out);
HRESULT make_query(IOAdSession* session, std::shared_ptr<tlstore::QueryDef> q, IOAdQueryDef** out);
HRESULT make_logon_result(IOAdSession* session, const std::string& user, const std::string& db, ILogonResult** out);
HRESULT make_app_session(IOAdSession* session, ISession** out);
HRESULT make_dialog(IOAdSession* session, IAssociateDialog** out);

// The store session behind an OAd session of this module, or null.
std::shared_ptr<tlstore::Session> store_session(IUnknown* oad);
std::shared_ptr<tlstore::Entity> store_entity(IUnknown* entity);
std::shared_ptr<tlstore::QueryDef> store_query(IUnknown* query);

// Logon shared by the application and the login library: the database named
// (else the site's default), the user named with a password (else the
// operating-system user). Answers the OAd session.
struct LogonArgs {
    std::string application;
    std::string user;
    bool has_user = false;
    std::string password;
    std::string database;
};
HRESULT logon(const CLSID& source, const IID& iid, const char* member, const LogonArgs& args, ILogonResult** out);

}  // namespace tlauto
