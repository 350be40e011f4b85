// Pages 1 and 2: the working view, and the elements to search as a tree of
// the view's VOBs or load scopes that lists directories on first expansion.
#include "QueryApp.h"
#include "resource.h"

#include "cmd.h"
#include "ntregy.h"
#include "strutl.h"
#include "tbs.h"
#include "ws.h"
#include "vdl_view_tag.h"
#include "win/fileapi.h"

#include <memory>
#include <string>

namespace {

// Supplies the wizard's choice of view and its list of elements. Page 1 fills one combo box with
// dynamic view tags and one with "root (tag)" snapshot entries. A change of selection there only
// marks page 2 as stale, and page 2 rebuilds its tree and empties its list when it is next
// activated. The tree's item texts, joined from the top item down, give a path below the view
// root; that path serves both to list directories and as a list row's text. A list row owns a heap
// CString in its item data, so rows must be removed through RemoveEntry and not deleted directly.
const int kMaxDefaultViews = 128;

// A null pointer counts as empty text.
CString Wide(const char* text) { return CString(CStringA(text ? text : "")); }

// The text before its last "(", trailing blanks removed.
CString SnapshotRoot(const CString& entry) {
    // Takes apart what GetSnapshotViews formats: "C:\work (dev)" gives "C:\work". Because the last
    // parenthesis is the one sought, "C:\a(b) (dev)" keeps the one in its root. Text without a
    // parenthesis is returned whole, apart from trailing blanks.
    int paren = entry.ReverseFind(u'(');
    CString root = paren < 0 ? entry : entry.Left(paren);
    root.TrimRight();
    return root;
}

}  // namespace

// ---- Support functions ----------------------------------------------------------------

void GetDefaultViewList(std::vector<CString>& list) {
    list.clear();
    std::string buffer(8192, '\0');
    if (ntregy_get_param(20, buffer.size(), buffer.data(), 0) != 0) return;
    const char* text = buffer.c_str();
    if (!*text) return;
    // Splits at commas, so "dev,main" gives two entries and "dev," gives "dev" and an empty one.
    // Entries beyond the limit are dropped.
    for (int pieces = 0; pieces < kMaxDefaultViews; ++pieces) {
        size_t pos = 0;
        const bool comma = strutl_find_char(text, 0, ",", &pos) != 0;
        list.push_back(Wide(std::string(text, comma ? pos : std::strlen(text)).c_str()));
        if (!comma) break;
        text += pos + 1;
    }
}

void GetDynamicViewTags(std::vector<CString>& list) {
    list.clear();
    GCL_Status status;
    const GCL_String region = VDL_ViewTag::default_region(status);
    if (status.code() != 0) return;
    GCL_CursorPtr<VDL_ViewTag> cursor(VDL_ViewTag::region_cursor(region));
    for (; !cursor.is_done(); cursor.next()) {
        const VDL_ViewTag* tag = cursor.current();
        // Workspace tags are left out here, since GetSnapshotViews builds the snapshot list on its
        // own.
        if (tag->is_ws_tag()) continue;
        GCL_String name;
        GCL_Status nameStatus;
        tag->tag_name(nameStatus, name);
        // A tag whose name cannot be read, or is empty, is skipped without ending the walk.
        if (nameStatus.code() == 0 && name.length() != 0) list.push_back(Wide(name.chars()));
    }
}

void GetSnapshotViews(std::vector<CString>& list) {
    list.clear();
    ws_registered_list_t views{};
    if (ws_get_registered_list(&views) != 0) return;
    for (int i = 0; i < views.count; ++i) {
        GCL_Status status;
        VDL_ViewTag tag(status, GCL_String(views.views[i].tag));
        // A registered view whose tag cannot be made into a VDL_ViewTag is not offered.
        if (status.code() != 0) continue;
        CString entry;
        // SnapshotRoot depends on this layout, with the tag in the last pair of parentheses;
        // change the two together.
        entry.Format(u"%s (%s)", Wide(views.views[i].root).GetString(), Wide(views.views[i].tag).GetString());
        list.push_back(entry);
    }
    // By now the roots and tags have been copied into the entries, so the registered list can go.
    ws_free_registered_list(&views);
}

