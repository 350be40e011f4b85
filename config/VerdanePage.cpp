// The VOB settings page: reading a VOB's integration settings back from its
// trigger types, and writing them with the command tool's commands.
#include "VerdanePage.h"

#include "resource.h"

#include "cmdsyn.h"
#include "fileutl.h"

#include <vector>

IMPLEMENT_DYNAMIC(CVerdanePage, CPropertyPage)

namespace {

const TCHAR kHlType[] = _T("CrmRequest");
const TCHAR kComment[] = _T("-c \"Tracklow Integration\" ");
const TCHAR kWinNoOp[] = _T("cmd /c set NULL_V1_TRIGGER=-silent");
const TCHAR kUnixNoOp[] = _T("echo set NULL_V1_TRIGGER=-silent > /dev/null");

CString Quoted(const CString& option, const CString& text) { return option + _T(" \"") + text + _T("\""); }

// A record type is an identifier: letters, digits and underscores, not
// starting with a digit.
BOOL IsIdentifier(const CString& text) {
    if (text.IsEmpty() || (text[0] >= '0' && text[0] <= '9')) return FALSE;
    for (int i = 0; i < text.GetLength(); ++i) {
        TCHAR c = text[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return FALSE;
    }
    return TRUE;
}

// A value pasted into a command line may not change its words.
BOOL IsPlainWord(const CString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        TCHAR c = text[i];
        if (c == '"' || c == ' ' || c == ',' || c < 0x20 || c == 0x7F) return FALSE;
    }
    return TRUE;
}

// The position just after a whole option word in the text, or -1.
int FindOption(const CString& text, LPCTSTR option) {
    CString opt(option);
    for (int at = text.Find(opt); at >= 0; at = text.Find(opt, at + 1)) {
        int end = at + opt.GetLength();
        bool starts = at == 0 || text[at - 1] == ' ';
        bool ends = end == text.GetLength() || text[end] == ' ';
        if (starts && ends) return end;
    }
    return -1;
}

}  // namespace

BEGIN_MESSAGE_MAP(CVerdanePage, CPropertyPage)
    ON_BN_CLICKED(IDC_BR_ALL, OnOptionClicked)
    ON_BN_CLICKED(IDC_CI_NEVER, OnOptionClicked)
    ON_BN_CLICKED(IDC_CI_OPTIONAL, OnOptionClicked)
    ON_BN_CLICKED(IDC_CI_REQUIRED, OnOptionClicked)
    ON_BN_CLICKED(IDC_CO_NEVER, OnOptionClicked)
    ON_BN_CLICKED(IDC_CO_PROMPT, OnOptionClicked)
    ON_BN_CLICKED(IDC_EL_ALL, OnOptionClicked)
    ON_BN_CLICKED(IDC_WIN_V1, OnOptionClicked)
    ON_BN_CLICKED(IDC_WIN_V2, OnOptionClicked)
    ON_BN_CLICKED(IDC_UNIX_V1, OnOptionClicked)
    ON_BN_CLICKED(IDC_UNIX_V2, OnOptionClicked)
    ON_BN_CLICKED(IDC_WIN_PATHDIR, OnOptionClicked)
    ON_BN_CLICKED(IDC_UNIX_PATHDIR, OnOptionClicked)
    ON_BN_CLICKED(IDC_BR_SELECTED, OnBranchSelected)
    ON_BN_CLICKED(IDC_EL_SELECTED, OnElementSelected)
    ON_EN_CHANGE(IDC_RECORD_TYPE, OnSettingChanged)
    ON_LBN_SELCHANGE(IDC_BR_LIST, OnSettingChanged)
    ON_LBN_SELCHANGE(IDC_EL_LIST, OnSettingChanged)
    ON_CLBN_CHKCHANGE(IDC_BR_LIST, OnSettingChanged)
    ON_CLBN_CHKCHANGE(IDC_EL_LIST, OnSettingChanged)
    ON_EN_CHANGE(IDC_WIN_PATH, OnChangeWinPath)
    ON_EN_CHANGE(IDC_UNIX_PATH, OnChangeUnixPath)
    ON_EN_KILLFOCUS(IDC_WIN_PATH, OnKillFocusWinPath)
    ON_EN_KILLFOCUS(IDC_UNIX_PATH, OnKillFocusUnixPath)
    ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAll)
    ON_BN_CLICKED(IDC_CLEAR_ALL, OnClearAll)
    ON_BN_CLICKED(IDC_APPLY_VOB, OnApplyVobSettings)
    ON_BN_CLICKED(IDC_RESTORE_VOB, OnRestoreVobSettings)
    ON_WM_DESTROY()
