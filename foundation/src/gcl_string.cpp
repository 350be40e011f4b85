/*
 * Implements a counted-length string whose buffer is shared between copies and duplicated only
 * when one of them changes. Edits go through splice(), which checks the ranges, decides between
 * working in place and a new buffer, and handles a source that lies inside the string itself. An
 * empty string has either no body or an empty one, so code here tests body_ before touching the
 * buffer. The terminating zero is not maintained by edits but written when chars() is called.
 */
#include "gcl_string.h"

#include <cstring>
#include <ostream>

#include "adt_exception.h"
#include "strutl.h"

namespace {
// npos itself marks "the whole text", and stopping one below it lets length + 1 fit in 32 bits.
constexpr uint32_t kMaxLength = GCL_String::npos - 1;
}

GCL_StringRep::GCL_StringRep(uint32_t capacity)
    : length_(0), capacity_(capacity < 1 ? 1 : capacity), buffer_(new char[capacity_]) {}

// The extra byte leaves room for the terminator that chars() writes.
GCL_StringRep::GCL_StringRep(const char* bytes, uint32_t length)
    : length_(length), capacity_(capacity_for(length + 1)), buffer_(new char[capacity_]) {
    if (length) std::memcpy(buffer_, bytes, length);
}

GCL_StringRep::~GCL_StringRep() { delete[] buffer_; }

bool GCL_StringRep::equals(const GCL_Body* other) const {
    const auto* o = dynamic_cast<const GCL_StringRep*>(other);
    if (!o) return false;
    return length_ == o->length_ && (length_ == 0 || std::memcmp(buffer_, o->buffer_, length_) == 0);
}

uint32_t GCL_StringRep::capacity_for(uint32_t wanted) {
    // Computed in 64 bits so that growth can't wrap. A wanted size of 3 gives 8, 10 gives 20, 100
    // gives 150 and 1000 gives 1250.
    uint64_t w = wanted;
    uint64_t c;
    if (w < 64) c = 2 * w;
    else if (w < 256) c = w + w / 2;
    else c = w + w / 4;
    if (c < 8) c = 8;
    if (c < w) c = w;
    if (c > GCL_String::npos) c = w > GCL_String::npos ? w : GCL_String::npos;
    return static_cast<uint32_t>(c);
}

GCL_StringRep* GCL_StringRep::empty() {
    static GCL_StringRep* rep = [] {
        auto* r = new GCL_StringRep(8u);
        // This extra reference is never released, so the shared empty body is never deleted. It
        // also keeps the count above one while a string holds it, which makes splice() allocate
        // instead of writing into it.
        r->retain();
        return r;
    }();
    return rep;
}

GCL_String::GCL_String() : GCL_Handle<GCL_StringRep>(GCL_StringRep::empty()) {}

GCL_String::GCL_String(const char* text, uint32_t length) {
    // A null text is the empty text, whatever length comes with it.
    if (!text) return;
    if (length == npos) {
        const size_t n = std::strlen(text);
        adt_require<Range_Error>(n <= kMaxLength, "GCL_String::GCL_String");
        length = static_cast<uint32_t>(n);
    }
    adt_require<Range_Error>(length <= kMaxLength, "GCL_String::GCL_String");
    if (length == 0) return;
    assign_rep(new GCL_StringRep(text, length));
}

GCL_String::GCL_String(char c, uint32_t count) {
    adt_require<Range_Error>(count <= kMaxLength, "GCL_String::GCL_String");
    if (count == 0) return;
    auto* r = new GCL_StringRep(GCL_StringRep::capacity_for(count + 1));
    std::memset(r->buffer(), static_cast<unsigned char>(c), count);
    r->set_length(count);
    assign_rep(r);
}

void GCL_String::assign_rep(GCL_StringRep* rep) {
    // Retained before the old body is released, so passing the current body again can't delete it.
    if (rep) rep->retain();
    if (body_) body_->release();
    body_ = rep;
}

const char* GCL_String::chars() const {
    if (!body_) return "";
    GCL_StringRep* r = rep();
    // Writes to the buffer although the method is const, and relies on the length staying below
    // the capacity. The pointer is good until the string next changes or goes away.
    r->buffer()[r->length()] = '\0';
    return r->buffer();
}

int GCL_String::compare(const GCL_String& other) const {
    const uint32_t a = length(), b = other.length();
    const uint32_t n = a < b ? a : b;
    // Bytes compare as unsigned values, and on a tie the shorter text comes first: "ab" sorts
    // before "abc".
    if (n) {
        const int c = std::memcmp(rep()->buffer(), other.rep()->buffer(), n);
        if (c < 0) return -1;
        if (c > 0) return 1;
    }
    if (a < b) return -1;
    if (a > b) return 1;
    return 0;
}

