/*
 * Links a version to its requests through hyperlinks and keeps the requests' change sets in step.
 * A hyperlink holds a record type in its from-text and a record id in its to-text: listing
 * resolves the pair to an entity through a session, while adding and removing compare it with the
 * entity's own names. CreateCrmRequestSet supplies the version that the other methods work on, so
 * it has to run first. The automation methods check their arguments, then do the work inside
 * RunMethodWork, which turns exceptions into HRESULTs.
 */
#include "request_set.h"

#include "db.h"
#include "frame.h"
#include "module.h"
#include "safearray.h"

namespace {

const ULONG kBatch = 50;

// Calls f(hyperlink) for every request hyperlink the collection enumerates,
// reading the enumerator 50 elements at a time. An element that is neither
// empty nor a hyperlink raises message 113.
template <class F>
void ForEachHyperlink(IVDHyperlinks* hyperlinks, F&& f) {
    IUnknownPtr unknown = hyperlinks->Get_NewEnum();
    IEnumVARIANTPtr items(unknown);
    if (!items) throw CExceptionMsg(IDS_VERDANE_UNEXPECTED);
    _variant_t batch[kBatch];
    for (;;) {
        // Next overwrites the elements without freeing them, so references left from the previous
        // batch must be released first.
        for (_variant_t& v : batch) v.Clear();
        ULONG fetched = 0;
        HRESULT hr = items->Next(kBatch, batch, &fetched);
        if (FAILED(hr)) _com_raise_error(hr);
        // Keeps the loop below inside the array whatever count the enumerator reports.
        if (fetched > kBatch) fetched = kBatch;
        for (ULONG i = 0; i < fetched; ++i) {
            const VARIANT& v = batch[i];
            if (v.vt == VT_EMPTY) continue;
            if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) throw CExceptionMsg(IDS_VERDANE_UNEXPECTED);
            IVDHyperlinkPtr link;
            // VT_DISPATCH and VT_UNKNOWN can share this path because IDispatch derives from
            // IUnknown and both pointers occupy the same union slot. A null pointer leaves link
            // null and raises the message below.
            if (v.punkVal) v.punkVal->QueryInterface(IID_IVDHyperlink, reinterpret_cast<void**>(&link));
            if (!link) throw CExceptionMsg(IDS_VERDANE_UNEXPECTED);
            f(link.GetInterfacePtr());
        }
        // S_FALSE means fewer elements than requested. 120 hyperlinks arrive as 50, 50 and 20, and
        // the short batch ends the loop; exactly 100 may need a third call that fetches 0.
        if (fetched == 0 || hr == S_FALSE) break;
    }
}

// The session of a RequestList argument: null for none, E_INVALIDARG for a
// value that is no Tracklow session.
HRESULT SessionArgument(const VARIANT& arg, IOAdSessionPtr& session) {
    const VARIANT* v = &arg;
    // Script callers often pass a variable as a reference to a variant; one such level is
    // unwrapped before the type is examined.
    if (v->vt == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    VARTYPE vt = v->vt;
    // An omitted optional argument arrives as VT_ERROR with DISP_E_PARAMNOTFOUND and counts as no
    // session, like empty and null.
    if (vt == VT_EMPTY || vt == VT_NULL || (vt == VT_ERROR && v->scode == DISP_E_PARAMNOTFOUND)) return S_OK;
    IUnknown* object = nullptr;
    if (vt == VT_DISPATCH || vt == VT_UNKNOWN) object = v->punkVal;
    else if ((vt == (VT_BYREF | VT_DISPATCH) || vt == (VT_BYREF | VT_UNKNOWN)) && v->ppunkVal) object = *v->ppunkVal;
    else return E_INVALIDARG;
    if (!object) return S_OK;
    IOAdSession* s = nullptr;
    if (FAILED(object->QueryInterface(IID_IOAdSession, reinterpret_cast<void**>(&s))) || !s) return E_INVALIDARG;
    // Attach takes over the reference that QueryInterface added; a plain assignment would add
    // another and leak one.
    session.Attach(s);
    return S_OK;
}

// Logs on through Tracklow's login library with every argument omitted.
IOAdSessionPtr LogOn() {
    ILoginPtr login;
    HRESULT hr = login.CreateInstance(CLSID_Login, nullptr,
                                      CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER |
                                          CLSCTX_REMOTE_SERVER);
    if (FAILED(hr) || !login) throw CExceptionMsg(IDS_TRACKLOW_UNEXPECTED);
    try {
        _variant_t m = Missing();
        ILogonResultPtr result = login->Logon_(m, m, m, m, m, m, m, m);
        if (!result) throw CExceptionMsg(IDS_LOGON);
        IOAdSessionPtr session = result->GetSession();
        if (!session) throw CExceptionMsg(IDS_LOGON);
        return session;
    } catch (const _com_error& e) {
        // These two codes travel on unchanged so that OutsideFailure can keep them and the outside
        // description. Other codes become the logon message.
        if (e.Error() == E_OUTOFMEMORY || e.Error() == DISP_E_EXCEPTION) throw;
        throw CExceptionMsg(IDS_LOGON);
    }
}

}  // namespace

