// The core of the window classes: strings, run-time classes, message maps,
// windows and controls, fonts, the application object, dialog data exchange,
// message boxes, the wait cursor and the hosting of controls.
//
// Windows are shown through platform/ui's modes (TLVD_UI): gui builds Qt
// widgets for the controls of a dialog template; script and tty describe a
// page's controls as ui fields (see afxdlgs.h for the sheet's answers).
#pragma once

#include "win/oleauto.h"
#include "win/resource.h"
#include "win/types.h"
#include "win/winuser.h"
#include "mfc/vts.h"

#include <algorithm>
#include <cstdarg>
#include <type_traits>
#include <string>
#include <string_view>
#include <vector>

// ---- Strings ------------------------------------------------------------------

// The text class of the Unicode build (TCHAR is WCHAR); CStringA holds
// narrow text (UTF-8), converted from and to CString.
template <typename T>
class CStringT {
public:
    using XCHAR = T;
    CStringT() = default;
    CStringT(const T* s) : s_(s ? s : empty()) {}
    CStringT(const T* s, int n) : s_(s, static_cast<size_t>(n)) {}
    CStringT(T c, int n = 1) : s_(static_cast<size_t>(n), c) {}
    CStringT(const std::basic_string<T>& s) : s_(s) {}
    template <typename U, typename = std::enable_if_t<!std::is_same_v<U, T>>>
    explicit CStringT(const U* other) : s_(convert(other)) {}
    template <typename U, typename = std::enable_if_t<!std::is_same_v<U, T>>>
    explicit CStringT(const CStringT<U>& other) : s_(convert(other.GetString())) {}

    int GetLength() const { return static_cast<int>(s_.size()); }
    bool IsEmpty() const { return s_.empty(); }
    void Empty() { s_.clear(); }
    const T* GetString() const { return s_.c_str(); }
    operator const T*() const { return s_.c_str(); }
    T GetAt(int i) const { return s_[static_cast<size_t>(i)]; }
    T operator[](int i) const { return GetAt(i); }
    void SetAt(int i, T c) { s_[static_cast<size_t>(i)] = c; }

    CStringT& operator=(const T* s) { return s_ = s ? s : empty(), *this; }
    CStringT& operator=(T c) { return s_.assign(1, c), *this; }
    CStringT& operator+=(const CStringT& s) { return s_ += s.s_, *this; }
    CStringT& operator+=(const T* s) { return s_ += (s ? s : empty()), *this; }
    CStringT& operator+=(T c) { return s_ += c, *this; }
    friend CStringT operator+(const CStringT& a, const CStringT& b) { return CStringT(a.s_ + b.s_); }
    friend CStringT operator+(const CStringT& a, const T* b) { return CStringT(a.s_ + (b ? b : empty())); }
    friend CStringT operator+(const T* a, const CStringT& b) { return CStringT((a ? a : empty()) + b.s_); }
    friend CStringT operator+(const CStringT& a, T c) { return CStringT(a.s_ + c); }
    friend bool operator==(const CStringT& a, const CStringT& b) { return a.s_ == b.s_; }
    friend bool operator==(const CStringT& a, const T* b) { return a.s_ == (b ? b : empty()); }
    friend bool operator!=(const CStringT& a, const CStringT& b) { return a.s_ != b.s_; }
    friend bool operator!=(const CStringT& a, const T* b) { return !(a == b); }
    friend bool operator<(const CStringT& a, const CStringT& b) { return a.s_ < b.s_; }

