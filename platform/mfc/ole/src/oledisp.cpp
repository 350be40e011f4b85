// The dispatch driver: arguments packed into DISPPARAMS in reverse order,
// the result converted to the caller's type, failures thrown.
#include "afxdisp.h"

#include <cstdarg>
#include <new>
#include <vector>

namespace {

// Carries late-bound calls from a COleDispatchDriver to the object's IDispatch. InvokeHelper,
// GetProperty and SetProperty collect their arguments in an Args and pass them to the shared
// invoke function, whose result store_result moves into the caller's variable. Failed calls leave
// as pointers to heap exceptions, whereas CreateDispatch and AfxOleInit answer FALSE. A driver's
// pointer and auto-release flag together decide whether it releases the object.
std::u16string text_of(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// The arguments of one call; a failure to read them is thrown.
class Args : public mfc::VariantArgs {
public:
    // Hides the base function of the same name and turns its HRESULT into an exception; unwinding
    // then destroys the Args, which frees the texts made so far.
    void add(VARTYPE vt, va_list& ap) { check(mfc::VariantArgs::add(vt, ap)); }
    void add_all(const BYTE* info, va_list& ap) { check(mfc::VariantArgs::add_all(info, ap)); }

private:
    static void check(HRESULT hr) {
        if (FAILED(hr)) AfxThrowOleException(hr);
    }
};

// Writes the result into the caller's variable of type vt.
void store_result(VARIANT& result, VARTYPE vt, void* out) {
    if (vt == VT_EMPTY || !out) return;
    if (vt == VT_VARIANT) {
        *static_cast<VARIANT*>(out) = result;  // handed over as it is
        VariantInit(&result);
        return;
    }
    if (result.vt != vt) {
        // Converts in place: a VT_I4 of 40 wanted as VT_BSTR becomes the text "40". If that fails,
        // the old value is still in result and must be cleared before the throw.
        HRESULT hr = VariantChangeType(&result, &result, 0, vt);
        if (FAILED(hr)) {
            VariantClear(&result);
            AfxThrowOleException(hr);
        }
    }
    switch (vt) {
    case VT_I2: *static_cast<SHORT*>(out) = result.iVal; break;
    case VT_I4: *static_cast<LONG*>(out) = result.lVal; break;
    case VT_R4: *static_cast<FLOAT*>(out) = result.fltVal; break;
    case VT_R8: *static_cast<DOUBLE*>(out) = result.dblVal; break;
    case VT_ERROR: *static_cast<SCODE*>(out) = result.scode; break;
    // VARIANT_TRUE is -1, so the comparison gives the caller 1 for true.
    case VT_BOOL: *static_cast<BOOL*>(out) = result.boolVal != VARIANT_FALSE; break;
    case VT_UI1: *static_cast<BYTE*>(out) = result.bVal; break;
    case VT_BSTR: *static_cast<BSTR*>(out) = result.bstrVal; break;
    case VT_DISPATCH: *static_cast<LPDISPATCH*>(out) = result.pdispVal; break;
    case VT_UNKNOWN: *static_cast<LPUNKNOWN*>(out) = result.punkVal; break;
    default: VariantClear(&result); AfxThrowOleException(E_INVALIDARG);
    }
    // The owned texts and interfaces now belong to the caller.
    VariantInit(&result);
}

void invoke(LPDISPATCH disp, DISPID id, WORD flags, VARTYPE vt_ret, void* ret, Args& args) {
    if (!disp) AfxThrowOleException(E_UNEXPECTED);
    DISPPARAMS params{args.data(), nullptr, args.count(), 0};
    // A property write must name its value argument DISPID_PROPERTYPUT. Named arguments come first
    // in the array, and the reversed order already puts the value, passed last, at index 0.
    DISPID put = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        params.rgdispidNamedArgs = &put;
        params.cNamedArgs = 1;
    }
    VARIANT result;
    VariantInit(&result);
    EXCEPINFO info{};
    UINT arg_err = 0;
    HRESULT hr = disp->Invoke(id, GUID_NULL, 0, flags, &params, vt_ret == VT_EMPTY ? nullptr : &result, &info, &arg_err);
    if (FAILED(hr)) {
        VariantClear(&result);
        if (hr != DISP_E_EXCEPTION) AfxThrowOleException(hr);
        // The object may postpone filling in its texts until this callback, so it has to run
        // before info is copied.
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        // The exception copies the texts, so the BSTRs are freed here whether or not it could be
        // made; throwing directly would skip that.
        COleDispatchException* e = nullptr;
        try {
            e = new COleDispatchException(info);
        } catch (const std::bad_alloc&) {
        }
        SysFreeString(info.bstrSource);
        SysFreeString(info.bstrDescription);
        SysFreeString(info.bstrHelpFile);
        if (!e) AfxThrowOleException(E_OUTOFMEMORY);
        throw e;
    }
    store_result(result, vt_ret, ret);
}

}  // namespace

