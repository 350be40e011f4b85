#include "TracklowPage.h"

#include "resource.h"

#include "win/registry.h"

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

CString CTracklowPage::ReadRegistryString(HKEY root, LPCTSTR path, LPCTSTR name) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return CString();
    WCHAR buffer[131] = {};
    DWORD size = 260;
    DWORD type = 0;
    CString out;
    if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buffer), &size) == ERROR_SUCCESS &&
        type == REG_SZ)
        out = buffer;
    RegCloseKey(key);
    return out;
}
