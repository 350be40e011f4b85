// The configuration program: the application, its sheet and the page font.
#pragma once

#include <afxdlgs.h>
#include <afxwin.h>

class CVerdanePage;
class CTracklowPage;

class CPropertySheetFont {
public:
    virtual ~CPropertySheetFont();
    void SetPageFont(CPropertyPage* page);
    void CreatePageFont(CPropertyPage* page);
    static void ApplyFont(CWnd* window, CFont* font);

private:
    CFont m_font;
    BOOL m_created = FALSE;
};

class CConfigPropSheet : public CPropertySheet {
    DECLARE_DYNAMIC(CConfigPropSheet)
public:
    CConfigPropSheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
    CConfigPropSheet(LPCTSTR caption, CWnd* parent = nullptr, UINT select_page = 0);
    void OnHelp();
    DECLARE_MESSAGE_MAP()
};

class CConfigApp : public CWinApp {
    DECLARE_DYNAMIC(CConfigApp)
public:
    CConfigApp();
    ~CConfigApp() override;
    BOOL InitInstance() override;
    int ExitInstance() override;
    void WinHelp(DWORD_PTR data, UINT cmd = HELP_CONTEXT) override;
    BOOL IsOldTrackerVersion();

    CString m_recordType;
    HINSTANCE m_hResources = nullptr;
    CVerdanePage* m_pVerdanePage = nullptr;
    CTracklowPage* m_pTracklowPage = nullptr;
    CConfigPropSheet* m_pSheet = nullptr;
};

extern CConfigApp theApp;

// Shows the string resource id with arg in the place of its %s.
void ShowFormattedText(UINT id, const CString& arg, UINT type = MB_OK);

#define SECTION_SCHEMA _T("Tracklow Schema")
#define ENTRY_RECORD_TYPE _T("Record Type")