CString GetViewRoot(LPCTSTR viewTag) {
    char root[1024] = {};
    if (tbs_view_root(root, sizeof root, CStringA(viewTag)) != 0) return CString();
    return Wide(root);
}

void GetMountedVobs(std::vector<CString>& list) {
    list.clear();
    char** tags = nullptr;
    int count = 0;
    // Only a failed call brings the message. Success with a count of 0 leaves the list empty
    // without a word.
    if (cmd_utl_get_avobs(g_vobArea, 0, &tags, &count) != 0) {
        AfxMessageBox(IDS_NO_MOUNTED_VOBS, MB_OK);
        return;
    }
    for (int i = 0; i < count; ++i) list.push_back(Wide(tags[i]));
}

void GetSnapshotScopes(LPCTSTR viewRoot, std::vector<CString>& list) {
    list.clear();
    ws_handle_t ws = nullptr;
    int status = ws_get_handle(CStringA(viewRoot), 0, &ws);
    if (status == 0) {
        char** scopes = nullptr;
        int count = 0;
        status = ws_get_scopes(ws, &scopes, &count);
        if (status == 0) {
            for (int i = 0; i < count; ++i) list.push_back(Wide(scopes[i]));
            ws_free_scopes(ws, scopes, count);
        }
        ws_free_handle(&ws);
    }
    // Both failures, of the handle and of the scopes, end in this one message, which comes after
    // the handle has been released.
    if (status != 0) {
        CString info, text;
        info.LoadString(IDS_NO_VIEW_INFO);
        text.Format(u"%s %s.\n%s", info.GetString(), viewRoot, Wide(tbs_strerror(status)).GetString());
        AfxMessageBox(text, MB_OK);
    }
}

BOOL IsVobObject(const char* name) {
    vob_handle_t vob = nullptr;
    vob_dbid_t dbid = 0, version = 0;
    int mtype = 0;
    return cmd_resolve_obj_long(name, 1, 0, &vob, &dbid, &mtype, &version, nullptr, nullptr) == 0;
}

void FillViewCombo(CComboBox& combo, const std::vector<CString>& defaults) {
    std::vector<CString> tags;
    GetDynamicViewTags(tags);
    for (const CString& tag : tags)
        if (combo.AddString(tag) < 0) break;
    // Only the first default is tried. SelectString matches the start of an entry and ignores
    // case, so "dev" can select "dev_main". When nothing matches, the first entry is taken;
    // without defaults nothing is selected.
    if (!defaults.empty() && combo.SelectString(-1, defaults.front()) == CB_ERR && combo.GetCount() > 0)
        combo.SetCurSel(0);
}

BOOL MatchComboEntry(CComboBox& combo, CString& text) {
    const int at = combo.FindStringExact(-1, text);
    if (at == CB_ERR) return FALSE;
    CString entry;
    combo.GetLBText(at, entry);
    // FindStringExact ignores case but this comparison does not: typed "DEV" for the entry "dev"
    // is found, then replaced. The control is changed along with the text, so that the next
    // UpdateData reads the corrected spelling back.
    if (entry != text) {
        text = entry;
        combo.SetWindowText(entry);
    }
    return TRUE;
}

// ---- Page 1 ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWizPage1, CPropertyPage)

BEGIN_MESSAGE_MAP(CWizPage1, CPropertyPage)
    ON_BN_CLICKED(IDC_DYNAMIC_RADIO, OnDynamic)
    ON_BN_CLICKED(IDC_SNAPSHOT_RADIO, OnSnapshot)
    ON_CBN_SELCHANGE(IDC_DYNAMIC_COMBO, OnSelChange)
    ON_CBN_SELCHANGE(IDC_SNAPSHOT_COMBO, OnSelChange)
END_MESSAGE_MAP()

CWizPage1::CWizPage1() : CPropertyPage(IDD_PAGE1) {}

