/*
 * Reads and edits the change set of a tracker request, a record that lists the versions of
 * versioned objects. CDbChangeSet finds the record through a field of the request, holds its list
 * in a CDbEntryList and turns entries into CDbVOBObject values, which are matched by family UUID
 * and OID. Changes go through CDbModifyEntity, which reverts an open edit unless it is committed.
 * The list is read when it is needed: Add and Remove mark it stale, and the next access reads it
 * again. Tracker errors arrive as _com_error and are mostly turned into CExceptionMsg with a
 * message id.
 */
#include "db.h"

#include "errors.h"
#include "frame.h"
#include "safearray.h"
#include "trace.h"

#include <algorithm>
#include <stdexcept>

// ---- Texts for messages.

std::u16string VersionName(IVDVersion* version) {
    // These three helpers supply texts for error messages and are called while another error is
    // being handled. A COM failure here gives an empty name, so it can't replace the error being
    // reported.
    try {
        return version ? Text(version->GetExtendedPath()) : std::u16string();
    } catch (const _com_error&) {
        return std::u16string();
    }
}

std::u16string DisplayNameOf(IOAdEntity* entity) {
    try {
        return entity ? Text(entity->GetDisplayName_()) : std::u16string();
    } catch (const _com_error&) {
        return std::u16string();
    }
}

std::u16string DatabaseNameOf(IOAdSession* session) {
    try {
        if (!session) return std::u16string();
        IOAdDatabaseDescPtr db = session->GetSessionDatabase_();
        return db ? Text(db->GetDatabaseName_()) : std::u16string();
    } catch (const _com_error&) {
        return std::u16string();
    }
}

// ---- CDbNames.

CDbNames::CDbNames()
    : m_changeSetEntity(u"vd_change_set"),
      m_vobObjectEntity(u"vd_vob_object"),
      m_changeSetField(u"vd_change_set"),
      m_lastNameField(u"name"),
      m_objectsField(u"objects"),
      m_objectOidField(u"object_oid"),
      m_vobUuidField(u"vob_family_uuid"),
      m_addAction(u"Add"),
      m_removeAction(u"Remove"),
      m_defectModifyAction(u"modify"),
      m_vobObjectModifyAction(u"Modify") {}