    int Compare(const T* s) const { return s_.compare(s ? s : empty()); }
    int CompareNoCase(const T* s) const;
    int Find(const T* sub, int start = 0) const { return pos(s_.find(sub, static_cast<size_t>(start))); }
    int Find(T c, int start = 0) const { return pos(s_.find(c, static_cast<size_t>(start))); }
    int ReverseFind(T c) const { return pos(s_.rfind(c)); }
    CStringT Mid(int first) const { return first >= GetLength() ? CStringT() : CStringT(s_.substr(clamp(first))); }
    CStringT Mid(int first, int count) const {
        return first >= GetLength() ? CStringT() : CStringT(s_.substr(clamp(first), clamp(count)));
    }
    CStringT Left(int count) const { return CStringT(s_.substr(0, clamp(count))); }
    CStringT Right(int count) const {
        size_t n = std::min(clamp(count), s_.size());
        return CStringT(s_.substr(s_.size() - n));
    }
    CStringT& TrimLeft();
    CStringT& TrimRight();
    CStringT& Trim() { return TrimRight().TrimLeft(); }
    CStringT& MakeLower();
    CStringT& MakeUpper();
    int Replace(const T* from, const T* to);

    T* GetBuffer(int min_length) {
        if (static_cast<int>(s_.size()) < min_length) s_.resize(static_cast<size_t>(min_length));
        return s_.data();
    }
    void ReleaseBuffer(int length = -1) {
        if (length < 0) s_.resize(std::char_traits<T>::length(s_.c_str()));
        else s_.resize(static_cast<size_t>(length));
    }

    // printf-style: %s takes a T text, %c a T character; %d %i %u %x %X %ld
    // %lu and %% as in C. Widths and precisions are honoured.
    void Format(const T* format, ...);
    void FormatV(const T* format, va_list args);
    // Loads the string resource from the resource module (AfxGetResourceHandle).
    BOOL LoadString(UINT id);

    const std::basic_string<T>& str() const { return s_; }

private:
    static const T* empty() {
        static const T e[1] = {0};
        return e;
    }
    static int pos(size_t p) { return p == std::basic_string<T>::npos ? -1 : static_cast<int>(p); }
    static size_t clamp(int n) { return n < 0 ? 0 : static_cast<size_t>(n); }
    template <typename U>
    static std::basic_string<T> convert(const U* s);

    std::basic_string<T> s_;
};

using CString = CStringT<WCHAR>;
using CStringA = CStringT<char>;
using CStringW = CString;

// ---- Run-time classes ---------------------------------------------------------

class CObject;

struct CRuntimeClass {
    const char* m_lpszClassName;
    const CRuntimeClass* m_pBaseClass;
    CObject* (*m_pfnCreateObject)();
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
};

#define RUNTIME_CLASS(class_name) (&class_name::class##class_name)
#define DECLARE_DYNAMIC(class_name) \
public:                             \
    static const CRuntimeClass class##class_name; \
    virtual const CRuntimeClass* GetRuntimeClass() const;
#define DECLARE_DYNCREATE(class_name) \
    DECLARE_DYNAMIC(class_name)       \
    static CObject* CreateObject();
#define IMPLEMENT_DYNAMIC(class_name, base_class_name)                                                      \
    const CRuntimeClass class_name::class##class_name = {#class_name, RUNTIME_CLASS(base_class_name), nullptr}; \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }
#define IMPLEMENT_DYNCREATE(class_name, base_class_name)                                   \
    CObject* class_name::CreateObject() { return new class_name; }                         \
    const CRuntimeClass class_name::class##class_name = {#class_name, RUNTIME_CLASS(base_class_name), \
                                                         class_name::CreateObject};        \
    const CRuntimeClass* class_name::GetRuntimeClass() const { return RUNTIME_CLASS(class_name); }

class CObject {
public:
    virtual ~CObject() = default;
    static const CRuntimeClass classCObject;
    virtual const CRuntimeClass* GetRuntimeClass() const;
    BOOL IsKindOf(const CRuntimeClass* c) const { return GetRuntimeClass()->IsDerivedFrom(c); }

protected:
    CObject() = default;
};

// Exceptions are thrown as pointers to heap objects; the catcher frees one
// with Delete().
class CException : public CObject {
public:
    void Delete() { delete this; }
};

// ---- Messages -----------------------------------------------------------------

