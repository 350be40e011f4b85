// Run-time classes, message maps, windows, controls, dialogs, templates,
// dialog data exchange and fonts.
#include "window.h"
#include "commctrl.h"

#include "afxext.h"
#include "afxpriv.h"
#include "core/utf.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <stdexcept>

// ---- Run-time classes ---------------------------------------------------------

const CRuntimeClass CObject::classCObject = {"CObject", nullptr, nullptr};
const CRuntimeClass* CObject::GetRuntimeClass() const { return &classCObject; }

// The walk starts at the class itself, so a class counts as derived from itself. Classes are told
// apart by the address of their CRuntimeClass, not by name.
BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const {
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base) return TRUE;
    return FALSE;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)
IMPLEMENT_DYNAMIC(CWnd, CCmdTarget)
IMPLEMENT_DYNAMIC(CDialog, CWnd)

// ---- Message maps -------------------------------------------------------------

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() {
    // The AfxSig_end entry stops the scan of a map, and the null base function stops the walk up
    // the classes. This map is the root, so it has no handlers of its own.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_EVENTSINKMAP* CCmdTarget::GetThisEventSinkMap() {
    static const AFX_EVENTSINKMAP_ENTRY entries[] = {{0, 0, nullptr}};
    static const AFX_EVENTSINKMAP map = {nullptr, entries};
    return &map;
}
const AFX_EVENTSINKMAP* CCmdTarget::GetEventSinkMap() const { return GetThisEventSinkMap(); }

// Looks through the map of the most derived class first and then through its bases. The first
// matching entry ends the search, so a derived class's handler hides one in a base for the same
// message, code and id.
BOOL CCmdTarget::DispatchMessageMap(UINT message, UINT code, UINT id, NMHDR* header, LRESULT* result) {
    for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->nSig != AfxSig_end; ++e) {
            if (e->nMessage != message || e->nCode != code) continue;
            // Only commands and notifications are matched by id, over an inclusive range: an entry
            // from 100 to 105 takes both 100 and 105. For other messages, such as WM_DESTROY, the
            // id plays no part.
            if ((message == WM_COMMAND || message == WM_NOTIFY) && (id < e->nID || id > e->nLastID)) continue;
            // The entry stores its handler under a common pointer type, so a notification handler
            // must be cast back to its real signature before the call. The local stands in when
            // the caller wants no result, so the handler can write through the pointer.
            if (e->nSig == AfxSig_vNMHDRpl) {
                LRESULT ignored = 0;
                (this->*reinterpret_cast<AFX_PNOTIFY>(e->pfn))(header, result ? result : &ignored);
            } else {
                (this->*(e->pfn))();
            }
            return TRUE;
        }
    }
    return FALSE;
}

BOOL CCmdTarget::OnCmdMsg(UINT id, int code) { return DispatchMessageMap(WM_COMMAND, static_cast<UINT>(code), id); }

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

BOOL CWnd::OnCommand(WPARAM wparam, LPARAM) { return OnCmdMsg(LOWORD(wparam), HIWORD(wparam)); }

// The control's id and the code are taken from the header, not from the WPARAM, so the header must
// be filled in by the sender.
BOOL CWnd::OnNotify(WPARAM, LPARAM lparam, LRESULT* result) {
    auto* header = reinterpret_cast<NMHDR*>(lparam);
    if (!header) return FALSE;
    return DispatchMessageMap(WM_NOTIFY, header->code, static_cast<UINT>(header->idFrom), header, result);
}

// Walks the event sink maps as DispatchMessageMap walks the message maps, derived class first.
// Here an entry with a null handler ends the list, and both the control id and the dispid must
// match.
BOOL CWnd::OnEvent(UINT ctrl_id, DISPID dispid) {
    for (const AFX_EVENTSINKMAP* map = GetEventSinkMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const AFX_EVENTSINKMAP_ENTRY* e = map->lpEntries; e->pfn; ++e) {
            if (e->nCtrlID == ctrl_id && e->dispid == dispid) {
                (this->*(e->pfn))();
                return TRUE;
            }
        }
    }
    return FALSE;
}