// The getter's name is pasted into the trace text, so a traced call shows the method it came from.
// The text is returned by value and doesn't depend on the CDbNames object, which callers create as
// a local.
#define TLVD_DBNAMES_GETTER(getter, member)              \
    std::u16string CDbNames::getter() const {            \
        CTraceFunction trace("CDbNames::" #getter, this); \
        return member;                                   \
    }
TLVD_DBNAMES_GETTER(GetChangeSetEntityName, m_changeSetEntity)
TLVD_DBNAMES_GETTER(GetVOBObjectEntityName, m_vobObjectEntity)
TLVD_DBNAMES_GETTER(GetChangeSetFieldName, m_changeSetField)
TLVD_DBNAMES_GETTER(GetLastNameFieldName, m_lastNameField)
TLVD_DBNAMES_GETTER(GetObjectLastFieldName, m_objectsField)
TLVD_DBNAMES_GETTER(GetObjectOIDFieldName, m_objectOidField)
TLVD_DBNAMES_GETTER(GetVOBUUIDFieldName, m_vobUuidField)
TLVD_DBNAMES_GETTER(GetChangeSetAddActionName, m_addAction)
TLVD_DBNAMES_GETTER(GetChangeSetRemoveActionName, m_removeAction)
TLVD_DBNAMES_GETTER(GetDefectModifyActionName, m_defectModifyAction)
TLVD_DBNAMES_GETTER(GetVOBObejctModifyActionName, m_vobObjectModifyAction)
#undef TLVD_DBNAMES_GETTER

// ---- CDbVOBObject.

CDbVOBObject::CDbVOBObject(IVDVersion* version) {
    CTraceFunction trace("CDbVOBObject::CDbVOBObject", this);
    // Only the identity is read. The name and the view tag stay empty, which is enough for
    // comparing but leaves GetVDVersionCoClass without a view tag.
    m_familyUuid = Text(version->GetFamilyUUID());
    m_oid = Text(version->GetOID());
}

CDbVOBObject::CDbVOBObject(std::u16string familyUuid, std::u16string oid, std::u16string name, std::u16string viewTag)
    : m_familyUuid(std::move(familyUuid)), m_oid(std::move(oid)), m_name(std::move(name)), m_viewTag(std::move(viewTag)) {}

bool CDbVOBObject::operator==(const CDbVOBObject& other) const {
    // The name and the view tag are left out on purpose of matching: a version whose path has
    // changed is still the same version, which is how Add finds a record to rename.
    return m_familyUuid == other.m_familyUuid && m_oid == other.m_oid;
}

IVDVersionPtr CDbVOBObject::GetVDVersionCoClass() const {
    CTraceFunction trace("CDbVOBObject::GetVDVersionCoClass", this);
    IVDApplicationPtr app;
    // Creation can fail with an error code or leave a null pointer, and both are refused before
    // the pointer is used.
    if (FAILED(app.CreateInstance(CLSID_Application, nullptr, CLSCTX_ALL)) || !app) throw CExceptionMsg(IDS_VERDANE_UNEXPECTED);
    StringArrayBuilder ids(100, 0);
    // The order is the identifier's layout: family UUID, OID, view tag. The name is not part of
    // it.
    for (const std::u16string& s : {m_familyUuid, m_oid, m_viewTag}) {
        // The local holds the string for the whole Append call.
        _bstr_t b(s);
        Stored(ids.Append(b.GetBSTR()));
    }
    _variant_t id;
    Stored(ids.ToVariant(&id));
    return app->GetVersion(id);
}

// ---- CDbModifyEntity.

CDbModifyEntity::CDbModifyEntity(IOAdEntity* record) : m_record(record) {}

CDbModifyEntity::~CDbModifyEntity() {
    CTraceFunction trace("CDbModifyEntity::~CDbModifyEntity", this);
    // An edit still open here was not committed, for instance because an exception is passing
    // through, and is reverted. CommitChanges and AbortChanges clear the record, so nothing
    // happens after them.
    if (m_record) AbortChanges();
}

void CDbModifyEntity::BeginChanges(IOAdEntity* record, const std::u16string& action) {
    CTraceFunction trace("CDbModifyEntity::BeginChanges", this);
    // An object tracks one edit at a time. A second call while a record is held returns without
    // opening anything, even for another record.
    if (m_record) return;
    try {
        IOAdSessionPtr session = record->GetSession_();
        session->EditEntity_(record, _bstr_t(action));
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_EDIT_ENTITY, DisplayNameOf(record), Describe(e), u"");
    }
    // Set only after the tracker has opened the edit, so a refused edit is not reverted by the
    // destructor.
    m_record = record;
}

void CDbModifyEntity::Attach(IOAdEntity* record) {
    CTraceFunction trace("CDbModifyEntity::Attach", this);
    // Takes over a record that is already open for editing, such as one fresh from BuildEntity_,
    // without calling EditEntity_. From here on the destructor would revert it.
    m_record = record;
}

void CDbModifyEntity::CommitChanges() {
    CTraceFunction trace("CDbModifyEntity::CommitChanges", this);
    if (!m_record) return;
    // Collects the details for the message. It has its own catch, so that a failing detail is left
    // empty and the reason in why still gets through.
    auto refuse = [&](const std::u16string& why) -> CExceptionMsg {
        std::u16string type;
        IOAdSessionPtr session;
        try {
            type = Text(m_record->GetEntityDefName_());
            session = m_record->GetSession_();
        } catch (const _com_error&) {
        }
        return CExceptionMsg(IDS_COMMIT_ENTITY, type, DisplayNameOf(m_record), DatabaseNameOf(session), why);
    };
    try {
        // The tracker refuses in two ways: with a text as the result, where empty means accepted,
        // or with a COM error. Validation comes first, and Commit_ is not tried when it gives a
        // reason.
        std::u16string why = Text(m_record->Validate_());
        if (!why.empty()) throw refuse(why);
        why = Text(m_record->Commit_());
        if (!why.empty()) throw refuse(why);
    } catch (const _com_error& e) {
        throw refuse(Describe(e));
    }
    // Reached only on success. After a refusal the record stays held, so the destructor reverts
    // the edit.
    m_record = nullptr;
}

