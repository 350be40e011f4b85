/*
 * Gives automation clients the request set of a version, the change set of a request, and the
 * change sets of all requests linked to a version. The getters check their arguments and convert
 * them to typed interfaces first, then run the throwing work inside RunMethodWork, which turns
 * exceptions into HRESULTs. get_ChangeSets chains the other steps: request set, request list, then
 * one change set for each entity.
 */
#include "integration_object.h"

#include "change_sets.h"
#include "frame.h"
#include "request_set.h"
#include "safearray.h"

HRESULT WINAPI CTLVDIntegration::UpdateRegistry(BOOL bRegister) {
    // The pair of nulls ends the map, which is passed without a count.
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
    IVDVersionPtr v(version);
    if (!v) return E_INVALIDARG;
    *pRetVal = nullptr;
    // Detach hands the reference to the caller without releasing it.
    return RunMethodWork(IDS_GENERIC_REQUEST_SET, [&] { *pRetVal = CCrmRequestSet::CreateCrmRequestSet(v).Detach(); });
}

STDMETHODIMP CTLVDIntegration::get_ChangeSet(IDispatch* entity, BSTR viewTag, ITLVDChangeSet** pRetVal) {
    CTraceFunction trace("CTLVDIntegration::get_ChangeSet", this);
    BeginMethod();
    if (!pRetVal || !entity) return E_POINTER;
    if (!viewTag) return E_INVALIDARG;
    IOAdEntityPtr request(entity);
    if (!request) return E_INVALIDARG;
    *pRetVal = nullptr;
    return RunMethodWork(IDS_GENERIC_CHANGE_SET, [&] {
        *pRetVal = CChangeSet::CreateChangeSet(request, std::u16string(viewTag, SysStringLen(viewTag))).Detach();
    });
}

STDMETHODIMP CTLVDIntegration::get_ChangeSets(IDispatch* version, BSTR viewTag, ITLVDChangeSets** pRetVal) {
    CTraceFunction trace("CTLVDIntegration::get_ChangeSets", this);
    BeginMethod();
    if (!pRetVal || !version) return E_POINTER;
    IVDVersionPtr v(version);
    if (!viewTag || !v) return E_INVALIDARG;
    *pRetVal = nullptr;

    // The request set and its list through this object's own interfaces;
    // their failures pass through with their error info.
    ICrmRequestSetPtr requests;
    HRESULT hr = static_cast<ITLVDIntegration*>(this)->get_RequestSet(version, &requests);
    if (FAILED(hr)) return hr;
    _variant_t list;
    // With the session omitted, the request set logs on to Tracklow itself.
    hr = requests->get_RequestList(Missing(), &list);
    if (FAILED(hr)) return hr;
    CIntObject<CTLVDChangeSets>* collection = nullptr;
    hr = CIntObject<CTLVDChangeSets>::CreateInstance(&collection);
    if (FAILED(hr)) return hr;
    // The new object has a count of 0; this takes the first reference, so the early returns below
    // also destroy it.
    ITLVDChangeSetsPtr hold(static_cast<ITLVDChangeSets*>(collection));

    hr = RunMethodWork(IDS_GENERIC_CHANGE_SETS, [&] {
        // A list that is no variant array, such as the empty variant of a version without
        // requests, leaves the collection empty and the call still succeeds.
        if (list.vt != (VT_ARRAY | VT_VARIANT)) return;
        std::u16string tag(viewTag, SysStringLen(viewTag));
        SafeArrayReader reader(list.parray);
        for (ULONG i = 0; i < reader.Count(); ++i) {
            IOAdEntityPtr entity(reader.At<VARIANT>(i));
            // OutsideFailure turns this code into E_UNEXPECTED with the generic change-sets
            // message.
            if (!entity) _com_issue_error(E_NOINTERFACE);
            ITLVDChangeSetPtr changeSet = CChangeSet::CreateChangeSet(entity, tag);
            HRESULT added = hold->Add(changeSet);
            if (FAILED(added)) _com_issue_error(added);
        }
    });
    // One failing request discards the whole collection, and the caller's pointer stays null.
    if (FAILED(hr)) return hr;
    *pRetVal = hold.Detach();
    return S_OK;
}
