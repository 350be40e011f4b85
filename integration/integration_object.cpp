#include "integration_object.h"

#include "frame.h"

HRESULT WINAPI CTLVDIntegration::UpdateRegistry(BOOL bRegister) {
    _ATL_REGMAP_ENTRY entries[] = {{u"VERSION", u"1.0"},
                                   {u"PROGID", u"TLVDIntegration.TLVDIntegration"},
                                   {u"PROGIDVERSION", u"1"},
                                   {nullptr, nullptr}};
    return _Module.UpdateRegistryFromResource(101, bRegister, entries);
}

STDMETHODIMP CTLVDIntegration::InterfaceSupportsErrorInfo(REFIID riid) {
    CTraceFunction trace("CTLVDIntegration::InterfaceSupportsErrorInfo", this);
    return riid == IID_ITLVDIntegration || riid == IID_ITLVDChangeSetProvider ? S_OK : S_FALSE;
}

STDMETHODIMP CTLVDIntegration::get_RequestSet(IDispatch* version, ICrmRequestSet** pRetVal) {
    CTraceFunction trace("CTLVDIntegration::get_RequestSet", this);
    BeginMethod();
    if (!pRetVal || !version) return E_POINTER;
    *pRetVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTLVDIntegration::get_ChangeSet(IDispatch* entity, BSTR viewTag, ITLVDChangeSet** pRetVal) {
    CTraceFunction trace("CTLVDIntegration::get_ChangeSet", this);
    BeginMethod();
    if (!pRetVal || !entity) return E_POINTER;
    if (!viewTag) return E_INVALIDARG;
    *pRetVal = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP CTLVDIntegration::get_ChangeSets(IDispatch* version, BSTR viewTag, ITLVDChangeSets** pRetVal) {
    CTraceFunction trace("CTLVDIntegration::get_ChangeSets", this);
    BeginMethod();
    if (!pRetVal || !version) return E_POINTER;
    if (!viewTag) return E_INVALIDARG;
    *pRetVal = nullptr;
    return E_NOTIMPL;
}
