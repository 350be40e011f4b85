// Reference-counted string over a byte buffer.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "gcl_handle.h"

// Body of a string: length bytes of text in a buffer of capacity bytes
// (capacity > length). The text is NUL-terminated only on demand.
class GCL_StringRep : public GCL_Body {
public:
    // An empty body with the given buffer size.
    explicit GCL_StringRep(uint32_t capacity);
    // A body holding the bytes, with the capacity the rule gives.
    GCL_StringRep(const char* bytes, uint32_t length);
    GCL_StringRep(const GCL_StringRep&) = delete;
    GCL_StringRep& operator=(const GCL_StringRep&) = delete;
    ~GCL_StringRep() override;

    bool is_null() const override { return length_ == 0; }
    bool equals(const GCL_Body* other) const override;

    uint32_t length() const { return length_; }
    uint32_t capacity() const { return capacity_; }
    char* buffer() const { return buffer_; }
    void set_length(uint32_t length) { length_ = length; }

    // Buffer size for a wanted capacity (at least the length plus one).
    static uint32_t capacity_for(uint32_t wanted);

    // The shared empty body (length 0, capacity 8), made on first use and
    // kept for the rest of the run.
    static GCL_StringRep* empty();

private:
    uint32_t length_;
    uint32_t capacity_;
    char* buffer_;
};

class GCL_String : public GCL_Handle<GCL_StringRep> {
public:
    // Position or length meaning "to the end" or "the whole text".
    static constexpr uint32_t npos = 0x7fffffff;

    GCL_String();
    GCL_String(const GCL_String& other) = default;
    // A null text counts as empty; npos means up to the NUL; length 0 gives
    // a string without a body.
    GCL_String(const char* text, uint32_t length = npos);
    GCL_String(char c, uint32_t count);
    ~GCL_String() = default;

    GCL_String& operator=(const GCL_String& other) {
        GCL_Handle<GCL_StringRep>::operator=(other);
        return *this;
    }

    // Makes out share this string's body.
    void copy(GCL_String& out) const { out = *this; }
    void assign_rep(GCL_StringRep* rep);

    uint32_t length() const { return body_ ? rep()->length() : 0; }
    const char* chars() const;
    // -1, 0 or 1 by unsigned bytes; on a common prefix the shorter is smaller.
    int compare(const GCL_String& other) const;
    GCL_String substring(uint32_t start, uint32_t length = npos) const;
    // Position of the (possibly multibyte) character at or after start, npos
    // when it does not occur.
    uint32_t find_char(const GCL_String& ch, uint32_t start = 0) const;

    void splice(uint32_t pos, uint32_t count, const char* source, uint32_t source_length);
    void replace(uint32_t pos, uint32_t count, const GCL_String& other, uint32_t length = npos);
    void append(const GCL_String& other, uint32_t length = npos);
    void append(const char* text, uint32_t length = npos);
    void insert(uint32_t pos, const GCL_String& other, uint32_t length = npos);
};

std::ostream& operator<<(std::ostream& out, const GCL_String& s);

// Strings in collections and stacks are equal when their texts are.
template <>
struct ADT_TEquality<GCL_String> {
    static bool equal(const GCL_String& a, const GCL_String& b) { return a.compare(b) == 0; }
};
