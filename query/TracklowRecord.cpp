/*
 * Reads records from the tracker through OLE automation, over one session that is logged on at
 * first need and then shared by all records. A new CTracklowRecord at once counts the versions in
 * its change set, while other fields are fetched on each request. Each lookup goes from session to
 * record to field to value. Automation errors are caught here and become -1 or an empty text. OLE
 * must be initialized before the first record is made, and the session released before OLE closes.
 */
#include "TracklowRecord.h"

#include "resource.h"

namespace {

// Dispatch ids of the tracker's automation server.
constexpr DISPID kApplicationLogon = 2;
constexpr DISPID kLogonSession = 3;
constexpr DISPID kSessionGetEntity = 12;
constexpr DISPID kEntityGetFieldValue = 29;
constexpr DISPID kFieldGetValue = 7;
constexpr DISPID kFieldGetValueAsList = 8;

// Owned here; callers of GetTrackerSession borrow it and must not delete it.
COleDispatchDriver* g_pSession = nullptr;

// A record of the session by record type and record id.
LPDISPATCH GetEntity(COleDispatchDriver& session, LPCTSTR type, LPCTSTR id) {
    static BYTE params[] = VTS_BSTR VTS_BSTR;
    LPDISPATCH entity = nullptr;
    session.InvokeHelper(kSessionGetEntity, DISPATCH_METHOD, VT_DISPATCH, &entity, params, type, id);
    // A null answer becomes an exception, so callers handle a missing record and a failed call in
    // the same catch. The reference returned belongs to the caller, who hands it to a
    // COleDispatchDriver.
    if (!entity) AfxThrowOleException(E_POINTER);
    return entity;
}

// The value object of one field of a record.
LPDISPATCH GetField(COleDispatchDriver& entity, LPCTSTR name) {
    static BYTE params[] = VTS_BSTR;
    LPDISPATCH field = nullptr;
    entity.InvokeHelper(kEntityGetFieldValue, DISPATCH_METHOD, VT_DISPATCH, &field, params, name);
    if (!field) AfxThrowOleException(E_POINTER);
    return field;
}

CString GetValueText(COleDispatchDriver& field) {
    BSTR text = nullptr;
    field.InvokeHelper(kFieldGetValue, DISPATCH_METHOD, VT_BSTR, &text, nullptr);
    // A BSTR carries its own length, so a text with embedded nulls is copied whole. A null BSTR
    // means an empty text.
    CString s = text ? CString(text, static_cast<int>(SysStringLen(text))) : CString();
    SysFreeString(text);
    return s;
}

}  // namespace

// Only clears the pointer and releases nothing, so it belongs before the first logon;
// ReleaseTrackerSession is the one that frees.
void ResetTrackerSession() { g_pSession = nullptr; }

// Answers null after a message when the tracker cannot be started or gives no session. Failures
// are not remembered, so the next call tries again.
COleDispatchDriver* GetTrackerSession() {
    if (g_pSession) return g_pSession;

    COleDispatchDriver app;
    if (!app.CreateDispatch(u"Tracklow.Application2")) {
        AfxMessageBox(IDS_NO_TRACKLOW, MB_OK);
        return nullptr;
    }
    // The application name, then seven empty arguments.
    static BYTE params[] = VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT VTS_VARIANT
        VTS_VARIANT;
    VARIANT name;
    VariantInit(&name);
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(u"TLQuery");
    VARIANT empty;
    VariantInit(&empty);
    LPDISPATCH logon = nullptr;
    try {
        app.InvokeHelper(kApplicationLogon, DISPATCH_METHOD, VT_DISPATCH, &logon, params, &name, &empty, &empty,
                         &empty, &empty, &empty, &empty, &empty);
    } catch (CException* e) {
        // A refused logon yields no session, as an empty answer does.
        e->Delete();
        logon = nullptr;
    }
    // Reached after a refused logon too, so the name's BSTR is freed on both paths.
    VariantClear(&name);
    if (!logon) {
        AfxMessageBox(IDS_NO_SESSION, MB_OK);
        return nullptr;
    }
    // The driver takes over the logon reference and releases it on return; only the session is
    // kept.
    COleDispatchDriver logonDriver(logon);
    LPDISPATCH session = nullptr;
    // This call may throw outside the try above; CountChangeSetVersions and GetFieldValue call
    // this function inside their own try blocks.
    logonDriver.GetProperty(kLogonSession, VT_DISPATCH, &session);
    if (!session) {
        AfxMessageBox(IDS_NO_SESSION, MB_OK);
        return nullptr;
    }
    g_pSession = new COleDispatchDriver(session);
    return g_pSession;
}

void ReleaseTrackerSession() {
    if (!g_pSession) return;
    g_pSession->ReleaseDispatch();
    delete g_pSession;
    g_pSession = nullptr;
}

// Answers the number of elements, 0 for an empty variant and -1 for anything but a one-dimensional
// array of variants.
LONG ChangeSetListSize(const VARIANT& list) {
    if (list.vt == VT_EMPTY) return 0;
    if (list.vt != (VT_ARRAY | VT_VARIANT) || !list.parray || SafeArrayGetDim(list.parray) != 1) return -1;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(list.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(list.parray, 1, &upper)))
        return -1;
    // Both bounds are inclusive: 0 and 2 give 3 elements, while 0 and -1 give 0.
    return upper - lower + 1;
}

// Constructing a record calls the tracker, so it can take time and show a logon message. The type
// and id are set first because the count needs them.
CTracklowRecord::CTracklowRecord(LPCTSTR recordType, LPCTSTR recordId)
    : m_strRecordType(recordType), m_strRecordId(recordId) {
    CountChangeSetVersions();
}

CTracklowRecord::~CTracklowRecord() = default;

void CTracklowRecord::CountChangeSetVersions() {
    // Set first, so that a missing session or an exception leaves the size marked as unknown.
    m_nChangeSetSize = -1;
    try {
        COleDispatchDriver* session = GetTrackerSession();
        if (!session) return;
        COleDispatchDriver record(GetEntity(*session, m_strRecordType, m_strRecordId));
        COleDispatchDriver reference(GetField(record, u"vd_change_set"));
        const CString changeSetId = GetValueText(reference);
        // A record without a change set has a known size of 0, unlike a failed lookup.
        if (changeSetId.IsEmpty()) {
            m_nChangeSetSize = 0;
            return;
        }
        // The field holds only the change set's id, so the change set is fetched as a record of
        // its own.
        COleDispatchDriver changeSet(GetEntity(*session, u"vd_change_set", changeSetId));
        COleDispatchDriver objects(GetField(changeSet, u"objects"));
        VARIANT list;
        VariantInit(&list);
        objects.InvokeHelper(kFieldGetValueAsList, DISPATCH_METHOD, VT_VARIANT, &list, nullptr);
        m_nChangeSetSize = ChangeSetListSize(list);
        // Frees the array with its elements, hence only after they were counted.
        VariantClear(&list);
    } catch (CException* e) {
        e->Delete();
    }
}

// Asks the tracker on each call and keeps nothing. An empty result can mean an empty field, no
// session or a failed lookup.
CString CTracklowRecord::GetFieldValue(LPCTSTR fieldName) const {
    try {
        COleDispatchDriver* session = GetTrackerSession();
        if (!session) return CString();
        COleDispatchDriver record(GetEntity(*session, m_strRecordType, m_strRecordId));
        COleDispatchDriver field(GetField(record, fieldName));
        return GetValueText(field);
    } catch (CException* e) {
        e->Delete();
    }
    return CString();
}
