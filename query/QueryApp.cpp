// The query wizard's application: resources, OLE, Verdane's base library and
// one storage area around one modal wizard; the sheet with its record list,
// help topics and page font.
#include "QueryApp.h"

#include "TracklowRecord.h"
#include "resource.h"

#include <afxdisp.h>
#include <afxpriv.h>

#include "gu.h"
#include "ks.h"
#include "ntlang.h"
#include "ntres.h"
#include "win/module.h"

CTlqueryApp theApp;
stg_area_t g_vobArea = nullptr;

IMPLEMENT_DYNAMIC(CTlqueryApp, CWinApp)
IMPLEMENT_DYNAMIC(CWizPropSheet, CPropertySheet)

CWizPropSheet* GetWizardSheet() {
    // The cast is unchecked: it holds because InitInstance points m_pMainWnd at the sheet while
    // the wizard runs, and sets it back to null afterwards.
    CWinApp* app = AfxGetApp();
    return app ? static_cast<CWizPropSheet*>(app->m_pMainWnd) : nullptr;
}

// ---- Storage area ---------------------------------------------------------------

void InitVobStorage() {
    ks_system_init();
    g_vobArea = stg_create_area(4096);
    if (!g_vobArea) AfxMessageBox(IDS_NO_STORAGE_AREA, MB_OK);
}

// The null test lets this run after a failed InitVobStorage too.
void FreeVobStorage() {
    if (g_vobArea) stg_delete_area(&g_vobArea);
}

// ---- The application --------------------------------------------------------------

CTlqueryApp::CTlqueryApp() : CWinApp(nullptr) {}

BOOL CTlqueryApp::InitInstance() {
    // The resource handle is switched before anything else, so that the messages and dialogs below
    // load their texts from this DLL. Without the DLL the program's own resources stay in use.
    m_hResources = nt_load_resource_dll(AfxGetInstanceHandle(), 0);
    if (m_hResources) AfxSetResourceHandle(m_hResources);
    if (!AfxOleInit()) {
        AfxMessageBox(IDS_OLE_INIT_FAILED, MB_OK);
        return FALSE;
    }
    AfxEnableControlContainer();
    ResetTrackerSession();
    InitVobStorage();
    {
        CWizPropSheet sheet(IDS_SHEET_CAPTION, nullptr, 0);
        sheet.SetWizardMode();
        // GetWizardSheet finds the sheet through this pointer, so it must be set before DoModal
        // creates the pages.
        m_pMainWnd = &sheet;
        sheet.DoModal();
        // The session is released while OLE is still up. The records that the sheet's destructor
        // deletes later hold no tracker object and no area memory, so they may outlive both.
        ReleaseTrackerSession();
        FreeVobStorage();
        m_pMainWnd = nullptr;
    }
    // FALSE ends the program without a message loop, as the modal wizard has already run. MFC
    // still calls ExitInstance.
    return FALSE;
}

int CTlqueryApp::ExitInstance() {
    if (m_hResources) {
        // The handle is reset before the DLL is unloaded, so that no later resource lookup goes to
        // a freed module.
        AfxSetResourceHandle(nullptr);
        FreeLibrary(m_hResources);
        m_hResources = nullptr;
    }
    return CWinApp::ExitInstance();
}

void CTlqueryApp::WinHelp(DWORD_PTR, UINT cmd) {
    if (cmd == HELP_FINDER) gu_help(nullptr, nullptr, GU_HELP_FINDER, 0);
    else gu_help(nullptr, "vdint_tl/config_vobs.htm", GU_HELP_TOPIC, 0);
}

// ---- The sheet ----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CWizPropSheet, CPropertySheet)
    ON_COMMAND(ID_HELP, OnHelp)
END_MESSAGE_MAP()

CWizPropSheet::CWizPropSheet(UINT caption_id, CWnd* parent, UINT select_page)
    : CPropertySheet(caption_id, parent, select_page) {
    AddPage(&m_page1);
    AddPage(&m_page2);
    AddPage(&m_page3);
    AddPage(&m_page4);
    AddPage(&m_page6);
}

CWizPropSheet::~CWizPropSheet() { DeleteRecords(); }

// The list owns its records; RemoveHead takes each one out before it is deleted, so no dangling
// pointer stays behind.
void CWizPropSheet::DeleteRecords() {
    while (!m_records.IsEmpty()) delete m_records.RemoveHead();
}

void CWizPropSheet::Cleanup() {
    DeleteRecords();
    m_page2.FreeItemData();
}

// The topic follows the class of the active page; a page of another class opens no help.
void CWizPropSheet::OnHelp() {
    CPropertyPage* page = GetActivePage();
    const char* topic = nullptr;
    if (!page) return;
    if (page->IsKindOf(RUNTIME_CLASS(CWizPage1))) topic = "vdint_tl/select_view.htm";
    else if (page->IsKindOf(RUNTIME_CLASS(CWizPage2))) topic = "vdint_tl/select_elements.htm";
    else if (page->IsKindOf(RUNTIME_CLASS(CWizPage3))) topic = "vdint_tl/base_config.htm";
    else if (page->IsKindOf(RUNTIME_CLASS(CWizPage4))) topic = "vdint_tl/final_config.htm";
    else if (page->IsKindOf(RUNTIME_CLASS(CWizPage6))) topic = "vdint_tl/results.htm";
    if (topic) gu_help(nullptr, topic, GU_HELP_CONTEXT, 0);
}

BOOL CWizPropSheet::IsDynamicView() { return m_page1.IsDynamicView(); }
CString CWizPropSheet::GetViewRoot() { return m_page1.GetViewRoot(); }
void CWizPropSheet::GetElementVobTags(std::vector<CString>& tags) { m_page2.GetElementVobTags(tags); }

void CWizPropSheet::SetElementsChanged() {
    m_page3.SetElementsChanged();
    m_page4.SetElementsChanged();
}

// ---- The page font ----------------------------------------------------------------

CPropertySheetFont::~CPropertySheetFont() {
    if (m_created) m_font.DeleteObject();
}

// Gives the page and its direct children the font of the page's dialog template, enlarged by a
// tenth. Japanese systems keep the template's own font.
void CPropertySheetFont::SetPageFont(CPropertyPage* page) {
    if (PRIMARYLANGID(nt_get_ui_language()) == LANG_JAPANESE) return;
    // The font is made on the first call and reused afterwards; a failure leaves m_created false,
    // so the next call tries again.
    if (!m_created) {
        CDialogTemplate dialog;
        CString face;
        WORD size = 0;
        if (!dialog.Load(page->m_psp.pszTemplate) || !dialog.GetFont(face, size)) return;
        // CreatePointFont counts in tenths of a point, so a template size of 8 gives 88, that is
        // 8.8 points.
        m_created = m_font.CreatePointFont(size * 11, face);
        if (!m_created) return;
    }
    // WM_SETFONT does not hand over the font: this object still owns it and must outlive the
    // windows that use it.
    page->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.m_hObject), TRUE);
    for (CWnd* child = page->GetWindow(GW_CHILD); child; child = child->GetNextWindow(GW_HWNDNEXT))
        child->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(m_font.m_hObject), TRUE);
}
