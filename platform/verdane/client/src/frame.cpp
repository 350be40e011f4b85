// The handle table, fault points, status texts and answer helpers.
#include "frame.h"

#include "core/faultplan.h"
#include "tbs.h"
#include "core/utf.h"
#include "vdstore/trigger_env.h"
#include "win/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <unordered_set>
#include <unordered_map>
#include <new>

namespace vdclient {

// Callers return a nonzero answer at once, before doing any work. A call with detail can fail
// under two names, the plain one first: for instance "verdane.cmd_utl.get_avobs", then
// "verdane.cmd_utl.get_avobs(flags=0)".
int enter(const char* name, const std::string& detail) {
    int code = 0;
    if (detail.empty()) return tlvd_fault_enter(name, &code) ? code : 0;
    // Without a plan neither name is counted: the detailed one is not made.
    if (!tlvd_fault_active()) return 0;
    if (tlvd_fault_enter(name, &code)) return code;
    static core::faultplan::Names names("");
    const char* full = names(std::string(name) + "(" + detail + ")");
    if (tlvd_fault_enter(full, &code)) return code;
    return 0;
}

namespace {

// An owner of 0 means that the object stands alone; otherwise it goes away together with the
// object of that handle.
struct Entry {
    Kind kind;
    std::unique_ptr<Object> object;
    uintptr_t owner;
};

// The mutex guards both maps and the counter. The two maps must agree: a handle listed under an
// owner also has an entry, which remove_object relies on.
struct Table {
    std::mutex mu;
    std::unordered_map<uintptr_t, Entry> entries;
    std::unordered_map<uintptr_t, std::unordered_set<uintptr_t>> owned;  // by owner
    // Starting at 1 keeps 0 free to mean no handle and no owner. The counter just rises, so a
    // stale handle isn't given to a later object.
    uintptr_t next = 1;
};

Table& table() {
    static Table t;
    return t;
}

}  // namespace

uintptr_t add_object(Kind kind, std::unique_ptr<Object> object, uintptr_t owner) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.mu);
    const uintptr_t h = t.next++;
    t.entries.emplace(h, Entry{kind, std::move(object), owner});
    if (owner) t.owned[owner].insert(h);
    return h;
}

// A handle of another kind answers null, just like an unknown one. The pointer is borrowed and the
// lock is released on return, so it must not be used once the handle is removed.
Object* find_object(uintptr_t handle, Kind kind) {
    Table& t = table();
    std::lock_guard<std::mutex> g(t.mu);
    auto it = t.entries.find(handle);
    return it != t.entries.end() && it->second.kind == kind ? it->second.object.get() : nullptr;
}

bool remove_object(uintptr_t handle, Kind kind) {
    // The mutex isn't recursive, so a destructor that came back to the table while it was held
    // would deadlock.
    std::vector<std::unique_ptr<Object>> gone;  // destroyed outside the lock
    {
        Table& t = table();
        std::lock_guard<std::mutex> g(t.mu);
        auto it = t.entries.find(handle);
        if (it == t.entries.end() || it->second.kind != kind) return false;
        // The handle leaves its owner's set first, or removing the owner later would look for an
        // entry that is gone.
        if (const uintptr_t owner = it->second.owner) {
            auto o = t.owned.find(owner);
            if (o != t.owned.end() && (o->second.erase(handle), o->second.empty())) t.owned.erase(o);
        }
        std::vector<uintptr_t> doomed{handle};
        // The list grows while it is walked, hence the index: an insert can invalidate iterators.
        // If 5 owns 7 and 8, and 7 owns 9, it goes from {5} to {5, 7, 8} to {5, 7, 8, 9}.
        for (size_t i = 0; i < doomed.size(); ++i) {
            auto o = t.owned.find(doomed[i]);
            if (o == t.owned.end()) continue;
            doomed.insert(doomed.end(), o->second.begin(), o->second.end());
            t.owned.erase(o);
        }
        for (uintptr_t h : doomed) {
            auto d = t.entries.find(h);
            gone.push_back(std::move(d->second.object));
            t.entries.erase(d);
        }
    }
    return true;
}

// Gives one handle per VOB family. While that handle lives, later calls get it back and the object
// they pass is not stored; after its removal the next call registers a new one.
uintptr_t vob_handle_of(std::shared_ptr<vdstore::Vob> vob) {
    static auto* mu = new std::mutex;
    static auto* by_family = new std::map<std::string, uintptr_t>;
    std::lock_guard<std::mutex> g(*mu);
    const std::string key = vob->family().text();
    if (auto it = by_family->find(key); it != by_family->end() && find_object(it->second, Kind::vob))
        return it->second;
    auto o = std::make_unique<VobObject>();
    o->vob = std::move(vob);
    const uintptr_t h = add_object(Kind::vob, std::move(o));
    (*by_family)[key] = h;
    return h;
}

vdstore::Vob* vob_of(uintptr_t handle) {
    auto* o = find_as<VobObject>(handle, Kind::vob);
    return o ? o->vob.get() : nullptr;
}

// The void pointer still carries the deleter of ReadHold, so the hold ends when the last copy
// goes. It shares ownership of the VOB object and doesn't depend on the handle staying in the
// table.
std::shared_ptr<void> read_hold(uintptr_t handle) {
    auto* o = find_as<VobObject>(handle, Kind::vob);
    return o ? std::make_shared<vdstore::Vob::ReadHold>(o->vob) : nullptr;
}