namespace mfc::detail {

std::string utf8(const std::u16string& s) { return core::to_utf8(s); }
std::u16string utf16(const std::string& s) { return core::to_utf16(s); }

// An attached object can outlive its window, for instance a control that is a member of a dialog
// class. Clearing its handle keeps it from pointing at freed memory; the comparison leaves an
// object alone that has since moved to another window.
Window::~Window() {
    if (wnd && wnd->m_hWnd == handle(this)) wnd->m_hWnd = nullptr;
}

// An event goes to the object of the parent window, under this control's id. Without a parent
// there is nobody to tell and it is dropped.
void Window::fire(long dispid) {
    if (!parent) return;
    if (CWnd* dlg = object(parent)) dlg->OnEvent(id, dispid);
}

// ---- Templates ----------------------------------------------------------------

const tlvd_rc::DialogTemplate* find_template(UINT template_id) {
    static std::mutex m;
    // The key includes the module because two modules may use the same id. Entries are never
    // removed, so the pointers handed out stay valid; failed lookups are not stored and are tried
    // again on the next call.
    static std::map<std::pair<HINSTANCE, UINT>, std::unique_ptr<tlvd_rc::DialogTemplate>> cache;
    HINSTANCE module = AfxGetResourceHandle();
    // The lock covers the decoding too, so two threads cannot both decode and store the same
    // template.
    std::lock_guard<std::mutex> lock(m);
    auto key = std::make_pair(module, template_id);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    HRSRC r = FindResourceW(module, MAKEINTRESOURCEW(template_id), RT_DIALOG);
    if (!r) return nullptr;
    const void* data = LockResource(LoadResource(module, r));
    auto t = tlvd_rc::decode_dialog(data, SizeofResource(module, r));
    if (!t) return nullptr;
    return (cache[key] = std::make_unique<tlvd_rc::DialogTemplate>(std::move(*t))).get();
}

bool& container_enabled() {
    static bool on = false;
    return on;
}

// A static inside the function is built on first use, so a control class can be registered from
// another file's static initialiser, whatever order those run in.
std::map<std::string, ControlFactory>& factories() {
    static std::map<std::string, ControlFactory> f;
    return f;
}

// Applied to class names both when they are registered and when build() looks them up, which makes
// the match independent of ASCII case.
std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An item kind not listed here becomes Kind::control, which build() then resolves by class name.
// An owner-drawn list box is taken for a check list.
Kind kind_of(const tlvd_rc::DialogItem& i) {
    if (i.kind == "static") return Kind::label;
    if (i.kind == "group") return Kind::group;
    if (i.kind == "button") return Kind::button;
    if (i.kind == "defbutton") return Kind::defbutton;
    if (i.kind == "radio") return Kind::radio;
    if (i.kind == "check") return Kind::check;
    if (i.kind == "edit") return Kind::edit;
    if (i.kind == "listbox") return (i.style & tlvd_rc::kListOwnerDraw) ? Kind::checklist : Kind::listbox;
    if (i.kind == "combobox") return Kind::combobox;
    return Kind::control;
}

// Makes one dialog window with all items as its direct children, in template order. The dialog's
// own parent stays null until CreateFromTemplate sets it. On failure a message is written through
// why, which must not be null.
std::unique_ptr<Window> build(UINT template_id, std::string* why) {
    const tlvd_rc::DialogTemplate* t = find_template(template_id);
    if (!t) {
        *why = "no dialog template " + std::to_string(template_id);
        return nullptr;
    }
    auto d = std::make_unique<Window>();
    d->kind = Kind::dialog;
    d->id = template_id;
    d->text = utf16(t->caption);
    d->style = t->style;
    d->x = t->x, d->y = t->y, d->cx = t->cx, d->cy = t->cy;
    // A template without a font gets a default face and 8 points. Sizes are kept in tenths, so 8
    // becomes 80.
    d->template_font.face = utf16(t->face.empty() ? std::string("MS Shell Dlg") : t->face);
    d->template_font.tenths = (t->point_size ? t->point_size : 8) * 10;
    for (const tlvd_rc::DialogItem& i : t->items) {
        auto w = std::make_unique<Window>();
        w->kind = kind_of(i);
        w->id = i.id;
        w->text = utf16(i.text);
        w->style = i.style;
        // Both flags start from the style bits: an item without the visible bit begins hidden, and
        // one with the disabled bit begins disabled.
        w->visible = (i.style & tlvd_rc::kVisible) != 0;
        w->enabled = (i.style & tlvd_rc::kDisabled) == 0;
        w->x = i.x, w->y = i.y, w->cx = i.cx, w->cy = i.cy;
        w->parent = d.get();
        if (w->kind == Kind::control) {
            // The common controls are tried first and need no hosting. Only other class names go
            // on to the registered factories, and those count only after
            // AfxEnableControlContainer.
            if ((w->control = make_common_control(lower(i.class_name), w.get()))) {
                w->control->attach(w.get());
                d->children.push_back(std::move(w));
                continue;
            }
            auto f = factories().find(lower(i.class_name));
            // One control that cannot be made fails the whole dialog; the windows built so far are
            // freed with d on return.
            if (!container_enabled() || f == factories().end()) {
                *why = "dialog " + std::to_string(template_id) + ": no control class \"" + i.class_name + "\"" +
                       (container_enabled() ? "" : " (control hosting is not enabled)");
                return nullptr;
            }
            w->control = f->second();
            // The control is given the window's address before the move into children. That
            // address stays good, because only the owning pointer moves.
            w->control->attach(w.get());
        }
        // The order of children is the template's order, which radio_group, GetDlgItem and
        // GetNextWindow all rely on.
        d->children.push_back(std::move(w));
    }
    return d;
}

// ---- Objects for windows ------------------------------------------------------

CWnd* object(Window* w) {
    if (!w) return nullptr;
    // An attached object takes precedence over a made one. The made one is kept in own, so
    // repeated calls return the same pointer, which lives no longer than the window.
    if (w->wnd) return w->wnd;
    if (!w->own) {
        // The class follows the window's kind, so that callers can cast the result of GetDlgItem
        // to the control class they expect.
        switch (w->kind) {
        case Kind::button:
        case Kind::defbutton:
        case Kind::radio:
        case Kind::check: w->own = std::make_unique<CButton>(); break;
        case Kind::edit: w->own = std::make_unique<CEdit>(); break;
        case Kind::listbox: w->own = std::make_unique<CListBox>(); break;
        case Kind::checklist: w->own = std::make_unique<CCheckListBox>(); break;
        case Kind::combobox: w->own = std::make_unique<CComboBox>(); break;
        case Kind::label:
        case Kind::group: w->own = std::make_unique<CStatic>(); break;
        default: w->own = std::make_unique<CWnd>(); break;
        }
        // Only the made object's handle is set, while w->wnd stays null. That leaves the window
        // free for SubclassWindow to attach a real object later.
        w->own->m_hWnd = handle(w);
    }
    return w->own.get();
}

// Without the syncing test, a change reported while the model is being copied into the widget
// would start another copy.
void changed(Window* w) {
    if (w->widget && !w->syncing) gui_sync(w);
}

// Packs the id into the low word and the code into the high word of the WPARAM, which OnCommand
// takes apart again. The handler runs before this returns, so callers change the model first.
void notify(Window* control, int code) {
    if (!control->parent) return;
    if (CWnd* dlg = object(control->parent))
        dlg->SendMessage(WM_COMMAND, MAKEWPARAM(control->id, code), reinterpret_cast<LPARAM>(handle(control)));
}

// A group runs from a radio with the group bit, or the first of a row of radios, up to the next
// group bit or the next control that is no radio. With radios A (group), B, C, D (group), a call
// for C steps back to A, then collects A, B, C and stops at D.
std::vector<Window*> radio_group(Window* w) {
    std::vector<Window*> out;
    if (!w->parent) return out;
    auto& sib = w->parent->children;
    size_t at = 0;
    while (at < sib.size() && sib[at].get() != w) ++at;
    size_t first = at;
    while (first > 0 && !(sib[first]->style & tlvd_rc::kGroup) && sib[first - 1]->kind == Kind::radio) --first;
    for (size_t i = first; i < sib.size() && sib[i]->kind == Kind::radio; ++i) {
        if (i > first && (sib[i]->style & tlvd_rc::kGroup)) break;
        out.push_back(sib[i].get());
    }
    return out;
}

void user_click(Window* w) {
    // A disabled control neither changes nor notifies.
    if (!w->enabled) return;
    if (w->kind == Kind::radio) {
        for (Window* mate : radio_group(w)) {
            // Exactly the clicked radio ends up checked. All mates are updated before BN_CLICKED
            // goes out, so the handler sees the finished state.
            mate->checked = mate == w;
            changed(mate);
        }
    } else if (w->kind == Kind::check) {
        // Toggles between 0 and 1; any other nonzero state also goes to 0.
        w->checked = !w->checked;
        changed(w);
    }
    notify(w, BN_CLICKED);
}

void set_text(Window* w, const std::u16string& text) {
    // Setting the text it already has does nothing. This also ends the recursion when an EN_CHANGE
    // handler writes the same text back.
    if (w->text == text) return;
    w->text = text;
    changed(w);
    // Edits send EN_CHANGE for changes made by the program as well, since SetWindowText comes
    // through here.
    if (w->kind == Kind::edit) notify(w, EN_CHANGE);
}

void user_text(Window* w, const std::u16string& text) {
    // A combo box has its own code for typed text, and set_text sends nothing for that kind. The
    // selection index stays as it was.
    if (w->kind == Kind::combobox) {
        if (w->text == text) return;
        w->text = text;
        changed(w);
        notify(w, CBN_EDITCHANGE);
        return;
    }
    set_text(w, text);
}

void user_leave(Window* w) {
    if (w->kind == Kind::edit) notify(w, EN_KILLFOCUS);
}

// Takes -1 for no selection; any other index must be within the items, as it is not checked here.
// A combo box gets the item's text before the notification, so a handler can read either the index
// or the text.
void user_select(Window* w, int index) {
    if (index == w->cur) return;
    w->cur = index;
    if (w->kind == Kind::combobox && index >= 0) w->text = w->items[static_cast<size_t>(index)].text;
    changed(w);
    notify(w, w->kind == Kind::combobox ? CBN_SELCHANGE : LBN_SELCHANGE);
}

void user_dropdown(Window* w) {
    if (w->enabled && w->kind == Kind::combobox) notify(w, CBN_DROPDOWN);
}

// The index must be valid. CLBN_CHKCHANGE is sent only if the state really changes.
void user_check_item(Window* w, int index, int check) {
    Item& it = w->items[static_cast<size_t>(index)];
    if (it.check == check) return;
    it.check = check;
    changed(w);
    notify(w, CLBN_CHKCHANGE);
}

}  // namespace mfc::detail