END_MESSAGE_MAP()

BEGIN_EVENTSINK_MAP(CVerdanePage, CPropertyPage)
    ON_EVENT(CVerdanePage, IDC_VOB_LIST, 1, OnVobListSelChange, VTS_NONE)
END_EVENTSINK_MAP()

CVerdanePage::CVerdanePage()
    : CPropertyPage(IDD_VERDANE_PAGE),
      m_checkoutPolicy(-1),
      m_checkinPolicy(-1),
      m_branchRestriction(-1),
      m_elementRestriction(-1),
      m_winTrigger(-1),
      m_winPath(DEFAULT_WIN_PATH),
      m_winPathDir(0),
      m_unixTrigger(-1),
      m_unixPath(DEFAULT_UNIX_PATH),
      m_unixPathDir(0) {
    m_area = stg_create_area(4096);
    if (!m_area) AfxMessageBox(IDS_NO_STORAGE_AREA, MB_OK);
}

CVerdanePage::~CVerdanePage() {
    if (m_area) stg_delete_area(&m_area);
}

void CVerdanePage::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_BR_LIST, m_branchList);
    DDX_Control(dx, IDC_EL_LIST, m_elementList);
    DDX_Control(dx, IDC_VOB_LIST, m_vobList);
    DDX_Radio(dx, IDC_CO_NEVER, m_checkoutPolicy);
    DDX_Radio(dx, IDC_CI_NEVER, m_checkinPolicy);
    DDX_Radio(dx, IDC_BR_ALL, m_branchRestriction);
    DDX_Radio(dx, IDC_EL_ALL, m_elementRestriction);
    DDX_Text(dx, IDC_RECORD_TYPE, m_recordType);
    DDX_Radio(dx, IDC_WIN_V1, m_winTrigger);
    DDX_Text(dx, IDC_WIN_PATH, m_winPath);
    DDX_Check(dx, IDC_WIN_PATHDIR, m_winPathDir);
    DDX_Radio(dx, IDC_UNIX_V1, m_unixTrigger);
    DDX_Text(dx, IDC_UNIX_PATH, m_unixPath);
    DDX_Check(dx, IDC_UNIX_PATHDIR, m_unixPathDir);
}

BOOL CVerdanePage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_font.SetPageFont(this);
    m_vobList.FillList();
    ResetSettings();
    return TRUE;
}

void CVerdanePage::OnOK() { CPropertyPage::OnOK(); }
void CVerdanePage::OnCancel() { CPropertyPage::OnCancel(); }
BOOL CVerdanePage::OnSetActive() { return CPropertyPage::OnSetActive(); }

// The sheet's Apply and OK: an apply that stopped keeps the sheet open.
BOOL CVerdanePage::OnApply() {
    if (!m_vobTag.IsEmpty() && m_modified) {
        ApplyVobSettings();
        if (m_modified) return FALSE;
    }
    return CPropertyPage::OnApply();
}

void CVerdanePage::SetPageModified(BOOL modified) {
    m_modified = modified;
    SetModified(modified);
    if (CWnd* restore = GetDlgItem(IDC_RESTORE_VOB)) restore->EnableWindow(modified);
}

void CVerdanePage::SetAllChecks(CCheckListBox& list, int state) {
    for (int i = 0; i < list.GetCount(); ++i) list.SetCheck(i, state);
}

int CVerdanePage::CountChecked(CCheckListBox& list) {
    int n = 0;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.GetCheck(i)) ++n;
    return n;
}

void CVerdanePage::ResetSettings() {
    m_checkoutPolicy = 0;
    m_checkinPolicy = 0;
    m_branchRestriction = 0;
    m_elementRestriction = 0;
    m_branchList.ResetContent();
    m_elementList.ResetContent();
    m_recordType.Empty();
    m_winTrigger = 1;
    m_unixTrigger = 1;
    m_winPathDir = 0;
    m_unixPathDir = 0;
    UpdateData(FALSE);
    UpdateControls();
    SetPageModified(FALSE);
}

