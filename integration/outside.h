// The outside servers the module binds to early: Verdane's automation
// server and Tracklow's automation server and login library.
#pragma once

#include "atl/comdef.h"
#include "tracklow.h"
#include "vdauto.h"

#include <string>

// Code that a named failure caused by an outside error carries.
inline HRESULT OutsideCode(const _com_error& e) { return e.Error() == E_OUTOFMEMORY ? E_OUTOFMEMORY : E_FAIL; }

// Texts used in messages only: empty when they cannot be read.
std::u16string VersionName(IVDVersion* version);
std::u16string DisplayNameOf(IOAdEntity* entity);
std::u16string DatabaseNameOf(IOAdSession* session);

// A text of a string holder, a null string being empty.
inline std::u16string Text(const _bstr_t& b) { return b.wstr(); }

// The variant that stands for an omitted optional argument.
inline _variant_t Missing() {
    _variant_t v;
    v.vt = VT_ERROR;
    v.scode = DISP_E_PARAMNOTFOUND;
    return v;
}