using namespace mfc::detail;

// A second registration under the same name replaces the first. The constant result lets a call
// serve as the initialiser of a static variable.
bool mfc::register_control_class(const std::string& class_name, ControlFactory factory) {
    factories()[lower(class_name)] = std::move(factory);
    return true;
}

void AfxEnableControlContainer() { container_enabled() = true; }

// ---- CWnd ---------------------------------------------------------------------

CWnd::~CWnd() {
    // The window stays in its tree and merely loses its object; object() makes a replacement when
    // one is next asked for. An object made by object() is not recorded in wnd, so nothing is
    // cleared for it.
    if (Window* w = window(m_hWnd); w && w->wnd == this) w->wnd = nullptr;
}

CWnd* CWnd::FromHandle(HWND hwnd) { return object(window(hwnd)); }

// Attaches this object, so that FromHandle and GetDlgItem return it from now on. It fails on a
// null handle or when another object is attached; repeating it for the same object succeeds.
BOOL CWnd::SubclassWindow(HWND hwnd) {
    Window* w = window(hwnd);
    if (!w || (w->wnd && w->wnd != this)) return FALSE;
    w->wnd = this;
    m_hWnd = hwnd;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
    CWnd* item = parent ? parent->GetDlgItem(static_cast<int>(id)) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

HWND CWnd::UnsubclassWindow() {
    HWND h = m_hWnd;
    if (Window* w = window(h); w && w->wnd == this) w->wnd = nullptr;
    m_hWnd = nullptr;
    return h;
}

int CWnd::GetDlgCtrlID() const { return m_hWnd ? static_cast<int>(window(m_hWnd)->id) : 0; }

// Searches direct children only and returns the first with the id, so where several controls share
// an id the later ones cannot be reached this way.
CWnd* CWnd::GetDlgItem(int id) const {
    Window* w = window(m_hWnd);
    if (!w) return nullptr;
    for (auto& c : w->children)
        if (static_cast<int>(c->id) == id) return object(c.get());
    return nullptr;
}

CWnd* CWnd::GetParent() const {
    Window* w = window(m_hWnd);
    return w ? object(w->parent) : nullptr;
}

CWnd* CWnd::GetWindow(UINT cmd) const {
    Window* w = window(m_hWnd);
    if (!w) return nullptr;
    if (cmd == GW_CHILD) return w->children.empty() ? nullptr : object(w->children.front().get());
    if (cmd == GW_HWNDNEXT) return GetNextWindow(GW_HWNDNEXT);
    return nullptr;
}

CWnd* CWnd::GetNextWindow(UINT flag) const {
    Window* w = window(m_hWnd);
    if (!w || !w->parent || flag != GW_HWNDNEXT) return nullptr;
    auto& sib = w->parent->children;
    // Writing i + 1 < size avoids the unsigned wrap that size - 1 would give for an empty list.
    // The last sibling has no successor and gives null.
    for (size_t i = 0; i + 1 < sib.size(); ++i)
        if (sib[i].get() == w) return object(sib[i + 1].get());
    return nullptr;
}

namespace {

// Sets one of the window's state flags; answers the flag's previous value.
bool set_flag(Window* w, bool Window::*flag, bool on) {
    const bool was = w->*flag;
    w->*flag = on;
    changed(w);
    return was;
}

}  // namespace

BOOL CWnd::EnableWindow(BOOL enable) {
    Window* w = window(m_hWnd);
    // The result tells whether the window was disabled before, the reverse of the stored flag:
    // disabling an enabled window returns FALSE.
    return w && !set_flag(w, &Window::enabled, enable != FALSE);
}

BOOL CWnd::IsWindowEnabled() const {
    Window* w = window(m_hWnd);
    return w && w->enabled;
}

BOOL CWnd::ShowWindow(int cmd) {
    Window* w = window(m_hWnd);
    // Here the result is the old state itself: nonzero if the window was visible. Every command
    // but SW_HIDE makes it visible.
    return w && set_flag(w, &Window::visible, cmd != SW_HIDE);
}

BOOL CWnd::IsWindowVisible() const {
    Window* w = window(m_hWnd);
    return w && w->visible;
}

void CWnd::SetWindowText(LPCTSTR text) {
    if (Window* w = window(m_hWnd)) set_text(w, text ? text : u"");
}

void CWnd::GetWindowText(CString& text) const {
    Window* w = window(m_hWnd);
    text = w ? CString(w->text) : CString();
}

int CWnd::GetWindowTextLength() const {
    Window* w = window(m_hWnd);
    return w ? static_cast<int>(w->text.size()) : 0;
}

void CWnd::SetDlgItemText(int id, LPCTSTR text) {
    if (CWnd* c = GetDlgItem(id)) c->SetWindowText(text);
}

void CWnd::CheckDlgButton(int id, UINT check) {
    if (auto* b = static_cast<CButton*>(GetDlgItem(id))) b->SetCheck(static_cast<int>(check));
}

UINT CWnd::IsDlgButtonChecked(int id) const {
    auto* b = static_cast<CButton*>(GetDlgItem(id));
    return b ? static_cast<UINT>(b->GetCheck()) : 0;
}

void CWnd::CheckRadioButton(int first, int last, int check) {
    // Goes by the id range, not by the group bits, and an id without a control is passed over. If
    // check lies outside the range, all the buttons end up unchecked.
    for (int id = first; id <= last; ++id) CheckDlgButton(id, id == check ? BST_CHECKED : BST_UNCHECKED);
}

// The message carries the address of the font's data, which the window keeps without owning it, so
// the CFont must outlive its use there. A null font makes the window take its parent's again.
void CWnd::SetFont(CFont* font, BOOL redraw) { SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font ? font->m_hObject : nullptr), redraw); }

