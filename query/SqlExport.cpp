/*
 * Turns the found records into one SQL select statement and writes it to a file. BuildSqlStatement
 * checks the table name with IsSqlIdentifier and quotes each id with SqlStringLiteral;
 * WriteSqlFile then stores the finished text. The two steps share no state, so the caller can ask
 * for a path in between. Failures met on the way are shown to the user where they occur, and the
 * callers see only false.
 */
#include "SqlExport.h"

#include "resource.h"

#include "win/fileapi.h"
#include "win/stringapiset.h"
#include "win/winuser.h"

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

// Null and empty texts are refused. "defect_2" passes; "2defect" and "defect x" do not. Only ASCII
// letters count.
bool IsSqlIdentifier(LPCTSTR text) {
    const std::u16string_view name(text ? text : u"");
    if (name.empty() || IsAsciiDigit(name[0])) return false;
    for (char16_t c : name)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'_') return false;
    return true;
}

// The id O'Neil becomes 'O''Neil'; null gives the empty literal ''.
CString SqlStringLiteral(LPCTSTR text) {
    CString out(u"'");
    for (const char16_t* c = text ? text : u""; *c; ++c) {
        if (*c == u'\'') out += u'\'';
        out += *c;
    }
    out += u'\'';
    return out;
}

bool BuildSqlStatement(const CObList& records, CString* statement) {
    if (records.IsEmpty()) return false;
    const CString table = static_cast<CTracklowRecord*>(const_cast<CObList&>(records).GetHead())->GetRecordType();
    // A table name stands in the statement unquoted, so it is checked and not escaped as the ids
    // are.
    if (!IsSqlIdentifier(table)) {
        CString text;
        text.LoadString(IDS_RECORD_TYPE_NOT_TABLE);
        AfxMessageBox(text + u"\n" + table, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    // Type defect with ids D1 and D2 gives: select T1.dbid,T1.id from defect T1 where (T1.id =
    // 'D1' or T1.id = 'D2').
    CString sql = u"select T1.dbid,T1.id from " + table + u" T1 where (";
    bool first = true;
    for (POSITION pos = records.GetHeadPosition(); pos;) {
        const auto* record = static_cast<CTracklowRecord*>(const_cast<CObList&>(records).GetNext(pos));
        if (!first) sql += u" or ";
        first = false;
        sql += u"T1.id = " + SqlStringLiteral(record->GetRecordId());
    }
    sql += u')';
    *statement = sql;
    return true;
}

bool WriteSqlFile(LPCTSTR path, const CString& statement) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        AfxMessageBox(IDS_CANT_OPEN_FILE, MB_OK);
        return false;
    }
    // The length is taken after the conversion, since WriteFile counts bytes and a character may
    // need several.
    const CStringA text(statement);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.GetString(), static_cast<DWORD>(text.GetLength()), &written, nullptr);
    // The handle is closed before the results are tested, so a failed write does not leave it
    // open. A short write counts as a failure too.
    const BOOL closed = CloseHandle(file);
    if (!wrote || !closed || written != static_cast<DWORD>(text.GetLength())) {
        CString message;
        message.LoadString(IDS_CANT_WRITE_FILE);
        AfxMessageBox(message + u"\n" + path, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