#define WM_DESTROY 0x0002u
#define WM_SETFONT 0x0030u
#define WM_GETFONT 0x0031u
#define WM_INITDIALOG 0x0110u
#define WM_COMMAND 0x0111u
#define WM_NOTIFY 0x004Eu

#define BN_CLICKED 0
#define EN_CHANGE 0x0300
#define EN_KILLFOCUS 0x0200
#define EN_SETFOCUS 0x0100
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define CBN_SELCHANGE 1
#define CBN_EDITCHANGE 5
#define CBN_DROPDOWN 7
#define CLBN_CHKCHANGE 40

#define LB_ERR (-1)
#define CB_ERR (-1)
#define BST_UNCHECKED 0
#define BST_CHECKED 1

#define IDHELP 9
#define ID_HELP 0xE146u
#define ID_HELP_FINDER 0xE143u
#define ID_APPLY_NOW 0x3021u
#define ID_WIZBACK 0x3023u
#define ID_WIZNEXT 0x3024u
#define ID_WIZFINISH 0x3025u
#define IDC_STATIC (-1)

#define HELP_CONTEXT 0x0001u
#define HELP_FINDER 0x000Bu

#define SW_HIDE 0
#define SW_SHOW 5
#define GW_HWNDNEXT 2
#define GW_CHILD 5

#define MAKEWPARAM(l, h) ((WPARAM)(DWORD)(((WORD)(l)) | (((DWORD)(WORD)(h)) << 16)))
#define LOWORD(l) ((WORD)(((DWORD_PTR)(l)) & 0xffff))
#define HIWORD(l) ((WORD)((((DWORD_PTR)(l)) >> 16) & 0xffff))
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(lgid) ((WORD)(lgid) & 0x3ff)
#define LANG_JAPANESE 0x11

// The header of a control's notification (WM_NOTIFY).
struct NMHDR {
    HWND hwndFrom = nullptr;
    UINT_PTR idFrom = 0;
    UINT code = 0;
};

typedef DWORD COLORREF;
#define RGB(r, g, b) ((COLORREF)(((BYTE)(r) | ((WORD)((BYTE)(g)) << 8)) | (((DWORD)(BYTE)(b)) << 16)))

struct __POSITION;
typedef __POSITION* POSITION;

class CCmdTarget;
class CWnd;
typedef void (CCmdTarget::*AFX_PMSG)();
typedef void (CCmdTarget::*AFX_PNOTIFY)(NMHDR*, LRESULT*);

// Handler signatures of the message map.
enum AfxSig : UINT_PTR { AfxSig_end = 0, AfxSig_vv = 1, AfxSig_bv = 2, AfxSig_vNMHDRpl = 3 };

struct AFX_MSGMAP_ENTRY {
    UINT nMessage;
    UINT nCode;
    UINT nID;
    UINT nLastID;
    UINT_PTR nSig;
    AFX_PMSG pfn;
};

struct AFX_MSGMAP {
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    const AFX_MSGMAP_ENTRY* lpEntries;
};

