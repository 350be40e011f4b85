// Pages 3 and 4: the base and the final configuration as version selectors,
// with label and branch types listed from the listed elements' VOBs when a
// list is first opened.
#include "QueryApp.h"
#include "resource.h"

#include "cmd.h"
#include "vob.h"

namespace {

CString Wide(const char* text) { return CString(CStringA(text ? text : "")); }

// The VOB of a tag; null after message 111.
vob_handle_t ResolveVobTag(const CString& tag) {
    vob_handle_t vob = nullptr;
    if (vob_resolve_general(CStringA(tag), 4, nullptr, 0, &vob, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr) != 0) {
        CString text;
        text.LoadString(IDS_NO_VOB_HANDLE);
        AfxMessageBox(text + tag + u".", MB_OK);
        return nullptr;
    }
    return vob;
}

}  // namespace

void GetLabelTypes(const CString& vobTag, std::vector<CString>& names) {
    vob_handle_t vob = ResolveVobTag(vobTag);
    if (!vob) return;
    vob_dbid_t* types = nullptr;
    char** typeNames = nullptr;
    int count = 0;
    if (cmd_utl_get_types(g_vobArea, vob, 20, 0, &types, &typeNames, &count) != 0 || count == 0) return;
    for (int i = 0; i < count; ++i) {
        int occurs = 0;
        if (vob_type_get_occurs(vob, types[i], &occurs) == 0 && occurs == 1) names.push_back(Wide(typeNames[i]));
    }
}

void GetTypesOfKind(const CString& vobTag, LPCTSTR kind, std::vector<CString>& names) {
    vob_handle_t vob = ResolveVobTag(vobTag);
    if (!vob) return;
    const int mtype = vob_utl_objsel_kind_to_mtype(vob_utl_str_to_objsel_kind(CStringA(kind)));
    vob_dbid_t* types = nullptr;
    char** typeNames = nullptr;
    int count = 0;
    if (cmd_utl_get_types(g_vobArea, vob, mtype, 0, &types, &typeNames, &count) != 0) return;
    for (int i = 0; i < count; ++i) names.push_back(Wide(typeNames[i]));
}

void CWizPropSheet::FillTypeCombo(CComboBox& combo, LPCTSTR kind) {
    CWaitCursor wait;
    combo.ResetContent();
    std::vector<CString> tags;
    GetElementVobTags(tags);
    for (const CString& tag : tags) {
        std::vector<CString> names;
        if (CString(kind) == u"lbtype") GetLabelTypes(tag, names);
        else GetTypesOfKind(tag, kind, names);
        for (const CString& name : names)
            if (combo.FindStringExact(-1, name) == CB_ERR) combo.AddString(name);
    }
}

// ---- The shared page -------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CConfigPage, CPropertyPage)

CConfigPage::CConfigPage(UINT templateId, const Ids& ids) : CPropertyPage(templateId), m_ids(ids) {}

void CConfigPage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, m_ids.labelRadio, m_labelRadio);
    DDX_Control(dx, m_ids.branchRadio, m_branchRadio);
    DDX_Control(dx, m_ids.advancedRadio, m_advancedRadio);
    DDX_Control(dx, m_ids.label, m_labelCombo);
    DDX_Control(dx, m_ids.branch, m_branchCombo);
    DDX_Control(dx, m_ids.selector, m_selectorEdit);
    DDX_CBString(dx, m_ids.label, m_strLabel);
    DDX_CBString(dx, m_ids.branch, m_strBranch);
    DDX_Text(dx, m_ids.selector, m_strSelector);
    if (HasView()) {
        DDX_Control(dx, m_ids.viewRadio, m_viewRadio);
        DDX_Control(dx, m_ids.view, m_viewCombo);
        DDX_CBString(dx, m_ids.view, m_strView);
    }
}

BOOL CConfigPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = GetWizardSheet();
    m_font.SetPageFont(this);
    Choose(m_ids.branchRadio);
    UpdateData(TRUE);
    m_bInitialized = TRUE;
    m_bElementsChanged = TRUE;
    return TRUE;
}

