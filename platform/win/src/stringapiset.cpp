// Text conversion in Windows shape over the UTF-8/UTF-16 converters.
#include "win/stringapiset.h"

#include "core/utf.h"

#include <algorithm>
#include <climits>
#include <string>
#include <string_view>

namespace {

// Both directions: checks the arguments, converts with `to`, and, when
// invalid input must be refused, checks that `back` restores the source (it
// does exactly when the source was valid, as invalid units become U+FFFD).
template <class From, class To, class Forward, class Backward>
int convert(UINT code_page, DWORD flags, DWORD strict, const From* in, int in_len, To* out, int out_len,
            Forward to, Backward back) {
    if (code_page != CP_ACP && code_page != CP_UTF8) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (flags & ~strict) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (!in || in_len == 0 || in_len < -1 || out_len < 0 || (out_len > 0 && !out)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::basic_string_view<From> source =
        in_len == -1 ? std::basic_string_view<From>(in, std::char_traits<From>::length(in) + 1)
                     : std::basic_string_view<From>(in, size_t(in_len));
    const auto result = to(source);
    if ((flags & strict) && back(result) != source) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (result.size() > size_t(INT_MAX)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (out_len == 0) return int(result.size());
    if (size_t(out_len) < result.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::copy(result.begin(), result.end(), out);
    return int(result.size());
}

}  // namespace

int MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCCH lpMultiByteStr, int cbMultiByte,
                        LPWSTR lpWideCharStr, int cchWideChar) {
    return convert(
        CodePage, dwFlags, MB_ERR_INVALID_CHARS, lpMultiByteStr, cbMultiByte, lpWideCharStr, cchWideChar,
        [](std::string_view s) { return core::to_utf16(s); }, [](std::u16string_view s) { return core::to_utf8(s); });
}

int WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWCH lpWideCharStr, int cchWideChar, LPSTR lpMultiByteStr,
                        int cbMultiByte, LPCCH lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (lpDefaultChar || lpUsedDefaultChar) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return convert(
        CodePage, dwFlags, WC_ERR_INVALID_CHARS, lpWideCharStr, cchWideChar, lpMultiByteStr, cbMultiByte,
        [](std::u16string_view s) { return core::to_utf8(s); }, [](std::string_view s) { return core::to_utf16(s); });
}
