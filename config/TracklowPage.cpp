#include "TracklowPage.h"

#include "resource.h"

#include "win/fileapi.h"
#include "win/module.h"
#include "win/processthreadsapi.h"
#include "win/registry.h"

#include <algorithm>
#include <vector>

IMPLEMENT_DYNAMIC(CTracklowPage, CPropertyPage)

namespace {
const TCHAR kUser[] = _T("User Name");
const TCHAR kSchema[] = _T("Schema Name");
const TCHAR kForm[] = _T("Form Name");

CString ProfileOr(LPCTSTR entry, UINT fallback) {
    CString v = theApp.GetProfileString(SECTION_SCHEMA, entry);
    if (v.IsEmpty()) v.LoadString(fallback);
    return v;
}

CString RecordTypeOrDefault() {
    CString v = theApp.m_recordType;
    if (v.IsEmpty()) v.LoadString(IDS_DEFAULT_RECORD_TYPE);
    return v;
}
}  // namespace

CTracklowPage::CTracklowPage() : CPropertyPage(IDD_TRACKLOW_PAGE) {}
CTracklowPage::~CTracklowPage() = default;

void CTracklowPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Text(dx, IDC_USER_NAME, m_userName);
    DDX_Text(dx, IDC_PASSWORD, m_password);
    DDX_Text(dx, IDC_SCHEMA_NAME, m_schemaName);
    DDX_Text(dx, IDC_TL_RECORD_TYPE, m_recordType);
    DDX_Text(dx, IDC_FORM_NAME, m_formName);
}

BOOL CTracklowPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_font.SetPageFont(this);
    m_userName = _T("admin");
    m_schemaName = _T("defaultapp");
    m_recordType = RecordTypeOrDefault();
    m_formName = _T("defect");
    UpdateData(FALSE);
    return TRUE;
}

BOOL CTracklowPage::OnSetActive() {
    m_recordType = RecordTypeOrDefault();
    m_userName = ProfileOr(kUser, IDS_DEFAULT_USER);
    m_schemaName = ProfileOr(kSchema, IDS_DEFAULT_SCHEMA);
    m_formName = ProfileOr(kForm, IDS_DEFAULT_FORM);
    UpdateData(FALSE);
    return CPropertyPage::OnSetActive();
}

// The password is never written anywhere.
BOOL CTracklowPage::OnKillActive() {
    UpdateData(TRUE);
    if (!m_recordType.IsEmpty()) theApp.m_recordType = m_recordType;
    if (!m_userName.IsEmpty()) theApp.WriteProfileString(SECTION_SCHEMA, kUser, m_userName);
    if (!m_schemaName.IsEmpty()) theApp.WriteProfileString(SECTION_SCHEMA, kSchema, m_schemaName);
    if (!m_formName.IsEmpty()) theApp.WriteProfileString(SECTION_SCHEMA, kForm, m_formName);
    return CPropertyPage::OnKillActive();
}

BOOL ReadRegistryText(HKEY root, LPCTSTR path, LPCTSTR name, CString& text) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return FALSE;
    WCHAR buffer[131] = {};
    DWORD size = 260;
    DWORD type = 0;
    const BOOL found =
        RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ;
    if (found) text = buffer;
    RegCloseKey(key);
    return found;
}

CString CTracklowPage::ReadRegistryString(HKEY root, LPCTSTR path, LPCTSTR name) {
    CString out;
    ReadRegistryText(root, path, name, out);
    return out;
}

// ---- Loading the integration's schema -------------------------------------------

BEGIN_MESSAGE_MAP(CTracklowPage, CPropertyPage)
    ON_BN_CLICKED(IDC_UPDATE_SCHEMA, OnUpdateSchema)
END_MESSAGE_MAP()