void CConfigPage::Choose(int radio) {
    const int radios[] = {m_ids.labelRadio, m_ids.branchRadio, m_ids.advancedRadio, m_ids.viewRadio};
    const int inputs[] = {m_ids.label, m_ids.branch, m_ids.selector, m_ids.view};
    for (int i = 0; i < 4; ++i) {
        if (!radios[i]) continue;
        CheckDlgButton(radios[i], radios[i] == radio ? BST_CHECKED : BST_UNCHECKED);
        if (CWnd* input = GetDlgItem(inputs[i])) input->EnableWindow(radios[i] == radio);
    }
}

BOOL CConfigPage::OnSetActive() {
    if (m_bElementsChanged) {
        m_labelCombo.ResetContent();
        m_branchCombo.ResetContent();
        m_strLabel.Empty();
        m_strBranch = u"main";
        m_strSelector.Empty();
        if (HasView()) m_strView.Empty();
        m_labelCombo.SetWindowText(m_strLabel);
        m_branchCombo.SetWindowText(m_strBranch);
        m_selectorEdit.SetWindowText(m_strSelector);
        if (HasView()) {
            m_viewCombo.SetCurSel(-1);
            m_viewCombo.SetWindowText(m_strView);
        }
        m_bLabelsLoaded = FALSE;
        m_bBranchesLoaded = FALSE;
        m_bElementsChanged = FALSE;
    }
    if (m_pSheet) {
        m_pSheet->SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH);
        CString run;
        run.LoadString(IDS_RUN);
        m_pSheet->SetFinishText(run);
    }
    return CPropertyPage::OnSetActive();
}

BOOL CConfigPage::OnKillActive() { return UpdateData(TRUE); }

void CConfigPage::OnLabelDropDown() {
    if (m_bLabelsLoaded || !m_pSheet) return;
    m_pSheet->FillTypeCombo(m_labelCombo, u"lbtype");
    m_labelCombo.SetWindowText(m_strLabel);
    m_bLabelsLoaded = TRUE;
}

void CConfigPage::OnBranchDropDown() {
    if (m_bBranchesLoaded || !m_pSheet) return;
    UpdateData(TRUE);
    m_pSheet->FillTypeCombo(m_branchCombo, u"brtype");
    m_branchCombo.SetWindowText(m_strBranch);
    m_bBranchesLoaded = TRUE;
}

void CConfigPage::OnViewDropDown() {
    if (m_bViewsLoaded) return;
    CWaitCursor wait;
    std::vector<CString> defaults;
    GetDefaultViewList(defaults);
    FillViewCombo(m_viewCombo, defaults);
    UpdateData(TRUE);
    m_bViewsLoaded = TRUE;
}

namespace {

// A text of a list that was loaded must be one of its entries (and takes
// the entry's own text); of one never loaded, it must not be empty.
BOOL CheckEntry(CComboBox& combo, CString& text, BOOL loaded, UINT notFound, UINT missing) {
    if (loaded ? MatchComboEntry(combo, text) : !text.IsEmpty()) return TRUE;
    AfxMessageBox(loaded ? notFound : missing, MB_OK);
    return FALSE;
}

}  // namespace

BOOL CConfigPage::Validate() {
    UpdateData(TRUE);
    if (m_labelRadio.GetCheck())
        return CheckEntry(m_labelCombo, m_strLabel, m_bLabelsLoaded, IDS_LABEL_NOT_FOUND, IDS_LABEL_MISSING);
    if (m_branchRadio.GetCheck())
        return CheckEntry(m_branchCombo, m_strBranch, m_bBranchesLoaded, IDS_BRANCH_NOT_FOUND, IDS_BRANCH_MISSING);
    if (m_advancedRadio.GetCheck()) {
        if (!m_strSelector.IsEmpty()) return TRUE;
        AfxMessageBox(IDS_SELECTOR_MISSING, MB_OK);
        return FALSE;
    }
    if (HasView() && m_viewRadio.GetCheck())
        return CheckEntry(m_viewCombo, m_strView, m_bViewsLoaded, IDS_VIEW_NOT_FOUND, IDS_VIEW_MISSING);
    return TRUE;
}

BOOL CConfigPage::OnWizardFinish() {
    if (Validate() && m_pSheet) m_pSheet->RunQuery();
    return FALSE;
}

