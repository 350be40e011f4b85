// The tracker's change-set records: the names of the integration's schema,
// the identity of a version, the edit of one record and the change set of
// one request.
#pragma once

#include "outside.h"

#include <string>
#include <vector>

class CDbNames {
public:
    CDbNames();
    virtual ~CDbNames() = default;

    std::u16string GetChangeSetEntityName() const;
    std::u16string GetVOBObjectEntityName() const;
    std::u16string GetChangeSetFieldName() const;
    std::u16string GetLastNameFieldName() const;
    std::u16string GetObjectLastFieldName() const;
    std::u16string GetObjectOIDFieldName() const;
    std::u16string GetVOBUUIDFieldName() const;
    std::u16string GetChangeSetAddActionName() const;
    std::u16string GetChangeSetRemoveActionName() const;
    std::u16string GetDefectModifyActionName() const;
    std::u16string GetVOBObejctModifyActionName() const;

private:
    std::u16string m_changeSetEntity, m_vobObjectEntity, m_changeSetField, m_lastNameField, m_objectsField,
        m_objectOidField, m_vobUuidField, m_addAction, m_removeAction, m_defectModifyAction, m_vobObjectModifyAction;
};

// The identity of one version: VOB family UUID and object id.
class CDbVOBObject {
public:
    // From Verdane's version object: only the UUID and the object id are set.
    explicit CDbVOBObject(IVDVersion* version);
    // From the three fields of a "vd_vob_object" record and the view tag of
    // the change set that lists it.
    CDbVOBObject(std::u16string familyUuid, std::u16string oid, std::u16string name, std::u16string viewTag);
    virtual ~CDbVOBObject() = default;

    // Equal when family UUID and object id are equal.
    bool operator==(const CDbVOBObject& other) const;

    // Verdane's version object for the identity (through a new application
    // object); a failure to find it is an outside error.
    IVDVersionPtr GetVDVersionCoClass() const;

    std::u16string m_familyUuid;
    std::u16string m_oid;
    std::u16string m_name;
    std::u16string m_viewTag;
};

// The edit of one record: reverted when the scope ends while still open.
class CDbModifyEntity {
public:
    CDbModifyEntity() = default;
    // A record that is already under edit (a record just created).
    explicit CDbModifyEntity(IOAdEntity* record);
    virtual ~CDbModifyEntity();
    CDbModifyEntity(const CDbModifyEntity&) = delete;
    CDbModifyEntity& operator=(const CDbModifyEntity&) = delete;

    void BeginChanges(IOAdEntity* record, const std::u16string& action);
    void Attach(IOAdEntity* record);
    void CommitChanges();
    void AbortChanges();
    bool IsOpen() const { return m_record != nullptr; }

private:
    IOAdEntityPtr m_record;
};

// The entries of a change set: the variant array the tracker answered for
// the list, kept whole (its texts are neither copied nor moved).
class CDbEntryList {
public:
    CDbEntryList() = default;
    ~CDbEntryList() { Release(); }
    CDbEntryList(const CDbEntryList&) = delete;
    CDbEntryList& operator=(const CDbEntryList&) = delete;

    // Takes over a one-dimensional array of variants whose elements are all
    // strings (the caller has checked them); `list` is left empty.
    void Take(_variant_t& list);
    size_t size() const { return m_count; }
    const VARIANT& operator[](size_t index) const { return m_data[index]; }
    const VARIANT& at(size_t index) const;
    // Lets go of the entries: the list is empty.
    void Release();

private:

    _variant_t m_list;
    VARIANT* m_data = nullptr;
    size_t m_count = 0;
};

// The change set of one request.
class CDbChangeSet {
public:
    enum Mode { AddMode, RemoveMode };
    // How the entries are had: read whole when the change set is read, or
    // looked up in the tracker's list index when a version is searched
    // (read whole only when they are asked for by index).
    enum Entries { ReadEntries, LookUpEntries };

    CDbChangeSet(IOAdEntity* request, const std::u16string& viewTag, Entries entries = ReadEntries);
    virtual ~CDbChangeSet() = default;

    void LoadVOBObjects();
    // The number of entries (read again first when a commit changed them).
    size_t Count();
    CDbVOBObject GetVOBObject(size_t index);
    CDbVOBObject Item(size_t index);
    bool HasChangeSet() const { return m_changeSet != nullptr; }

    bool Add(const CDbVOBObject& identity, const std::u16string& pathName);
    bool Remove(const CDbVOBObject& identity);

    bool FindVOBObject(Mode mode, const CDbVOBObject& identity, CDbModifyEntity& edit, const std::u16string& name);
    void RenameVOBObject(const std::u16string& entry, const std::u16string& name);

    void SetField(IOAdEntity* record, const std::u16string& field, const _variant_t& value, CDbModifyEntity& edit);
    void AddToField(IOAdEntity* record, const std::u16string& field, const _variant_t& value, CDbModifyEntity& edit);
    void DeleteFromField(IOAdEntity* record, const std::u16string& field, const _variant_t& value,
                         CDbModifyEntity& edit);

private:
    enum class FieldOp { Set, Add, Delete };
    void ChangeField(FieldOp op, IOAdEntity* record, const std::u16string& field, const _variant_t& value,
                     CDbModifyEntity& edit);
    // Reads the request's change-set reference and, when there is one, the
    // change-set record and its list.
    void ReadChangeSet();
    void ReadObjectsField();
    std::u16string EntryText(size_t index) const;
    // The identity of the version record listed as the entry.
    CDbVOBObject ReadVOBObject(const std::u16string& entry);
    // FindVOBObject in add mode without the entries: the candidate records
    // that the change set lists, found through the tracker's list index.
    bool FindListedVOBObject(const CDbVOBObject& identity, const std::u16string& name);
    // Reads the entries again after Add or Remove committed.
    void Refresh();

    CDbEntryList m_entries;
    IOAdSessionPtr m_session;
    IOAdEntityPtr m_request;
    IOAdEntityPtr m_changeSet;
    IOAdFieldInfoPtr m_objectsField;
    std::u16string m_viewTag;
    bool m_reload = false;
    Entries m_entriesMode = ReadEntries;
    bool m_entriesRead = false;
};