void CDbModifyEntity::AbortChanges() {
    CTraceFunction trace("CDbModifyEntity::AbortChanges", this);
    // The record is taken out of the member first, so the object counts as closed even if Revert_
    // fails, and a second call does nothing. The destructor calls this, so COM errors must not
    // leave it.
    IOAdEntityPtr record = std::move(m_record);
    m_record = nullptr;
    try {
        if (record) record->Revert_();
    } catch (const _com_error&) {
        // The tracker drops the edit when the record goes.
    }
}

// ---- CDbEntryList.

void CDbEntryList::Take(_variant_t& list) {
    // The old array must be unlocked and freed before the new one takes its place.
    Release();
    // Ownership moves without a copy: the caller's variant is left empty and this object frees the
    // array.
    VARIANT v = list.Detach();
    m_list.Attach(v);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(m_list.parray, 1, &lower);
    SafeArrayGetUBound(m_list.parray, 1, &upper);
    // An array without elements is held but not locked. The data pointer stays null and the count
    // 0, so Release skips the unlock.
    if (upper < lower) return;
    // Locked while held, so the data stays where it is.
    if (FAILED(SafeArrayAccessData(m_list.parray, reinterpret_cast<void**>(&m_data)))) {
        m_data = nullptr;
        throw CExceptionMsg(IDS_TRACKLOW_UNEXPECTED);
    }
    // Both bounds are inclusive: bounds 0 and 4 give 5 entries.
    m_count = static_cast<size_t>(upper - lower + 1);
}

const VARIANT& CDbEntryList::at(size_t index) const {
    // The index is checked against the count, so an empty list refuses index 0 as well.
    if (index >= m_count) throw std::out_of_range("change-set entry");
    return m_data[index];
}

void CDbEntryList::Release() {
    // The unlock must come before Clear, because a locked SAFEARRAY can't be destroyed. The data
    // pointer doubles as the sign that a lock is held.
    if (m_data) SafeArrayUnaccessData(m_list.parray);
    m_data = nullptr;
    m_count = 0;
    m_list.Clear();
}

// ---- CDbChangeSet.

CDbChangeSet::CDbChangeSet(IOAdEntity* request, const std::u16string& viewTag, Entries entries)
    : m_request(request), m_viewTag(viewTag), m_entriesMode(entries) {
    CTraceFunction trace("CDbChangeSet::CDbChangeSet", this);
    // The session comes first, since ReadChangeSet uses it to fetch the record and to name the
    // database in messages.
    m_session = m_request->GetSession_();
    ReadChangeSet();
}

// Goes from the request's reference field to the change-set record. The constructor calls it, and
// Add calls it again under an edit to see whether a change set has appeared since.
void CDbChangeSet::ReadChangeSet() {
    CDbNames names;
    IOAdFieldInfoPtr reference;
    try {
        reference = m_request->GetFieldValue_(_bstr_t(names.GetChangeSetFieldName()));
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_DB_NOT_CONFIGURED, DatabaseNameOf(m_session), Describe(e));
    }
    std::u16string text = Text(reference->GetValue_());
    // An empty reference is no error: the request has no change set yet, m_changeSet stays null,
    // and Add will create one.
    if (text.empty()) return;
    try {
        m_changeSet = m_session->GetEntity_(_bstr_t(names.GetChangeSetEntityName()), _bstr_t(text));
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_CHANGE_SET_ACCESS, DisplayNameOf(m_request), Describe(e));
    }
    ReadObjectsField();
    // Without ReadEntries the list is left unread. Refresh then loads it on first use, and Add
    // looks the version up by query instead.
    if (m_entriesMode == ReadEntries) LoadVOBObjects();
}