void CWizPage1::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_DYNAMIC_RADIO, m_dynamicRadio);
    DDX_Control(dx, IDC_DYNAMIC_COMBO, m_dynamicCombo);
    DDX_Control(dx, IDC_SNAPSHOT_COMBO, m_snapshotCombo);
    // The combo boxes are bound by text and not by index, which is why OnWizardNext has to check
    // that the text is an entry.
    DDX_CBString(dx, IDC_DYNAMIC_COMBO, m_strDynamicView);
    DDX_CBString(dx, IDC_SNAPSHOT_COMBO, m_strSnapshotView);
}

BOOL CWizPage1::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = GetWizardSheet();
    m_font.SetPageFont(this);
    // The range names a single button and therefore clears no other; the snapshot radio is cleared
    // by its own call, as in OnDynamic.
    CheckRadioButton(IDC_DYNAMIC_RADIO, IDC_DYNAMIC_RADIO, IDC_DYNAMIC_RADIO);
    CheckDlgButton(IDC_SNAPSHOT_RADIO, BST_UNCHECKED);
    m_snapshotCombo.EnableWindow(FALSE);

    std::vector<CString> defaults;
    GetDefaultViewList(defaults);
    FillViewCombo(m_dynamicCombo, defaults);
    std::vector<CString> snapshots;
    GetSnapshotViews(snapshots);
    for (const CString& entry : snapshots)
        if (m_snapshotCombo.AddString(entry) < 0) break;
    // The defaults only decide whether anything is preselected here. The entry taken is the first,
    // whatever the defaults say.
    if (!defaults.empty() && m_snapshotCombo.GetCount() > 0) m_snapshotCombo.SetCurSel(0);
    // Selections made by code send no CBN_SELCHANGE, so the members are brought up to date here.
    UpdateData(TRUE);
    return TRUE;
}

BOOL CWizPage1::OnSetActive() {
    if (m_pSheet) m_pSheet->SetWizardButtons(PSWIZB_NEXT);
    return CPropertyPage::OnSetActive();
}

BOOL CWizPage1::OnKillActive() { return UpdateData(TRUE); }

BOOL CWizPage1::IsDynamicView() { return m_dynamicRadio.GetCheck() == BST_CHECKED; }

CString CWizPage1::GetViewRoot() {
    UpdateData(TRUE);
    // Without the leading "::" the name would find this member function, which takes no argument.
    if (IsDynamicView()) return ::GetViewRoot(m_strDynamicView);
    return SnapshotRoot(m_strSnapshotView);
}

LRESULT CWizPage1::OnWizardNext() {
    UpdateData(TRUE);
    const BOOL dynamic = IsDynamicView();
    // A reference, so that MatchComboEntry corrects the member itself and GetViewRoot works with
    // the listed spelling.
    CString& text = dynamic ? m_strDynamicView : m_strSnapshotView;
    if (!MatchComboEntry(dynamic ? m_dynamicCombo : m_snapshotCombo, text)) {
        AfxMessageBox(IDS_VIEW_NOT_LISTED, MB_OK | MB_ICONEXCLAMATION);
        // -1 keeps the wizard on this page.
        return -1;
    }
    return CPropertyPage::OnWizardNext();
}

// The two radios are one group, with the combo boxes between them.
void CWizPage1::OnDynamic() {
    CheckDlgButton(IDC_SNAPSHOT_RADIO, BST_UNCHECKED);
    m_dynamicCombo.EnableWindow(TRUE);
    m_snapshotCombo.EnableWindow(FALSE);
    if (m_pSheet) m_pSheet->m_page2.SetStale();
}

void CWizPage1::OnSnapshot() {
    CheckDlgButton(IDC_DYNAMIC_RADIO, BST_UNCHECKED);
    m_dynamicCombo.EnableWindow(FALSE);
    m_snapshotCombo.EnableWindow(TRUE);
    if (m_pSheet) m_pSheet->m_page2.SetStale();
}

void CWizPage1::OnSelChange() {
    if (m_pSheet) m_pSheet->m_page2.SetStale();
}

// ---- Page 2 ---------------------------------------------------------------------------

IMPLEMENT_DYNAMIC(CWizPage2, CPropertyPage)