namespace {

const TCHAR kAppPaths[] = _T("Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\");

void Wipe(CStringA& text) {
    volatile char* p = text.GetBuffer(0);
    for (int i = 0; i < text.GetLength(); ++i) p[i] = 0;
}

BOOL FileExists(const CString& path) {
    const DWORD attributes = GetFileAttributesA(CStringA(path));
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// One argument of a command line, quoted so that the line splits back into
// exactly this word.
CString QuoteArgument(const CString& arg) {
    if (!arg.IsEmpty() && arg.Find(' ') < 0 && arg.Find('\t') < 0 && arg.Find('"') < 0) return arg;
    CString out(_T("\""));
    int slashes = 0;
    for (int i = 0; i < arg.GetLength(); ++i) {
        const TCHAR c = arg[i];
        if (c == '\\') {
            ++slashes;
            continue;
        }
        for (int k = 0; k < (c == '"' ? 2 * slashes + 1 : slashes); ++k) out += _T("\\");
        slashes = 0;
        out += c;
    }
    for (int k = 0; k < 2 * slashes; ++k) out += _T("\\");
    return out + _T("\"");
}

// Writes the batch file as text: every line ends in a carriage return and a
// line feed. An old file is removed first (a symbolic link itself, never its
// target), then the file is made anew, exclusively.
BOOL WriteBatchFile(const CString& path, const std::vector<CString>& lines) {
    DeleteFileW(path);
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FALSE;
    CStringA text;
    for (const CString& line : lines) text += CStringA(line) + "\r\n";
    DWORD written = 0;
    const BOOL ok = WriteFile(file, static_cast<LPCSTR>(text), static_cast<DWORD>(text.GetLength()), &written, nullptr);
    return CloseHandle(file) && ok;
}

// Starts the loader in the folder with the arguments; the password goes
// to its standard input only. Answers whether it ran, with its exit code and
// everything it wrote.
BOOL RunLoader(const CString& loader, const std::vector<CString>& args, const CString& folder, const CString& password,
               DWORD& exit_code, CStringA& output) {
    CString line = QuoteArgument(loader);
    for (const CString& a : args) line += _T(" ") + QuoteArgument(a);
    HANDLE in_read = nullptr, in_write = nullptr, out_read = nullptr, out_write = nullptr;
    if (!CreatePipe(&in_read, &in_write, nullptr, 0)) return FALSE;
    if (!CreatePipe(&out_read, &out_write, nullptr, 0)) {
        CloseHandle(in_read);
        CloseHandle(in_write);
        return FALSE;
    }
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = in_read;
    si.hStdOutput = out_write;
    si.hStdError = out_write;
    PROCESS_INFORMATION pi{};
    const BOOL started = CreateProcessW(loader, line.GetBuffer(0), nullptr, nullptr, TRUE, 0, nullptr, folder, &si, &pi);
    CloseHandle(in_read);
    CloseHandle(out_write);
    if (started) {
        CStringA secret(password);
        secret += "\n";
        DWORD n = 0;
        WriteFile(in_write, static_cast<LPCSTR>(secret), static_cast<DWORD>(secret.GetLength()), &n, nullptr);
        Wipe(secret);
    }
    CloseHandle(in_write);
    if (started) {
        char buffer[4096];
        DWORD n = 0;
        while (ReadFile(out_read, buffer, sizeof buffer, &n, nullptr) && n > 0) output += CStringA(std::string(buffer, n).c_str());
        WaitForSingleObject(pi.hProcess, INFINITE);
        if (!GetExitCodeProcess(pi.hProcess, &exit_code)) exit_code = 1;
        CloseHandle(pi.hProcess);
        CloseHandle(pi.hThread);
    }
    CloseHandle(out_read);
    return started;
}

}  // namespace

void CTracklowPage::OnUpdateSchema() {
    UpdateData(TRUE);
    if (m_userName.IsEmpty()) return (void)AfxMessageBox(IDS_NO_USER, MB_OK);
    if (m_schemaName.IsEmpty()) return (void)AfxMessageBox(IDS_NO_SCHEMA, MB_OK);
    if (m_recordType.IsEmpty()) return (void)AfxMessageBox(IDS_NO_SCHEMA_RECORD_TYPE, MB_OK);
    if (m_formName.IsEmpty()) return (void)AfxMessageBox(IDS_NO_FORM, MB_OK);

    CWaitCursor wait;
    CString loader = ReadRegistryString(HKEY_LOCAL_MACHINE, CString(kAppPaths) + _T("tlload.exe"), nullptr);
    if (loader.IsEmpty()) {
        CString tracker = ReadRegistryString(HKEY_LOCAL_MACHINE, CString(kAppPaths) + _T("Tracklow.exe"), nullptr);
        const int cut = tracker.ReverseFind('\\');
        CString folder = cut >= 0 ? tracker.Left(cut) : CString();
        if (folder.IsEmpty()) return (void)AfxMessageBox(IDS_NO_TRACKLOW_DIR, MB_OK);
        loader = folder + _T("\\tlload.exe");
    }
    if (!FileExists(loader)) return ShowFormattedText(IDS_NO_LOADER, loader);

    // The program's folder: the schema file is named relative to it.
    WCHAR module[MAX_PATH + 1] = {};
    const DWORD length = GetModuleFileNameW(nullptr, module, MAX_PATH);
    CString program(CString(module).Left(static_cast<int>(length)));
    const int sep = std::max(program.ReverseFind('\\'), program.ReverseFind('/'));
    const CString folder = sep >= 0 ? program.Left(sep) : CString();
    const CString schema = folder + _T("\\tlschema.txt");
    if (!FileExists(schema)) return ShowFormattedText(IDS_NO_SCHEMA_FILE, schema);

    WCHAR temp[MAX_PATH + 1] = {};
    const DWORD temp_length = GetTempPathW(MAX_PATH, temp);
    if (temp_length == 0 || temp_length > MAX_PATH) return (void)AfxMessageBox(IDS_NO_TEMP_FILE, MB_OK);
    CString batch(temp);
    if (batch.Right(1) != _T("\\") && batch.Right(1) != _T("/")) batch += _T("\\");
    batch += _T("tlitmp.bat");

    // Every argument in the loader's order; the password is read from its
    // standard input and written nowhere else.
    const std::vector<CString> args = {_T("importintegration"), m_userName, m_schemaName, m_recordType, _T("verdane"),
                                       _T("1"), _T("tlschema.txt"), _T("verdaneonly"), m_formName};
    const int colon = folder.ReverseFind(':');
    CString command = _T("\"") + loader + _T("\"");
    for (const CString& a : args) command += _T(" ") + a;
    if (!WriteBatchFile(batch, {_T("@") + (colon >= 0 ? folder.Left(colon + 1) : CString()),
                                _T("@cd \"") + folder + _T("\""), _T("@") + command, CString(),
                                _T("@if errorlevel 1 pause"), _T("@if errorlevel 1 exit 1"), _T("@exit 0")}))
        return (void)AfxMessageBox(IDS_NO_TEMP_FILE, MB_OK);

    DWORD exit_code = 1;
    CStringA output;
    const BOOL ran = RunLoader(loader, args, folder, m_password, exit_code, output);
    if (ran) {
        CString format, text;
        format.LoadString(IDS_LOADER_OUTPUT);
        text.Format(format, static_cast<int>(exit_code), static_cast<LPCTSTR>(CString(output)));
        AfxMessageBox(text, MB_OK);
    }
    if (ran && exit_code == 0) AfxMessageBox(IDS_SCHEMA_DONE, MB_OK | MB_ICONINFORMATION);
    else AfxMessageBox(IDS_SCHEMA_FAILED, MB_OK);
}