GCL_String GCL_String::substring(uint32_t start, uint32_t len) const {
    const uint32_t n = length();
    adt_require<Range_Error>(start <= n, "GCL_String::substring");
    // Compared with n - start, as start + len could wrap. On "hello", start 3 and len 10 are cut
    // to 2 and give "lo".
    if (len == npos || len > n - start) len = n - start;
    if (len == 0) return GCL_String();
    return GCL_String(rep()->buffer() + start, len);
}

uint32_t GCL_String::find_char(const GCL_String& ch, uint32_t start) const {
    const uint32_t n = length();
    if (n == 0 || start >= n) return npos;
    const char* text = chars();
    size_t pos = 0;
    // A hit at or beyond the length is no match, since the search runs on the terminated buffer.
    if (!strutl_find_char_from(text, start, ch.chars(), &pos) || pos >= n) return npos;
    return static_cast<uint32_t>(pos);
}

// Replaces c bytes at p by the n bytes at s. On "hello" with p 1, c 3 and the text "a", total is 3
// and tail is 1; the "o" moves to index 2 and the result is "hao".
void GCL_String::splice(uint32_t p, uint32_t c, const char* s, uint32_t n) {
    const uint32_t len = length();
    adt_require<Range_Error>(p <= len && c <= len - p, "GCL_String::splice");
    adt_require<Storage_Error>(s != nullptr || n == 0, "GCL_String::splice");
    adt_require<Range_Error>(n <= kMaxLength && uint64_t(len) - c + n <= kMaxLength, "GCL_String::splice");
    const uint32_t total = len - c + n;
    if (total == 0) {
        clear();
        return;
    }
    if (body_ && n != 0) {
        const char* buf = rep()->buffer();
        // A source inside this buffer would be overwritten by the move or freed with the old body,
        // so it is copied first. The nested call then sees a separate buffer and doesn't come back
        // here.
        if (s >= buf && s <= buf + rep()->capacity()) {
            GCL_String temp(s, n);
            replace(p, c, temp, n);
            return;
        }
    }
    const uint32_t tail = len - p - c;
    // In place only for a sole owner, and strictly below the capacity so that the terminator still
    // fits.
    if (body_ && rep()->refcount() <= 1 && total < rep()->capacity()) {
        char* buf = rep()->buffer();
        if (tail) std::memmove(buf + p + n, buf + p + c, tail);
    } else {
        auto* fresh = new GCL_StringRep(GCL_StringRep::capacity_for(total + 1));
        if (body_) {
            const char* old = rep()->buffer();
            if (p) std::memcpy(fresh->buffer(), old, p);
            if (tail) std::memcpy(fresh->buffer() + p + n, old + p + c, tail);
        }
        fresh->set_length(p);
        // Drops this string's hold on the old body, so the head and tail must have been copied by
        // now.
        assign_rep(fresh);
    }
    rep()->set_length(total);
    if (n) std::memcpy(rep()->buffer() + p, s, n);
}

void GCL_String::replace(uint32_t pos, uint32_t count, const GCL_String& other, uint32_t len) {
    const uint32_t n = length();
    adt_require<Range_Error>(pos <= n, "GCL_String::replace");
    // A count past the end is cut to what is left, whereas a position past the end raises
    // Range_Error.
    if (count > n - pos) count = n - pos;
    if (len == npos) len = other.length();
    adt_require<Range_Error>(len <= other.length(), "GCL_String::replace");
    if (count == 0 && len == 0) return;
    splice(pos, count, other.chars(), len);
}

void GCL_String::append(const GCL_String& other, uint32_t len) {
    if (len == npos) len = other.length();
    if (len == 0 || !other.body_) return;
    adt_require<Range_Error>(len <= other.length(), "GCL_String::append");
    // Both strings share one body, so the source is copied before the buffer is edited.
    if (other.body_ == body_) {
        GCL_String copy(other.chars(), len);
        splice(length(), 0, copy.chars(), len);
        return;
    }
    splice(length(), 0, other.chars(), len);
}

void GCL_String::append(const char* text, uint32_t len) {
    if (!text) return;
    if (len == npos) {
        const size_t n = std::strlen(text);
        adt_require<Range_Error>(n <= kMaxLength, "GCL_String::append");
        len = static_cast<uint32_t>(n);
    }
    if (len == 0) return;
    splice(length(), 0, text, len);
}

void GCL_String::insert(uint32_t pos, const GCL_String& other, uint32_t len) {
    adt_require<Range_Error>(pos <= length(), "GCL_String::insert");
    if (len == npos) len = other.length();
    if (len == 0 || !other.body_) return;
    adt_require<Range_Error>(len <= other.length(), "GCL_String::insert");
    if (other.body_ == body_) {
        GCL_String copy(other.chars(), len);
        splice(pos, 0, copy.chars(), len);
        return;
    }
    splice(pos, 0, other.chars(), len);
}

std::ostream& operator<<(std::ostream& out, const GCL_String& s) {
    // Written by length, so embedded zero bytes come out too and no terminator is needed.
    if (s.body()) out.write(s.rep()->buffer(), s.length());
    return out;
}
