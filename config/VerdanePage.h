// The VOB settings page.
#pragma once

#include "ConfigApp.h"
#include "VDVobListBox.h"

#include <afxdlgs.h>
#include <afxext.h>

#include "cmd.h"
#include "stg.h"
#include "vob.h"

class CVerdanePage : public CPropertyPage {
    DECLARE_DYNAMIC(CVerdanePage)
public:
    CVerdanePage();
    ~CVerdanePage() override;

    // Values exchanged with the controls.
    int m_checkoutPolicy;
    int m_checkinPolicy;
    int m_branchRestriction;
    int m_elementRestriction;
    CString m_recordType;
    int m_winTrigger;
    CString m_winPath;
    int m_winPathDir;
    int m_unixTrigger;
    CString m_unixPath;
    int m_unixPathDir;
    CCheckListBox m_branchList;
    CCheckListBox m_elementList;
    CVDVobListBox m_vobList;

    CString m_vobTag;
    BOOL m_modified = FALSE;
    BOOL m_unixWarned = FALSE;
    stg_area_t m_area = nullptr;

    void ApplyVobSettings();
    void LoadVobSettings();
    void ResetSettings();
    void UpdateControls();
    BOOL PromptSaveChanges();
    BOOL SelectVob(const CString& tag);
    void SetPageModified(BOOL modified);
    BOOL GetVobTypes(vob_handle_t vob, const char* kind, vob_dbid_t** ids, char*** names, int* count);
    static void SetAllChecks(CCheckListBox& list, int state);
    static int CountChecked(CCheckListBox& list);
    void AppendTypeRestrictions(CString& text);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnApply() override;
    BOOL OnSetActive() override;

    void OnOptionClicked();
    void OnBranchSelected();
    void OnElementSelected();
    void OnSettingChanged();
    void OnChangeWinPath();
    void OnChangeUnixPath();
    void OnKillFocusWinPath();
    void OnKillFocusUnixPath();
    void OnSelectAll();
    void OnClearAll();
    void OnApplyVobSettings();
    void OnRestoreVobSettings();
    void OnDestroy();
    void OnVobListSelChange();

    DECLARE_MESSAGE_MAP()
    DECLARE_EVENTSINK_MAP()

private:
    CPropertySheetFont m_font;
    BOOL RunCommand(const CString& command);
    BOOL CheckValues();
};

#define DEFAULT_WIN_PATH _T("TLVD\\config.pl")
#define DEFAULT_UNIX_PATH _T("TLVD/config.pl")
