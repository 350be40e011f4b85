#include "TracklowRecord.h"

#include "Messages.h"
#include "resource.h"

namespace {

// Dispatch ids of the tracker's automation server.
constexpr DISPID kApplicationLogon = 2;
constexpr DISPID kLogonSession = 3;
constexpr DISPID kSessionGetEntity = 12;
constexpr DISPID kEntityGetFieldValue = 29;
constexpr DISPID kFieldGetValue = 7;
constexpr DISPID kFieldGetValueAsList = 8;

COleDispatchDriver* g_pSession = nullptr;

// A record of the session by record type and record id.
LPDISPATCH GetEntity(COleDispatchDriver& session, const std::u16string& type, const std::u16string& id) {
    static BYTE params[] = VTS_BSTR VTS_BSTR;
    LPDISPATCH entity = nullptr;
    session.InvokeHelper(kSessionGetEntity, DISPATCH_METHOD, VT_DISPATCH, &entity, params, type.c_str(), id.c_str());
    if (!entity) AfxThrowOleException(E_POINTER);
    return entity;
}

// The value object of one field of a record.
LPDISPATCH GetField(COleDispatchDriver& entity, const std::u16string& name) {
    static BYTE params[] = VTS_BSTR;
    LPDISPATCH field = nullptr;
    entity.InvokeHelper(kEntityGetFieldValue, DISPATCH_METHOD, VT_DISPATCH, &field, params, name.c_str());
    if (!field) AfxThrowOleException(E_POINTER);
    return field;
}

std::u16string GetValueText(COleDispatchDriver& field) {
    BSTR text = nullptr;
    field.InvokeHelper(kFieldGetValue, DISPATCH_METHOD, VT_BSTR, &text, nullptr);
    std::u16string s = text ? std::u16string(text, SysStringLen(text)) : std::u16string();
    SysFreeString(text);
    return s;
}

}  // namespace

void ResetTrackerSession() { g_pSession = nullptr; }

COleDispatchDriver* GetTrackerSession() {
    if (g_pSession) return g_pSession;

    COleDispatchDriver app;
    if (!app.CreateDispatch(u"Tracklow.Application2")) {
        ShowMessage(IDS_NO_TRACKLOW);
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
    } catch (COleDispatchException* e) {
        // A refused logon yields no session, as an empty answer does.
        e->Delete();
        logon = nullptr;
    } catch (COleException* e) {
        e->Delete();
        logon = nullptr;
    }
    VariantClear(&name);
    if (!logon) {
        ShowMessage(IDS_NO_SESSION);
        return nullptr;
    }
    COleDispatchDriver logonDriver(logon);
    LPDISPATCH session = nullptr;
    logonDriver.GetProperty(kLogonSession, VT_DISPATCH, &session);
    if (!session) {
        ShowMessage(IDS_NO_SESSION);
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

LONG ChangeSetListSize(const VARIANT& list) {
    if (list.vt == VT_EMPTY) return 0;
    if (list.vt != (VT_ARRAY | VT_VARIANT) || !list.parray || SafeArrayGetDim(list.parray) != 1) return -1;
    LONG lower = 0, upper = -1;
    if (FAILED(SafeArrayGetLBound(list.parray, 1, &lower)) || FAILED(SafeArrayGetUBound(list.parray, 1, &upper)))
        return -1;
    return upper - lower + 1;
}

CTracklowRecord::CTracklowRecord(const std::u16string& recordType, const std::u16string& recordId)
    : m_strRecordType(recordType), m_strRecordId(recordId) {
    CountChangeSetVersions();
}

CTracklowRecord::~CTracklowRecord() = default;

void CTracklowRecord::CountChangeSetVersions() {
    m_nChangeSetSize = -1;
    try {
        COleDispatchDriver* session = GetTrackerSession();
        if (!session) return;
        COleDispatchDriver record(GetEntity(*session, m_strRecordType, m_strRecordId));
        COleDispatchDriver reference(GetField(record, u"vd_change_set"));
        const std::u16string changeSetId = GetValueText(reference);
        if (changeSetId.empty()) {
            m_nChangeSetSize = 0;
            return;
        }
        COleDispatchDriver changeSet(GetEntity(*session, u"vd_change_set", changeSetId));
        COleDispatchDriver objects(GetField(changeSet, u"objects"));
        VARIANT list;
        VariantInit(&list);
        objects.InvokeHelper(kFieldGetValueAsList, DISPATCH_METHOD, VT_VARIANT, &list, nullptr);
        m_nChangeSetSize = ChangeSetListSize(list);
        VariantClear(&list);
    } catch (COleDispatchException* e) {
        e->Delete();
    } catch (COleException* e) {
        e->Delete();
    }
}

std::u16string CTracklowRecord::GetFieldValue(const std::u16string& fieldName) const {
    try {
        COleDispatchDriver* session = GetTrackerSession();
        if (!session) return {};
        COleDispatchDriver record(GetEntity(*session, m_strRecordType, m_strRecordId));
        COleDispatchDriver field(GetField(record, fieldName));
        return GetValueText(field);
    } catch (COleDispatchException* e) {
        e->Delete();
    } catch (COleException* e) {
        e->Delete();
    }
    return {};
}