CFont* CWnd::GetFont() const {
    Window* w = window(m_hWnd);
    if (!w) return nullptr;
    // Walks up until a window has a font of its own. A dialog falls back to its template font, so
    // the search goes no further than the nearest dialog.
    for (Window* p = w; p; p = p->parent) {
        if (p->font) return CFont::FromHandle(reinterpret_cast<HFONT>(p->font));
        if (p->kind == Kind::dialog) return CFont::FromHandle(reinterpret_cast<HFONT>(&p->template_font));
    }
    return nullptr;
}

// Handles only the messages listed, directly and without a queue; any other returns 0. Commands
// and notifications go through the virtual OnCommand and OnNotify, so overrides see them first.
LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) {
    Window* w = window(m_hWnd);
    switch (message) {
    case WM_SETFONT:
        if (!w) return 0;
        w->font = reinterpret_cast<FontData*>(wparam);
        if (w->widget) gui_font(w);
        return 0;
    case WM_GETFONT: {
        CFont* f = GetFont();
        return f ? reinterpret_cast<LRESULT>(f->m_hObject) : 0;
    }
    case WM_COMMAND: return OnCommand(wparam, lparam);
    case WM_NOTIFY: {
        LRESULT result = 0;
        OnNotify(wparam, lparam, &result);
        return result;
    }
    case WM_DESTROY: return DispatchMessageMap(WM_DESTROY, 0, 0);
    default: return 0;
    }
}

void CWnd::Invalidate(BOOL) {}
void CWnd::UpdateWindow() {}

BOOL CWnd::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    SendMessage(WM_DESTROY);
    m_hWnd = nullptr;
    PostNcDestroy();
    return TRUE;
}

// DoDataExchange does the copying, from controls to members when save is true and the other way
// when it is false. CDataExchange::Fail throws the address of dx, which is declared outside the
// try block and so still exists in the handler. Values exchanged before the failure are kept.
BOOL CWnd::UpdateData(BOOL save) {
    CDataExchange dx(this, save);
    try {
        DoDataExchange(&dx);
    } catch (const CDataExchange*) {
        return FALSE;
    }
    return TRUE;
}

