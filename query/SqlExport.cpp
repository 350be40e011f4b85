#include "SqlExport.h"

#include "Messages.h"
#include "resource.h"

#include "win/fileapi.h"
#include "win/stringapiset.h"
#include "win/winuser.h"

namespace {

bool IsAsciiLetter(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool IsAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::string Utf8(const std::u16string& text) {
    if (text.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                      nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

}  // namespace

bool IsSqlIdentifier(const std::u16string& name) {
    if (name.empty() || IsAsciiDigit(name[0])) return false;
    for (char16_t c : name)
        if (!IsAsciiLetter(c) && !IsAsciiDigit(c) && c != u'_') return false;
    return true;
}

std::u16string SqlStringLiteral(const std::u16string& text) {
    std::u16string out = u"'";
    for (char16_t c : text) {
        if (c == u'\'') out += u'\'';
        out += c;
    }
    out += u'\'';
    return out;
}

bool BuildSqlStatement(const std::vector<CTracklowRecord*>& records, std::u16string* statement) {
    if (records.empty()) return false;
    const std::u16string table = records.front()->GetRecordType();
    if (!IsSqlIdentifier(table)) {
        ShowMessage(IDS_RECORD_TYPE_NOT_TABLE, table, MB_ICONEXCLAMATION);
        return false;
    }
    std::u16string sql = u"select T1.dbid,T1.id from " + table + u" T1 where (";
    bool first = true;
    for (const CTracklowRecord* record : records) {
        if (!first) sql += u" or ";
        first = false;
        sql += u"T1.id = " + SqlStringLiteral(record->GetRecordId());
    }
    sql += u')';
    *statement = std::move(sql);
    return true;
}

bool WriteSqlFile(const std::u16string& path, const std::u16string& statement) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        ShowMessage(IDS_CANT_OPEN_FILE);
        return false;
    }
    const std::string text = Utf8(statement);
    DWORD written = 0;
    const BOOL wrote = WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    const BOOL closed = CloseHandle(file);
    if (!wrote || !closed || written != text.size()) {
        ShowMessage(IDS_CANT_WRITE_FILE, path, MB_ICONEXCLAMATION);
        return false;
    }
    return true;
}
