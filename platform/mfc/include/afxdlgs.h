// Property sheets and pages, as a modal sheet (OK, Cancel, Apply, Help) or a
// wizard (Back, Next, Finish, Cancel, Help).
//
// Modes (TLVD_UI): in gui the sheet is a Qt dialog with the pages in tabs, or,
// in wizard mode, in a stacked widget. In script and tty every step shows the
// active page as a ui dialog named "sheet" whose fields are the page's
// visible controls, each named by its control id: static texts and group
// boxes as labels, edits as texts, check boxes as checks, radio buttons as
// radios (grouped from each WS_GROUP button), list boxes and drop-down combo
// boxes as lists (check lists take several rows), editable combo boxes as
// texts and hosted controls as they describe themselves. Its buttons are the
// sheet's enabled buttons ("ok", "cancel", "apply", "help"; in wizard mode
// "back", "next", "finish", "cancel", "help") and the page's enabled push
// buttons (named by their ids); each enabled combo box whose page handles
// CBN_DROPDOWN adds the button "dropdown:<id>", which opens its list. An
// answer such as
//   {"values": {"1013": true, "1012": "defect", "1006": ["main"]}, "button": "1018"}
// first applies the values in the page's order, each as the user would (a
// radio or check box is clicked, an edit changed and then left, list checks
// toggled one by one, a selection made), then presses the button; a value of
// a disabled control is refused. Message boxes raised meanwhile take the
// next answers. Each step is one "dialog" line of the ui log; the end of the
// sheet is a "sheet" line with the caption and the result ("ok", "cancel").
#pragma once

#include "afxwin.h"

#include <memory>
#include <vector>

#define PSWIZB_BACK 0x00000001u
#define PSWIZB_NEXT 0x00000002u
#define PSWIZB_FINISH 0x00000004u
#define PSWIZB_DISABLEDFINISH 0x00000008u

#define PSH_WIZARD 0x00000020u
#define PSH_HASHELP 0x00000200u
#define PSH_NOAPPLYNOW 0x00000080u
#define PSP_HASHELP 0x00000020u

#define ID_PSRESTARTWINDOWS 0x2
#define ID_PSREBOOTSYSTEM 0x3

class CPropertySheet;

struct PROPSHEETPAGE_LITE {
    DWORD dwFlags = 0;
    LPCTSTR pszTemplate = nullptr;
};

struct PROPSHEETHEADER_LITE {
    DWORD dwFlags = 0;
};

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    explicit CPropertyPage(UINT template_id = 0, UINT caption_id = 0);
    ~CPropertyPage() override;

    PROPSHEETPAGE_LITE m_psp;

    virtual BOOL OnSetActive();
    virtual BOOL OnKillActive();
    virtual BOOL OnApply();
    virtual void OnReset();
    virtual BOOL OnQueryCancel();
    void OnOK() override;
    void OnCancel() override;
    // Wizard mode: 0 goes on, -1 stays, a template id jumps to that page.
    virtual LRESULT OnWizardBack();
    virtual LRESULT OnWizardNext();
    // FALSE keeps the sheet open.
    virtual BOOL OnWizardFinish();

    void SetModified(BOOL changed = TRUE);
    BOOL IsModified() const { return modified_; }
    void CancelToClose();
    CPropertySheet* GetSheet() const { return sheet_; }
    UINT TemplateId() const { return template_id_; }
    CString Caption() const;

private:
    friend class CPropertySheet;
    UINT template_id_ = 0;
    UINT caption_id_ = 0;
    BOOL modified_ = FALSE;
    CPropertySheet* sheet_ = nullptr;
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    explicit CPropertySheet(UINT caption_id, CWnd* parent = nullptr, UINT select_page = 0);
    explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT select_page = 0);
    ~CPropertySheet() override;

    PROPSHEETHEADER_LITE m_psh;

    void AddPage(CPropertyPage* page);
    void RemovePage(CPropertyPage* page);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    int GetPageIndex(CPropertyPage* page) const;
    CPropertyPage* GetActivePage() const;
    int GetActiveIndex() const { return active_; }
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetTitle(LPCTSTR title);
    CString GetTitle() const { return caption_; }

    void SetWizardMode();
    BOOL IsWizard() const { return wizard_; }
    void SetWizardButtons(DWORD flags);
    void SetFinishText(LPCTSTR text);
    // Presses one of the sheet's buttons (PSBTN_...).
    BOOL PressButton(int button);
    void EndDialog(int result);

    // IDOK, IDCANCEL, or ID_WIZFINISH in wizard mode.
    virtual INT_PTR DoModal();

    // What a page's SetModified tells the sheet.
    void PageModified(CPropertyPage* page, BOOL changed);

    // State of the buttons, for the modes.
    struct ButtonState {
        BOOL back = FALSE, next = FALSE, finish = FALSE, apply = FALSE;
        CString finish_text;
    };
    ButtonState Buttons() const;

protected:
    BOOL OnCommand(WPARAM wparam, LPARAM lparam) override;

public:
    // The sheet's actions; each answers TRUE when the sheet ends.
    BOOL DoOK();
    BOOL DoApply();
    BOOL DoCancel();
    BOOL DoBack();
    BOOL DoNext();
    BOOL DoFinish();
    void DoHelp();
    BOOL Ended() const { return ended_; }

private:
    friend class CPropertyPage;
    // A page's destructor: the page leaves the list.
    void PageGone(CPropertyPage* page);
    BOOL Activate(int index);
    BOOL ApplyAll(BOOL closing);
    void DestroyPages();
    void Init(CWnd* parent, UINT select_page);

    CString caption_;
    std::vector<CPropertyPage*> pages_;
    int active_ = -1;
    UINT select_page_ = 0;
    BOOL wizard_ = FALSE;
    DWORD wizard_buttons_ = PSWIZB_BACK | PSWIZB_NEXT;
    CString finish_text_;
    BOOL ended_ = FALSE;
    INT_PTR result_ = IDCANCEL;
    BOOL close_only_ = FALSE;
};

#define PSBTN_BACK 0
#define PSBTN_NEXT 1
#define PSBTN_FINISH 2
#define PSBTN_OK 3
#define PSBTN_APPLYNOW 4
#define PSBTN_CANCEL 5
#define PSBTN_HELP 6

// ---- File dialogs ---------------------------------------------------------------
//
// In every mode a ui dialog named "filedialog" with the text field "path"
// (the file name) and the buttons "ok" and "cancel"; an empty name asks
// again. Saving over an existing file with OFN_OVERWRITEPROMPT asks in a
// message box (Yes/No; No asks for another name).

#define OFN_READONLY 0x00000001u
#define OFN_OVERWRITEPROMPT 0x00000002u
#define OFN_HIDEREADONLY 0x00000004u
#define OFN_PATHMUSTEXIST 0x00000800u
#define OFN_FILEMUSTEXIST 0x00001000u

struct OPENFILENAME_LITE {
    DWORD Flags = 0;
};

class CFileDialog : public CDialog {
public:
    explicit CFileDialog(BOOL open, LPCTSTR default_ext = nullptr, LPCTSTR file_name = nullptr,
                         DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr,
                         CWnd* parent = nullptr);
    // IDOK with a name chosen, IDCANCEL.
    virtual INT_PTR DoModal();
    CString GetPathName() const;
    CString GetFileName() const;

    OPENFILENAME_LITE m_ofn;
    BOOL m_bOpenFileDialog;

private:
    CString default_ext_, path_, filter_;
};