void CDbChangeSet::ReadObjectsField() {
    CDbNames names;
    try {
        // Fetched anew before a reload, so that the list is taken from the record's current state
        // and not from a field object obtained earlier.
        m_objectsField = m_changeSet->GetFieldValue_(_bstr_t(names.GetObjectLastFieldName()));
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_DB_NOT_CONFIGURED, DatabaseNameOf(m_session), Describe(e));
    }
}

void CDbChangeSet::LoadVOBObjects() {
    CTraceFunction trace("CDbChangeSet::LoadVOBObjects", this);
    // Set before the read, so a list that turns out to be empty also counts as read and isn't
    // fetched again on each access.
    m_entriesRead = true;
    _variant_t list;
    try {
        list = m_objectsField->GetValueAsList_();
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_READ_CHANGE_SET, DisplayNameOf(m_request), Describe(e));
    }
    if (list.vt == VT_EMPTY) {
        // An empty list: nothing read before is listed any more.
        m_entries.Release();
        return;
    }
    // The later code indexes the data as one row of variants, so any other shape is refused before
    // it is touched.
    if (list.vt != (VT_ARRAY | VT_VARIANT) || !list.parray || SafeArrayGetDim(list.parray) != 1)
        throw CExceptionMsg(IDS_TRACKLOW_UNEXPECTED);
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(list.parray, 1, &lower);
    SafeArrayGetUBound(list.parray, 1, &upper);
    VARIANT* data = nullptr;
    // An empty array isn't locked. The data pointer then stays null, which skips both the loop and
    // the unlock.
    if (upper >= lower && FAILED(SafeArrayAccessData(list.parray, reinterpret_cast<void**>(&data))))
        throw CExceptionMsg(IDS_TRACKLOW_UNEXPECTED);
    bool bad = false;
    // The data pointer stands at the first element whatever the lower bound is, so the index runs
    // from 0: bounds 1 and 3 give i = 0, 1, 2. EntryText and FindVOBObject read bstrVal without a
    // check of their own and rely on this one.
    for (LONG i = 0; data && i <= upper - lower && !bad; ++i) bad = data[i].vt != VT_BSTR;
    // Unlocked before the throw and before Take, which sets a lock of its own.
    if (data) SafeArrayUnaccessData(list.parray);
    if (bad) throw CExceptionMsg(IDS_TRACKLOW_UNEXPECTED);
    // The list is ours: the entries are the array itself.
    m_entries.Take(list);
}

void CDbChangeSet::Refresh() {
    // Reads when a change has marked the list stale, or on first use if there is a change set.
    // Without a change set it returns and the list stays empty, so Count gives 0.
    if (!m_reload && (m_entriesRead || !m_changeSet)) return;
    m_reload = false;
    ReadObjectsField();
    LoadVOBObjects();
}

size_t CDbChangeSet::Count() {
    Refresh();
    return m_entries.size();
}

std::u16string CDbChangeSet::EntryText(size_t index) const {
    const VARIANT& v = m_entries.at(index);
    // A null BSTR stands for an empty string. The length comes from the BSTR itself, so the text
    // isn't cut at a zero character.
    return v.bstrVal ? std::u16string(v.bstrVal, SysStringLen(v.bstrVal)) : std::u16string();
}

namespace {

// Carries the field objects from the first try block in ReadVOBObject to the second, so that a
// missing field and an unreadable value give different messages.
struct VobObjectFields {
    IOAdFieldInfoPtr uuid, oid, name;
};

}  // namespace

CDbVOBObject CDbChangeSet::GetVOBObject(size_t index) {
    CTraceFunction trace("CDbChangeSet::GetVOBObject", this);
    // Must come before the index is used, because a reload can change which entry the index means.
    // An index past the end then throws from at().
    Refresh();
    return ReadVOBObject(EntryText(index));
}