void CVerdanePage::UpdateControls() {
    UpdateData(TRUE);
    const BOOL selected = !m_vobTag.IsEmpty();
    for (int id : {IDC_CO_GROUP, IDC_CO_NEVER, IDC_CO_PROMPT, IDC_CI_GROUP, IDC_CI_NEVER, IDC_CI_OPTIONAL, IDC_CI_REQUIRED})
        GetDlgItem(id)->EnableWindow(selected);
    const BOOL active = selected && (m_checkoutPolicy != 0 || m_checkinPolicy != 0);

    CWnd* record = GetDlgItem(IDC_RECORD_TYPE);
    if (active && !record->IsWindowEnabled()) m_recordType = theApp.m_recordType;
    for (int id : {IDC_BR_GROUP, IDC_BR_ALL, IDC_BR_SELECTED, IDC_EL_GROUP, IDC_EL_ALL, IDC_EL_SELECTED, IDC_RT_GROUP,
                   IDC_RECORD_TYPE, IDC_WIN_GROUP, IDC_WIN_V1, IDC_WIN_V2, IDC_UNIX_GROUP, IDC_UNIX_V1, IDC_UNIX_V2})
        GetDlgItem(id)->EnableWindow(active);
    const BOOL branches = active && m_branchRestriction == 1;
    for (int id : {IDC_BR_LIST, IDC_SELECT_ALL, IDC_CLEAR_ALL}) GetDlgItem(id)->EnableWindow(branches);
    const BOOL elements = active && m_elementRestriction == 1;
    GetDlgItem(IDC_EL_LIST)->EnableWindow(elements);

    const BOOL win = active && m_winTrigger == 1;
    for (int id : {IDC_WIN_PATH, IDC_WIN_PATH_LABEL, IDC_WIN_PATHDIR}) GetDlgItem(id)->EnableWindow(win);
    const BOOL unix = active && m_unixTrigger == 1;
    for (int id : {IDC_UNIX_PATH, IDC_UNIX_PATH_LABEL, IDC_UNIX_PATHDIR}) GetDlgItem(id)->EnableWindow(unix);

    if (!active) SetAllChecks(m_branchList, 0);
    else if (!branches) SetAllChecks(m_branchList, 1);
    if (!active) SetAllChecks(m_elementList, 0);
    else if (!elements) SetAllChecks(m_elementList, 1);

    if (!active) {
        m_branchRestriction = 0;
        m_elementRestriction = 0;
        m_recordType.Empty();
    }
    UpdateData(FALSE);
}

void CVerdanePage::OnOptionClicked() {
    UpdateControls();
    SetPageModified(TRUE);
}

void CVerdanePage::OnBranchSelected() {
    if (m_branchRestriction != 1) SetAllChecks(m_branchList, 0);
    OnOptionClicked();
}

void CVerdanePage::OnElementSelected() {
    if (m_elementRestriction != 1) SetAllChecks(m_elementList, 0);
    OnOptionClicked();
}

void CVerdanePage::OnSettingChanged() { SetPageModified(TRUE); }

void CVerdanePage::OnChangeWinPath() {
    if (m_winPath.IsEmpty()) {
        m_winPath = DEFAULT_WIN_PATH;
        SetDlgItemText(IDC_WIN_PATH, m_winPath);
    }
    SetPageModified(TRUE);
}

void CVerdanePage::OnChangeUnixPath() {
    if (m_unixPath.IsEmpty()) {
        m_unixPath = DEFAULT_UNIX_PATH;
        SetDlgItemText(IDC_UNIX_PATH, m_unixPath);
    }
    SetPageModified(TRUE);
}

void CVerdanePage::OnKillFocusWinPath() {
    UpdateData(TRUE);
    OnChangeWinPath();
}

void CVerdanePage::OnKillFocusUnixPath() {
    UpdateData(TRUE);
    OnChangeUnixPath();
}

void CVerdanePage::OnSelectAll() {
    SetAllChecks(m_branchList, 1);
    SetPageModified(TRUE);
}

void CVerdanePage::OnClearAll() {
    SetAllChecks(m_branchList, 0);
    SetPageModified(TRUE);
}

void CVerdanePage::OnApplyVobSettings() {
    if (!m_vobTag.IsEmpty() && m_modified) ApplyVobSettings();
}

