// Handle/body pattern: a handle holds one pointer to a reference-counted body.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "adt_equality.h"

class GCL_Body {
public:
    GCL_Body() : count_(0) {}
    // A copied body starts unshared.
    GCL_Body(const GCL_Body&) : count_(0) {}
    GCL_Body& operator=(const GCL_Body&) { return *this; }
    virtual ~GCL_Body();

    virtual void retain();
    // Subtracts 1; deletes the body when the count was 1.
    virtual void release();
    virtual int32_t refcount() const;
    virtual bool is_null() const;
    virtual bool equals(const GCL_Body* other) const = 0;
    // An untitled indented block with the reference count.
    virtual void print(std::ostream& out) const;

private:
    int32_t count_;
};

class GCL_HandleBase {
public:
    GCL_HandleBase() : body_(nullptr) {}
    explicit GCL_HandleBase(GCL_Body* body) : body_(body) {
        if (body_) body_->retain();
    }
    GCL_HandleBase(const GCL_HandleBase& other) : body_(other.body_) {
        if (body_) body_->retain();
    }
    ~GCL_HandleBase() {
        if (body_) body_->release();
    }

    // Retains the other's body before releasing the own one, so that
    // assigning a handle to itself is safe.
    GCL_HandleBase& operator=(const GCL_HandleBase& other) {
        GCL_Body* b = other.body_;
        if (b) b->retain();
        if (body_) body_->release();
        body_ = b;
        return *this;
    }

    // Same body (both none included); else the bodies' equality.
    bool operator==(const GCL_HandleBase& other) const {
        if (body_ == other.body_) return true;
        if (!body_ || !other.body_) return false;
        return body_->equals(other.body_);
    }
    bool operator!=(const GCL_HandleBase& other) const { return !(*this == other); }

    bool is_null() const { return !body_ || body_->is_null(); }
    void clear() {
        if (body_) body_->release();
        body_ = nullptr;
    }

    GCL_Body* body() const { return body_; }

    virtual void hook() {}

protected:
    GCL_Body* body_;
};

std::ostream& operator<<(std::ostream& out, const GCL_HandleBase& handle);

template <class T>
class GCL_Handle : public GCL_HandleBase {
public:
    GCL_Handle() = default;
    explicit GCL_Handle(T* body) : GCL_HandleBase(body) {}
    GCL_Handle(const GCL_Handle& other) = default;
    ~GCL_Handle() = default;

    GCL_Handle& operator=(const GCL_Handle& other) {
        if (this != &other) GCL_HandleBase::operator=(other);
        return *this;
    }

    T* rep() const { return static_cast<T*>(body_); }
};
