// The results page's export: the found requests as one SQL select statement
// over the record type's table, written to a file.
#pragma once

#include "TracklowRecord.h"

#include <afxcoll.h>

// Letters, digits and underscores, not starting with a digit: a name that
// stands in the statement as it is.
bool IsSqlIdentifier(LPCTSTR name);

// The text as an SQL string literal: in single quotes, each single quote in it
// written twice.
CString SqlStringLiteral(LPCTSTR text);

// The statement, one line without a line end, testing the ids of the list's
// records (CTracklowRecord) in list order; the first record's type names the
// table. Answers false after a message when that type is no identifier (or
// there is no record).
bool BuildSqlStatement(const CObList& records, CString* statement);

// Writes the statement as UTF-8 into the file, made or emptied. Answers false
// after message 125 when the file cannot be opened, or after a message when
// it cannot be written or closed.
bool WriteSqlFile(LPCTSTR path, const CString& statement);
