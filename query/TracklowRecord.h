// The tracker session of the wizard and the request records of its results:
// both read from the tracker's automation server, late bound by dispatch id.
#pragma once

#include <afxdisp.h>
#include <afxwin.h>

// The program's one session: null until first use, kept until the wizard
// closes.
void ResetTrackerSession();
// The session, opened on first use; null (after message 126 or 127) when it
// cannot be opened, so that the next caller tries again.
COleDispatchDriver* GetTrackerSession();
void ReleaseTrackerSession();

// One change request found by the search.
class CTracklowRecord : public CObject {
public:
    CTracklowRecord(LPCTSTR recordType, LPCTSTR recordId);
    ~CTracklowRecord() override;

    CString GetRecordType() const { return m_strRecordType; }
    CString GetRecordId() const { return m_strRecordId; }

    // Reads the number of versions the request's change set lists into
    // m_nChangeSetSize: 0 for no change set or an empty one, -1 when it
    // cannot be read.
    void CountChangeSetVersions();
    // The record's field value as text; empty when it cannot be read.
    CString GetFieldValue(LPCTSTR fieldName) const;

    LONG m_nChangeSetSize = -1;
    LONG m_nOccurrences = 1;

private:
    CString m_strRecordType;
    CString m_strRecordId;
};

// The size a change set's list value gives: 0 for an empty value, the element
// count of a one-dimensional array of variants, else -1.
LONG ChangeSetListSize(const VARIANT& list);
