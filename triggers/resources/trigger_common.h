// Pieces both trigger programs share: the resource object and its texts,
// message boxes with an OK button, late-bound calls and their errors.
#pragma once

#include "atl/comdef.h"
#include "vdvbres.h"

#include <string>

namespace trigger {

using Late = _com_dispatch_t;

// The resource object (null until loaded) and the line break.
extern IVDVBResources* g_resources;
extern std::u16string g_crlf;

// Loads the resource object for the program; false on failure.
bool load_resources(const std::string& programName);
void release_resources();

// ResString of the resource object, by name; empty when the call fails.
std::u16string res(long id);

// A message box with an OK button only.
void show(const std::u16string& text, const std::u16string& caption);

// The description of a failed call: the error's description, else the
// text for its code.
std::u16string description(const _com_error& e);

// A text property or result as UTF-16 ("" for an empty variant).
std::u16string text(const _variant_t& v);

// True when the variant holds an object.
bool is_object(const _variant_t& v);
// True when the variant holds an array.
inline bool is_array(const _variant_t& v) { return (v.vt & VT_ARRAY) != 0; }

// The elements of a one-dimensional array variant, in index order.
std::vector<_variant_t> elements(const _variant_t& v);

// A variant holding a one-dimensional array of strings.
_variant_t string_array(const std::vector<std::u16string>& items);

// Attaches to the running object of the ProgID, else creates one.
Late attach_or_create(const char16_t* progid);

}  // namespace trigger