ICrmRequestSetPtr CCrmRequestSet::CreateCrmRequestSet(IVDVersion* version) {
    CTraceFunction trace("CCrmRequestSet::CreateCrmRequestSet", nullptr);
    CIntObject<CCrmRequestSet>* object = nullptr;
    HRESULT hr = CIntObject<CCrmRequestSet>::CreateInstance(&object);
    if (FAILED(hr)) _com_issue_error(hr);
    // The new object has a count of 0, so this pointer takes the first reference and frees the
    // object if a later step throws.
    ICrmRequestSetPtr hold(static_cast<ICrmRequestSet*>(object));
    object->Init(version);
    return hold;
}

void CCrmRequestSet::Init(IVDVersion* version) {
    CTraceFunction trace("CCrmRequestSet::Init", this);
    m_version = version;
}

STDMETHODIMP CCrmRequestSet::InterfaceSupportsErrorInfo(REFIID riid) {
    CTraceFunction trace("CCrmRequestSet::InterfaceSupportsErrorInfo", this);
    return riid == IID_ICrmRequestSet ? S_OK : S_FALSE;
}

// Asks only for hyperlinks of the module's request type. A failure becomes a CExceptionMsg, which
// callers' _com_error handlers don't catch, so its message survives.
IVDHyperlinksPtr CCrmRequestSet::RequestHyperlinks() {
    try {
        _variant_t type(g_hlinkTypeName);
        return m_version->GetHyperlinks(type);
    } catch (const _com_error& e) {
        throw CExceptionMsg(OutsideCode(e), IDS_ENUM_HLINKS, g_hlinkTypeName, VersionName(m_version), Describe(e));
    }
}

IOAdEntityPtr CCrmRequestSet::LookupRequestEntity(IVDHyperlink* hyperlink, IOAdSession* session) {
    // Declared outside both try blocks so that the second handler can name the record that was not
    // found. Failing to read the hyperlink and failing to find the entity raise different
    // messages.
    std::u16string type, id;
    try {
        type = Text(hyperlink->GetFromText());
        id = Text(hyperlink->GetToText());
    } catch (const _com_error& e) {
        if (e.Error() == E_OUTOFMEMORY) throw;
        throw CExceptionMsg(E_FAIL, IDS_VERDANE_UNEXPECTED);
    }
    try {
        return session->GetEntity_(_bstr_t(type), _bstr_t(id));
    } catch (const _com_error& e) {
        throw CExceptionMsg(OutsideCode(e), IDS_ENTITY_MISSING, type, id, DatabaseNameOf(session), Describe(e));
    }
}

STDMETHODIMP CCrmRequestSet::get_RequestList(VARIANT session, VARIANT* pRetVal) {
    CTraceFunction trace("CCrmRequestSet::get_RequestList", this);
    BeginMethod();
    if (!pRetVal) return E_POINTER;
    IOAdSessionPtr given;
    if (FAILED(SessionArgument(session, given))) return E_INVALIDARG;
    // Sets VT_EMPTY without freeing earlier contents, as an output argument may be uninitialised.
    VariantInit(pRetVal);
    return RunMethodWork(IDS_GENERIC_REQUEST_LIST, [&] {
        IVDHyperlinksPtr hyperlinks = RequestHyperlinks();
        // A session logged on here lives until the list is complete.
        IOAdSessionPtr use = given ? given : LogOn();
        VariantArrayBuilder list(kBatch, 0);
        ForEachHyperlink(hyperlinks, [&](IVDHyperlink* link) {
            IOAdEntityPtr entity = LookupRequestEntity(link, use);
            _variant_t element(static_cast<IDispatch*>(entity.GetInterfacePtr()));
            Stored(list.Append(element));
        });
        // The result is written only after every hyperlink has been resolved, so a failure midway
        // leaves it empty and no partial list is returned.
        if (SAFEARRAY* a = list.Detach()) {
            pRetVal->vt = VT_ARRAY | VT_VARIANT;
            pRetVal->parray = a;
        }
    });
}

// Both texts must match exactly, case included: the to-text with the display name and the
// from-text with the record type. Outside errors are left to the callers, which add their own
// message.
bool CCrmRequestSet::IsAssociated(IOAdEntity* entity, IVDHyperlink* hyperlink) {
    CTraceFunction trace("CCrmRequestSet::IsAssociated", this);
    if (Text(hyperlink->GetToText()) != Text(entity->GetDisplayName_())) return false;
    return Text(hyperlink->GetFromText()) == Text(entity->GetEntityDefName_());
}

