// Property pages and sheets: the sheet's actions, and the script and
// terminal modes, where each step shows the active page as ui fields.
#include "afxdlgs.h"
#include "window.h"

#include "ui/ui.h"

#include <nlohmann/json.hpp>

#include <set>

using namespace mfc::detail;

namespace mfc::detail {
// Window mode (qt.cpp): runs the sheet in a Qt dialog.
INT_PTR gui_run_sheet(CPropertySheet* sheet);
}  // namespace mfc::detail

namespace mfc::detail {
void (*sheet_refresh)() = nullptr;
}

namespace {
void refresh() {
    if (sheet_refresh) sheet_refresh();
}
}  // namespace

IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

// ---- Pages --------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT template_id, UINT caption_id)
    : CDialog(template_id), template_id_(template_id), caption_id_(caption_id) {
    m_psp.pszTemplate = MAKEINTRESOURCEW(template_id);
}

CPropertyPage::~CPropertyPage() {
    if (m_hWnd) DestroyWindow();
    // A page that goes before its sheet leaves the sheet's list.
    if (sheet_) sheet_->PageGone(this);
}

BOOL CPropertyPage::OnSetActive() { return TRUE; }
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }
BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}
void CPropertyPage::OnReset() { OnCancel(); }
BOOL CPropertyPage::OnQueryCancel() { return TRUE; }
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
LRESULT CPropertyPage::OnWizardBack() { return 0; }
LRESULT CPropertyPage::OnWizardNext() { return 0; }
BOOL CPropertyPage::OnWizardFinish() { return TRUE; }

void CPropertyPage::SetModified(BOOL changed) {
    modified_ = changed;
    if (sheet_) sheet_->PageModified(this, changed);
}

void CPropertyPage::CancelToClose() {
    if (sheet_) sheet_->PageModified(this, FALSE);
}

CString CPropertyPage::Caption() const {
    CString c;
    if (caption_id_) c.LoadString(caption_id_);
    if (c.IsEmpty() && m_hWnd) GetWindowText(c);
    if (c.IsEmpty())
        if (const tlvd_rc::DialogTemplate* t = find_template(template_id_)) c = CString(utf16(t->caption));
    return c;
}

// ---- Sheets -------------------------------------------------------------------

CPropertySheet::CPropertySheet(UINT caption_id, CWnd* parent, UINT select_page) {
    caption_.LoadString(caption_id);
    Init(parent, select_page);
}

CPropertySheet::CPropertySheet(LPCTSTR caption, CWnd* parent, UINT select_page) : caption_(caption) {
    Init(parent, select_page);
}

void CPropertySheet::Init(CWnd*, UINT select_page) { select_page_ = select_page; }

CPropertySheet::~CPropertySheet() {
    DestroyPages();
    for (CPropertyPage* p : pages_) p->sheet_ = nullptr;
}

void CPropertySheet::AddPage(CPropertyPage* page) {
    page->sheet_ = this;
    pages_.push_back(page);
}

void CPropertySheet::PageGone(CPropertyPage* page) {
    int i = GetPageIndex(page);
    if (i < 0) return;
    pages_.erase(pages_.begin() + i);
    if (active_ == i) active_ = -1;
    else if (active_ > i) --active_;
}

void CPropertySheet::RemovePage(CPropertyPage* page) {
    int i = GetPageIndex(page);
    if (i < 0) return;
    if (page->m_hWnd) page->DestroyWindow();
    pages_.erase(pages_.begin() + i);
    page->sheet_ = nullptr;
    if (active_ >= static_cast<int>(pages_.size())) active_ = static_cast<int>(pages_.size()) - 1;
}

