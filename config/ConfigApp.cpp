// The configuration program: one modal sheet with the VOB page and, for old
// Tracklow installations, the schema page.
#include "ConfigApp.h"

#include "TracklowPage.h"
#include "VerdanePage.h"
#include "resource.h"

#include <afxpriv.h>

#include "gu.h"
#include "ntlang.h"
#include "ntres.h"
#include "win/module.h"
#include "win/registry.h"

CConfigApp theApp;

IMPLEMENT_DYNAMIC(CConfigApp, CWinApp)
IMPLEMENT_DYNAMIC(CConfigPropSheet, CPropertySheet)

CConfigApp::CConfigApp() : CWinApp(nullptr) {}
CConfigApp::~CConfigApp() = default;

BOOL CConfigApp::InitInstance() {
    m_hResources = nt_load_resource_dll(AfxGetInstanceHandle(), 0);
    if (m_hResources) AfxSetResourceHandle(m_hResources);
    AfxEnableControlContainer();
    SetRegistryKey(_T("Norva\\Verdane\\CurrentVersion\\Tracklow Integration"));
    m_recordType = GetProfileString(SECTION_SCHEMA, ENTRY_RECORD_TYPE);
    if (m_recordType.IsEmpty()) m_recordType.LoadString(IDS_DEFAULT_RECORD_TYPE);

    CConfigPropSheet sheet(IDS_SHEET_CAPTION);
    CVerdanePage verdane;
    CTracklowPage tracklow;
    m_pSheet = &sheet;
    m_pMainWnd = &sheet;
    m_pVerdanePage = &verdane;
    sheet.AddPage(&verdane);
    if (IsOldTrackerVersion()) {
        m_pTracklowPage = &tracklow;
        sheet.AddPage(&tracklow);
    }
    if (sheet.DoModal() == IDOK && !m_recordType.IsEmpty())
        WriteProfileString(SECTION_SCHEMA, ENTRY_RECORD_TYPE, m_recordType);
    m_pVerdanePage = nullptr;
    m_pTracklowPage = nullptr;
    m_pSheet = nullptr;
    m_pMainWnd = nullptr;
    return FALSE;
}

int CConfigApp::ExitInstance() {
    if (m_hResources) {
        AfxSetResourceHandle(nullptr);
        FreeLibrary(m_hResources);
        m_hResources = nullptr;
    }
    return CWinApp::ExitInstance();
}

void CConfigApp::WinHelp(DWORD_PTR, UINT cmd) {
    if (cmd == HELP_FINDER) {
        gu_help(nullptr, nullptr, GU_HELP_FINDER, 0);
        return;
    }
    CPropertyPage* page = m_pSheet ? m_pSheet->GetActivePage() : nullptr;
    const char* topic = page && page->IsKindOf(RUNTIME_CLASS(CTracklowPage)) ? "vdint_tl/add_defs.htm" : "vdint_tl/config_vobs.htm";
    gu_help(nullptr, topic, GU_HELP_CONTEXT, 0);
}

// The version compares as text, byte by byte: "10.0" sorts below "2.0".
BOOL CConfigApp::IsOldTrackerVersion() {
    CString version(_T("2.1"));
    ReadRegistryText(HKEY_LOCAL_MACHINE, _T("Software\\Halvern Software\\Tracklow"), _T("CurrentVersion"), version);
    CStringA text(version);
    return strcmp(text, "2.0") < 0;
}

void ShowFormattedText(UINT id, const CString& arg, UINT type) {
    CString format, text;
    format.LoadString(id);
    text.Format(format, static_cast<LPCTSTR>(arg));
    AfxMessageBox(text, type);
}

BEGIN_MESSAGE_MAP(CConfigPropSheet, CPropertySheet)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CConfigPropSheet::CConfigPropSheet(UINT caption_id, CWnd* parent, UINT select_page)
    : CPropertySheet(caption_id, parent, select_page) {}
CConfigPropSheet::CConfigPropSheet(LPCTSTR caption, CWnd* parent, UINT select_page)
    : CPropertySheet(caption, parent, select_page) {}

void CConfigPropSheet::OnHelp() {
    CPropertyPage* page = GetActivePage();
    if (page && (page->IsKindOf(RUNTIME_CLASS(CVerdanePage)) || page->IsKindOf(RUNTIME_CLASS(CTracklowPage))))
        theApp.WinHelp(0, HELP_CONTEXT);
}

CPropertySheetFont::~CPropertySheetFont() {
    if (m_created) m_font.DeleteObject();
}

void CPropertySheetFont::SetPageFont(CPropertyPage* page) {
    if (PRIMARYLANGID(nt_get_ui_language()) == LANG_JAPANESE) return;
    CreatePageFont(page);
    ApplyFont(page, &m_font);
}

void CPropertySheetFont::CreatePageFont(CPropertyPage* page) {
    if (m_created) return;
    CDialogTemplate dialog;
    CString face;
    WORD size = 0;
    if (!dialog.Load(page->m_psp.pszTemplate) || !dialog.GetFont(face, size)) return;
    m_created = m_font.CreatePointFont(size * 11, face);
}

void CPropertySheetFont::ApplyFont(CWnd* window, CFont* font) {
    window->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->m_hObject), TRUE);
    for (CWnd* child = window->GetWindow(GW_CHILD); child; child = child->GetNextWindow(GW_HWNDNEXT))
        child->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font->m_hObject), TRUE);
}