// ---- Hosted controls ------------------------------------------------------------

namespace {

mfc::Control* control_of(const CWnd* wnd) {
    Window* w = window(wnd->m_hWnd);
    if (!w || !w->control) throw std::logic_error("the window hosts no control");
    return w->control.get();
}

// A packed argument as the control takes it: numbers and texts.
mfc::Value value_of(const VARIANT& v) {
    // Hosted controls take only whole numbers and texts. VARIANT_TRUE is -1, so a boolean is
    // turned into 1 or 0. Other types throw, among them the VT_ERROR that an omitted argument is
    // packed as.
    switch (v.vt) {
    case VT_I4: return static_cast<long>(v.lVal);
    case VT_BOOL: return static_cast<long>(v.boolVal ? 1 : 0);
    case VT_BSTR: return core::to_utf8(std::u16string_view(v.bstrVal ? v.bstrVal : u""));
    default: throw std::invalid_argument("unsupported parameter type " + std::to_string(v.vt));
    }
}

std::vector<mfc::Value> take_args(const BYTE* params, va_list& ap) {
    // The packed strings are freed when this function returns. That is harmless to the result,
    // since value_of has copied each text into a UTF-8 string.
    mfc::VariantArgs packed;
    if (FAILED(packed.add_all(params, ap))) throw std::invalid_argument("unsupported parameter type");
    std::vector<mfc::Value> args;
    for (UINT i = 0; i < packed.count(); ++i) args.push_back(value_of(packed.at(i)));
    return args;
}

// The type decides what out must point to: a long for VT_I4, a BOOL for VT_BOOL and a CString, not
// a BSTR, for VT_BSTR. A value of another kind is stored as 0, FALSE or an empty string rather
// than as an error.
void store_result(VARTYPE type, const mfc::Value& v, void* out) {
    if (!out || type == VT_EMPTY) return;
    switch (type) {
    case VT_I4: *static_cast<long*>(out) = std::holds_alternative<long>(v) ? std::get<long>(v) : 0; break;
    case VT_BOOL: *static_cast<BOOL*>(out) = std::holds_alternative<long>(v) && std::get<long>(v) != 0; break;
    case VT_BSTR:
        *static_cast<CString*>(out) =
            std::holds_alternative<std::string>(v) ? CString(core::to_utf16(std::get<std::string>(v))) : CString();
        break;
    default: throw std::invalid_argument("unsupported result type " + std::to_string(type));
    }
}

}  // namespace

