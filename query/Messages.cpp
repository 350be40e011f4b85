/*
 * Reads string resources by id and shows them in a message box.
 */
#include "Messages.h"

#include "win/resource.h"
#include "win/winuser.h"

std::u16string LoadResourceText(UINT id) {
    LPCWSTR text = nullptr;
    // With size 0, LoadStringW stores a read-only pointer into the resource itself, which need not
    // end in a null, so n must give the length.
    int n = LoadStringW(nullptr, id, reinterpret_cast<LPWSTR>(&text), 0);
    return n > 0 && text ? std::u16string(text, static_cast<size_t>(n)) : std::u16string();
}

void ShowMessage(UINT id, const std::u16string& detail, UINT type) {
    std::u16string text = LoadResourceText(id);
    if (!detail.empty()) text += u"\n" + detail;
    MessageBoxW(nullptr, text.c_str(), u"tlquery", MB_OK | type);
}