void CVerdanePage::OnRestoreVobSettings() {
    if (m_vobTag.IsEmpty()) return;
    LoadVobSettings();
    UpdateControls();
}

void CVerdanePage::OnDestroy() {
    if (m_area) stg_delete_area(&m_area);
}

// ---- Applying ---------------------------------------------------------------

BOOL CVerdanePage::RunCommand(const CString& command) {
    CStringA line(command);
    return cmdsyn_exec(line, m_area) == 0;
}

void CVerdanePage::AppendTypeRestrictions(CString& text) {
    struct {
        int restriction;
        CCheckListBox* list;
        LPCTSTR option;
    } kinds[] = {{m_branchRestriction, &m_branchList, _T(" -brtype ")},
                 {m_elementRestriction, &m_elementList, _T(" -eltype ")}};
    for (auto& k : kinds) {
        if (k.restriction != 1) continue;
        text += k.option;
        BOOL first = TRUE;
        for (int i = 0; i < k.list->GetCount(); ++i) {
            if (!k.list->GetCheck(i)) continue;
            CString name;
            k.list->GetText(i, name);
            if (!first) text += _T(",");
            text += name;
            first = FALSE;
        }
    }
}

// Every value that goes into a command line, checked before any command.
BOOL CVerdanePage::CheckValues() {
    if (m_checkoutPolicy == 1 || m_checkinPolicy != 0) {
        if (m_recordType.IsEmpty()) {
            AfxMessageBox(IDS_NO_RECORD_TYPE, MB_OK);
            return FALSE;
        }
        if (!IsIdentifier(m_recordType)) {
            ShowFormattedText(IDS_BAD_RECORD_TYPE, m_recordType);
            return FALSE;
        }
    }
    std::vector<CString> values = {m_vobTag};
    if (m_winTrigger == 1) values.push_back(m_winPath);
    if (m_unixTrigger == 1) values.push_back(m_unixPath);
    for (auto [restriction, list] : {std::pair{m_branchRestriction, &m_branchList}, std::pair{m_elementRestriction, &m_elementList}}) {
        if (restriction != 1) continue;
        for (int i = 0; i < list->GetCount(); ++i) {
            if (!list->GetCheck(i)) continue;
            CString name;
            list->GetText(i, name);
            values.push_back(name);
        }
    }
    for (const CString& v : values) {
        if (!IsPlainWord(v)) {
            ShowFormattedText(IDS_BAD_VALUE, v);
            return FALSE;
        }
    }
    return TRUE;
}