int guarded(const std::function<int()>& f) {
    try {
        return f();
    } catch (const vdstore::Error& e) {
        // An error with code 0 is turned into TBS_ST_ERR, since 0 would tell the caller that the
        // call succeeded.
        return e.code() ? e.code() : TBS_ST_ERR;
    } catch (const std::bad_alloc&) {
        return VDCL_ST_NO_MEMORY;
    } catch (const std::exception&) {
        return TBS_ST_ERR;
    }
}

int copy_out(const std::string& text, char* buf, size_t size) {
    if (!buf || size == 0) return VDCL_ST_BAD_ARGUMENT;
    // The terminator needs room too: a text of 3 characters fits a buffer of 4, while one of 3
    // gets an empty string and VDCL_ST_TOO_SMALL.
    if (text.size() >= size) {
        buf[0] = '\0';
        return VDCL_ST_TOO_SMALL;
    }
    std::memcpy(buf, text.c_str(), text.size() + 1);
    return 0;
}

// The area decides how the memory is released: blocks of the heap area go to stg_free one by one,
// which is why callers test for that area when they undo a step.
void* area_alloc(stg_area_t area, size_t size) {
    if (!area) return nullptr;
    return area == VDCL_HEAP_AREA ? stg_malloc(size) : stg_alloc(area, size);
}

char** area_texts(stg_area_t area, const std::vector<std::string>& texts) {
    // The pointers come first to be aligned, with one more for the closing null. With 8-byte
    // pointers, "ab" and "c" take 24 + 3 + 2 = 29 bytes. An empty list still yields a block
    // holding just the null.
    size_t bytes = (texts.size() + 1) * sizeof(char*);
    for (const auto& t : texts) bytes += t.size() + 1;
    auto* block = static_cast<char**>(area_alloc(area, bytes));
    if (!block) return nullptr;
    char* p = reinterpret_cast<char*>(block + texts.size() + 1);
    for (size_t i = 0; i < texts.size(); ++i) {
        block[i] = p;
        std::memcpy(p, texts[i].c_str(), texts[i].size() + 1);
        p += texts[i].size() + 1;
    }
    block[texts.size()] = nullptr;
    return block;
}

namespace {

std::u16string reg_path(const std::string& subkey) {
    return core::to_utf16(subkey.empty() ? std::string(VDSTORE_REG_KEY) : std::string(VDSTORE_REG_KEY) + "\\" + subkey);
}

}  // namespace

std::optional<std::string> reg_get(const std::string& subkey, const std::string& name) {
    auto v = win::reg_get_string(HKEY_LOCAL_MACHINE, reg_path(subkey), core::to_utf16(name));
    if (!v) return std::nullopt;
    return core::to_utf8(*v);
}

int reg_put(const std::string& subkey, const std::string& name, const std::string& value) {
    return win::reg_set_string(HKEY_LOCAL_MACHINE, reg_path(subkey), core::to_utf16(name), core::to_utf16(value)) == 0
               ? 0
               : TBS_ST_IO;
}

// False covers both a key that can't be opened and a value that can't be deleted, for example
// because it doesn't exist.
bool reg_remove(const std::string& subkey, const std::string& name) {
    HKEY key = nullptr;
    const std::u16string path = reg_path(subkey);
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_SET_VALUE, &key) != 0)
        return false;
    const std::u16string n = core::to_utf16(name);
    const bool done = RegDeleteValueW(key, n.c_str()) == 0;
    RegCloseKey(key);
    return done;
}

tbs_uuid_t to_uuid(const vdstore::Uuid& u) {
    tbs_uuid_t out;
    std::memcpy(out.bytes, u.bytes.data(), sizeof out.bytes);
    return out;
}

vdstore::Uuid from_uuid(const tbs_uuid_t& u) {
    vdstore::Uuid out;
    std::memcpy(out.bytes.data(), u.bytes, sizeof u.bytes);
    return out;
}

}  // namespace vdclient

// Statuses not listed here, including those that guarded passes on from the store, get their text
// from tbs_strerror.
extern "C" const char* vdcl_strerror(int status) {
    switch (status) {
    case VDCL_ST_BAD_HANDLE: return "Invalid handle";
    case VDCL_ST_BAD_BATCH: return "Batch size out of range";
    case VDCL_ST_BAD_ARGUMENT: return "Invalid argument";
    case VDCL_ST_TOO_SMALL: return "Buffer too small";
    case VDCL_ST_NO_ENTRY: return "No registry entry";
    case VDCL_ST_NO_PARAM: return "Registry parameter not set";
    case VDCL_ST_UNKNOWN_HOST: return "Unknown host";
    case VDCL_ST_NOT_SNAPSHOT: return "Not a snapshot view";
    case VDCL_ST_NOT_MAPPED: return "Path not in the prefix map";
    case VDCL_ST_BAD_MAP: return "Malformed storage-pool map";
    case VDCL_ST_NO_MEMORY: return "Out of storage-area memory";
    case VDCL_ST_FOREIGN: return "Object kept in another VOB";
    default: return tbs_strerror(status);
    }
}