BEGIN_MESSAGE_MAP(CWizPage2, CPropertyPage)
    ON_NOTIFY(TVN_ITEMEXPANDING, IDC_TREE, OnItemExpanding)
    ON_NOTIFY(NM_SETFOCUS, IDC_ELEMENTS, OnListFocus)
    ON_NOTIFY(NM_KILLFOCUS, IDC_ELEMENTS, OnListFocus)
    ON_BN_CLICKED(IDC_ADD, OnAdd)
    ON_BN_CLICKED(IDC_ADD_ALL, OnAddAll)
    ON_BN_CLICKED(IDC_REMOVE, OnRemove)
    ON_BN_CLICKED(IDC_REMOVE_ALL, OnRemoveAll)
END_MESSAGE_MAP()

CWizPage2::CWizPage2() : CPropertyPage(IDD_PAGE2) {}
CWizPage2::~CWizPage2() { FreeItemData(); }

void CWizPage2::DoDataExchange(CDataExchange* dx) {
    CPropertyPage::DoDataExchange(dx);
    DDX_Control(dx, IDC_ELEMENTS, m_list);
    DDX_Control(dx, IDC_TREE, m_tree);
    DDX_Control(dx, IDC_ADD, m_add);
    DDX_Control(dx, IDC_ADD_ALL, m_addAll);
    DDX_Control(dx, IDC_REMOVE, m_remove);
    DDX_Control(dx, IDC_REMOVE_ALL, m_removeAll);
}

BOOL CWizPage2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = GetWizardSheet();
    m_font.SetPageFont(this);
    m_list.InsertColumn(0, u"", LVCFMT_LEFT);
    // The 4 is the step by which the image list grows. White is the mask colour and shows as
    // transparent.
    m_images.Create(IDB_TREE, 16, 4, RGB(255, 255, 255));
    m_bStale = TRUE;
    return TRUE;
}

BOOL CWizPage2::OnSetActive() {
    // Elements chosen under one view are not carried over to another, so the list is emptied along
    // with the refilled tree. OnRemoveAll also tells the sheet that the elements have changed.
    if (m_bStale) {
        CWaitCursor wait;
        FillTree();
        OnRemoveAll();
        m_bStale = FALSE;
    }
    // Counted after a possible rebuild, so a list that has just been emptied offers Back alone.
    const BOOL any = m_list.GetItemCount() > 0;
    if (m_pSheet) {
        m_pSheet->SetWizardButtons(PSWIZB_BACK | (any ? PSWIZB_NEXT | PSWIZB_FINISH : 0));
        CString run;
        run.LoadString(IDS_RUN);
        m_pSheet->SetFinishText(run);
    }
    return CPropertyPage::OnSetActive();
}

BOOL CWizPage2::OnWizardFinish() {
    if (m_pSheet) m_pSheet->RunQuery();
    // FALSE keeps the sheet open: the finish button runs the query and does not end the wizard.
    return FALSE;
}

void CWizPage2::OnCancel() {
    FreeItemData();
    CPropertyPage::OnCancel();
}

void CWizPage2::GetElementPaths(std::vector<CString>& paths) {
    paths.clear();
    if (!m_list.m_hWnd) return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) paths.push_back(m_list.GetItemText(i, 0));
}

void CWizPage2::GetElementVobTags(std::vector<CString>& tags) {
    tags.clear();
    if (!m_list.m_hWnd) return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        const auto* tag = reinterpret_cast<const CString*>(m_list.GetItemData(i));
        // A row without a tag still adds an empty string, so that entry i here and entry i of
        // GetElementPaths describe the same row.
        tags.push_back(tag ? *tag : CString());
    }
}

void CWizPage2::FreeItemData() {
    // The destructor also comes here, perhaps for a page whose window was never created; then
    // there are no rows to ask.
    if (!m_list.m_hWnd) return;
    for (int i = 0; i < m_list.GetItemCount(); ++i) {
        delete reinterpret_cast<CString*>(m_list.GetItemData(i));
        // A second call then finds null, which delete ignores.
        m_list.SetItemData(i, 0);
    }
}