void CVerdanePage::ApplyVobSettings() {
    CWaitCursor wait;
    UpdateData(TRUE);

    if (m_unixTrigger == 0 && !m_unixWarned) {
        AfxMessageBox(IDS_UNIX_V1, MB_OK);
        m_unixWarned = TRUE;
    }

    struct Launcher {
        CString dir, script, central;
    } win, unix;
    win.script = m_winPath;
    unix.script = m_unixPath;
    CStringA win_path(m_winPath), unix_path(m_unixPath);
    char dir[1024], leaf[1024];
    if (m_winTrigger == 1 && m_winPathDir) {
        if (!fileutl_is_unc_pn(win_path)) {
            ShowFormattedText(IDS_NEED_UNC, m_winPath);
            return;
        }
        if (fileutl_strip_leaf(win_path, sizeof dir, dir, sizeof leaf, leaf) == 0) {
            win.dir = CString(dir) + _T("\\");
            win.script = CString(leaf);
            win.central = CString(_T(" -central ")) + CString(dir);
        }
    }
    if (m_unixTrigger == 1 && m_unixPathDir) {
        if (!fileutl_is_abspn(unix_path)) {
            ShowFormattedText(IDS_NEED_ABSOLUTE, m_unixPath);
            return;
        }
        if (fileutl_strip_leaf(unix_path, sizeof dir, dir, sizeof leaf, leaf) == 0) {
            unix.dir = CString(dir) + _T("/");
            unix.script = CString(leaf);
            unix.central = CString(_T(" -central ")) + CString(dir);
        }
    }

    const BOOL checkout_only = m_checkoutPolicy == 1 && m_checkinPolicy == 0;
    const BOOL win_silent = checkout_only && m_winTrigger == 1;
    const BOOL unix_silent = checkout_only && m_unixTrigger == 1;
    if (checkout_only && (m_winTrigger == 0 || m_unixTrigger == 0)) AfxMessageBox(IDS_V1_CHECKOUT_ONLY, MB_OK);

    if (m_branchRestriction == 1 && CountChecked(m_branchList) == 0) {
        AfxMessageBox(IDS_NO_BRANCH, MB_OK);
        return;
    }
    if (m_elementRestriction == 1 && CountChecked(m_elementList) == 0) {
        AfxMessageBox(IDS_NO_ELEMENT, MB_OK);
        return;
    }
    if (!CheckValues()) return;

    CString restrictions;
    AppendTypeRestrictions(restrictions);
    const CString at = CString(_T("@")) + m_vobTag;
    BOOL failed = FALSE;

    // The hyperlink type.
    const BOOL policy = m_checkoutPolicy != 0 || m_checkinPolicy != 0;
    if (policy) {
        BOOL exists = RunCommand(CString(_T("lstype hltype:")) + kHlType + at);
        CString make = CString(_T("mkhltype ")) + (exists ? _T("-replace ") : _T("")) + _T("-shared ") + kComment + kHlType + at;
        if (!RunCommand(make)) failed = TRUE;
    } else {
        RunCommand(CString(_T("rmtype hltype:")) + kHlType + at);
    }

    // The trigger types of an earlier run, each with its own test.
    for (LPCTSTR type : {_T("tl_co_trigger"), _T("tl_unco_trigger"), _T("tl_ci_trigger"), _T("tl_postci_trigger")}) {
        if (RunCommand(CString(_T("lstype trtype:")) + type + at))
            RunCommand(CString(_T("rmtype -rmall trtype:")) + type + at);
    }

    const CString win_launcher = m_winTrigger == 1 ? win.dir + _T("tlvd_launch.bat ") + win.script : CString(_T("tltrigger_coci.exe"));
    const CString unix_launcher = m_unixTrigger == 1 ? unix.dir + _T("tlvd_launch ") + unix.script : CString(_T("tlvd_trigger"));
    const CString win_m = m_winTrigger == 1 ? win.central : CString();
    const CString unix_m = m_unixTrigger == 1 ? unix.central : CString();
    const CString entity = CString(_T(" -entitydef ")) + m_recordType;
    auto qualifier = [&](BOOL silent) {
        CString q;
        if (m_checkinPolicy == 2) q += _T(" -required");
        if (silent) q += _T(" -silent");
        return q;
    };
    const CString head = CString(_T("mktrtype ")) + kComment + _T("-element -all ");
    const CString win_noop = Quoted(_T("-execwin"), kWinNoOp), unix_noop = Quoted(_T("-execunix"), kUnixNoOp);

    if (m_checkoutPolicy == 1) {
        CString co = head + _T("-postop checkout ") + Quoted(_T("-execwin"), win_launcher + win_m + entity) + _T(" ") +
                     Quoted(_T("-execunix"), unix_launcher + unix_m + entity) + restrictions + _T(" tl_co_trigger") + at;
        if (!RunCommand(co)) {
            AfxMessageBox(IDS_CANT_CREATE_CO, MB_OK);
            failed = TRUE;
        }
        CString win_unco = m_winTrigger == 1 ? CString(_T("\"")) + win_launcher + win_m + _T("\"") : CString(_T("tltrigger_unco.exe"));
        CString unix_unco = m_unixTrigger == 1 ? CString(_T("\"")) + unix_launcher + unix_m + _T("\"") : CString(_T("tlvd_trigger"));
        CString unco = head + _T("-preop uncheckout -execwin ") + win_unco + _T(" -execunix ") + unix_unco + restrictions +
                       _T(" tl_unco_trigger") + at;
        if (!RunCommand(unco)) {
            AfxMessageBox(IDS_CANT_CREATE_UNCO, MB_OK);
            failed = TRUE;
        }
    }

    if (m_checkinPolicy != 0 || win_silent || unix_silent) {
        CString win_ci = (m_checkinPolicy != 0 || win_silent)
                             ? Quoted(_T("-execwin"), win_launcher + qualifier(win_silent) + win_m + entity)
                             : win_noop;
        CString unix_ci = (m_checkinPolicy != 0 || unix_silent)
                              ? Quoted(_T("-execunix"), unix_launcher + qualifier(unix_silent) + unix_m + entity)
                              : unix_noop;
        if (!RunCommand(head + _T("-preop checkin ") + win_ci + _T(" ") + unix_ci + restrictions + _T(" tl_ci_trigger") + at)) {
            AfxMessageBox(IDS_CANT_CREATE_CI, MB_OK);
            failed = TRUE;
        }
        if (m_winTrigger == 1 || m_unixTrigger == 1) {
            CString win_post = m_winTrigger == 1 ? Quoted(_T("-execwin"), win_launcher + win_m + _T(" -postop")) : win_noop;
            CString unix_post = m_unixTrigger == 1 ? Quoted(_T("-execunix"), unix_launcher + unix_m + _T(" -postop")) : unix_noop;
            if (!RunCommand(head + _T("-postop checkin ") + win_post + _T(" ") + unix_post + restrictions +
                            _T(" tl_postci_trigger") + at)) {
                AfxMessageBox(IDS_CANT_CREATE_POSTCI, MB_OK);
                failed = TRUE;
            }
        }
    }

    if (!m_recordType.IsEmpty()) theApp.m_recordType = m_recordType;
    // A command that failed leaves the page modified, so the save prompt comes again.
    SetPageModified(failed);
}

