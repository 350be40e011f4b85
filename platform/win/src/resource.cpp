// Resources: the images that tlvdrc compiles, registered by the module that
// carries them (keyed by the address the module is mapped at) or read from a
// data file, and the lookups over them.
#include "win/resource.h"

#include "resource_table.h"
#include "resource_format.h"
#include "win/module.h"
#include "core/utf.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace win::res {

namespace {

// Assembles the number from its lowest byte upwards, so the result does not depend on the host's
// byte order and p needs no alignment. The bytes 2C 01 00 00 give 300.
uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

bool parse_image(const unsigned char* img, size_t size, Table& table, std::string* why) {
    auto bad = [why](const char* m) {
        if (why) *why = m;
        return false;
    };
    if (size < tlvd_rc::kHeaderSize) return bad("too short for a resource image");
    if (std::memcmp(img, tlvd_rc::kMagic, 8) != 0) return bad("not a resource image (bad magic)");
    if (get32(img + 8) != tlvd_rc::kVersion) return bad("unsupported resource image version");
    const uint32_t count = get32(img + 12);
    if (get32(img + 16) != size) return bad("resource image size does not match");
    if (get32(img + 20) != tlvd_rc::checksum(img + tlvd_rc::kHeaderSize, size - tlvd_rc::kHeaderSize))
        return bad("resource image checksum does not match");
    if (count > (size - tlvd_rc::kHeaderSize) / tlvd_rc::kEntrySize) return bad("resource entry table out of range");
    // Names and data lie between the end of the entry table and the end of the image.
    const size_t table_end = tlvd_rc::kHeaderSize + size_t(count) * tlvd_rc::kEntrySize;
    const auto inside = [&](uint32_t off, size_t len) { return off >= table_end && tlvd_rc::fits(size, off, len); };
    auto read_name = [&](uint32_t off, std::u16string& out) {
        if (off % 4 || !inside(off, 4)) return false;
        const uint32_t n = get32(img + off);
        if (!inside(off, 4 + size_t(n) * 2)) return false;
        out.resize(n);
        if (n) std::memcpy(out.data(), img + off + 4, size_t(n) * 2);
        return true;
    };
    Table t;
    t.entries.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = img + tlvd_rc::kHeaderSize + size_t(i) * tlvd_rc::kEntrySize;
        Entry en{get32(e), {}, get32(e + 8), {}, nullptr, get32(e + 20)};
        const uint32_t type_off = get32(e + 4), name_off = get32(e + 12), data_off = get32(e + 16);
        if (type_off ? !read_name(type_off, en.type_name) || en.type_name.empty() : en.type_id == 0)
            return bad("resource type out of range");
        if (name_off ? !read_name(name_off, en.name) || en.name.empty() : false)
            return bad("resource name out of range");
        if (type_off) en.type_id = 0;
        if (name_off) en.name_id = 0;
        if (data_off % 8 || !inside(data_off, en.size)) return bad("resource data out of range");
        // A text is followed by its two zero bytes, inside the image.
        if (!type_off && en.type_id == tlvd_rc::kStringType &&
            (en.size % 2 || !inside(data_off, size_t(en.size) + 2) || img[data_off + en.size] ||
             img[data_off + en.size + 1]))
            return bad("string resource malformed");
        en.data = img + data_off;
        t.entries.push_back(std::move(en));
    }
    table = std::move(t);
    return true;
}

namespace {

// One image of a module; its address is the key for unregistering. The registry holds it by
// unique_ptr, so its entries stay where they are when further images are added, and FindResourceW
// can hand out their addresses.
struct Registered {
    const void* image;
    Table table;
};

// Guards registered(). Both objects are created on first use and never deleted, so static
// constructors and destructors can use them in whatever order they run.
std::mutex& lock() {
    static auto* m = new std::mutex;
    return *m;
}
// Module base -> its registered images.
std::map<uintptr_t, std::vector<std::unique_ptr<Registered>>>& registered() {
    static auto* m = new std::map<uintptr_t, std::vector<std::unique_ptr<Registered>>>;
    return *m;
}

bool matches(uint32_t id, const std::u16string& name, LPCWSTR want) {
    // An entry is named by its id when it has no name.
    if (IS_INTRESOURCE(want)) return name.empty() && id == uint32_t(reinterpret_cast<ULONG_PTR>(want));
    std::u16string_view w(want);
    if (!w.empty() && w[0] == u'#') {
        uint32_t n = 0;
        if (w.size() < 2 || w.size() > 6) return false;
        for (char16_t c : w.substr(1)) {
            if (c < u'0' || c > u'9') return false;
            n = n * 10 + uint32_t(c - u'0');
        }
        return name.empty() && id == n;
    }
    return !name.empty() && core::iequals(name, w);
}

enum class Found { Entry, NoType, NoName };

// Searches the module's tables; calls f on the entry under the lock.
template <class F>
Found find(HMODULE module, LPCWSTR name, LPCWSTR type, F&& f) {
    if (!module) module = program_module();
    // Remembers a matching type even if no name fits, so that FindResourceW can report the two
    // failures with different errors.
    bool type_seen = false;
    auto search = [&](const Table& t) {
        for (const Entry& e : t.entries) {
            if (!matches(e.type_id, e.type_name, type)) continue;
            type_seen = true;
            if (matches(e.name_id, e.name, name)) {
                f(e);
                return true;
            }
        }
        return false;
    };
    if (const Table* t = datafile_table(module)) {
        if (search(*t)) return Found::Entry;
    } else {
        // f runs while this non-recursive mutex is held, so it must not register, unregister or
        // look up resources itself. Images are searched in the order of registration and the first
        // match ends the search.
        std::lock_guard<std::mutex> g(lock());
        auto it = registered().find(reinterpret_cast<uintptr_t>(module));
        if (it != registered().end())
            for (const auto& r : it->second)
                if (search(r->table)) return Found::Entry;
    }
    return type_seen ? Found::NoName : Found::NoType;
}

}  // namespace

}  // namespace win::res

