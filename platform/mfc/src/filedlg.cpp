// The file dialogs: a ui dialog "filedialog" with the file name, in every
// mode; the overwrite prompt as a message box.
#include "afxdlgs.h"
#include "window.h"

#include "ui/ui.h"
#include "win/fileapi.h"

CFileDialog::CFileDialog(BOOL open, LPCTSTR default_ext, LPCTSTR file_name, DWORD flags, LPCTSTR filter, CWnd*)
    : m_bOpenFileDialog(open) {
    m_ofn.Flags = flags;
    if (default_ext) default_ext_ = default_ext;
    if (file_name) path_ = file_name;
    if (filter) filter_ = filter;
}

INT_PTR CFileDialog::DoModal() {
    using mfc::detail::utf16;
    using mfc::detail::utf8;
    for (;;) {
        ui::Dialog d;
        d.name = "filedialog";
        d.title = m_bOpenFileDialog ? "Open" : "Save As";
        d.fields.push_back(ui::Field::make_text("path", "File name:", utf8(path_.str())));
        d.buttons = {{"ok", m_bOpenFileDialog ? "Open" : "Save", true}, {"cancel", "Cancel", false, true}};
        ui::DialogResult r = ui::show(d);
        if (r.button != "ok" || !r.error.empty()) return IDCANCEL;
        CString path(utf16(r.text("path")));
        if (path.IsEmpty()) continue;
        if (!default_ext_.IsEmpty() && path.Find(u'.', path.ReverseFind(u'\\') + 1) < 0 &&
            path.Find(u'.', path.ReverseFind(u'/') + 1) < 0)
            path += CString(u".") + default_ext_;
        path_ = path;
        const DWORD attributes = GetFileAttributesA(CStringA(path_));
        const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
        if (m_bOpenFileDialog && (m_ofn.Flags & OFN_FILEMUSTEXIST) && !exists) {
            AfxMessageBox(path_ + u"\nFile not found.", MB_OK | MB_ICONEXCLAMATION);
            continue;
        }
        if (!m_bOpenFileDialog && exists && (m_ofn.Flags & OFN_OVERWRITEPROMPT) &&
            AfxMessageBox(path_ + u" already exists.\nDo you want to replace it?", MB_YESNO | MB_ICONEXCLAMATION) !=
                IDYES)
            continue;
        return IDOK;
    }
}

CString CFileDialog::GetPathName() const { return path_; }

CString CFileDialog::GetFileName() const {
    int at = std::max(path_.ReverseFind(u'\\'), path_.ReverseFind(u'/'));
    return path_.Mid(at + 1);
}