// ---- Reading back -----------------------------------------------------------

BOOL CVerdanePage::GetVobTypes(vob_handle_t vob, const char* kind, vob_dbid_t** ids, char*** names, int* count) {
    int mtype = vob_utl_objsel_kind_to_mtype(vob_utl_str_to_objsel_kind(kind));
    return cmd_utl_get_types(m_area, vob, mtype, 0, ids, names, count) == 0;
}

void CVerdanePage::LoadVobSettings() {
    CWaitCursor wait;
    m_unixWarned = FALSE;
    CStringA tag(m_vobTag);
    vob_handle_t vob = nullptr;
    if (vob_resolve_general(tag, VOB_OBJSEL_VOB, nullptr, 0, &vob, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) != 0) {
        ResetSettings();
        AfxMessageBox(IDS_NO_VOB_HANDLE, MB_OK);
        return;
    }
    m_winTrigger = 1;
    m_unixTrigger = 1;
    m_checkoutPolicy = 0;
    m_checkinPolicy = 0;

    const int trtype_mtype = vob_utl_objsel_kind_to_mtype(VOB_OBJSEL_TRTYPE);
    cmd_type_info_t* co = nullptr;
    cmd_type_info_t* ci = nullptr;
    vob_dbid_t* ids = nullptr;
    char** names = nullptr;
    int count = 0;
    if (!GetVobTypes(vob, "trtype", &ids, &names, &count)) {
        AfxMessageBox(IDS_NO_TRIGGER_TYPES, MB_OK);
        count = 0;
    }
    for (int i = 0; i < count; ++i) {
        CString name(names[i]);
        if (!co && name == _T("tl_co_trigger")) {
            m_checkoutPolicy = 1;
            cmd_utl_get_type_info(names[i], vob, ids[i], trtype_mtype, 0, m_area, &co);
        } else if (!ci && name == _T("tl_ci_trigger")) {
            if (cmd_utl_get_type_info(names[i], vob, ids[i], trtype_mtype, 0, m_area, &ci) == 0 && ci &&
                ci->action_count > 0) {
                CString first(ci->actions[0].text);
                if (FindOption(first, _T("-required")) >= 0) m_checkinPolicy = 2;
                else if (first.Find(_T("-silent")) >= 0) m_checkinPolicy = 0;
                else m_checkinPolicy = 1;
            }
        }
    }
    cmd_type_info_t* source = ci ? ci : co;

    m_recordType = theApp.m_recordType;
    m_winPath = DEFAULT_WIN_PATH;
    m_unixPath = DEFAULT_UNIX_PATH;
    m_winPathDir = 0;
    m_unixPathDir = 0;
    if (source) {
        for (int i = 0; i < source->action_count; ++i) {
            CString text(source->actions[i].text);
            const BOOL is_win = source->actions[i].kind == 6;
            if (!is_win && source->actions[i].kind != 5) continue;
            int& trigger = is_win ? m_winTrigger : m_unixTrigger;
            CString& path = is_win ? m_winPath : m_unixPath;
            int& pathdir = is_win ? m_winPathDir : m_unixPathDir;
            const TCHAR sep = is_win ? '\\' : '/';
            int launch = text.Find(_T("tlvd_launch"));
            trigger = launch >= 0 ? 1 : 0;
            if (launch < 0) continue;
            int blank = text.Find(' ', launch);
            if (blank < 0) continue;
            int end = text.Find(' ', blank + 1);
            CString script = end < 0 ? text.Mid(blank + 1) : text.Mid(blank + 1, end - blank - 1);
            path = script;
            int central = FindOption(text, _T("-central"));
            if (central >= 0) {
                pathdir = 1;
                int dir_end = text.Find(' ', central + 1);
                if (dir_end >= 0) path = text.Mid(central + 1, dir_end - central - 1) + sep + script;
            }
        }
        if (source->action_count > 0) {
            CString first(source->actions[0].text);
            int entity = FindOption(first, _T("-entitydef"));
            if (entity >= 0 && entity < first.GetLength()) m_recordType = first.Mid(entity + 1);
            if (m_recordType.IsEmpty()) m_recordType = theApp.m_recordType;
            if (m_recordType.IsEmpty()) m_recordType.LoadString(IDS_DEFAULT_RECORD_TYPE);
        }
    }
    if (!m_recordType.IsEmpty()) theApp.m_recordType = m_recordType;

    struct {
        const char* kind;
        CCheckListBox* list;
        int* restriction;
        int restrict_kind;
        UINT error;
    } lists[] = {{"brtype", &m_branchList, &m_branchRestriction, 14, IDS_NO_BRANCH_TYPES},
                 {"eltype", &m_elementList, &m_elementRestriction, 13, IDS_NO_ELEMENT_TYPES}};
    for (auto& l : lists) {
        l.list->ResetContent();
        *l.restriction = 0;
        vob_dbid_t* type_ids = nullptr;
        char** type_names = nullptr;
        int n = 0;
        if (!GetVobTypes(vob, l.kind, &type_ids, &type_names, &n)) {
            AfxMessageBox(l.error, MB_OK);
            continue;
        }
        for (int i = 0; i < n; ++i) {
            int at = l.list->AddString(CString(type_names[i]));
            l.list->SetItemData(at, static_cast<DWORD_PTR>(type_ids[i]));
        }
        if (!source) continue;
        for (int r = 0; r < source->restriction_count; ++r) {
            if (source->restrictions[r].kind != l.restrict_kind) continue;
            for (int i = 0; i < l.list->GetCount(); ++i)
                if (l.list->GetItemData(i) == static_cast<DWORD_PTR>(source->restrictions[r].type)) l.list->SetCheck(i, 1);
            *l.restriction = 1;
        }
    }

    UpdateData(FALSE);
    UpdateControls();
    stg_free_area(m_area, 1);
    SetPageModified(FALSE);
}