COleDispatchException::COleDispatchException(const EXCEPINFO& info)
    : m_wCode(info.wCode),
      m_scError(info.scode ? info.scode : DISP_E_EXCEPTION),
      m_dwHelpContext(info.dwHelpContext),
      m_strSource(text_of(info.bstrSource)),
      m_strDescription(text_of(info.bstrDescription)),
      m_strHelpFile(text_of(info.bstrHelpFile)) {}

void AfxThrowOleException(SCODE sc) { throw new COleException(sc); }

namespace {
// Per thread, as OLE's initialization is. Repeated AfxOleInit calls add no further count, so one
// AfxOleTerm balances them all.
thread_local bool g_ole_started = false;
}

BOOL AfxOleInit() {
    if (g_ole_started) return TRUE;
    // S_FALSE, for a thread whose COM is already initialized, passes as success and still needs
    // its OleUninitialize.
    if (FAILED(OleInitialize(nullptr))) return FALSE;
    g_ole_started = true;
    return TRUE;
}

void AfxOleTerm(BOOL bJustRevoke) {
    if (!g_ole_started || bJustRevoke) return;
    g_ole_started = false;
    OleUninitialize();
}

// Owns its reference even when other merely borrows the object, hence TRUE instead of a copy of
// other's flag.
COleDispatchDriver::COleDispatchDriver(const COleDispatchDriver& other)
    : m_lpDispatch(other.m_lpDispatch), m_bAutoRelease(TRUE) {
    if (m_lpDispatch) m_lpDispatch->AddRef();
}

const COleDispatchDriver& COleDispatchDriver::operator=(const COleDispatchDriver& other) {
    if (this != &other) {
        // Taken before AttachDispatch releases the current object: both drivers may hold the same
        // one, and that release could otherwise destroy it.
        if (other.m_lpDispatch) other.m_lpDispatch->AddRef();
        AttachDispatch(other.m_lpDispatch, TRUE);
    }
    return *this;
}

BOOL COleDispatchDriver::CreateDispatch(REFCLSID clsid, COleException* pError) {
    LPUNKNOWN unk = nullptr;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk));
    LPDISPATCH disp = nullptr;
    if (SUCCEEDED(hr)) {
        // An object without IDispatch fails here; unk is released either way, since disp carries
        // its own reference. The driver keeps its current object until everything has succeeded.
        hr = unk->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp));
        unk->Release();
    }
    if (FAILED(hr)) {
        if (pError) pError->m_sc = hr;
        return FALSE;
    }
    AttachDispatch(disp, TRUE);
    return TRUE;
}

BOOL COleDispatchDriver::CreateDispatch(LPCTSTR lpszProgID, COleException* pError) {
    CLSID clsid{};
    HRESULT hr = lpszProgID ? CLSIDFromProgID(lpszProgID, &clsid) : E_INVALIDARG;
    if (FAILED(hr)) {
        if (pError) pError->m_sc = hr;
        return FALSE;
    }
    return CreateDispatch(clsid, pError);
}

// Adds no reference: with bAutoRelease the driver takes over the caller's. This holds even for the
// object already held, as the old reference is dropped first.
void COleDispatchDriver::AttachDispatch(LPDISPATCH lpDispatch, BOOL bAutoRelease) {
    ReleaseDispatch();
    m_lpDispatch = lpDispatch;
    m_bAutoRelease = bAutoRelease;
}

LPDISPATCH COleDispatchDriver::DetachDispatch() {
    LPDISPATCH d = m_lpDispatch;
    m_lpDispatch = nullptr;
    return d;
}

void COleDispatchDriver::ReleaseDispatch() {
    if (m_lpDispatch && m_bAutoRelease) m_lpDispatch->Release();
    // Cleared so that a later call or the destructor does not release again.
    m_lpDispatch = nullptr;
}

void COleDispatchDriver::InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                                      const BYTE* pbParamInfo, ...) {
    Args args;
    va_list ap;
    va_start(ap, pbParamInfo);
    try {
        args.add_all(pbParamInfo, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    invoke(m_lpDispatch, dwDispID, wFlags, vtRet, pvRet, args);
}

void COleDispatchDriver::GetProperty(DISPID dwDispID, VARTYPE vtProp, void* pvProp) const {
    Args none;
    invoke(m_lpDispatch, dwDispID, DISPATCH_PROPERTYGET, vtProp, pvProp, none);
}

void COleDispatchDriver::SetProperty(DISPID dwDispID, VARTYPE vtProp, ...) {
    Args args;
    va_list ap;
    va_start(ap, vtProp);
    try {
        args.add(vtProp, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    invoke(m_lpDispatch, dwDispID, DISPATCH_PROPERTYPUT, VT_EMPTY, nullptr, args);
}