CDbVOBObject CDbChangeSet::ReadVOBObject(const std::u16string& entry) {
    CDbNames names;
    VobObjectFields f;
    try {
        IOAdEntityPtr record = m_session->GetEntity_(_bstr_t(names.GetVOBObjectEntityName()), _bstr_t(entry));
        f.uuid = record->GetFieldValue_(_bstr_t(names.GetVOBUUIDFieldName()));
        f.oid = record->GetFieldValue_(_bstr_t(names.GetObjectOIDFieldName()));
        f.name = record->GetFieldValue_(_bstr_t(names.GetLastNameFieldName()));
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_DB_NOT_CONFIGURED, DatabaseNameOf(m_session), Describe(e));
    }
    try {
        // The view tag comes from this change set, not from the record, so each object read here
        // carries the tag given to the constructor.
        return CDbVOBObject(Text(f.uuid->GetValue_()), Text(f.oid->GetValue_()), Text(f.name->GetValue_()), m_viewTag);
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_READ_CHANGE_SET, DisplayNameOf(m_request), Describe(e));
    }
}

CDbVOBObject CDbChangeSet::Item(size_t index) {
    CTraceFunction trace("CDbChangeSet::Item", this);
    return GetVOBObject(index);
}

// The common path of SetField, AddToField and DeleteFromField. A refusal can come back as a text
// or as a COM error. In both cases the open edit is reverted before the exception leaves, and the
// message names the request whatever record was being changed.
void CDbChangeSet::ChangeField(FieldOp op, IOAdEntity* record, const std::u16string& field, const _variant_t& value,
                               CDbModifyEntity& edit) {
    _bstr_t why;
    try {
        _bstr_t name(field);
        switch (op) {
            case FieldOp::Set: why = record->SetFieldValue_(name, value); break;
            case FieldOp::Add: why = record->AddFieldValue_(name, value); break;
            case FieldOp::Delete: why = record->DeleteFieldValue_(name, value); break;
        }
    } catch (const _com_error& e) {
        if (edit.IsOpen()) edit.AbortChanges();
        throw CExceptionMsg(IDS_EDIT_ENTITY, DisplayNameOf(m_request), u"", Describe(e));
    }
    // An empty text means that the tracker accepted the value.
    if (why.length() > 0) {
        if (edit.IsOpen()) edit.AbortChanges();
        throw CExceptionMsg(IDS_EDIT_ENTITY, DisplayNameOf(m_request), Text(why), u"");
    }
}

void CDbChangeSet::SetField(IOAdEntity* record, const std::u16string& field, const _variant_t& value,
                            CDbModifyEntity& edit) {
    CTraceFunction trace("CDbChangeSet::SetField", this);
    ChangeField(FieldOp::Set, record, field, value, edit);
}

void CDbChangeSet::AddToField(IOAdEntity* record, const std::u16string& field, const _variant_t& value,
                              CDbModifyEntity& edit) {
    CTraceFunction trace("CDbChangeSet::AddToField", this);
    ChangeField(FieldOp::Add, record, field, value, edit);
}

void CDbChangeSet::DeleteFromField(IOAdEntity* record, const std::u16string& field, const _variant_t& value,
                                   CDbModifyEntity& edit) {
    CTraceFunction trace("CDbChangeSet::DeleteFromField", this);
    ChangeField(FieldOp::Delete, record, field, value, edit);
}

