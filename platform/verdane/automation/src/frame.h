// The frame every member of the automation objects runs in: it counts the
// call, meets a planned fault, and turns a failure into an HRESULT with
// error info (description, source, interface).
#pragma once

#include "atl/atlcom.h"
#include "vdauto.h"
#include "vdauto/vdauto.h"
#include "vdstore/store.h"

#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace vdauto {

// Text ids of the module's string table.
enum Text : UINT {
    IDS_NO_VOB = 202,
    IDS_NO_VERSION = 203,
    IDS_NO_VIEW = 204,
    IDS_NO_HLTYPE = 205,
    IDS_NO_HYPERLINK = 206,
    IDS_NOT_IN_TRIGGER = 207,
    IDS_OTHER_VOB = 208,
    IDS_BAD_SELECTOR = 209,
    IDS_BAD_UUID = 210,
    IDS_BAD_OID = 211,
    IDS_BAD_INDEX = 212,
    IDS_NEED_VERSION = 213,
    IDS_BAD_TO_OBJECT = 214,
    IDS_PLAIN = 216,
    IDS_PLANNED = 217,
    IDS_NO_VOB_TAG = 218,
    IDS_NEED_NAME = 219,
    IDS_BAD_TYPE_NAME = 220,
};

// A failure raised inside a member. keep: the error info is already set (by
// an object this member called) and is passed on unchanged.
struct Failure {
    HRESULT hr;
    std::u16string description;
    bool keep = false;
};

// The text of the string table with %1, %2, ... replaced.
std::u16string text(UINT id, std::initializer_list<std::string> args = {});
[[noreturn]] void fail(HRESULT hr, UINT id, std::initializer_list<std::string> args = {});
// Passes on the failure of a call on another automation object.
inline void check(HRESULT hr) {
    if (FAILED(hr)) throw Failure{hr, {}, true};
}

// Where a member runs: its fault-plan name, its interface and the source
// named in its errors.
struct Member {
    const char* name;  // "Application.Version"
    const IID& iid;
    const char16_t* source;
};

// Sets the thread's error info and answers hr.
HRESULT report(const Member& m, HRESULT hr, const std::u16string& description);

// Counts the call and meets a planned fault; false with *hr when one fired.
bool enter(const Member& m, HRESULT* hr);

// Runs body (void), answering S_OK, or the HRESULT of a failure with the
// error info set.
template <class F>
HRESULT run(const Member& m, F&& body) {
    HRESULT hr = S_OK;
    if (!enter(m, &hr)) return hr;
    try {
        body();
        return S_OK;
    } catch (const Failure& f) {
        return f.keep ? f.hr : report(m, f.hr, f.description);
    } catch (const vdstore::Error& e) {
        // A planned fault of the store carries an HRESULT; any other store
        // failure is E_FAIL.
        HRESULT code = e.code() < 0 ? static_cast<HRESULT>(e.code()) : E_FAIL;
        return report(m, code, text(IDS_PLAIN, {e.what()}));
    } catch (const std::bad_alloc&) {
        return report(m, E_OUTOFMEMORY, u"Out of memory.");
    } catch (const std::exception& e) {
        return report(m, E_FAIL, text(IDS_PLAIN, {e.what()}));
    }
}

// Out-parameter helpers.
HRESULT put_string(BSTR* out, const std::string& s);

// A new object of class T (a CComObject), set up by init, handed out as I.
template <class T, class I, class Init>
void make(I** out, Init&& init) {
    CComObject<T>* p = nullptr;
    HRESULT hr = CComObject<T>::CreateInstance(&p);
    if (FAILED(hr)) throw Failure{hr, u"The object cannot be made.", false};
    CComPtr<I> hold;
    hr = p->QueryInterface(__uuidof(I), reinterpret_cast<void**>(&hold.p));
    if (FAILED(hr)) {
        delete p;
        throw Failure{hr, u"The object cannot be made.", false};
    }
    init(*p);
    *out = hold.Detach();
}

// ---- objects handed out by the application

struct VersionRef {
    std::shared_ptr<vdstore::Vob> vob;
    vdstore::Oid oid;
    std::string view_tag;
    std::string last_name;  // the extended path when last seen
};

void make_version(IVDVersion** out, VersionRef ref);
void make_vob(IVDVOB** out, std::shared_ptr<vdstore::Vob> vob);
void make_versions(IVDVersions** out);

}  // namespace vdauto
