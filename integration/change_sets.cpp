/*
 * Serves two COM objects to automation clients. One keeps a tracker request and a view tag; each
 * read of its versions loads the request's change set afresh, resolves every entry to a version
 * object and gathers these in a new collection. The other is a plain list of IDispatch pointers
 * with one-based access and an enumerator. Init has to come before the versions are read, and
 * CreateChangeSet sees to that order.
 */
#include "change_sets.h"

#include "db.h"
#include "frame.h"

// ---- CChangeSet.

ITLVDChangeSetPtr CChangeSet::CreateChangeSet(IOAdEntity* request, const std::u16string& viewTag) {
    CTraceFunction trace("CChangeSet::CreateChangeSet", nullptr);
    CIntObject<CChangeSet>* object = nullptr;
    HRESULT hr = CIntObject<CChangeSet>::CreateInstance(&object);
    if (FAILED(hr)) _com_issue_error(hr);
    // The reference is taken before Init runs, so an exception while copying the view tag releases
    // the object.
    ITLVDChangeSetPtr hold(static_cast<ITLVDChangeSet*>(object));
    object->Init(request, viewTag);
    return hold;
}

void CChangeSet::Init(IOAdEntity* request, const std::u16string& viewTag) {
    CTraceFunction trace("CChangeSet::Init", this);
    m_request = request;
    m_viewTag = viewTag;
}

STDMETHODIMP CChangeSet::InterfaceSupportsErrorInfo(REFIID riid) {
    CTraceFunction trace("CChangeSet::InterfaceSupportsErrorInfo", this);
    return riid == IID_ITLVDChangeSet ? S_OK : S_FALSE;
}

STDMETHODIMP CChangeSet::get_Versions(IDispatch** pRetVal) {
    CTraceFunction trace("CChangeSet::get_Versions", this);
    BeginMethod();
    if (!pRetVal) return E_POINTER;
    *pRetVal = nullptr;
    return RunMethodWork(IDS_GENERIC_VERSIONS, [&] {
        CDbChangeSet changeSet(m_request, m_viewTag);
        IVDApplicationPtr app;
        IVDVersionsPtr versions;
        if (FAILED(app.CreateInstance(CLSID_Application, nullptr, CLSCTX_ALL)) || !app)
            throw CExceptionMsg(IDS_VERDANE_UNEXPECTED);
        try {
            versions = app->NewVersions_();
        } catch (const _com_error&) {
            throw CExceptionMsg(IDS_VERDANE_UNEXPECTED);
        }
        if (!versions) throw CExceptionMsg(IDS_VERDANE_UNEXPECTED);
        for (size_t i = 0; i < changeSet.Count(); ++i) {
            CDbVOBObject identity = changeSet.Item(i);
            IVDVersionPtr version;
            try {
                version = identity.GetVDVersionCoClass();
            } catch (const _com_error& e) {
                // These two codes go on unchanged; other failures become a message naming the
                // entry that could not be opened.
                if (e.Error() == E_OUTOFMEMORY || e.Error() == DISP_E_EXCEPTION) throw;
                // The VOB's name only makes the message easier to read. The family UUID stands in
                // when the lookup fails, which is why the inner catch is empty.
                std::u16string vobName = identity.m_familyUuid;
                try {
                    IVDApplicationPtr second(CLSID_Application, nullptr, CLSCTX_ALL);
                    IVDVOBPtr vob = second->GetVOB(_bstr_t(identity.m_familyUuid));
                    vobName = Text(vob->GetName());
                } catch (const _com_error&) {
                }
                throw CExceptionMsg(IDS_VERSION_INACCESSIBLE, DisplayNameOf(m_request), identity.m_name, identity.m_oid,
                                    vobName, Describe(e));
            }
            versions->Add_(version);
        }
        // Reached only after the whole loop, so a failure part-way leaves the caller's pointer
        // null. Detach hands the reference to the caller.
        IDispatchPtr out(versions);
        *pRetVal = out.Detach();
    });
}

// ---- CTLVDChangeSets.

STDMETHODIMP CTLVDChangeSets::InterfaceSupportsErrorInfo(REFIID riid) {
    return riid == IID_ITLVDChangeSets ? S_OK : S_FALSE;
}

STDMETHODIMP CTLVDChangeSets::get_Item(LONG index, IDispatch** pRetVal) {
    if (!pRetVal) return E_POINTER;
    *pRetVal = nullptr;
    // With three items, 1 to 3 pass and 3 reads m_items[2]. The size test alone would let 0
    // through, hence the test against 1.
    if (index < 1 || static_cast<size_t>(index) > m_items.size())
        return AtlReportError(CLSID_TLVDChangeSets, IDS_INDEX_RANGE, IID_ITLVDChangeSets, E_INVALIDARG,
                              _Module.GetResourceInstance());
    IDispatch* item = m_items[static_cast<size_t>(index - 1)].pdispVal;
    if (item) item->AddRef();
    *pRetVal = item;
    return S_OK;
}

STDMETHODIMP CTLVDChangeSets::Add(IDispatch* changeSet) {
    if (!changeSet) return E_POINTER;
    try {
        m_items.emplace_back(changeSet, true);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CTLVDChangeSets::get_Count(LONG* pRetVal) {
    if (!pRetVal) return E_POINTER;
    *pRetVal = static_cast<LONG>(m_items.size());
    return S_OK;
}

STDMETHODIMP CTLVDChangeSets::get__NewEnum(IUnknown** pRetVal) {
    if (!pRetVal) return E_POINTER;
    *pRetVal = nullptr;
    CComEnumVariant* e = nullptr;
    HRESULT hr = CComEnumVariant::CreateInstance(&e);
    if (FAILED(hr)) return hr;
    // These are bitwise copies that own no references. AtlFlagCopy makes the enumerator take its
    // own, so a later Add does not alter a running enumeration.
    std::vector<VARIANT> items(m_items.begin(), m_items.end());
    hr = e->Init(items.data(), items.data() + items.size(), nullptr, AtlFlagCopy);
    if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pRetVal));
    // No reference is held until QueryInterface succeeds, so a failed enumerator is deleted rather
    // than released.
    if (FAILED(hr)) delete e;
    return hr;
}