bool CCrmRequestSet::HasAssociation(IOAdEntity* entity) {
    CTraceFunction trace("CCrmRequestSet::HasAssociation", this);
    IVDHyperlinksPtr hyperlinks = RequestHyperlinks();
    try {
        bool found = false;
        ForEachHyperlink(hyperlinks, [&](IVDHyperlink* link) {
            // The enumeration has no early exit. After a match the remaining hyperlinks are still
            // fetched and checked for kind, but no longer compared.
            if (!found && IsAssociated(entity, link)) found = true;
        });
        return found;
    } catch (const _com_error& e) {
        throw CExceptionMsg(OutsideCode(e), IDS_ENUM_HLINKS, g_hlinkTypeName, VersionName(m_version), Describe(e));
    }
}

void CCrmRequestSet::AssociateRequest(IOAdEntity* entity) {
    CTraceFunction trace("CCrmRequestSet::AssociateRequest", this);
    try {
        IVDVOBPtr vob = m_version->GetVOB();
        _variant_t flags(0L);
        // Looked up before the association test, so an unavailable hyperlink type is reported even
        // when the request is already linked.
        IVDHyperlinkTypePtr type = vob->GetHyperlinkType(_bstr_t(g_hlinkTypeName), flags);
        // Keeps the operation repeatable: a request that is already linked gets no second
        // hyperlink.
        if (HasAssociation(entity)) return;
        _variant_t none;
        // Passes the same two names that IsAssociated compares; changing one side alone would stop
        // existing links from being recognised.
        type->Apply_(m_version, entity->GetEntityDefName_(), none, entity->GetDisplayName_(), 1, _bstr_t(u""));
    } catch (const _com_error& e) {
        throw CExceptionMsg(OutsideCode(e), IDS_ASSOCIATE, DisplayNameOf(entity), VersionName(m_version), Describe(e));
    }
}

// Removes every matching hyperlink, not just the first. A failed removal stops the loop, and
// hyperlinks removed before it stay removed.
void CCrmRequestSet::RemoveAssociatedHlinks(IOAdEntity* entity) {
    CTraceFunction trace("CCrmRequestSet::RemoveAssociatedHlinks", this);
    IVDHyperlinksPtr hyperlinks = RequestHyperlinks();
    try {
        ForEachHyperlink(hyperlinks, [&](IVDHyperlink* link) {
            if (!IsAssociated(entity, link)) return;
            try {
                link->Remove_(_bstr_t(u""));
            } catch (const _com_error& e) {
                std::u16string name;
                // The name serves the message only. If reading it fails too, it stays empty and
                // the original removal error is still the one reported.
                try {
                    name = Text(link->GetName());
                } catch (const _com_error&) {
                }
                // Being a CExceptionMsg, this passes the outer handler untouched; that handler
                // covers failures of the enumeration and of the comparison.
                throw CExceptionMsg(OutsideCode(e), IDS_REMOVE_HLINK, name, VersionName(m_version), Describe(e));
            }
        });
    } catch (const _com_error& e) {
        throw CExceptionMsg(OutsideCode(e), IDS_REMOVE_HLINKS, DisplayNameOf(entity), VersionName(m_version),
                            Describe(e));
    }
}

STDMETHODIMP CCrmRequestSet::AddRequest(IDispatch* entity, BSTR pathName, BSTR viewTag) {
    CTraceFunction trace("CCrmRequestSet::AddRequest", this);
    BeginMethod();
    if (!entity) return E_POINTER;
    if (!viewTag || !pathName) return E_INVALIDARG;
    IOAdEntityPtr request(entity);
    if (!request) return E_INVALIDARG;
    return RunMethodWork(IDS_GENERIC_ADD, [&] {
        // The explicit length keeps any null characters embedded in the BSTR.
        std::u16string tag(viewTag, SysStringLen(viewTag));
        std::u16string path(pathName, SysStringLen(pathName));
        // Only the version's own entries are looked up, whatever the list's length.
        CDbChangeSet changeSet(request, tag, CDbChangeSet::LookUpEntries);
        // Runs after the change-set object is built, so a failure there creates no hyperlink.
        // Repeating the call after a failed Add is harmless here, since an existing association is
        // detected.
        AssociateRequest(request);
        CDbVOBObject identity(m_version);
        changeSet.Add(identity, path);
    });
}

STDMETHODIMP CCrmRequestSet::RemoveRequest(IDispatch* entity, BSTR viewTag) {
    CTraceFunction trace("CCrmRequestSet::RemoveRequest", this);
    BeginMethod();
    if (!entity || !viewTag) return E_POINTER;
    return RunMethodWork(IDS_GENERIC_REMOVE, [&] {
        // An object of another kind fails as an outside error.
        IOAdEntityPtr request(entity);
        // E_NOINTERFACE is not one of the codes that OutsideFailure passes through, so the caller
        // gets E_UNEXPECTED with the generic remove message, whereas AddRequest answers
        // E_INVALIDARG.
        if (!request) _com_issue_error(E_NOINTERFACE);
        std::u16string tag(viewTag, SysStringLen(viewTag));
        CDbChangeSet changeSet(request, tag);
        // The hyperlinks go first and the change-set entry second, so an error while removing
        // links leaves the entry in place.
        RemoveAssociatedHlinks(request);
        CDbVOBObject identity(m_version);
        changeSet.Remove(identity);
    });
}