HTREEITEM CWizPage2::InsertTreeItem(LPCTSTR text, HTREEITEM parent, BOOL folder) {
    TVINSERTSTRUCT ins;
    ins.hParent = parent;
    ins.hInsertAfter = TVI_SORT;
    // The control reads only the members named in this mask, so the rest of the structure may stay
    // unset.
    ins.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_CHILDREN;
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.iImage = folder ? 0 : 2;
    ins.item.iSelectedImage = folder ? 1 : 3;
    // A folder claims a child before it has one. This shows its expand button, and expanding it
    // makes OnItemExpanding read the directory.
    ins.item.cChildren = folder ? 1 : 0;
    return m_tree.InsertItem(&ins);
}

void CWizPage2::FillTree() {
    m_tree.DeleteAllItems();
    if (!m_pSheet) return;
    const CString root = m_pSheet->GetViewRoot();
    const BOOL dynamic = m_pSheet->IsDynamicView();
    std::vector<CString> entries;
    if (dynamic) GetMountedVobs(entries);
    else GetSnapshotScopes(root, entries);
    // The images are attached once, when there is first something to show, and stay with the
    // control through later refills.
    if (!entries.empty() && !m_bImagesAttached) {
        m_tree.SetImageList(&m_images, TVSIL_NORMAL);
        m_bImagesAttached = TRUE;
    }
    for (const CString& entry : entries) {
        BOOL folder = TRUE;
        if (!dynamic) {
            // The scope below the root (a scope may come without a leading separator).
            const bool separated = !entry.IsEmpty() && (entry[0] == u'\\' || entry[0] == u'/');
            const DWORD attributes = GetFileAttributesA(CStringA(root + (separated ? u"" : u"\\") + entry));
            // A scope whose attributes cannot be read is taken as a folder; if expanding it finds
            // nothing, the button goes away.
            folder = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY);
        }
        // "\vob1" is shown as "vob1". Code that rebuilds a path puts a backslash before each item
        // text, so the leading one must not stay here.
        const int slash = entry.Find(u'\\');
        InsertTreeItem(slash < 0 ? entry : entry.Mid(slash + 1), TVI_ROOT, folder);
    }
}

void CWizPage2::OnItemExpanding(NMHDR* header, LRESULT* result) {
    *result = 0;
    auto* nm = reinterpret_cast<NM_TREEVIEW*>(header);
    HTREEITEM item = nm->itemNew.hItem;
    if (nm->action != TVE_EXPAND || (m_tree.GetItemState(item, TVIS_EXPANDEDONCE) & TVIS_EXPANDEDONCE)) return;
    CWaitCursor wait;
    CString path;
    // Climbs from the item to the top, putting each text in front: "src" below "vob1" gives
    // "\src", then "\vob1\src". The view root is added last.
    for (HTREEITEM at = item; at; at = m_tree.GetParentItem(at)) path = u"\\" + m_tree.GetItemText(at) + path;
    path = m_pSheet->GetViewRoot() + path;

    // IsVobObject resolves bare names against the process's current directory, so that directory
    // is changed for the listing and must be put back afterwards.
    std::string saved(260, '\0');
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(saved.size()), saved.data());
    // When the buffer is too small, the call returns the size needed including the terminator;
    // otherwise it returns the length without it. On failure it returns 0, which leaves the saved
    // text empty and skips the restoring.
    if (n >= saved.size()) {
        saved.assign(n, '\0');
        n = GetCurrentDirectoryA(n, saved.data());
    }
    saved.resize(n);
    int added = 0;
    // A directory that cannot be entered gets no children.
    if (SetCurrentDirectoryA(CStringA(path))) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA("*", &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                const char* name = found.cFileName;
                const bool directory = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
                // In a do-while, continue goes to the FindNextFileA condition, so a skipped name
                // still moves the search on.
                if (directory && (!std::strcmp(name, ".") || !std::strcmp(name, ".."))) continue;
                if (!IsVobObject(name)) continue;
                InsertTreeItem(Wide(name), item, directory);
                ++added;
            } while (FindNextFileA(find, &found));
            FindClose(find);
        }
        if (!saved.empty()) SetCurrentDirectoryA(saved.c_str());
    }
    // Set by hand so that a directory that gave no children is not searched again either.
    m_tree.SetItemState(item, TVIS_EXPANDEDONCE, TVIS_EXPANDEDONCE);
    if (added == 0) {
        TVITEM it;
        it.mask = TVIF_CHILDREN;
        it.hItem = item;
        it.cChildren = 0;
        m_tree.SetItem(&it);
    }
}

