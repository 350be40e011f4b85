// Attribute values: to and from text, compared, released.
#include "vob_obj_internal.h"

#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

using namespace vdclient;

namespace {

// Converts attribute values between a tagged vob_value_t and text, orders them and releases them.
// parse_value and value_text convert on std::string; the exported conversion calls wrap them and
// copy the result into memory from the caller's area. For string and opaque values the number
// field is not data but marks a block of its own on the heap: vob_val_str_to_value sets it and
// vob_val_free_value reads it. The two comparing calls run readable on both values before order_of
// touches their data.
bool whole_int32(const std::string& text, int32_t* out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (*end || errno || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    return true;
}

// Without a precision, to_chars writes the shortest text that reads back as the same double, so
// 0.1 gives "0.1"; 64 bytes hold the longest such text.
std::string real_text(double v) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

}  // namespace

namespace vdclient {

// Fills a local value and stores it only on success, so a refused text leaves *value as it was.
int parse_value(int kind, const std::string& text, vob_value_t* value) {
    vob_value_t out{};
    out.kind = kind;
    switch (kind) {
    case vdstore::kValueInteger:
    case vdstore::kValueTime:
        if (!whole_int32(text, &out.number)) return TBS_ST_INVALID;
        break;
    case vdstore::kValueReal: {
        if (text.empty()) return TBS_ST_INVALID;
        char* end = nullptr;
        out.data.real = std::strtod(text.c_str(), &end);
        // Text left over after the number is refused, and so are "inf", "nan" and numbers too
        // large for a double, all of which strtod itself accepts.
        if (*end || !std::isfinite(out.data.real)) return TBS_ST_INVALID;
        break;
    }
    case vdstore::kValueString:
        // Borrows the characters of text without copying them, here and for opaque values: the
        // result is good only while text lives unchanged. number stays 0, so vob_val_free_value
        // will not free them.
        out.data.text = const_cast<char*>(text.c_str());
        break;
    case vdstore::kValueOpaque:
        out.data.bytes = const_cast<char*>(text.data());
        out.size = static_cast<uint32_t>(text.size());
        break;
    default:
        return VDCL_ST_BAD_ARGUMENT;
    }
    *value = out;
    return 0;
}

int value_text(const vob_value_t* value, std::string* text) {
    switch (value->kind) {
    case vdstore::kValueInteger:
    case vdstore::kValueTime: *text = std::to_string(value->number); return 0;
    case vdstore::kValueReal: *text = real_text(value->data.real); return 0;
    case vdstore::kValueString:
        if (!value->data.text) return VDCL_ST_BAD_ARGUMENT;
        *text = value->data.text;
        return 0;
    case vdstore::kValueOpaque:
        // A null pointer passes only with size 0, the empty opaque value.
        if (!value->data.bytes && value->size) return VDCL_ST_BAD_ARGUMENT;
        text->assign(static_cast<const char*>(value->data.bytes), value->size);
        return 0;
    default: return VDCL_ST_BAD_ARGUMENT;
    }
}

}  // namespace vdclient

namespace {

// Three-way order of two values of one kind.
int order_of(const vob_value_t* a, const vob_value_t* b) {
    switch (a->kind) {
    case vdstore::kValueInteger:
    // Two comparisons rather than a subtraction, which would overflow for INT32_MIN against 1.
    case vdstore::kValueTime: return (a->number > b->number) - (a->number < b->number);
    case vdstore::kValueReal: return (a->data.real > b->data.real) - (a->data.real < b->data.real);
    case vdstore::kValueString: {
        int c = std::strcmp(a->data.text, b->data.text);
        return (c > 0) - (c < 0);
    }
    case vdstore::kValueOpaque: {
        // Only the common length is compared; on a tie the shorter value comes first, so "ab"
        // sorts before "abc".
        int c = std::memcmp(a->data.bytes, b->data.bytes, std::min(a->size, b->size));
        if (c == 0) return (a->size > b->size) - (a->size < b->size);
        return (c > 0) - (c < 0);
    }
    default: return 0;
    }
}

// Guards order_of, which follows the data pointers unchecked. The range test takes kValueOpaque as
// the highest kind.
bool readable(const vob_value_t* v) {
    if (v->kind < 0 || v->kind > vdstore::kValueOpaque) return false;
    if (v->kind == vdstore::kValueString) return v->data.text != nullptr;
    if (v->kind == vdstore::kValueOpaque) return v->data.bytes != nullptr || v->size == 0;
    return true;
}

}  // namespace

extern "C" {

int vob_val_str_to_value(int kind, const char* text, stg_area_t area, vob_value_t* value) {
    if (int c = enter("verdane.vob.val_str_to_value", "kind=" + std::to_string(kind))) return c;
    if (!text || !area || !value) return VDCL_ST_BAD_ARGUMENT;
    std::string t = text;
    // Strips one pair of quotes, from strings only: "abc" in quotes gives abc and two quotes alone
    // give the empty string, while a single quote character stays as it is.
    if (kind == vdstore::kValueString && t.size() >= 2 && t.front() == '"' && t.back() == '"') t = t.substr(1, t.size() - 2);
    vob_value_t v{};
    if (int c = parse_value(kind, t, &v)) return c;
    if (kind == vdstore::kValueString || kind == vdstore::kValueOpaque) {
        // Replaces the pointer into the local t, which dies on return. The extra byte carries the
        // terminator and is not counted in an opaque value's size.
        auto* block = static_cast<char*>(area_alloc(area, t.size() + 1));
        if (!block) return VDCL_ST_NO_MEMORY;
        std::memcpy(block, t.c_str(), t.size() + 1);
        v.data.text = block;
        // Marks a heap block as one vob_val_free_value must free; a block in another area goes
        // with that area.
        v.number = area == VDCL_HEAP_AREA ? 1 : 0;
    }
    *value = v;
    return 0;
}

int vob_val_value_to_str(const vob_value_t* value, int flags, stg_area_t area, char** text) {
    if (int c = enter("verdane.vob.val_value_to_str", "flags=" + std::to_string(flags))) return c;
    if (!value || !area || !text || (flags & ~VOB_VAL_QUOTED)) return VDCL_ST_BAD_ARGUMENT;
    std::string t;
    if (int c = value_text(value, &t)) return c;
    if ((flags & VOB_VAL_QUOTED) && value->kind == vdstore::kValueString) t = "\"" + t + "\"";
    auto* block = static_cast<char*>(area_alloc(area, t.size() + 1));
    if (!block) return VDCL_ST_NO_MEMORY;
    std::memcpy(block, t.c_str(), t.size() + 1);
    *text = block;
    return 0;
}

void vob_val_free_value(vob_value_t* value) {
    if (enter("verdane.vob.val_free_value") || !value) return;
    // The kind has to be tested first, as for integers and times number is the value itself: a 5
    // there owns nothing.
    const bool owned = (value->kind == vdstore::kValueString || value->kind == vdstore::kValueOpaque) && value->number;
    if (owned) stg_free(value->data.bytes);
    *value = vob_value_t{};
}

// Values of different kinds are unequal, not an error; vob_val_cmp_value refuses the same pair
// with TBS_ST_INVALID because they have no order.
int vob_val_eq_value(const vob_value_t* a, const vob_value_t* b, int* equal) {
    if (int c = enter("verdane.vob.val_eq_value")) return c;
    if (!a || !b || !equal || !readable(a) || !readable(b)) return VDCL_ST_BAD_ARGUMENT;
    *equal = a->kind == b->kind && order_of(a, b) == 0 ? 1 : 0;
    return 0;
}

int vob_val_cmp_value(const vob_value_t* a, const vob_value_t* b, int* order) {
    if (int c = enter("verdane.vob.val_cmp_value")) return c;
    if (!a || !b || !order || !readable(a) || !readable(b)) return VDCL_ST_BAD_ARGUMENT;
    if (a->kind != b->kind) return TBS_ST_INVALID;
    *order = order_of(a, b);
    return 0;
}

}  // extern "C"
