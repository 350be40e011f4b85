// The application object, its registry profile and resources, message boxes,
// the wait cursor and CObList.
#include "afxcoll.h"
#include "window.h"

#include "core/utf.h"
#include "win/module.h"
#include "win/registry.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>

// Keeps one current CWinApp in a file-level pointer that the Afx functions read, so an application
// object must be constructed before AfxWinMain runs. AfxWinMain fills in its names and module
// handle, then calls InitInstance and Run. Profile calls build a registry path from those names,
// and integers travel through the string calls as decimal text. Wait cursors share a single
// nesting counter, while CObList stands apart as a doubly linked list of pointers whose positions
// stand for its nodes.
extern char* program_invocation_short_name;

namespace {
// Set by the CWinApp constructor, so the object constructed last is the current one.
CWinApp* the_app = nullptr;
HINSTANCE resource_module = nullptr;
// Counts nested wait cursors; the override cursor changes only on the steps from 0 to 1 and from 1
// to 0.
int wait_depth = 0;
}  // namespace

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

CWinApp::CWinApp(LPCTSTR app_name) {
    if (app_name) app_name_ = app_name;
    the_app = this;
}

CWinApp::~CWinApp() {
    // An older application object being destroyed must not clear the pointer to a newer one.
    if (the_app == this) the_app = nullptr;
}

BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::ExitInstance() { return 0; }
int CWinApp::Run() { return ExitInstance(); }
void CWinApp::WinHelp(DWORD_PTR, UINT) {}

void CWinApp::SetRegistryKey(LPCTSTR key) {
    // registry_key_ owns the characters that m_pszRegistryKey points to. The pointer is non-null
    // after this call even for a null key, and that is what switches the profile functions to the
    // registry.
    registry_key_ = key ? key : u"";
    m_pszRegistryKey = registry_key_.c_str();
    m_pszProfileName = m_pszAppName;
}

namespace {

// Key "Vendor", profile "Demo" and section "Recent" give Software\Vendor\Demo\Recent. Null parts
// become empty strings, because a std::u16string cannot be built from a null pointer.
std::u16string section_path(const CWinApp* app, LPCTSTR section) {
    return u"Software\\" + std::u16string(app->m_pszRegistryKey ? app->m_pszRegistryKey : u"") + u"\\" +
           std::u16string(app->m_pszProfileName ? app->m_pszProfileName : u"") + u"\\" +
           std::u16string(section ? section : u"");
}

}  // namespace

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR default_value) {
    if (m_pszRegistryKey) {
        if (auto v = win::reg_get_string(HKEY_CURRENT_USER, section_path(this, section), entry ? entry : u""))
            return CString(*v);
    }
    return CString(default_value);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
    if (!m_pszRegistryKey) return FALSE;
    return win::reg_set_string(HKEY_CURRENT_USER, section_path(this, section), entry ? entry : u"", value ? value : u"") ==
           ERROR_SUCCESS;
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int default_value) {
    CString v = GetProfileString(section, entry, nullptr);
    // A missing value and an empty one both yield the default, but text that is not a number
    // yields 0 through atoi. A stored "-1" comes back as 4294967295 in a 32-bit UINT.
    if (v.IsEmpty()) return static_cast<UINT>(default_value);
    return static_cast<UINT>(std::atoi(core::to_utf8(v.str()).c_str()));
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
    CString v;
    v.Format(u"%d", value);
    return WriteProfileString(section, entry, v);
}

CWinApp* AfxGetApp() { return the_app; }
HINSTANCE AfxGetInstanceHandle() { return the_app ? the_app->m_hInstance : nullptr; }
HINSTANCE AfxGetResourceHandle() { return resource_module ? resource_module : AfxGetInstanceHandle(); }
void AfxSetResourceHandle(HINSTANCE resources) { resource_module = resources; }

int AfxWinMain(int, char**) {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    // Static because m_pszExeName, and possibly m_pszAppName, keep pointing into this buffer after
    // the function returns.
    static std::u16string exe = core::to_utf16(program_invocation_short_name);
    app->m_pszExeName = exe.c_str();
    if (!app->m_pszAppName) app->m_pszAppName = exe.c_str();
    // Set before InitInstance, so profile calls and SetRegistryKey made there already see the
    // names.
    app->m_pszProfileName = app->m_pszAppName;
    app->m_hInstance = GetModuleHandleW(nullptr);
    // A FALSE result skips Run, yet ExitInstance still supplies the exit code.
    if (!app->InitInstance()) return app->ExitInstance();
    return app->Run();
}

