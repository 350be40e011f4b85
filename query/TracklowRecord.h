// The tracker session of the wizard and the request records of its results:
// both read from the tracker's automation server, late bound by dispatch id.
#pragma once

#include "afxdisp.h"

#include <string>

// The program's one session: null until first use, kept until the wizard
// closes.
void ResetTrackerSession();
// The session, opened on first use; null (after message 126 or 127) when it
// cannot be opened, so that the next caller tries again.
COleDispatchDriver* GetTrackerSession();
void ReleaseTrackerSession();

// One change request found by the search.
class CTracklowRecord {
public:
    CTracklowRecord(const std::u16string& recordType, const std::u16string& recordId);
    virtual ~CTracklowRecord();

    std::u16string GetRecordType() const { return m_strRecordType; }
    std::u16string GetRecordId() const { return m_strRecordId; }

    // Reads the number of versions the request's change set lists into
    // m_nChangeSetSize: 0 for no change set or an empty one, -1 when it
    // cannot be read.
    void CountChangeSetVersions();
    // The record's field value as text; empty when it cannot be read.
    std::u16string GetFieldValue(const std::u16string& fieldName) const;

    LONG m_nChangeSetSize = -1;
    LONG m_nOccurrences = 1;

private:
    std::u16string m_strRecordType;
    std::u16string m_strRecordId;
};

// The size a change set's list value gives: 0 for an empty value, the element
// count of a one-dimensional array of variants, else -1.
LONG ChangeSetListSize(const VARIANT& list);