namespace win {

void register_module_resources(const void* image, size_t size) {
    // dladdr finds the loaded module that contains the image, and its base address becomes the
    // key. An address outside every loaded module is ignored without a message.
    Dl_info info{};
    if (!dladdr(image, &info) || !info.dli_fbase) return;
    auto r = std::make_unique<res::Registered>();
    r->image = image;
    std::string why;
    if (!res::parse_image(static_cast<const unsigned char*>(image), size, r->table, &why)) {
        std::fprintf(stderr, "tlvd: resources of %s ignored: %s\n", info.dli_fname ? info.dli_fname : "?",
                     why.c_str());
        return;
    }
    std::lock_guard<std::mutex> g(res::lock());
    res::registered()[reinterpret_cast<uintptr_t>(info.dli_fbase)].push_back(std::move(r));
}

void unregister_module_resources(const void* image) {
    std::lock_guard<std::mutex> g(res::lock());
    auto& all = res::registered();
    for (auto it = all.begin(); it != all.end(); ++it) {
        auto& v = it->second;
        // Goes by the image address alone, through all modules. Erasing the record destroys its
        // entries, so an HRSRC found in it must not be used afterwards.
        auto r = std::find_if(v.begin(), v.end(), [image](const auto& p) { return p->image == image; });
        if (r == v.end()) continue;
        v.erase(r);
        if (v.empty()) all.erase(it);
        return;
    }
}

}  // namespace win

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int cch) {
    if (!buffer || cch < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int result = 0;
    // An empty string is a hit with length 0, so success is tracked apart from the result.
    bool found = false;
    // A larger id would be cut to 16 bits and could find another string, so it counts as not found
    // without a search.
    if (id <= 0xFFFF) win::res::find(instance, MAKEINTRESOURCEW(id), RT_STRING, [&](const win::res::Entry& e) {
        found = true;
        const auto* text = reinterpret_cast<const char16_t*>(e.data);
        const int len = int(e.size / 2);
        // With cch 0, buffer is taken as the address of a pointer. It receives the address of the
        // text inside the image, and the full length is returned; nothing is copied.
        if (cch == 0) {
            *reinterpret_cast<const char16_t**>(buffer) = text;
            result = len;
            return;
        }
        // One unit is kept for the terminator: 11 units of text with cch 8 give 7 units and a zero
        // in buffer[7]. With cch 1 only the zero is written.
        result = std::min(len, cch - 1);
        if (result) std::memcpy(buffer, text, size_t(result) * 2);
        buffer[result] = 0;
    });
    if (!found) {
        if (cch > 0) buffer[0] = 0;
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    return result;
}

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
    if (!name || !type) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The handle returned is the address of the entry itself, which is how LoadResource and
    // SizeofResource get by without their module argument.
    const win::res::Entry* hit = nullptr;
    auto r = win::res::find(module, name, type, [&](const win::res::Entry& e) { hit = &e; });
    if (r == win::res::Found::NoType) SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    if (r == win::res::Found::NoName) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return reinterpret_cast<HRSRC>(const_cast<win::res::Entry*>(hit));
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return const_cast<unsigned char*>(reinterpret_cast<const win::res::Entry*>(resource)->data);
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
    if (!resource) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    return reinterpret_cast<const win::res::Entry*>(resource)->size;
}

// LoadResource allocates nothing, so there is nothing to release. FALSE is the success value of
// this call.
BOOL FreeResource(HGLOBAL) { return FALSE; }