// Looks for the entries whose record has the given identity and acts on each match: AddMode
// renames the record, RemoveMode takes the entry off the list. The edit is used for removal alone,
// since a rename opens its own. The result says whether anything matched.
bool CDbChangeSet::FindVOBObject(Mode mode, const CDbVOBObject& identity, CDbModifyEntity& edit,
                                 const std::u16string& name) {
    // Avoids loading a whole list just to add one version. Once the list has been read, by Count
    // or Remove for example, the search below works on it instead.
    if (mode == AddMode && !m_entriesRead) return FindListedVOBObject(identity, name);
    CDbNames names;
    bool found = false;
    auto act = [&](size_t i) {
        if (mode == AddMode) {
            RenameVOBObject(EntryText(i), name);
        } else {
            // This changes the tracker's field, not m_entries, so the indexes of the running loop
            // stay valid.
            DeleteFromField(m_changeSet, names.GetObjectLastFieldName(), _variant_t(m_entries[i]), edit);
        }
        found = true;
    };
    // For up to four entries each record is read and compared directly, without a query.
    if (m_entries.size() < 5) {
        for (size_t i = 0; i < m_entries.size(); ++i) {
            if (GetVOBObject(i) == identity) act(i);
        }
        return found;
    }
    // Candidates from the tracker; each entry is read and acted on at most once.
    std::vector<bool> seen(m_entries.size(), false);
    // Entries are compared as UTF-8; an ASCII dbid is compared with the
    // UTF-16 text directly, which answers the same.
    std::vector<std::string> narrowEntries;
    // Tells whether entry i starts with the dbid. This is a coarse filter: dbid "12" accepts the
    // entries "12" and "123", and the comparison of identities after it decides.
    auto begins = [&](size_t i, const std::string& dbid) {
        const bool ascii = std::all_of(dbid.begin(), dbid.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        if (ascii) {
            const BSTR b = m_entries[i].bstrVal;
            const size_t len = b ? SysStringLen(b) : 0;
            if (len < dbid.size()) return false;
            for (size_t k = 0; k < dbid.size(); ++k)
                if (b[k] != static_cast<char16_t>(dbid[k])) return false;
            return true;
        }
        // Converted once, when the first dbid that isn't ASCII turns up. There are at least five
        // entries here, so an empty vector can only mean that this hasn't been done yet.
        if (narrowEntries.empty()) {
            narrowEntries.reserve(m_entries.size());
            for (size_t k = 0; k < m_entries.size(); ++k) narrowEntries.push_back(_bstr_t(EntryText(k)).str());
        }
        return narrowEntries[i].compare(0, dbid.size(), dbid) == 0;
    };
    try {
        IOAdQueryDefPtr query = m_session->BuildQuery_(_bstr_t(names.GetVOBObjectEntityName()));
        query->BuildField_(_bstr_t(u"dbid"));
        IOAdQueryFilterNodePtr node = query->BuildFilterOperator_(1);
        node->BuildFilter_(_bstr_t(names.GetObjectOIDFieldName()), 1, _variant_t(identity.m_oid));
        node->BuildFilter_(_bstr_t(names.GetVOBUUIDFieldName()), 1, _variant_t(identity.m_familyUuid));
        IOAdResultSetPtr rows = m_session->BuildResultSet_(query);
        rows->Execute_();
        while (rows->MoveNext_() == 1) {
            _variant_t column = rows->GetColumnValue_(1);
            // The column may hold another type than text, and bstrVal is valid only for a BSTR.
            column.ChangeType(VT_BSTR);
            std::string dbid = _bstr_t(column.bstrVal).str();
            // Of a longer dbid the first 127 bytes are compared. A shorter prefix can let more
            // entries through but loses none, and the identity check drops the extra ones.
            if (dbid.size() > 127) dbid.resize(127);
            for (size_t i = 0; i < m_entries.size(); ++i) {
                if (seen[i] || !begins(i, dbid)) continue;
                // Marked before the record is read, so an entry that two dbids match is not acted
                // on twice.
                seen[i] = true;
                if (GetVOBObject(i) == identity) act(i);
            }
        }
    } catch (const _com_error&) {
        throw CExceptionMsg(mode == AddMode ? IDS_GENERIC_ADD : IDS_GENERIC_REMOVE);
    }
    return found;
}

// Answers for AddMode without reading the list. One query finds the records with this OID and
// family UUID, then one query for each of them asks whether this change set lists it. The cost
// grows with the number of candidates, not with the length of the list.
bool CDbChangeSet::FindListedVOBObject(const CDbVOBObject& identity, const std::u16string& name) {
    CDbNames names;
    std::vector<std::u16string> listed;
    try {
        // The records of the version, as for a change set read whole.
        IOAdQueryDefPtr query = m_session->BuildQuery_(_bstr_t(names.GetVOBObjectEntityName()));
        query->BuildField_(_bstr_t(u"dbid"));
        IOAdQueryFilterNodePtr node = query->BuildFilterOperator_(1);
        node->BuildFilter_(_bstr_t(names.GetObjectOIDFieldName()), 1, _variant_t(identity.m_oid));
        node->BuildFilter_(_bstr_t(names.GetVOBUUIDFieldName()), 1, _variant_t(identity.m_familyUuid));
        IOAdResultSetPtr rows = m_session->BuildResultSet_(query);
        rows->Execute_();
        std::vector<std::u16string> candidates;
        while (rows->MoveNext_() == 1) {
            _variant_t column = rows->GetColumnValue_(1);
            column.ChangeType(VT_BSTR);
            candidates.push_back(Text(column.bstrVal));
        }
        // No record of this version exists at all, so no list can name it and the membership
        // queries are spared.
        if (candidates.empty()) return false;
        // Those that this change set lists: the request whose change set it is
        // and whose list names the record (a record is listed by its display
        // name, its dbid).
        const _bstr_t requestType = m_request->GetEntityDefName_();
        const _variant_t changeSetName(m_changeSet->GetDisplayName_());
        const _bstr_t referenceField(names.GetChangeSetFieldName());
        // Reaches through the reference into the list of the record it names: the path comes out
        // as "vd_change_set.objects".
        const _bstr_t listPath(names.GetChangeSetFieldName() + u"." + names.GetObjectLastFieldName());
        for (const std::u16string& candidate : candidates) {
            IOAdQueryDefPtr member = m_session->BuildQuery_(requestType);
            IOAdQueryFilterNodePtr both = member->BuildFilterOperator_(1);
            both->BuildFilter_(referenceField, 1, changeSetName);
            both->BuildFilter_(listPath, 1, _variant_t(candidate));
            IOAdResultSetPtr found = m_session->BuildResultSet_(member);
            found->Execute_();
            if (found->MoveNext_() == 1) listed.push_back(candidate);
        }
    } catch (const _com_error&) {
        throw CExceptionMsg(IDS_GENERIC_ADD);
    }
    bool found = false;
    for (const std::u16string& entry : listed) {
        // The record itself is read and compared again before it is renamed, as on the other
        // search path.
        if (!(ReadVOBObject(entry) == identity)) continue;
        RenameVOBObject(entry, name);
        found = true;
    }
    return found;
}

void CDbChangeSet::RenameVOBObject(const std::u16string& entry, const std::u16string& name) {
    CDbNames names;
    try {
        IOAdEntityPtr record = m_session->GetEntity_(_bstr_t(names.GetVOBObjectEntityName()), _bstr_t(entry));
        IOAdFieldInfoPtr field = record->GetFieldValue_(_bstr_t(names.GetLastNameFieldName()));
        // An unchanged name ends here, before an edit is opened, so adding the same path again
        // writes nothing.
        if (Text(field->GetValue_()) == name) return;
        // An edit of its own, committed at once and independent of any edit on the change set or
        // the request. If a step throws, its destructor reverts the record.
        CDbModifyEntity edit;
        edit.BeginChanges(record, names.GetVOBObejctModifyActionName());
        SetField(record, names.GetLastNameFieldName(), _variant_t(name), edit);
        edit.CommitChanges();
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_RENAME, name, Describe(e));
    }
}

