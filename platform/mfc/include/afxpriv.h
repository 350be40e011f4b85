// Dialog templates as the window classes read them.
#pragma once

#include "afxwin.h"

class CDialogTemplate {
public:
    CDialogTemplate() = default;
    // Loads the template from the resource module (AfxGetResourceHandle).
    BOOL Load(LPCTSTR template_name);
    // The template's font; FALSE when it names none.
    BOOL GetFont(CString& face, WORD& point_size) const;

private:
    BOOL loaded_ = FALSE;
    CString face_;
    WORD point_size_ = 0;
};