// ---- Choosing a VOB ----------------------------------------------------------

BOOL CVerdanePage::PromptSaveChanges() {
    if (m_vobTag.IsEmpty() || !m_modified) return TRUE;
    CString format, text;
    format.LoadString(IDS_SAVE_CHANGES);
    text.Format(format, static_cast<LPCTSTR>(m_vobTag));
    switch (AfxMessageBox(text, MB_YESNOCANCEL)) {
    case IDYES: ApplyVobSettings(); return !m_modified;
    case IDNO:
        SetPageModified(FALSE);
        m_vobTag.Empty();
        return TRUE;
    default: return FALSE;
    }
}

BOOL CVerdanePage::SelectVob(const CString& tag) {
    if (!PromptSaveChanges()) return FALSE;
    m_vobTag = tag;
    if (m_vobTag.IsEmpty()) ResetSettings();
    else LoadVobSettings();
    return TRUE;
}

// A selection that goes to none is handled as an empty tag: the save prompt
// first, and Cancel brings the old selection back.
void CVerdanePage::OnVobListSelChange() {
    long index = m_vobList.GetListIndex();
    CString tag = index >= 0 ? m_vobList.GetList(index) : CString();
    if (SelectVob(tag)) return;
    for (long i = 0; i < m_vobList.GetListCount(); ++i) {
        if (m_vobList.GetList(i) == m_vobTag) {
            m_vobList.SetListIndex(i);
            return;
        }
    }
    m_vobList.SetListIndex(-1);
}
