// The five pages of the query wizard.
#pragma once

#include <afxcmn.h>
#include <afxdlgs.h>
#include <afxwin.h>

#include <memory>
#include <vector>

class CWizPropSheet;

// The page's template font at 1.1 times its size, set on the page and its
// controls when the dialog is initialised.
class CPropertySheetFont {
public:
    virtual ~CPropertySheetFont();
    void SetPageFont(CPropertyPage* page);

private:
    CFont m_font;
    BOOL m_created = FALSE;
};

// ---- Support functions of the view and element pages ----------------------------

void GetDefaultViewList(std::vector<CString>& list);
void GetDynamicViewTags(std::vector<CString>& list);
void GetSnapshotViews(std::vector<CString>& list);
// The root directory of a dynamic view; empty when the call fails.
CString GetViewRoot(LPCTSTR viewTag);
void GetMountedVobs(std::vector<CString>& list);
void GetSnapshotScopes(LPCTSTR viewRoot, std::vector<CString>& list);
// The name, taken from the current directory, is a version-store object.
BOOL IsVobObject(const char* name);
// Fills the view combo box with the dynamic view tags and selects the
// default view's entry (page 1's rule).
void FillViewCombo(CComboBox& combo, const std::vector<CString>& defaults);
// A typed text that is an entry of the combo's list when case is ignored
// becomes the entry's own text; FALSE when it is no entry.
BOOL MatchComboEntry(CComboBox& combo, CString& text);

class CWizPage1 : public CPropertyPage {
    DECLARE_DYNAMIC(CWizPage1)
public:
    CWizPage1();
    BOOL IsDynamicView();
    CString GetViewRoot();

    CButton m_dynamicRadio;
    CComboBox m_dynamicCombo;
    CComboBox m_snapshotCombo;
    CString m_strDynamicView;
    CString m_strSnapshotView;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    LRESULT OnWizardNext() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnDynamic();
    void OnSnapshot();
    void OnSelChange();
    DECLARE_MESSAGE_MAP()

private:
    CPropertySheetFont m_font;
    CWizPropSheet* m_pSheet = nullptr;
};

class CWizPage2 : public CPropertyPage {
    DECLARE_DYNAMIC(CWizPage2)
public:
    CWizPage2();
    ~CWizPage2() override;
    void GetElementPaths(std::vector<CString>& paths);
    void GetElementVobTags(std::vector<CString>& tags);
    void FreeItemData();
    void SetStale() { m_bStale = TRUE; }

    CTreeCtrl m_tree;
    CListCtrl m_list;
    CButton m_add, m_addAll, m_remove, m_removeAll;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
    void OnCancel() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnItemExpanding(NMHDR* header, LRESULT* result);
    void OnListFocus(NMHDR* header, LRESULT* result);
    void OnAdd();
    void OnAddAll();
    void OnRemove();
    void OnRemoveAll();
    DECLARE_MESSAGE_MAP()

private:
    void FillTree();
    HTREEITEM InsertTreeItem(LPCTSTR text, HTREEITEM parent, BOOL folder);
    void AddElement(HTREEITEM item);
    void RemoveEntry(int index);
    void SetColumnWidth();
    void EnableListButtons(BOOL on);

    CImageList m_images;
    BOOL m_bImagesAttached = FALSE;
    BOOL m_bStale = TRUE;
    CPropertySheetFont m_font;
    CWizPropSheet* m_pSheet = nullptr;
};

// Pages 3 and 4 share their lists, checks and reset.
class CConfigPage : public CPropertyPage {
    DECLARE_DYNAMIC(CConfigPage)
public:
    struct Ids {
        int labelRadio, label, branchRadio, branch, advancedRadio, selector, viewRadio, view;
    };
    CConfigPage(UINT templateId, const Ids& ids);

    void SetElementsChanged() { m_bElementsChanged = TRUE; }
    // The checks that Next makes on the checked radio; FALSE after a message.
    BOOL Validate();

    CButton m_labelRadio, m_branchRadio, m_advancedRadio, m_viewRadio;
    CComboBox m_labelCombo, m_branchCombo, m_viewCombo;
    CEdit m_selectorEdit;
    CString m_strLabel, m_strBranch, m_strSelector, m_strView;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    BOOL OnWizardFinish() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void Choose(int radio);
    void OnLabelRadio() { Choose(m_ids.labelRadio); }
    void OnBranchRadio() { Choose(m_ids.branchRadio); }
    void OnAdvancedRadio() { Choose(m_ids.advancedRadio); }
    void OnViewRadio() { Choose(m_ids.viewRadio); }
    void OnLabelDropDown();
    void OnBranchDropDown();
    void OnViewDropDown();
    // A selector from the inputs: label, "...\<branch><suffix>", typed, or
    // fallback; view gives the empty text.
    CString BuildSelector(LPCTSTR fallback, LPCTSTR branchSuffix);
    BOOL HasView() const { return m_ids.viewRadio != 0; }

    Ids m_ids;
    BOOL m_bInitialized = FALSE;
    BOOL m_bLabelsLoaded = FALSE;
    BOOL m_bBranchesLoaded = FALSE;
    BOOL m_bViewsLoaded = FALSE;
    BOOL m_bElementsChanged = TRUE;
    CPropertySheetFont m_font;
    CWizPropSheet* m_pSheet = nullptr;
};

class CWizPage3 : public CConfigPage {
    DECLARE_DYNAMIC(CWizPage3)
public:
    CWizPage3();
    CString GetBaseSelector();
    LRESULT OnWizardNext() override;
    DECLARE_MESSAGE_MAP()
};

class CWizPage4 : public CConfigPage {
    DECLARE_DYNAMIC(CWizPage4)
public:
    CWizPage4();
    CString GetFinalSelector();
    CString GetViewRoot();
    // The view of "Version selected by view" (empty otherwise).
    CString GetViewTag();
    LRESULT OnWizardNext() override;
    DECLARE_MESSAGE_MAP()
};

class CWizPage6 : public CPropertyPage {
    DECLARE_DYNAMIC(CWizPage6)
public:
    CWizPage6();

    CListCtrl m_results;
    CButton m_export;
    int m_colRecordId = 0, m_colOccurrences = 1, m_colVersions = 2, m_colHeadline = 3;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnWizardFinish() override;
    void OnExportSql();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    DECLARE_MESSAGE_MAP()

private:
    CPropertySheetFont m_font;
    CWizPropSheet* m_pSheet = nullptr;
};
