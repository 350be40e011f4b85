// Forward cursors over result sets that a source delivers in batches.
#pragma once

#include <cstdint>

#include "adt_collection.h"
#include "adt_exception.h"
#include "gcl_status.h"

// Walks a result set item by item while buffering one batch of it. A concrete cursor does the
// fetching; the buffering class loads the first batch on the first is_done(), next() or non-const
// current(), and another when next() has used up the buffered one. The walk ends when the source
// delivers no batch or its status is not ok, and reset() starts it over. Read current() before
// next(), because next() steps past the first item even on a cursor that has not started.
template <class T>
class GCL_Cursor {
public:
    explicit GCL_Cursor(int32_t batch_size) : batch_size_(batch_size) {
        adt_require<Range_Error>(batch_size >= 1, "GCL_Cursor<>::GCL_Cursor");
    }
    virtual ~GCL_Cursor() = default;
    GCL_Cursor(const GCL_Cursor&) = delete;
    GCL_Cursor& operator=(const GCL_Cursor&) = delete;

    virtual void reset() = 0;
    virtual int next() = 0;
    virtual bool is_done() = 0;
    virtual T* current() = 0;
    virtual const T* current() const = 0;
    virtual GCL_Status* current_status() = 0;
    virtual GCL_Status& status() = 0;

    int32_t batch_size() const { return batch_size_; }

protected:
    int32_t batch_size_;
};

// Buffers one batch at a time; a concrete cursor supplies reset_source and
// fetch_batch.
template <class T>
class GCL_SimpleCursor : public GCL_Cursor<T> {
public:
    using ItemList = ADT_TDynamicCollection<T, ADT_CUnmanaged>;
    using StatusList = ADT_TDynamicCollection<GCL_Status, ADT_CUnmanaged>;

    // The base constructor runs first and ends the process for a size below 1, so the casts see
    // positive values. Nothing is fetched here: a virtual call from this constructor would not
    // reach a derived fetch_batch().
    explicit GCL_SimpleCursor(int32_t batch_size)
        : GCL_Cursor<T>(batch_size),
          items_(new ItemList(static_cast<uint32_t>(batch_size))),
          statuses_(static_cast<uint32_t>(batch_size)) {}
    ~GCL_SimpleCursor() override { delete items_; }

    void reset() override {
        reset_source();
        // Must be set before fill(), which calls is_done(): with started_ still false, that would
        // call reset() again without end.
        started_ = true;
        position_ = 0;
        status_.clear();
        statuses_.Clear();
        items_->Clear();
        fill();
    }

    int next() override {
        if (!is_done()) {
            ++position_;
            if (static_cast<uint32_t>(position_) >= items_->Length()) {
                // fetch_batch() appends, so the used batch has to go first, and both lists
                // together, to keep an item and its status at the same position. With a batch of
                // 2, the second next() gets here and restarts at position 0.
                items_->Clear();
                statuses_.Clear();
                position_ = 0;
                fill();
            }
        }
        return !is_done();
    }

    bool is_done() override {
        if (!started_) reset();
        return exhausted_ || !status_.is_ok();
    }

    T* current() override { return is_done() ? nullptr : items_->ItemAt(position_); }
    // Being const, this cannot load the first batch, so it gives null until a non-const call has
    // started the cursor.
    const T* current() const override {
        if (!started_ || exhausted_ || !status_.is_ok()) return nullptr;
        return static_cast<const ItemList*>(items_)->ItemAt(position_);
    }
    GCL_Status* current_status() override { return is_done() ? nullptr : statuses_.ItemAt(position_); }
    GCL_Status& status() override { return status_; }

protected:
    // Puts the source back to its first item.
    virtual void reset_source() {}
    // Appends at most a batch of items and one status per item, stores the
    // source's code in status; non-zero when a batch was delivered.
    virtual int fetch_batch(GCL_Status& status) {
        status.set_code(1001);
        return 0;
    }

    ItemList& items() { return *items_; }
    StatusList& statuses() { return statuses_; }

private:
    void fill() {
        // A delivered batch may be empty, and then the next is fetched at once. The source has to
        // come to an item, a zero return or a status that is not ok, or the loop does not end.
        do {
            exhausted_ = fetch_batch(status_) == 0;
        } while (!is_done() && items_->IsEmpty());
    }

    bool started_ = false;
    bool exhausted_ = false;
    ItemList* items_;
    StatusList statuses_;
    GCL_Status status_;
    int32_t position_ = 0;
};

// The owner of a cursor; cannot be copied, only moved.
template <class T>
class GCL_CursorPtr {
public:
    GCL_CursorPtr() = default;
    explicit GCL_CursorPtr(GCL_Cursor<T>* cursor) : cursor_(cursor) {}
    GCL_CursorPtr(const GCL_CursorPtr&) = delete;
    GCL_CursorPtr& operator=(const GCL_CursorPtr&) = delete;
    GCL_CursorPtr(GCL_CursorPtr&& other) noexcept : cursor_(other.cursor_) { other.cursor_ = nullptr; }
    GCL_CursorPtr& operator=(GCL_CursorPtr&& other) noexcept {
        if (this != &other) {
            delete cursor_;
            cursor_ = other.cursor_;
            other.cursor_ = nullptr;
        }
        return *this;
    }
    ~GCL_CursorPtr() { delete cursor_; }

    // Takes ownership of another cursor, deleting the one held.
    void reset(GCL_Cursor<T>* cursor = nullptr) {
        // Without this test, passing the cursor already held would delete it and keep the dangling
        // pointer.
        if (cursor == cursor_) return;
        delete cursor_;
        cursor_ = cursor;
    }
    GCL_Cursor<T>* get() const { return cursor_; }

    int next() { return cursor_ ? cursor_->next() : 0; }
    bool is_done() { return cursor_ ? cursor_->is_done() : true; }
    T* current() { return held("GCL_CursorPtr<>::current").current(); }
    GCL_Status* current_status() { return held("GCL_CursorPtr<>::current_status").current_status(); }
    GCL_Status& status() { return held("GCL_CursorPtr<>::status").status(); }

private:
    // Ends the process when no cursor is held, whereas next() and is_done() treat an empty owner
    // as a finished walk.
    GCL_Cursor<T>& held(const char* who) {
        adt_require<Storage_Error>(cursor_ != nullptr, who);
        return *cursor_;
    }

    GCL_Cursor<T>* cursor_ = nullptr;
};