CString CConfigPage::BuildSelector(LPCTSTR fallback, LPCTSTR branchSuffix) {
    CString selector(fallback);
    if (!m_bInitialized) return selector;
    UpdateData(TRUE);
    if (m_labelRadio.GetCheck() && !m_strLabel.IsEmpty()) selector = m_strLabel;
    else if (m_branchRadio.GetCheck() && !m_strBranch.IsEmpty()) selector = u"...\\" + m_strBranch + branchSuffix;
    else if (m_advancedRadio.GetCheck() && !m_strSelector.IsEmpty()) selector = m_strSelector;
    else if (HasView() && m_viewRadio.GetCheck()) selector.Empty();
    return selector;
}

// ---- Page 3 ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWizPage3, CConfigPage)

BEGIN_MESSAGE_MAP(CWizPage3, CConfigPage)
    ON_BN_CLICKED(IDC_BASE_LABEL_RADIO, OnLabelRadio)
    ON_BN_CLICKED(IDC_BASE_BRANCH_RADIO, OnBranchRadio)
    ON_BN_CLICKED(IDC_BASE_ADVANCED_RADIO, OnAdvancedRadio)
    ON_CBN_DROPDOWN(IDC_BASE_LABEL, OnLabelDropDown)
    ON_CBN_DROPDOWN(IDC_BASE_BRANCH, OnBranchDropDown)
END_MESSAGE_MAP()

CWizPage3::CWizPage3()
    : CConfigPage(IDD_PAGE3, {IDC_BASE_LABEL_RADIO, IDC_BASE_LABEL, IDC_BASE_BRANCH_RADIO, IDC_BASE_BRANCH,
                              IDC_BASE_ADVANCED_RADIO, IDC_BASE_SELECTOR, 0, 0}) {}

CString CWizPage3::GetBaseSelector() { return BuildSelector(u"\\main\\0", u"\\0"); }

LRESULT CWizPage3::OnWizardNext() { return Validate() ? 0 : -1; }

// ---- Page 4 ------------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWizPage4, CConfigPage)

BEGIN_MESSAGE_MAP(CWizPage4, CConfigPage)
    ON_BN_CLICKED(IDC_FINAL_LABEL_RADIO, OnLabelRadio)
    ON_BN_CLICKED(IDC_FINAL_BRANCH_RADIO, OnBranchRadio)
    ON_BN_CLICKED(IDC_FINAL_ADVANCED_RADIO, OnAdvancedRadio)
    ON_BN_CLICKED(IDC_FINAL_VIEW_RADIO, OnViewRadio)
    ON_CBN_DROPDOWN(IDC_FINAL_LABEL, OnLabelDropDown)
    ON_CBN_DROPDOWN(IDC_FINAL_BRANCH, OnBranchDropDown)
    ON_CBN_DROPDOWN(IDC_FINAL_VIEW, OnViewDropDown)
END_MESSAGE_MAP()

CWizPage4::CWizPage4()
    : CConfigPage(IDD_PAGE4, {IDC_FINAL_LABEL_RADIO, IDC_FINAL_LABEL, IDC_FINAL_BRANCH_RADIO, IDC_FINAL_BRANCH,
                              IDC_FINAL_ADVANCED_RADIO, IDC_FINAL_SELECTOR, IDC_FINAL_VIEW_RADIO, IDC_FINAL_VIEW}) {}

CString CWizPage4::GetFinalSelector() { return BuildSelector(u"\\main\\LATEST", u"\\LATEST"); }

CString CWizPage4::GetViewTag() {
    if (!m_bInitialized) return CString();
    UpdateData(TRUE);
    return m_viewRadio.GetCheck() ? m_strView : CString();
}

CString CWizPage4::GetViewRoot() {
    const CString tag = GetViewTag();
    return m_bInitialized && m_viewRadio.GetCheck() ? ::GetViewRoot(tag) : CString();
}

LRESULT CWizPage4::OnWizardNext() {
    if (!Validate()) return -1;
    if (m_pSheet) m_pSheet->RunQuery();
    return -1;  // the search has shown the results page
}
