// What the collections and the stacks share: their allocation functions,
// walking by index and the generic assignment and equality. A container
// offers Cardinality(), ItemAt(index), Purge(), Add(item) and the
// Lock()/Unlock() hooks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

#include "adt_equality.h"

// Heap instances go through the class's own allocation functions, which
// forward to the global ones.
struct ADT_CHeapObject {
    static void* operator new(std::size_t size) { return ::operator new(size); }
    static void* operator new(std::size_t, void* place) noexcept { return place; }
    static void operator delete(void* p) noexcept { ::operator delete(p); }
};

// Position 0, or -1 when there is nothing to visit; the cardinality is read
// afresh at every step, so items added during a walk are visited and
// removals shorten it.
template <class C, class T>
class ADT_TIndexIterator {
public:
    explicit ADT_TIndexIterator(C& container) : container_(&container) { reset(); }

    void reset() { pos_ = container_->Cardinality() == 0 ? -1 : 0; }
    bool is_done() const {
        return pos_ < 0 || static_cast<uint32_t>(pos_) >= container_->Cardinality();
    }
    T* current() { return is_done() ? nullptr : container_->ItemAt(static_cast<uint32_t>(pos_)); }
    const T* current() const {
        return is_done() ? nullptr : static_cast<const C*>(container_)->ItemAt(static_cast<uint32_t>(pos_));
    }
    bool next() {
        ++pos_;
        return pos_ >= 0 && static_cast<uint32_t>(pos_) < container_->Cardinality();
    }

private:
    C* container_;
    int32_t pos_ = -1;
};

// Generic assignment: empties `to`, then adds every item of `from` in index
// order, with the hooks of `locked` held around it.
template <class C>
void adt_assign_by_index(C& to, const C& from, const C& locked) {
    locked.Lock();
    to.Purge();
    const uint32_t n = from.Cardinality();
    for (uint32_t i = 0; i < n; ++i) to.Add(*from.ItemAt(i));
    locked.Unlock();
}

// Generic equality: equal cardinalities and pairwise equal items in index
// order, with the hooks of `locked` held around it.
template <class T, class C>
bool adt_equal_by_index(const C& a, const C& b, const C& locked) {
    locked.Lock();
    bool equal = a.Cardinality() == b.Cardinality();
    const uint32_t n = a.Cardinality();
    for (uint32_t i = 0; equal && i < n; ++i) equal = ADT_TEquality<T>::equal(*a.ItemAt(i), *b.ItemAt(i));
    locked.Unlock();
    return equal;
}