CPropertyPage* CPropertySheet::GetPage(int index) const {
    return index >= 0 && index < GetPageCount() ? pages_[static_cast<size_t>(index)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage* page) const {
    for (int i = 0; i < GetPageCount(); ++i)
        if (pages_[static_cast<size_t>(i)] == page) return i;
    return -1;
}

CPropertyPage* CPropertySheet::GetActivePage() const { return GetPage(active_); }

void CPropertySheet::SetTitle(LPCTSTR title) { caption_ = title; }
void CPropertySheet::SetWizardMode() { wizard_ = TRUE; }
void CPropertySheet::SetWizardButtons(DWORD flags) {
    wizard_buttons_ = flags;
    refresh();
}
void CPropertySheet::SetFinishText(LPCTSTR text) {
    finish_text_ = text;
    refresh();
}

void CPropertySheet::PageModified(CPropertyPage*, BOOL) { refresh(); }

CPropertySheet::ButtonState CPropertySheet::Buttons() const {
    ButtonState s;
    if (wizard_) {
        s.back = (wizard_buttons_ & PSWIZB_BACK) != 0;
        s.next = (wizard_buttons_ & PSWIZB_NEXT) != 0;
        s.finish = (wizard_buttons_ & PSWIZB_FINISH) != 0;
        s.finish_text = finish_text_.IsEmpty() ? CString(u"Finish") : finish_text_;
    } else {
        for (CPropertyPage* p : pages_) s.apply = s.apply || p->IsModified();
    }
    return s;
}

// Creates the page's window on its first activation, then activates it.
BOOL CPropertySheet::Activate(int index) {
    CPropertyPage* page = GetPage(index);
    if (!page) return FALSE;
    if (!page->m_hWnd) {
        if (!page->CreateFromTemplate(this)) return FALSE;
        page->OnInitDialog();
    }
    int old = active_;
    active_ = index;
    // Each page chooses its own finish text.
    if (wizard_) finish_text_.Empty();
    if (!page->OnSetActive()) {
        active_ = old;
        refresh();
        return FALSE;
    }
    refresh();
    return TRUE;
}

BOOL CPropertySheet::SetActivePage(int index) {
    if (index == active_) return TRUE;
    if (CPropertyPage* cur = GetActivePage(); cur && !cur->OnKillActive()) return FALSE;
    return Activate(index);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* page) { return SetActivePage(GetPageIndex(page)); }

void CPropertySheet::EndDialog(int result) {
    result_ = result;
    ended_ = TRUE;
    refresh();
}

// OK and Apply: the active page leaves, then every created page applies; a
// page that answers FALSE keeps the sheet open and becomes the active one.
BOOL CPropertySheet::ApplyAll(BOOL closing) {
    if (CPropertyPage* cur = GetActivePage(); cur && !cur->OnKillActive()) return FALSE;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = pages_[static_cast<size_t>(i)];
        if (!p->m_hWnd) continue;
        if (!p->OnApply()) {
            if (i != active_) Activate(i);
            return FALSE;
        }
    }
    (void)closing;
    return TRUE;
}

BOOL CPropertySheet::DoOK() {
    if (!ApplyAll(TRUE)) return FALSE;
    EndDialog(IDOK);
    return TRUE;
}

BOOL CPropertySheet::DoApply() {
    ApplyAll(FALSE);
    return FALSE;
}

BOOL CPropertySheet::DoCancel() {
    if (CPropertyPage* cur = GetActivePage(); cur && !cur->OnQueryCancel()) return FALSE;
    for (CPropertyPage* p : pages_)
        if (p->m_hWnd) p->OnReset();
    EndDialog(IDCANCEL);
    return TRUE;
}

BOOL CPropertySheet::DoBack() {
    CPropertyPage* cur = GetActivePage();
    if (!cur) return FALSE;
    LRESULT r = cur->OnWizardBack();
    if (r == -1) return FALSE;
    int target = active_ - 1;
    if (r != 0)
        for (int i = 0; i < GetPageCount(); ++i)
            if (pages_[static_cast<size_t>(i)]->TemplateId() == static_cast<UINT>(r)) target = i;
    if (target < 0) return FALSE;
    Activate(target);
    return FALSE;
}

BOOL CPropertySheet::DoNext() {
    CPropertyPage* cur = GetActivePage();
    if (!cur) return FALSE;
    LRESULT r = cur->OnWizardNext();
    if (r == -1) return FALSE;
    int target = active_ + 1;
    if (r != 0)
        for (int i = 0; i < GetPageCount(); ++i)
            if (pages_[static_cast<size_t>(i)]->TemplateId() == static_cast<UINT>(r)) target = i;
    if (target >= GetPageCount()) return FALSE;
    Activate(target);
    return FALSE;
}

BOOL CPropertySheet::DoFinish() {
    CPropertyPage* cur = GetActivePage();
    if (!cur || !cur->OnWizardFinish()) return FALSE;
    EndDialog(ID_WIZFINISH);
    return TRUE;
}

void CPropertySheet::DoHelp() { OnCmdMsg(ID_HELP, 0); }

BOOL CPropertySheet::PressButton(int button) {
    switch (button) {
    case PSBTN_BACK: return DoBack();
    case PSBTN_NEXT: return DoNext();
    case PSBTN_FINISH: return DoFinish();
    case PSBTN_OK: return DoOK();
    case PSBTN_APPLYNOW: return DoApply();
    case PSBTN_CANCEL: return DoCancel();
    case PSBTN_HELP: DoHelp(); return FALSE;
    }
    return FALSE;
}

