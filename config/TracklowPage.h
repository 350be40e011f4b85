// The tracker schema page: the login, schema, record type and form, kept in
// the profile (never the password).
#pragma once

#include "ConfigApp.h"

#include "win/registry.h"

#include <afxdlgs.h>

class CTracklowPage : public CPropertyPage {
    DECLARE_DYNAMIC(CTracklowPage)
public:
    CTracklowPage();
    ~CTracklowPage() override;

    CString m_formName;
    CString m_password;
    CString m_recordType;
    CString m_schemaName;
    CString m_userName;

    static CString ReadRegistryString(HKEY root, LPCTSTR path, LPCTSTR name);
    void OnUpdateSchema();

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;

    DECLARE_MESSAGE_MAP()

private:
    CPropertySheetFont m_font;
};

// A REG_SZ value of at most 260 bytes into text; FALSE (text untouched) when
// the key or value is missing or of another type.
BOOL ReadRegistryText(HKEY root, LPCTSTR path, LPCTSTR name, CString& text);