#define DECLARE_MESSAGE_MAP()                       \
protected:                                          \
    static const AFX_MSGMAP* GetThisMessageMap();   \
    const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                   \
    const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const AFX_MSGMAP* theClass::GetThisMessageMap() {                            \
        typedef theClass ThisClass;                                              \
        typedef baseClass TheBaseClass;                                          \
        static const AFX_MSGMAP_ENTRY _messageEntries[] = {
#define END_MESSAGE_MAP()                                                    \
    {0, 0, 0, 0, AfxSig_end, (AFX_PMSG)0}};                                  \
    static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &_messageEntries[0]}; \
    return &messageMap;                                                      \
    }

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, 0, (WORD)(id), (WORD)(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_CONTROL(code, id, memberFxn) \
    {WM_COMMAND, (WORD)(code), (WORD)(id), (WORD)(id), AfxSig_vv, static_cast<AFX_PMSG>(&ThisClass::memberFxn)},
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_EDITCHANGE(id, memberFxn) ON_CONTROL(CBN_EDITCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CLBN_CHKCHANGE(id, memberFxn) ON_CONTROL(CLBN_CHKCHANGE, id, memberFxn)
// Handler: void (NMHDR* header, LRESULT* result).
#define ON_NOTIFY(code, id, memberFxn)                                                        \
    {WM_NOTIFY, (UINT)(code), (WORD)(id), (WORD)(id), AfxSig_vNMHDRpl,                          \
     reinterpret_cast<AFX_PMSG>(static_cast<void (ThisClass::*)(NMHDR*, LRESULT*)>(&ThisClass::memberFxn))},
#define ON_WM_DESTROY() \
    {WM_DESTROY, 0, 0, 0, AfxSig_vv, static_cast<AFX_PMSG>(static_cast<void (CWnd::*)()>(&ThisClass::OnDestroy))},

// Event sinks of hosted controls (events without parameters).
struct AFX_EVENTSINKMAP_ENTRY {
    UINT nCtrlID;
    DISPID dispid;
    AFX_PMSG pfn;
};
struct AFX_EVENTSINKMAP {
    const AFX_EVENTSINKMAP* (*pfnGetBaseMap)();
    const AFX_EVENTSINKMAP_ENTRY* lpEntries;
};


#define DECLARE_EVENTSINK_MAP()                         \
protected:                                              \
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap(); \
    const AFX_EVENTSINKMAP* GetEventSinkMap() const override;
#define BEGIN_EVENTSINK_MAP(theClass, baseClass)                                            \
    const AFX_EVENTSINKMAP* theClass::GetEventSinkMap() const { return GetThisEventSinkMap(); } \
    const AFX_EVENTSINKMAP* theClass::GetThisEventSinkMap() {                                \
        typedef baseClass TheBaseClass;                                                     \
        static const AFX_EVENTSINKMAP_ENTRY _eventEntries[] = {
#define ON_EVENT(theClass, id, dispid, pfnHandler, vtsParams) \
    {(UINT)(id), (DISPID)(dispid), static_cast<AFX_PMSG>(&theClass::pfnHandler)},
#define END_EVENTSINK_MAP()                                                                \
    {0, 0, (AFX_PMSG)0}};                                                                  \
    static const AFX_EVENTSINKMAP map = {&TheBaseClass::GetThisEventSinkMap, &_eventEntries[0]}; \
    return &map;                                                                           \
    }

class CCmdTarget : public CObject {
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Dispatches a command (WM_COMMAND with the code) through the message
    // maps; TRUE when a handler took it.
    virtual BOOL OnCmdMsg(UINT id, int code);
    void BeginWaitCursor();
    void EndWaitCursor();

    static const AFX_MSGMAP* GetThisMessageMap();
    virtual const AFX_MSGMAP* GetMessageMap() const;
    static const AFX_EVENTSINKMAP* GetThisEventSinkMap();
    virtual const AFX_EVENTSINKMAP* GetEventSinkMap() const;

protected:
    // Calls the handler of the first entry for (message, code, id); a
    // notification's handler gets the header and the result.
    BOOL DispatchMessageMap(UINT message, UINT code, UINT id, NMHDR* header = nullptr, LRESULT* result = nullptr);
};

// ---- Fonts --------------------------------------------------------------------

struct HFONT__;
typedef HFONT__* HFONT;

struct LOGFONTW {
    LONG lfHeight;  // here: the size in tenths of a point
    LONG lfWeight;
    WCHAR lfFaceName[32];
};
typedef LOGFONTW LOGFONT;

class CGdiObject : public CObject {
public:
    BOOL DeleteObject();
    HANDLE m_hObject = nullptr;
    ~CGdiObject() override;
};

class CFont : public CGdiObject {
public:
    // size in tenths of a point.
    BOOL CreatePointFont(int point_size, LPCTSTR face);
    operator HFONT() const { return static_cast<HFONT>(m_hObject); }
    int GetLogFont(LOGFONT* lf) const;
    static CFont* FromHandle(HFONT font);
};

// A bitmap resource: its bytes (a .bmp file's contents).
class CBitmap : public CObject {
public:
    // From the resource module (AfxGetResourceHandle), type RT_BITMAP.
    BOOL LoadBitmap(UINT id);
    BOOL DeleteObject();
    const std::vector<unsigned char>& Bits() const { return bits_; }
    // The bitmap's width and height in pixels (0 when none is loaded).
    int Width() const;
    int Height() const;

private:
    std::vector<unsigned char> bits_;
};

// ---- Windows ------------------------------------------------------------------

struct CRect {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

class CDataExchange;
class COleControlSite;

class CWnd : public CCmdTarget {
    DECLARE_DYNAMIC(CWnd)
public:
    CWnd() = default;
    ~CWnd() override;
    HWND m_hWnd = nullptr;

    HWND GetSafeHwnd() const { return this ? m_hWnd : nullptr; }
    static CWnd* FromHandle(HWND hwnd);
    // Attaches this object to the window (which has no object of its own yet).
    BOOL SubclassDlgItem(UINT id, CWnd* parent);
    BOOL SubclassWindow(HWND hwnd);
    HWND UnsubclassWindow();

    int GetDlgCtrlID() const;
    CWnd* GetDlgItem(int id) const;
    CWnd* GetParent() const;
    CWnd* GetWindow(UINT cmd) const;
    CWnd* GetNextWindow(UINT flag = GW_HWNDNEXT) const;
    BOOL EnableWindow(BOOL enable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL ShowWindow(int cmd);
    BOOL IsWindowVisible() const;
    void SetWindowText(LPCTSTR text);
    void GetWindowText(CString& text) const;
    int GetWindowTextLength() const;
    void SetDlgItemText(int id, LPCTSTR text);
    void CheckDlgButton(int id, UINT check);
    UINT IsDlgButtonChecked(int id) const;
    void CheckRadioButton(int first, int last, int check);
    void SetFont(CFont* font, BOOL redraw = TRUE);
    CFont* GetFont() const;
    LRESULT SendMessage(UINT message, WPARAM wparam = 0, LPARAM lparam = 0);
    void Invalidate(BOOL erase = TRUE);
    void UpdateWindow();
    virtual BOOL DestroyWindow();
    BOOL UpdateData(BOOL save = TRUE);

    // Hosted controls (afxdisp-style access by dispatch identifier): VT_I4
    // (long*), VT_BSTR (CString*), VT_BOOL (BOOL*) and VT_EMPTY results;
    // parameters as VTS_ strings.
    void InvokeHelper(DISPID dispid, WORD flags, VARTYPE ret_type, void* ret, const BYTE* params, ...);
    void GetProperty(DISPID dispid, VARTYPE type, void* value) const;
    void SetProperty(DISPID dispid, VARTYPE type, ...);

    virtual BOOL OnCommand(WPARAM wparam, LPARAM lparam);
    // A control's notification (lparam: its NMHDR); TRUE when handled.
    virtual BOOL OnNotify(WPARAM wparam, LPARAM lparam, LRESULT* result);
    // Called with each event a hosted child control fires.
    virtual BOOL OnEvent(UINT ctrl_id, DISPID dispid);

protected:
    virtual void DoDataExchange(CDataExchange* dx) {}
    virtual void PostNcDestroy() {}
    void OnDestroy() {}
    DECLARE_MESSAGE_MAP()
};

class CStatic : public CWnd {};

class CButton : public CWnd {
public:
    int GetCheck() const;
    void SetCheck(int check);
};

class CEdit : public CWnd {
public:
    void SetSel(int start, int end, BOOL no_scroll = FALSE) {}
    void LimitText(int max = 0);
};

class CListBox : public CWnd {
public:
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    int GetText(int index, CString& text) const;
    int GetTextLen(int index) const;
    int GetCurSel() const;
    int SetCurSel(int index);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    int FindStringExact(int start_after, LPCTSTR text) const;
};

class CComboBox : public CWnd {
public:
    int AddString(LPCTSTR text);
    int InsertString(int index, LPCTSTR text);
    int DeleteString(UINT index);
    void ResetContent();
    int GetCount() const;
    void GetLBText(int index, CString& text) const;
    int GetCurSel() const;
    int SetCurSel(int index);
    DWORD_PTR GetItemData(int index) const;
    int SetItemData(int index, DWORD_PTR data);
    // Case-insensitive, whole text; start_after -1 searches from the top.
    int FindStringExact(int start_after, LPCTSTR text) const;
    // Case-insensitive prefix search; selects and answers the item, or CB_ERR.
    int SelectString(int start_after, LPCTSTR text);
};

// ---- Dialogs ------------------------------------------------------------------

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    explicit CDialog(UINT template_id = 0, CWnd* parent = nullptr);
    LPCTSTR m_lpszTemplateName = nullptr;
    UINT m_nIDHelp = 0;

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

    // Makes the window of this dialog's template as a child of parent (the
    // sheet's page area), then runs OnInitDialog. Used by the sheet.
    BOOL CreateFromTemplate(CWnd* parent);
    BOOL DestroyWindow() override;
};

// ---- Dialog data exchange -----------------------------------------------------

class CDataExchange {
public:
    CDataExchange(CWnd* dlg, BOOL save) : m_bSaveAndValidate(save), m_pDlgWnd(dlg) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
    HWND PrepareCtrl(int id);
    HWND PrepareEditCtrl(int id) { return PrepareCtrl(id); }
    // Stops the exchange (UpdateData answers FALSE).
    [[noreturn]] void Fail();
};

// Radio group starting at id: 0-based index of the checked button, -1 none.
void DDX_Radio(CDataExchange* dx, int id, int& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, CString& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Control(CDataExchange* dx, int id, CWnd& control);
void DDX_LBIndex(CDataExchange* dx, int id, int& index);
void DDX_LBString(CDataExchange* dx, int id, CString& value);
void DDX_CBIndex(CDataExchange* dx, int id, int& index);
// Saving: the edit text; loading: selects the first item the text begins
// (case-insensitive), else sets the edit text.
void DDX_CBString(CDataExchange* dx, int id, CString& value);
void DDX_CBStringExact(CDataExchange* dx, int id, CString& value);

// ---- The application ----------------------------------------------------------

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    // name null: the program's file name names the application.
    explicit CWinApp(LPCTSTR app_name = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    virtual void WinHelp(DWORD_PTR data, UINT cmd = HELP_CONTEXT);

    // The registry profile: HKEY_CURRENT_USER\Software\<key>\<application>\<section>.
    void SetRegistryKey(LPCTSTR key);
    CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR default_value = nullptr);
    BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);
    UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int default_value);
    BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);

    LPCTSTR m_pszAppName = nullptr;
    LPCTSTR m_pszExeName = nullptr;
    LPCTSTR m_pszRegistryKey = nullptr;
    LPCTSTR m_pszProfileName = nullptr;
    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;

private:
    std::u16string app_name_, exe_name_, registry_key_;
};

CWinApp* AfxGetApp();
HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE resources);
// The program's entry: InitInstance, Run when it answers TRUE, ExitInstance.
int AfxWinMain(int argc, char** argv);
// Turns the hosting of registered controls on (see mfc/control.h).
void AfxEnableControlContainer();

// Message boxes through platform/ui; the caption is the application's name.
int AfxMessageBox(LPCTSTR text, UINT type = MB_OK, UINT help_id = 0);
int AfxMessageBox(UINT id, UINT type = MB_OK, UINT help_id = (UINT)-1);

class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
    void Restore() {}
};

#define AFXAPI
#define afx_msg
#ifndef ASSERT
#define ASSERT(x) ((void)0)
#define VERIFY(x) ((void)(x))
#endif
