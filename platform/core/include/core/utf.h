// UTF-8 <-> UTF-16 conversions used throughout the platform layer. UTF-16
// text is char16_t, as OLECHAR is on the original platform.
#pragma once

#include <string>
#include <string_view>

namespace core {

// Invalid sequences become U+FFFD.
std::string to_utf8(std::u16string_view s);
std::u16string to_utf16(std::string_view s);
inline std::string to_utf8(const char16_t* s) { return s ? to_utf8(std::u16string_view(s)) : std::string(); }
inline std::u16string to_utf16(const char* s) { return s ? to_utf16(std::string_view(s)) : std::u16string(); }

// Lower-case of ASCII letters, for case-insensitive names.
std::u16string ascii_lower(std::u16string_view s);
bool iequals(std::u16string_view a, std::u16string_view b);

}  // namespace core
