// What the view and workspace calls share: view handles and the registry key
// of a view's own values.
#pragma once

#include "view.h"

#include "frame.h"

#include <string>

namespace vdclient {

struct ViewObject : Object {
    vdstore::ViewTag tag;
};

// The view of a handle; null when it is none.
inline ViewObject* view_of(view_handle_t v) { return find_as<ViewObject>(from_handle(v), Kind::view); }

// The registry subkey of the view's own values (properties, load scopes).
inline std::string views_key(const vdstore::ViewTag& t) { return "Views\\" + t.uuid.text(); }

}  // namespace vdclient
