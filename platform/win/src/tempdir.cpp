#include "win/tempdir.h"

#include "core/tempdir.h"
#include "core/utf.h"

#include <string>
#include <system_error>

DWORD GetTempPathW(DWORD cch, LPWSTR buf) {
    std::u16string text;
    try {
        text = core::to_utf16(core::temp_dir().string()) + u'/';
    } catch (const std::system_error& e) {
        SetLastError(e.code() == std::errc::permission_denied ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
        return 0;
    } catch (const std::exception&) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    if (!buf || cch < text.size() + 1) return DWORD(text.size() + 1);
    text.copy(buf, text.size());
    buf[text.size()] = u'\0';
    return DWORD(text.size());
}