BOOL CPropertySheet::OnCommand(WPARAM wparam, LPARAM lparam) {
    switch (LOWORD(wparam)) {
    case IDOK: return DoOK(), TRUE;
    case IDCANCEL: return DoCancel(), TRUE;
    case ID_APPLY_NOW: return DoApply(), TRUE;
    case ID_WIZBACK: return DoBack(), TRUE;
    case ID_WIZNEXT: return DoNext(), TRUE;
    case ID_WIZFINISH: return DoFinish(), TRUE;
    default: return CWnd::OnCommand(wparam, lparam);
    }
}

void CPropertySheet::DestroyPages() {
    for (CPropertyPage* p : pages_)
        if (p->m_hWnd) p->DestroyWindow();
}

// ---- Script and terminal modes --------------------------------------------------

namespace {

std::string id_text(const Window* w) { return std::to_string(w->id); }

bool takes_part(const Window* w) { return w->visible; }

// Row keys are the texts; a repeated text is told apart by its index.
std::vector<ui::Row> rows_of(const Window* w) {
    std::vector<ui::Row> rows;
    std::set<std::string> seen;
    for (size_t i = 0; i < w->items.size(); ++i) {
        std::string t = utf8(w->items[i].text);
        std::string key = seen.insert(t).second ? t : t + "#" + std::to_string(i);
        rows.push_back({key, {t}});
    }
    return rows;
}

std::string group_of(Window* w) {
    std::vector<Window*> g = radio_group(w);
    return g.empty() ? id_text(w) : id_text(g.front());
}

std::vector<ui::Field> describe(Window* page) {
    std::vector<ui::Field> fields;
    for (auto& c : page->children) {
        Window* w = c.get();
        if (!takes_part(w)) continue;
        std::string id = id_text(w), text = utf8(w->text);
        ui::Field f;
        switch (w->kind) {
        case Kind::label:
        case Kind::group:
            if (text.empty()) continue;
            f = ui::Field::make_label(text);
            break;
        case Kind::button:
        case Kind::defbutton:
        case Kind::dialog: continue;  // buttons are the dialog's buttons
        case Kind::radio: f = ui::Field::make_radio(id, text, group_of(w), w->checked != 0); break;
        case Kind::check: f = ui::Field::make_check(id, text, w->checked != 0); break;
        case Kind::edit:
            f = ui::Field::make_text(id, text, utf8(w->text));
            f.label = "Edit " + id;
            f.secret = (w->style & tlvd_rc::kPassword) != 0;
            f.multiline = (w->style & tlvd_rc::kMultiline) != 0;
            break;
        case Kind::listbox:
        case Kind::checklist: {
            std::vector<size_t> sel;
            for (size_t i = 0; i < w->items.size(); ++i)
                if (w->kind == Kind::checklist ? w->items[i].check != 0 : static_cast<int>(i) == w->cur) sel.push_back(i);
            f = ui::Field::make_list(id, "List " + id, {}, rows_of(w), w->kind == Kind::checklist, sel);
            break;
        }
        case Kind::combobox:
            if ((w->style & tlvd_rc::kComboTypeMask) == tlvd_rc::kComboDropDownList) {
                std::vector<size_t> sel;
                if (w->cur >= 0) sel.push_back(static_cast<size_t>(w->cur));
                f = ui::Field::make_list(id, "List " + id, {}, rows_of(w), false, sel);
            } else {
                f = ui::Field::make_text(id, "Combo " + id, utf8(w->text));
            }
            break;
        case Kind::control: f = w->control->describe(id, w->enabled); break;
        }
        f.enabled = w->enabled;
        fields.push_back(std::move(f));
    }
    return fields;
}

Window* find_child(Window* page, const std::string& id) {
    for (auto& c : page->children)
        if (id_text(c.get()) == id && c->kind != Kind::label && c->kind != Kind::group) return c.get();
    return nullptr;
}

// Applies the changed values as the user would, in the page's order. A
// handler may change the page meanwhile: each value is compared with the
// control as it is when its turn comes.
void apply_answer(Window* page, const std::vector<ui::Field>& shown, const std::vector<ui::Field>& answered) {
    for (size_t i = 0; i < answered.size() && i < shown.size(); ++i) {
        const ui::Field& a = answered[i];
        const ui::Field& s = shown[i];
        if (a.kind == ui::Field::Kind::label) continue;
        Window* w = find_child(page, a.id);
        if (!w || !w->enabled) continue;
        switch (w->kind) {
        case Kind::radio:
            if (a.checked && !s.checked) user_click(w);
            break;
        case Kind::check:
            if (a.checked != s.checked) user_click(w);
            break;
        case Kind::edit:
            if (a.text != s.text) {
                user_text(w, utf16(a.text));
                user_leave(w);
            }
            break;
        case Kind::combobox:
            if (a.kind == ui::Field::Kind::text) {
                if (a.text != s.text) user_text(w, utf16(a.text));
            } else if (a.selected != s.selected) {
                user_select(w, a.selected.empty() ? -1 : static_cast<int>(a.selected.front()));
            }
            break;
        case Kind::listbox:
            if (a.selected != s.selected) user_select(w, a.selected.empty() ? -1 : static_cast<int>(a.selected.front()));
            break;
        case Kind::checklist:
            for (size_t r = 0; r < w->items.size() && r < a.rows.size(); ++r) {
                bool on = std::find(a.selected.begin(), a.selected.end(), r) != a.selected.end();
                bool was = std::find(s.selected.begin(), s.selected.end(), r) != s.selected.end();
                if (on != was) user_check_item(w, static_cast<int>(r), on ? 1 : 0);
            }
            break;
        case Kind::control:
            if (a.selected != s.selected || a.text != s.text || a.checked != s.checked) w->control->answer(a);
            break;
        default: break;
        }
    }
}

std::string plain(const CString& s) {
    std::string t = utf8(s.str()), out;
    for (char c : t)
        if (c != '&') out += c;
    return out;
}

// Whether the page's message map has a handler for the control's command.
bool handles(const CCmdTarget* page, UINT code, UINT id) {
    for (const AFX_MSGMAP* map = page->GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e)
            if (e->nMessage == WM_COMMAND && e->nCode == code && id >= e->nID && id <= e->nLastID) return true;
    return false;
}

INT_PTR run_steps(CPropertySheet* sheet) {
    while (!sheet->Ended()) {
        CPropertyPage* page = sheet->GetActivePage();
        Window* w = window(page->m_hWnd);
        ui::Dialog d;
        d.name = "sheet";
        d.title = plain(sheet->GetTitle()) + " - " + plain(page->Caption());
        d.fields = describe(w);
        CPropertySheet::ButtonState b = sheet->Buttons();
        if (sheet->IsWizard()) {
            if (b.back) d.buttons.push_back({"back", "< Back"});
            if (b.next) d.buttons.push_back({"next", "Next >", true});
            if (b.finish) d.buttons.push_back({"finish", plain(b.finish_text), !b.next});
        } else {
            d.buttons.push_back({"ok", "OK", true});
        }
        d.buttons.push_back({"cancel", "Cancel", false, true});
        if (!sheet->IsWizard() && b.apply) d.buttons.push_back({"apply", "Apply"});
        d.buttons.push_back({"help", "Help"});
        for (auto& c : w->children)
            if ((c->kind == Kind::button || c->kind == Kind::defbutton) && c->visible && c->enabled)
                d.buttons.push_back({id_text(c.get()), plain(CString(c->text))});
        for (auto& c : w->children)
            if (c->kind == Kind::combobox && c->visible && c->enabled && handles(page, CBN_DROPDOWN, c->id))
                d.buttons.push_back({"dropdown:" + id_text(c.get()), "Open list " + id_text(c.get())});

        ui::DialogResult r = ui::show(d);
        apply_answer(w, d.fields, r.fields);
        const std::string& p = r.button;
        if (p == "ok") sheet->DoOK();
        else if (p == "cancel") sheet->DoCancel();
        else if (p == "apply") sheet->DoApply();
        else if (p == "help") sheet->DoHelp();
        else if (p == "back") sheet->DoBack();
        else if (p == "next") sheet->DoNext();
        else if (p == "finish") sheet->DoFinish();
        else if (p.rfind("dropdown:", 0) == 0) {
            if (Window* combo = find_child(w, p.substr(9))) user_dropdown(combo);
        } else if (Window* button = find_child(w, p)) user_click(button);
        // Without an answer the sheet ends, whatever its pages say.
        if (!r.error.empty() && !sheet->Ended()) sheet->EndDialog(IDCANCEL);
    }
    return 0;
}

}  // namespace

INT_PTR CPropertySheet::DoModal() {
    ended_ = FALSE;
    result_ = IDCANCEL;
    if (pages_.empty()) return -1;
    int first = static_cast<int>(select_page_) < GetPageCount() ? static_cast<int>(select_page_) : 0;
    if (!Activate(first)) return -1;
    if (ui::current_mode() == ui::Mode::gui && gui_available()) gui_run_sheet(this);
    else run_steps(this);
    DestroyPages();
    active_ = -1;
    const char* result = result_ == IDOK ? "ok" : result_ == ID_WIZFINISH ? "finish" : "cancel";
    ui::log_event("sheet", nlohmann::json{{"caption", plain(caption_)}, {"result", result}}.dump());
    return result_;
}