void CWnd::InvokeHelper(DISPID dispid, WORD flags, VARTYPE ret_type, void* ret, const BYTE* params, ...) {
    va_list ap;
    va_start(ap, params);
    std::vector<mfc::Value> args;
    try {
        args = take_args(params, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    // Starts as the number 0, so if the control leaves it alone the caller gets 0, FALSE or an
    // empty text.
    mfc::Value result = 0L;
    if (!control_of(this)->invoke(dispid, flags, args, &result))
        throw std::invalid_argument("the control has no member " + std::to_string(dispid));
    store_result(ret_type, result, ret);
}

void CWnd::GetProperty(DISPID dispid, VARTYPE type, void* value) const {
    mfc::Value result = 0L;
    if (!control_of(this)->invoke(dispid, DISPATCH_PROPERTYGET, {}, &result))
        throw std::invalid_argument("the control has no property " + std::to_string(dispid));
    store_result(type, result, value);
}

void CWnd::SetProperty(DISPID dispid, VARTYPE type, ...) {
    // Builds a parameter list of one type and its closing zero, so that the single value takes the
    // same path as the arguments of InvokeHelper.
    const BYTE params[2] = {static_cast<BYTE>(type), 0};
    va_list ap;
    va_start(ap, type);
    std::vector<mfc::Value> args;
    try {
        args = take_args(params, ap);
    } catch (...) {
        va_end(ap);
        throw;
    }
    va_end(ap);
    mfc::Value v = args.front();
    mfc::Value ignored = 0L;
    if (!control_of(this)->invoke(dispid, DISPATCH_PROPERTYPUT, {v}, &ignored))
        throw std::invalid_argument("the control has no property " + std::to_string(dispid));
}

// ---- Controls -----------------------------------------------------------------

int CButton::GetCheck() const {
    Window* w = window(m_hWnd);
    return w ? w->checked : 0;
}

void CButton::SetCheck(int check) {
    if (Window* w = window(m_hWnd)) {
        w->checked = check;
        changed(w);
    }
}

void CEdit::LimitText(int) {}

namespace {

// Searches in a circle, ignoring ASCII case. With 4 items and start_after 1 the order is 2, 3, 0,
// 1, so the starting item comes last; a negative start goes from 0 to the end. With prefix set, an
// item matches if it begins with the text, so an empty text matches the first item tried. An empty
// list skips the loop and with it the division by n.
int find_exact(const std::vector<Item>& items, int start_after, LPCTSTR text, bool prefix) {
    CString t(text);
    int n = static_cast<int>(items.size());
    for (int k = 0; k < n; ++k) {
        int i = (start_after + 1 + k) % n;
        if (start_after < 0) i = k;
        CString item(items[static_cast<size_t>(i)].text);
        if (prefix ? item.Left(t.GetLength()).CompareNoCase(t) == 0 : item.CompareNoCase(t) == 0) return i;
    }
    return LB_ERR;
}

// Sorted lists insert by case-insensitive order, after equal items.
int insert_item(Window* w, int index, LPCTSTR text, bool sorted) {
    if (!w) return LB_ERR;
    Item it{text ? text : u"", 0, 0};
    // An index of -1, or one past the end, appends.
    if (index < 0 || index > static_cast<int>(w->items.size())) index = static_cast<int>(w->items.size());
    if (sorted) {
        index = 0;
        // Stops at the first item that sorts after the new one, which is the right place only
        // while the list is in order. "PEAR" put into "Apple", "pear" lands at 2.
        while (index < static_cast<int>(w->items.size()) &&
               CString(w->items[static_cast<size_t>(index)].text).CompareNoCase(it.text.c_str()) <= 0)
            ++index;
    }
    w->items.insert(w->items.begin() + index, it);
    // Keeps the same item selected: with item 2 selected, an insertion at 1 makes it item 3.
    if (w->cur >= index) ++w->cur;
    changed(w);
    return index;
}

// Also false for a null window, so callers need no test of their own.
bool valid(const Window* w, int index) { return w && index >= 0 && index < static_cast<int>(w->items.size()); }

int delete_item(Window* w, UINT index) {
    // An index too large for int turns negative in the cast and is refused as well.
    if (!valid(w, static_cast<int>(index))) return LB_ERR;
    w->items.erase(w->items.begin() + index);
    // Deleting the selected item leaves nothing selected; deleting one before it moves the index
    // down so that it still names the same item.
    if (w->cur == static_cast<int>(index)) w->cur = -1;
    else if (w->cur > static_cast<int>(index)) --w->cur;
    changed(w);
    return static_cast<int>(w->items.size());
}

void reset(Window* w) {
    if (!w) return;
    w->items.clear();
    w->cur = -1;
    if (w->kind == Kind::combobox) w->text.clear();
    changed(w);
}

// The program's way to select: unlike user_select it sends no notification. An index out of range
// clears the selection, and a combo box then keeps the text it had.
int select(Window* w, int index) {
    if (!w) return LB_ERR;
    w->cur = valid(w, index) ? index : -1;
    if (w->kind == Kind::combobox && w->cur >= 0) w->text = w->items[static_cast<size_t>(w->cur)].text;
    changed(w);
    return w->cur >= 0 || index == -1 ? w->cur : LB_ERR;
}

// The queries and item data shared by list and combo boxes; both kinds answer
// LB_ERR, which is CB_ERR.
static_assert(LB_ERR == CB_ERR);

int item_count(const Window* w) { return w ? static_cast<int>(w->items.size()) : LB_ERR; }

int current(const Window* w) { return w ? w->cur : LB_ERR; }

// The error value is LB_ERR converted to DWORD_PTR, so an item whose stored data is that same
// value cannot be told from an invalid index.
DWORD_PTR item_data(const Window* w, int index) {
    return valid(w, index) ? w->items[static_cast<size_t>(index)].data : static_cast<DWORD_PTR>(LB_ERR);
}

int set_item_data(Window* w, int index, DWORD_PTR data) {
    if (!valid(w, index)) return LB_ERR;
    w->items[static_cast<size_t>(index)].data = data;
    return 0;
}

int find_item(const Window* w, int start_after, LPCTSTR text) {
    return w ? find_exact(w->items, start_after, text, false) : LB_ERR;
}

}  // namespace

int CListBox::AddString(LPCTSTR text) {
    Window* w = window(m_hWnd);
    // A check list appends even when its style has the sort bit.
    return insert_item(w, -1, text, w && (w->style & tlvd_rc::kListSort) && w->kind != Kind::checklist);
}
int CListBox::InsertString(int index, LPCTSTR text) { return insert_item(window(m_hWnd), index, text, false); }
int CListBox::DeleteString(UINT index) { return delete_item(window(m_hWnd), index); }
void CListBox::ResetContent() { reset(window(m_hWnd)); }
int CListBox::GetCount() const { return item_count(window(m_hWnd)); }
int CListBox::GetText(int index, CString& text) const {
    Window* w = window(m_hWnd);
    if (!valid(w, index)) return LB_ERR;
    text = CString(w->items[static_cast<size_t>(index)].text);
    return text.GetLength();
}
int CListBox::GetTextLen(int index) const {
    Window* w = window(m_hWnd);
    return valid(w, index) ? static_cast<int>(w->items[static_cast<size_t>(index)].text.size()) : LB_ERR;
}
int CListBox::GetCurSel() const { return current(window(m_hWnd)); }
int CListBox::SetCurSel(int index) { return select(window(m_hWnd), index); }
DWORD_PTR CListBox::GetItemData(int index) const { return item_data(window(m_hWnd), index); }
int CListBox::SetItemData(int index, DWORD_PTR data) { return set_item_data(window(m_hWnd), index, data); }
int CListBox::FindStringExact(int start_after, LPCTSTR text) const {
    return find_item(window(m_hWnd), start_after, text);
}

// Sends no CLBN_CHKCHANGE, unlike user_check_item, and ignores an invalid index.
void CCheckListBox::SetCheck(int index, int check) {
    Window* w = window(m_hWnd);
    if (!valid(w, index)) return;
    w->items[static_cast<size_t>(index)].check = check;
    changed(w);
}
int CCheckListBox::GetCheck(int index) const {
    Window* w = window(m_hWnd);
    return valid(w, index) ? w->items[static_cast<size_t>(index)].check : 0;
}

int CComboBox::AddString(LPCTSTR text) {
    Window* w = window(m_hWnd);
    return insert_item(w, -1, text, w && (w->style & tlvd_rc::kComboSort));
}
int CComboBox::InsertString(int index, LPCTSTR text) { return insert_item(window(m_hWnd), index, text, false); }
int CComboBox::DeleteString(UINT index) { return delete_item(window(m_hWnd), index); }
void CComboBox::ResetContent() { reset(window(m_hWnd)); }
int CComboBox::GetCount() const { return item_count(window(m_hWnd)); }
void CComboBox::GetLBText(int index, CString& text) const {
    Window* w = window(m_hWnd);
    // There is no return value to report an invalid index, so the text is emptied instead.
    text = valid(w, index) ? CString(w->items[static_cast<size_t>(index)].text) : CString();
}
int CComboBox::GetCurSel() const { return current(window(m_hWnd)); }
int CComboBox::SetCurSel(int index) { return select(window(m_hWnd), index); }
DWORD_PTR CComboBox::GetItemData(int index) const { return item_data(window(m_hWnd), index); }
int CComboBox::SetItemData(int index, DWORD_PTR data) { return set_item_data(window(m_hWnd), index, data); }
int CComboBox::FindStringExact(int start_after, LPCTSTR text) const {
    return find_item(window(m_hWnd), start_after, text);
}
int CComboBox::SelectString(int start_after, LPCTSTR text) {
    Window* w = window(m_hWnd);
    // Matches by prefix, starting behind start_after and wrapping round. If nothing matches, the
    // selection and the text stay as they were.
    int i = w ? find_exact(w->items, start_after, text, true) : CB_ERR;
    if (i != CB_ERR) select(w, i);
    return i;
}

// ---- Dialogs ------------------------------------------------------------------

namespace {
// Owns the window tree of each created dialog, keyed by the address of its object. It has no lock,
// so dialogs must be created and destroyed on one thread.
std::map<CDialog*, std::unique_ptr<Window>>& dialog_windows() {
    static std::map<CDialog*, std::unique_ptr<Window>> m;
    return m;
}
}  // namespace

CDialog::CDialog(UINT template_id, CWnd*) : m_lpszTemplateName(MAKEINTRESOURCEW(template_id)) {}

BOOL CDialog::OnInitDialog() {
    // Copies the members into the controls, and through DDX_Control attaches the control members.
    // An override that skips this must do both itself before it uses them.
    UpdateData(FALSE);
    return TRUE;
}
void CDialog::OnOK() { UpdateData(TRUE); }
void CDialog::OnCancel() {}

BOOL CDialog::CreateFromTemplate(CWnd* parent) {
    std::string why;
    auto w = build(static_cast<UINT>(reinterpret_cast<UINT_PTR>(m_lpszTemplateName)), &why);
    if (!w) {
        std::fprintf(stderr, "tlvd-mfc: %s\n", why.c_str());
        return FALSE;
    }
    // The link goes upwards only. The new dialog finds its parent for fonts and GetParent, but is
    // not among the parent's children, so the parent does not own it and GetDlgItem does not find
    // it there.
    w->parent = parent ? window(parent->m_hWnd) : nullptr;
    w->wnd = this;
    // The handle must be taken before the move empties w. If the map still holds an earlier tree
    // for this dialog, its destructor finds a different handle here and leaves it alone.
    m_hWnd = handle(w.get());
    dialog_windows()[this] = std::move(w);
    return TRUE;
}

BOOL CDialog::DestroyWindow() {
    if (!m_hWnd) return FALSE;
    // Sent first, so that the handler can still reach the controls.
    SendMessage(WM_DESTROY);
    auto& m = dialog_windows();
    // Frees the whole tree, with the objects that GetDlgItem made; pointers to those are dead from
    // here on. Attached control objects survive with their handles cleared.
    m.erase(this);
    m_hWnd = nullptr;
    // Comes last because an override may delete the object; no member may be used after it.
    PostNcDestroy();
    return TRUE;
}

// ---- Dialog data exchange -----------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
    CWnd* c = m_pDlgWnd->GetDlgItem(id);
    if (!c) {
        std::fprintf(stderr, "tlvd-mfc: dialog data exchange: no control %d\n", id);
        // Fail throws, so c is never null at the return below.
        Fail();
    }
    return c->m_hWnd;
}

// Throws the object's own address, which UpdateData catches. It therefore belongs inside a
// DoDataExchange that UpdateData has called.
void CDataExchange::Fail() { throw this; }

// The value is the zero-based place within the group, not a control id, and id should name the
// group's first radio. With the second of three checked, saving gives 1; with none checked it
// gives -1. Loading -1 clears them all.
void DDX_Radio(CDataExchange* dx, int id, int& value) {
    Window* first = window(dx->PrepareCtrl(id));
    std::vector<Window*> group = radio_group(first);
    if (dx->m_bSaveAndValidate) {
        value = -1;
        for (size_t i = 0; i < group.size(); ++i)
            if (group[i]->checked) value = static_cast<int>(i);
    } else {
        for (size_t i = 0; i < group.size(); ++i) {
            group[i]->checked = static_cast<int>(i) == value;
            changed(group[i]);
        }
    }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
    Window* w = window(dx->PrepareCtrl(id));
    if (dx->m_bSaveAndValidate) value = w->checked;
    else {
        w->checked = value;
        changed(w);
    }
}

// Loading goes through user_text, so an edit whose text really changes sends EN_CHANGE, and a
// combo box CBN_EDITCHANGE, while the dialog is being filled.
void DDX_Text(CDataExchange* dx, int id, CString& value) {
    Window* w = window(dx->PrepareCtrl(id));
    if (dx->m_bSaveAndValidate) value = CString(w->text);
    else mfc::detail::user_text(w, value.str());
}

// Goes through the text version in both directions. On saving, atoi reads the leading number, so
// "12abc" gives 12 and a text without a number gives 0 rather than a failure.
void DDX_Text(CDataExchange* dx, int id, int& value) {
    CString s;
    if (!dx->m_bSaveAndValidate) s.Format(u"%d", value);
    DDX_Text(dx, id, s);
    if (dx->m_bSaveAndValidate) value = std::atoi(core::to_utf8(s.str()).c_str());
}

void DDX_Control(CDataExchange* dx, int id, CWnd& control) {
    // Attaches once: later calls of UpdateData, in either direction, find the handle set and do
    // nothing. The exchange fails if another object already holds the control.
    if (control.m_hWnd) return;
    HWND h = dx->PrepareCtrl(id);
    if (!control.SubclassWindow(h)) dx->Fail();
}

// Saving gives -1 when nothing is selected, and loading an index out of range clears the
// selection. No LBN_SELCHANGE is sent.
void DDX_LBIndex(CDataExchange* dx, int id, int& index) {
    Window* w = window(dx->PrepareCtrl(id));
    if (dx->m_bSaveAndValidate) index = w->cur;
    else select(w, index);
}

void DDX_LBString(CDataExchange* dx, int id, CString& value) {
    Window* w = window(dx->PrepareCtrl(id));
    // Loading selects the first item that begins with the value, ignoring case; without a match
    // find_exact returns -1, which makes select clear the selection.
    if (dx->m_bSaveAndValidate) value = w->cur >= 0 ? CString(w->items[static_cast<size_t>(w->cur)].text) : CString();
    else select(w, find_exact(w->items, -1, value, true));
}

void DDX_CBIndex(CDataExchange* dx, int id, int& index) { DDX_LBIndex(dx, id, index); }

namespace {

// A combo box's text: read as it stands, or set by selecting the first item
// that matches it (by prefix or whole), else typed with no selection.
void exchange_combo_text(CDataExchange* dx, int id, CString& value, bool prefix) {
    Window* w = window(dx->PrepareCtrl(id));
    if (dx->m_bSaveAndValidate) {
        value = CString(w->text);
        return;
    }
    // With items "Red" and "Green", the value "gr" by prefix selects the second and the text
    // becomes "Green". As a whole match it finds nothing, so the box shows "gr" with no selection.
    // Neither path sends a notification.
    int i = find_exact(w->items, -1, value, prefix);
    if (i >= 0) select(w, i);
    else {
        w->cur = -1;
        w->text = value.str();
        changed(w);
    }
}

}  // namespace

void DDX_CBString(CDataExchange* dx, int id, CString& value) { exchange_combo_text(dx, id, value, true); }

void DDX_CBStringExact(CDataExchange* dx, int id, CString& value) { exchange_combo_text(dx, id, value, false); }

// ---- Fonts --------------------------------------------------------------------

CGdiObject::~CGdiObject() { DeleteObject(); }

// Each handle here points to a FontData, hence the cast. A window still set to this font keeps the
// bare address, so give it another font first.
BOOL CGdiObject::DeleteObject() {
    if (!m_hObject) return FALSE;
    delete static_cast<FontData*>(m_hObject);
    m_hObject = nullptr;
    return TRUE;
}

BOOL CFont::CreatePointFont(int point_size, LPCTSTR face) {
    // An object that already holds a font refuses a new one until DeleteObject is called. The size
    // is in tenths of a point: 90 means 9 points.
    if (m_hObject || point_size <= 0) return FALSE;
    m_hObject = new FontData{face ? face : u"", point_size};
    return TRUE;
}

int CFont::GetLogFont(LOGFONT* lf) const {
    auto* f = static_cast<FontData*>(m_hObject);
    if (!f || !lf) return 0;
    *lf = LOGFONT{};
    // The height here is the size in tenths of a point, so an 8-point font gives 80.
    lf->lfHeight = f->tenths;
    lf->lfWeight = 400;
    // The name field holds 32 characters, and the last one is kept for the null that the cleared
    // structure already contains.
    size_t n = std::min<size_t>(f->face.size(), 31);
    std::copy_n(f->face.begin(), n, lf->lfFaceName);
    return static_cast<int>(sizeof(LOGFONT));
}

CFont* CFont::FromHandle(HFONT font) {
    // Lasting wrappers that never own their font.
    static std::mutex m;
    // One wrapper per handle, never removed, so callers may keep the pointer. It holds only the
    // address and does not keep the font alive.
    static std::map<HFONT, std::unique_ptr<CFont, void (*)(CFont*)>> wrappers;
    std::lock_guard<std::mutex> lock(m);
    auto it = wrappers.find(font);
    if (it == wrappers.end()) {
        auto* f = new CFont;
        f->m_hObject = font;
        it = wrappers
                 .emplace(font, std::unique_ptr<CFont, void (*)(CFont*)>(f, [](CFont* p) {
                              // The destructor of CFont would free the font data, which belongs to
                              // another CFont or lies inside a Window. Clearing the handle first
                              // prevents that.
                              p->m_hObject = nullptr;
                              delete p;
                          }))
                 .first;
    }
    return it->second.get();
}

// Accepts only a numeric id in the form of MAKEINTRESOURCE, not a name. Face and size are copied
// out of the shared template, and a failed load leaves the earlier values in place.
BOOL CDialogTemplate::Load(LPCTSTR name) {
    if (!IS_INTRESOURCE(name)) return FALSE;
    const tlvd_rc::DialogTemplate* t = find_template(static_cast<UINT>(reinterpret_cast<UINT_PTR>(name)));
    if (!t) return FALSE;
    loaded_ = TRUE;
    face_ = CString(core::to_utf16(t->face));
    point_size_ = t->point_size;
    return TRUE;
}

BOOL CDialogTemplate::GetFont(CString& face, WORD& point_size) const {
    // A template without a point size counts as having no font, whereas build() gives such a
    // dialog its defaults. Both outputs stay untouched on FALSE.
    if (!loaded_ || !point_size_) return FALSE;
    face = face_;
    point_size = point_size_;
    return TRUE;
}