int AfxMessageBox(LPCTSTR text, UINT type, UINT) {
    // An icon chosen by the caller is kept; otherwise MB_YESNO gets the question mark and MB_OK
    // the exclamation mark.
    if (!(type & MB_ICONMASK)) {
        UINT buttons = type & MB_TYPEMASK;
        type |= (buttons == MB_YESNO || buttons == MB_YESNOCANCEL) ? MB_ICONQUESTION : MB_ICONEXCLAMATION;
    }
    CWinApp* app = AfxGetApp();
    return MessageBoxW(nullptr, text, app && app->m_pszAppName ? app->m_pszAppName : u"", type);
}

int AfxMessageBox(UINT id, UINT type, UINT help_id) {
    CString text;
    text.LoadString(id);
    return AfxMessageBox(text, type, help_id);
}

CWaitCursor::CWaitCursor() {
    // Without a QApplication the level is still counted, but no cursor is touched.
    if (wait_depth++ == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

CWaitCursor::~CWaitCursor() {
    if (--wait_depth == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

void CCmdTarget::BeginWaitCursor() { new CWaitCursor; }
void CCmdTarget::EndWaitCursor() {
    // Ignores a call with no open level, which keeps the counter from going negative.
    if (wait_depth <= 0) return;
    // The cursor objects are counted, not kept: dropping one level is the same.
    if (--wait_depth == 0 && qobject_cast<QApplication*>(QCoreApplication::instance()))
        QGuiApplication::restoreOverrideCursor();
}

// ---- CObList ------------------------------------------------------------------

CObList::~CObList() { RemoveAll(); }

// Frees the nodes but not the objects they point to; those stay with the caller.
void CObList::RemoveAll() {
    for (Node* n = head_; n;) {
        Node* next = n->next;
        delete n;
        n = next;
    }
    head_ = tail_ = nullptr;
    count_ = 0;
}

CObject*& CObList::GetHead() { return head_->data; }
CObject*& CObList::GetTail() { return tail_->data; }

POSITION CObList::AddHead(CObject* item) { return InsertBefore(pos(head_), item); }
POSITION CObList::AddTail(CObject* item) { return InsertAfter(pos(tail_), item); }

// The list must not be empty, since head_ is dereferenced at once.
CObject* CObList::RemoveHead() {
    CObject* o = head_->data;
    RemoveAt(pos(head_));
    return o;
}

CObject* CObList::RemoveTail() {
    CObject* o = tail_->data;
    RemoveAt(pos(tail_));
    return o;
}

POSITION CObList::GetHeadPosition() const { return pos(head_); }
POSITION CObList::GetTailPosition() const { return pos(tail_); }

// Returns the item at p and moves p on; after the last node there is no next node to stand for.
CObject*& CObList::GetNext(POSITION& p) {
    Node* n = node(p);
    p = pos(n->next);
    return n->data;
}

CObject*& CObList::GetPrev(POSITION& p) {
    Node* n = node(p);
    p = pos(n->prev);
    return n->data;
}

CObject*& CObList::GetAt(POSITION p) { return node(p)->data; }
void CObList::SetAt(POSITION p, CObject* item) { node(p)->data = item; }

void CObList::RemoveAt(POSITION p) {
    // Each conditional picks the neighbour's link or, at an end of the list, head_ or tail_
    // itself. The position is invalid afterwards.
    Node* n = node(p);
    (n->prev ? n->prev->next : head_) = n->next;
    (n->next ? n->next->prev : tail_) = n->prev;
    delete n;
    --count_;
}

POSITION CObList::InsertBefore(POSITION p, CObject* item) {
    Node* at = node(p);
    // A null position means the front. In an empty list at stays null, so both head_ and tail_
    // become the new node.
    if (!at) at = head_;
    Node* n = new Node{at ? at->prev : nullptr, at, item};
    (n->prev ? n->prev->next : head_) = n;
    (at ? at->prev : tail_) = n;
    ++count_;
    return pos(n);
}

POSITION CObList::InsertAfter(POSITION p, CObject* item) {
    Node* at = node(p);
    if (!at) at = tail_;
    Node* n = new Node{at, at ? at->next : nullptr, item};
    (n->next ? n->next->prev : tail_) = n;
    (at ? at->next : head_) = n;
    ++count_;
    return pos(n);
}

// Compares pointers, not contents, and begins after start_after, so passing the last match finds
// the next one.
POSITION CObList::Find(CObject* item, POSITION start_after) const {
    for (Node* n = start_after ? node(start_after)->next : head_; n; n = n->next)
        if (n->data == item) return pos(n);
    return nullptr;
}

POSITION CObList::FindIndex(INT_PTR index) const {
    if (index < 0) return nullptr;
    // Index 2 takes two steps from the head; an index past the end runs n down to null.
    Node* n = head_;
    while (n && index-- > 0) n = n->next;
    return pos(n);
}
