// The frame every family of the client library stands on: fault points and
// call counters, the one handle table, the one cursor walk, answers copied
// into callers' buffers and storage areas, store failures as statuses.
#pragma once

#include "vdclient.h"

#include "vdstore/store.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct vob_event_info_s;

namespace vdclient {

// Counts a call of `name` (and, with a detail such as "kind=1,max=32", of
// "name(detail)", so that tests can tell which arguments a caller passed);
// answers the code of a planned fault of either name that fires, else 0.
int enter(const char* name, const std::string& detail = {});

// ---- handles --------------------------------------------------------------

// What a handle stands for; a handle is valid only for its own kind.
enum class Kind {
    rgy_entry,
    rgy_cursor,
    view,
    vob,         // an opened VOB: lives as long as the process
    vob_cursor,  // a walk over a VOB's objects, owned by its VOB
    hlink,       // a hyperlink of a walk, owned by its VOB
    event,       // an event of a walk, owned by its VOB
    workspace,   // a snapshot view's workspace
    verfs_root,  // an opened view root of the version file system
};

struct Object {
    virtual ~Object() = default;
};

// Adds the object and answers its handle value (never 0). An owner's
// removal removes the objects it owns; the rest go with the process.
uintptr_t add_object(Kind kind, std::unique_ptr<Object> object, uintptr_t owner = 0);
// The object of the handle, or null when it is not a live handle of the kind.
Object* find_object(uintptr_t handle, Kind kind);
// Removes the object and what it owns; false when there is none of the kind.
bool remove_object(uintptr_t handle, Kind kind);

template <class T> T* find_as(uintptr_t handle, Kind kind) { return static_cast<T*>(find_object(handle, kind)); }

template <class H> H to_handle(uintptr_t v) { return reinterpret_cast<H>(v); }
template <class H> uintptr_t from_handle(H h) { return reinterpret_cast<uintptr_t>(h); }

// ---- VOBs -----------------------------------------------------------------

// Whether the meta-type is one of a type (element, branch, attribute,
// hyperlink, trigger or label type).
inline bool is_type(int mtype) {
    switch (mtype) {
    case VDSTORE_MT_ELEMENT_TYPE:
    case VDSTORE_MT_BRANCH_TYPE:
    case VDSTORE_MT_ATTRIBUTE_TYPE:
    case VDSTORE_MT_HYPERLINK_TYPE:
    case VDSTORE_MT_TRIGGER_TYPE:
    case VDSTORE_MT_LABEL_TYPE:
        return true;
    default:
        return false;
    }
}

// An opened VOB behind a vob_handle_t.
struct VobObject : Object {
    std::shared_ptr<vdstore::Vob> vob;
};

// The handle of the VOB: one per VOB (by family) and process, kept for the
// life of the process.
uintptr_t vob_handle_of(std::shared_ptr<vdstore::Vob> vob);
// The VOB of a handle; null when it is none.
vdstore::Vob* vob_of(uintptr_t handle);
// A hold on the reads of the VOB of a handle (null when it is none), for a
// walk the caller goes through call by call.
std::shared_ptr<void> read_hold(uintptr_t handle);

// The comment of a changing call's event record; none for a null record.
std::string event_comment(const ::vob_event_info_s* event);

// ---- cursors --------------------------------------------------------------

// A walk over a snapshot of items, taken when the walk opens.
template <class T> struct Cursor : Object {
    std::vector<T> items;
    size_t pos = 0;
    std::shared_ptr<void> keep;  // what the open walk holds (a VOB's reads)
};

// One call of a cursor walk. A null *cursor opens the walk over open()'s
// items, as a handle of the kind owned by `owner` (0: the process). The
// call hands up to `max` items to emit(item, index) and leaves the cursor
// open; a call that finds no item left closes it (*cursor null) and
// answers a count of 0. A max outside 1..limit is refused before anything.
// keep (when given) makes what the open cursor holds until it closes.
template <class T, class H>
int walk(Kind kind, uintptr_t owner, H* cursor, int max, int limit, int* count, const std::function<std::vector<T>()>& open,
         const std::function<void(const T&, int)>& emit,
         const std::function<std::shared_ptr<void>()>& keep = nullptr) {
    if (!cursor || !count) return VDCL_ST_BAD_ARGUMENT;
    if (max < 1 || max > limit) return VDCL_ST_BAD_BATCH;
    *count = 0;
    Cursor<T>* c = nullptr;
    std::unique_ptr<Cursor<T>> fresh;
    if (!*cursor) {
        fresh = std::make_unique<Cursor<T>>();
        fresh->items = open();
        c = fresh.get();
    } else if (!(c = dynamic_cast<Cursor<T>*>(find_object(from_handle(*cursor), kind)))) {
        // Not a live cursor of the kind, or a cursor of another walk.
        return VDCL_ST_BAD_HANDLE;
    }
    const size_t n = std::min(static_cast<size_t>(max), c->items.size() - c->pos);
    for (size_t i = 0; i < n; ++i) emit(c->items[c->pos + i], static_cast<int>(i));
    c->pos += n;
    *count = static_cast<int>(n);
    if (n == 0) {
        if (!fresh) remove_object(from_handle(*cursor), kind);
        *cursor = nullptr;
    } else if (fresh) {
        if (keep) fresh->keep = keep();
        *cursor = to_handle<H>(add_object(kind, std::move(fresh), owner));
    }
    return 0;
}

// ---- answers ----------------------------------------------------------------

// Runs f and answers its status; a store failure answers its code, running
// out of memory VDCL_ST_NO_MEMORY.
int guarded(const std::function<int()>& f);

// Copies text into buf of size bytes with its NUL; VDCL_ST_TOO_SMALL (and
// an emptied buffer) when it does not fit.
int copy_out(const std::string& text, char* buf, size_t size);

// size bytes in the caller's area (the heap area: a heap block); null for a
// null area or when memory runs out.
void* area_alloc(stg_area_t area, size_t size);

// An array of texts in one allocation of the area: the pointer array
// followed by the texts. Null for a null area or when memory runs out.
char** area_texts(stg_area_t area, const std::vector<std::string>& texts);

// Values of the installation's registry key (VDSTORE_REG_KEY under
// HKEY_LOCAL_MACHINE) and of its subkeys ("" for the key itself).
std::optional<std::string> reg_get(const std::string& subkey, const std::string& name);
int reg_put(const std::string& subkey, const std::string& name, const std::string& value);  // 0 or TBS_ST_IO
bool reg_remove(const std::string& subkey, const std::string& name);  // false when there was none

tbs_uuid_t to_uuid(const vdstore::Uuid& u);
vdstore::Uuid from_uuid(const tbs_uuid_t& u);

}  // namespace vdclient