// Makes sure the change set lists the version under the given path. A listed version is renamed
// and gets no second entry. Otherwise a version record is committed, its name is added to the
// list, and a newly made change set is finally linked to the request.
bool CDbChangeSet::Add(const CDbVOBObject& identity, const std::u16string& pathName) {
    CTraceFunction trace("CDbChangeSet::Add", this);
    CDbNames names;
    // Both edits are declared here so that a throw further down reverts whichever is still open.
    // Locals are destroyed in reverse order, so the change set goes before the request.
    CDbModifyEntity requestEdit, changeSetEdit;
    if (m_changeSet && FindVOBObject(AddMode, identity, changeSetEdit, pathName)) return true;

    IOAdEntityPtr created;
    if (!m_changeSet) {
        // The edit on the request stays open until the new change set is linked to it at the end.
        requestEdit.BeginChanges(m_request, names.GetDefectModifyActionName());
        // Under the edit the request is seen as it is now: another process
        // may have made its change set since it was read.
        ReadChangeSet();
        if (m_changeSet) {
            // The request has its reference already and needs no change. From here on the call
            // proceeds as for an existing change set.
            requestEdit.AbortChanges();
            if (FindVOBObject(AddMode, identity, changeSetEdit, pathName)) return true;
        } else {
            try {
                created = m_session->BuildEntity_(_bstr_t(names.GetChangeSetEntityName()));
            } catch (const _com_error& e) {
                throw CExceptionMsg(IDS_CREATE_ENTITY, names.GetChangeSetEntityName(), DatabaseNameOf(m_session),
                                    Describe(e));
            }
            // A record from BuildEntity_ is already being edited, so it is attached rather than
            // begun. That is why BeginChanges below is skipped for a created change set.
            changeSetEdit.Attach(created);
        }
    }

    IOAdEntityPtr version;
    try {
        version = m_session->BuildEntity_(_bstr_t(names.GetVOBObjectEntityName()));
    } catch (const _com_error& e) {
        throw CExceptionMsg(IDS_CREATE_ENTITY, names.GetVOBObjectEntityName(), DatabaseNameOf(m_session), Describe(e));
    }
    {
        CDbModifyEntity versionEdit(version);
        SetField(version, names.GetVOBUUIDFieldName(), _variant_t(identity.m_familyUuid), versionEdit);
        SetField(version, names.GetObjectOIDFieldName(), _variant_t(identity.m_oid), versionEdit);
        SetField(version, names.GetLastNameFieldName(), _variant_t(pathName), versionEdit);
        // Committed before its display name goes into the list, so that the list refers to a
        // stored record.
        versionEdit.CommitChanges();
    }

    IOAdEntityPtr changeSet = created ? created : m_changeSet;
    if (!created) changeSetEdit.BeginChanges(changeSet, names.GetChangeSetAddActionName());
    AddToField(changeSet, names.GetObjectLastFieldName(), _variant_t(version->GetDisplayName_()), changeSetEdit);
    // Committed before the request refers to it, for the same reason.
    changeSetEdit.CommitChanges();

    if (created) {
        SetField(m_request, names.GetChangeSetFieldName(), _variant_t(created->GetDisplayName_()), requestEdit);
        requestEdit.CommitChanges();
        // Taken over only after both commits. If one fails, this object still has no change set
        // and a later Add starts from the request again.
        m_changeSet = created;
    }
    // The entries are read again when they are next used.
    m_reload = true;
    return true;
}

bool CDbChangeSet::Remove(const CDbVOBObject& identity) {
    CTraceFunction trace("CDbChangeSet::Remove", this);
    // Without a change set nothing is listed, which counts as success. A version that isn't found
    // also gives true, so failures are reported by exception alone.
    if (!m_changeSet) return true;
    CDbNames names;
    CDbModifyEntity edit;
    // The edit is opened before the list is read, so the search and the removal work on the state
    // that will be committed.
    edit.BeginChanges(m_changeSet, names.GetChangeSetRemoveActionName());
    // The list as it is under the edit.
    ReadObjectsField();
    // Replaces entries read earlier and marks the list as read, so a later Add searches it instead
    // of sending queries.
    LoadVOBObjects();
    // When nothing matches there is no commit, and the destructor of the edit reverts the
    // untouched record.
    if (FindVOBObject(RemoveMode, identity, edit, u"")) {
        edit.CommitChanges();
        m_reload = true;
    }
    return true;
}
