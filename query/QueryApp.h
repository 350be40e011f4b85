// The query wizard: the application, its sheet, the page font and the
// storage area of its Verdane calls.
#pragma once

#include <afxcoll.h>
#include <afxdlgs.h>
#include <afxwin.h>

#include "stg.h"

#include <vector>

#include "WizPages.h"

// The area of every Verdane call of the wizard that takes one; null when it
// could not be made or after it was freed.
extern stg_area_t g_vobArea;
void InitVobStorage();
void FreeVobStorage();

class CWizPropSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CWizPropSheet)
public:
    CWizPropSheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
    ~CWizPropSheet() override;

    BOOL IsDynamicView();
    CString GetViewRoot();
    void GetElementVobTags(std::vector<CString>& tags);
    void SetElementsChanged();
    void FillTypeCombo(CComboBox& combo, LPCTSTR kind);
    // The search between the two configurations; shows the results page.
    void RunQuery();
    // Deletes the records and empties the list; page 2 frees its texts.
    void Cleanup();
    void OnHelp();

    CObList m_records;
    CWizPage1 m_page1;
    CWizPage2 m_page2;
    CWizPage3 m_page3;
    CWizPage4 m_page4;
    CWizPage6 m_page6;

    DECLARE_MESSAGE_MAP()

private:
    void DeleteRecords();
};

class CTlqueryApp : public CWinApp {
    DECLARE_DYNAMIC(CTlqueryApp)
public:
    CTlqueryApp();
    BOOL InitInstance() override;
    int ExitInstance() override;
    void WinHelp(DWORD_PTR data, UINT cmd = HELP_CONTEXT) override;

    HINSTANCE m_hResources = nullptr;
};

extern CTlqueryApp theApp;

// The sheet, through the application's main window.
CWizPropSheet* GetWizardSheet();
