// CStringT: conversion, case, trimming, formatting and string resources.
#include "afxwin.h"
#include "core/utf.h"

#include <cstdio>

namespace {

// Only the ASCII letters A to Z change; every other character, accented letters included, passes
// through, so case changes and comparisons depend on no locale.
template <typename T>
T fold(T c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<T>(c - 'A' + 'a') : c;
}
template <typename T>
T unfold(T c) {
    return (c >= 'a' && c <= 'z') ? static_cast<T>(c - 'a' + 'A') : c;
}
template <typename T>
bool blank(T c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string narrow(const char* s) { return s; }
std::string narrow(const char16_t* s) { return core::to_utf8(std::u16string_view(s)); }

// Left without a general body, so only the two specialisations below can be used. UTF-8 is the
// common form between the character types.
template <typename T>
std::basic_string<T> from_utf8(const std::string& s);
template <>
std::string from_utf8<char>(const std::string& s) {
    return s;
}
template <>
std::u16string from_utf8<char16_t>(const std::string& s) {
    return core::to_utf16(s);
}

}  // namespace

// Goes by way of UTF-8: narrow() brings either character type there and from_utf8() takes it on to
// T. A null pointer gives an empty string.
template <typename T>
template <typename U>
std::basic_string<T> CStringT<T>::convert(const U* s) {
    if (!s) return {};
    return from_utf8<T>(narrow(s));
}

// Compares folded characters one by one and lets the length decide when one string begins the
// other: "AB" against "abc" gives -1. A null other counts as empty.
template <typename T>
int CStringT<T>::CompareNoCase(const T* other) const {
    std::basic_string<T> o = other ? other : empty();
    size_t n = std::min(s_.size(), o.size());
    for (size_t i = 0; i < n; ++i) {
        T a = fold(s_[i]), b = fold(o[i]);
        if (a != b) return a < b ? -1 : 1;
    }
    return s_.size() == o.size() ? 0 : (s_.size() < o.size() ? -1 : 1);
}

template <typename T>
CStringT<T>& CStringT<T>::TrimLeft() {
    size_t b = 0;
    while (b < s_.size() && blank(s_[b])) ++b;
    s_.erase(0, b);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::TrimRight() {
    while (!s_.empty() && blank(s_.back())) s_.pop_back();
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeLower() {
    for (T& c : s_) c = fold(c);
    return *this;
}

template <typename T>
CStringT<T>& CStringT<T>::MakeUpper() {
    for (T& c : s_) c = unfold(c);
    return *this;
}

template <typename T>
int CStringT<T>::Replace(const T* from, const T* to) {
    std::basic_string<T> f = from ? from : empty(), t = to ? to : empty();
    // An empty search text would match at every position, so it counts as no match.
    if (f.empty()) return 0;
    int n = 0;
    // The search resumes behind the inserted text, so a replacement that contains the search text
    // is not replaced again: "a" to "aa" in "aba" gives "aabaa" and returns 2.
    for (size_t p = s_.find(f); p != std::basic_string<T>::npos; p = s_.find(f, p + t.size())) {
        s_.replace(p, f.size(), t);
        ++n;
    }
    return n;
}

template <typename T>
void CStringT<T>::Format(const T* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

template <typename T>
void CStringT<T>::FormatV(const T* format, va_list args) {
    // Each conversion is formatted by the C library on its narrow form; %s
    // and %c take the string's own character type.
    std::string out;
    const std::basic_string<T> f = format ? format : empty();
    for (size_t i = 0; i < f.size(); ++i) {
        if (f[i] != '%') {
            std::basic_string<T> one(1, f[i]);
            out += narrow(one.c_str());
            continue;
        }
        std::string spec = "%";
        size_t j = i + 1;
        // Flags, width and precision are copied as they stand into spec and left to snprintf; a
        // '*' is not among them.
        while (j < f.size() && std::string_view("-+ #0123456789.").find(static_cast<char>(f[j])) != std::string_view::npos)
            spec += static_cast<char>(f[j++]);
        bool is_long = false;
        if (j < f.size() && f[j] == 'l') {
            is_long = true;
            ++j;
        }
        // A conversion cut off by the end of the format is dropped: "100%" gives "100".
        if (j >= f.size()) break;
        char conv = static_cast<char>(f[j]);
        char buf[512];
        switch (conv) {
        case '%': out += '%'; break;
        case 's': {
            const T* s = va_arg(args, const T*);
            std::string text = s ? narrow(s) : std::string("(null)");
            std::snprintf(buf, sizeof buf, (spec + "s").c_str(), text.c_str());
            // A bare %s takes the text itself, so its length is not bound by buf; only a width or
            // precision needs the snprintf result.
            out += spec == "%" ? text : std::string(buf);
            break;
        }
        case 'c': {
            T c = static_cast<T>(va_arg(args, int));
            std::basic_string<T> one(1, c);
            out += narrow(one.c_str());
            break;
        }
        case 'd':
        case 'i':
            if (is_long) std::snprintf(buf, sizeof buf, (spec + "ld").c_str(), va_arg(args, long));
            else std::snprintf(buf, sizeof buf, (spec + "d").c_str(), va_arg(args, int));
            out += buf;
            break;
        case 'u':
        case 'x':
        case 'X':
            if (is_long) std::snprintf(buf, sizeof buf, (spec + "l" + conv).c_str(), va_arg(args, unsigned long));
            else std::snprintf(buf, sizeof buf, (spec + conv).c_str(), va_arg(args, unsigned));
            out += buf;
            break;
        // An unknown conversion is written out as text and takes no argument from the list.
        default:
            out += spec + conv;
        }
        i = j;
    }
    // The string changes only here, so the format or a %s argument may point into this very
    // string.
    s_ = from_utf8<T>(out);
}

template <typename T>
BOOL CStringT<T>::LoadString(UINT id) {
    const WCHAR* text = nullptr;
    // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and
    // returns its length. That text need not end in a null, so the view below must use n.
    int n = ::LoadStringW(AfxGetResourceHandle(), id, reinterpret_cast<LPWSTR>(&text), 0);
    if (n <= 0) {
        s_.clear();
        return FALSE;
    }
    s_ = from_utf8<T>(core::to_utf8(std::u16string_view(text, static_cast<size_t>(n))));
    return TRUE;
}

// The member templates are defined in this source file, so other files can link only to the
// instances named here.
template class CStringT<char16_t>;
template class CStringT<char>;
template std::u16string CStringT<char16_t>::convert<char>(const char*);
template std::string CStringT<char>::convert<char16_t>(const char16_t*);
