// The trigger mechanism: the trigger types of a VOB that match an operation
// on one element, and the start of their actions.
#pragma once

#include "vdstore/store.h"

#include <optional>
#include <string>

namespace vdstore {

struct Series {
    std::string id;
    bool begin = false, end = false;
};

// The installation's settings, read once per command.
struct TriggerSettings {
    bool loaded = false;
    int kind = 0;                     // action kind of the client platform
    std::optional<std::string> home;  // ProductHome
};

struct TriggerEvent {
    TriggerSettings* settings = nullptr;  // null: read at each run
    Vob* vob = nullptr;
    const View* view = nullptr;
    ElementRec element;
    VersionRec version;        // the version the context names (see trigger_env.h)
    std::string op;            // "checkout", "checkin", "uncheckout"
    bool pre = true;
    std::string comment;
    std::optional<Series> series;
};

// Whether the trigger type fires for the event (operation, before/after,
// branch-type and element-type restrictions).
bool trigger_matches(Vob& vob, const TriggerType& tt, const TriggerEvent& ev);

// Runs the matching trigger types in creation order. Answers 0 when each
// succeeded; else the exit code of the first failing action (before the
// operation the run stops there; after it every trigger still runs) and
// *failed the name of its trigger type. Failures are reported through the
// message library.
int run_triggers(const TriggerEvent& ev, std::string* failed = nullptr);

// The client platform's action kind (VDSTORE_ACTION_EXECWIN by default).
int trigger_platform_kind();

}  // namespace vdstore