void CWizPage2::OnListFocus(NMHDR*, LRESULT* result) { *result = 0; }

void CWizPage2::AddElement(HTREEITEM item) {
    CString path;
    HTREEITEM root = item;
    for (HTREEITEM at = item; at; at = m_tree.GetParentItem(at)) {
        path = u"\\" + m_tree.GetItemText(at) + path;
        root = at;
    }
    LVFINDINFO find;
    find.flags = LVFI_STRING;
    find.psz = path;
    // A path that is already listed is not added twice.
    if (m_list.FindItem(&find) >= 0) return;
    const int at = m_list.InsertItem(0, path);
    if (at < 0) return;
    // Allocated only once the row exists, so a failed insert leaves nothing to free. The tag is
    // the topmost item's text: the row "\vob1\src\a.c" carries "\vob1".
    m_list.SetItemData(at, reinterpret_cast<DWORD_PTR>(new CString(u"\\" + m_tree.GetItemText(root))));
    EnableListButtons(TRUE);
}

void CWizPage2::RemoveEntry(int index) {
    // The string must go first: after DeleteItem the index means the next row.
    delete reinterpret_cast<CString*>(m_list.GetItemData(index));
    m_list.DeleteItem(index);
}

void CWizPage2::EnableListButtons(BOOL on) {
    m_remove.EnableWindow(on);
    m_removeAll.EnableWindow(on);
    if (m_pSheet) m_pSheet->SetWizardButtons(PSWIZB_BACK | (on ? PSWIZB_NEXT | PSWIZB_FINISH : 0));
}

void CWizPage2::SetColumnWidth() {
    int widest = 0;
    for (int i = 0; i < m_list.GetItemCount(); ++i)
        widest = std::max(widest, m_list.GetStringWidth(m_list.GetItemText(i, 0)));
    // GetStringWidth measures the text alone, hence the margin: a widest text of 200 pixels gives
    // a column of 264.
    m_list.SetColumnWidth(0, widest + 64);
}

void CWizPage2::OnAdd() {
    if (HTREEITEM item = m_tree.GetSelectedItem()) AddElement(item);
    SetColumnWidth();
    if (m_pSheet) m_pSheet->SetElementsChanged();
}

void CWizPage2::OnAddAll() {
    while (m_list.GetItemCount() > 0) RemoveEntry(0);
    // Takes the top-level items only, whether or not they have been expanded.
    for (HTREEITEM item = m_tree.GetRootItem(); item; item = m_tree.GetNextSiblingItem(item)) AddElement(item);
    if (m_list.GetItemCount() > 0) EnableListButtons(TRUE);
    SetColumnWidth();
    if (m_pSheet) m_pSheet->SetElementsChanged();
}

void CWizPage2::OnRemove() {
    // Runs from the end, because removing a row shifts the later ones down; counting up would skip
    // the row after each removed one.
    for (int i = m_list.GetItemCount() - 1; i >= 0; --i)
        if (m_list.GetItemState(i, LVIS_SELECTED) & LVIS_SELECTED) RemoveEntry(i);
    if (m_list.GetItemCount() == 0) EnableListButtons(FALSE);
    if (m_pSheet) m_pSheet->SetElementsChanged();
}

void CWizPage2::OnRemoveAll() {
    while (m_list.GetItemCount() > 0) RemoveEntry(0);
    // This also leaves the wizard with Back alone, since a query needs at least one element.
    EnableListButtons(FALSE);
    if (m_pSheet) m_pSheet->SetElementsChanged();
}
