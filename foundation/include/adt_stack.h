// Stacks on a doubly linked list: the abstract interface, the list storage
// with its cached node, the unbounded stack and an iterator from the top.
#pragma once

#include <cstdint>

#include "adt_container.h"
#include "adt_equality.h"
#include "adt_exception.h"

// Keeps items in heap nodes linked both ways, with index 0 as the top of the stack and the last
// index as the bottom. The concrete stack forwards its operations to one list, and the list
// remembers a recently reached node, so a walk by index costs one step per item instead of a
// restart from the front. Code that holds the abstract type copies and compares through
// Cardinality(), ItemAt() and Add(), while operands declared as the concrete type go straight to
// their lists. A failed precondition ends the process, so test IsEmpty() before Pop() or Top().
template <class T>
class ADT_TStack : public ADT_CHeapObject {
public:
    virtual ~ADT_TStack() = default;

    // Generic assignment and equality between any two stacks of T.
    virtual ADT_TStack& operator=(const ADT_TStack& other);
    virtual bool operator==(const ADT_TStack& other) const;
    bool operator!=(const ADT_TStack& other) const { return !(*this == other); }

    virtual void Clear() = 0;
    virtual void Push(const T& item) = 0;
    virtual void Pop() = 0;
    virtual uint32_t Depth() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual const T& Top() const = 0;
    virtual T& Top() = 0;
    virtual void Purge() = 0;
    virtual void Add(const T& item) = 0;
    virtual uint32_t Cardinality() const = 0;
    virtual T* ItemAt(uint32_t index) = 0;
    virtual const T* ItemAt(uint32_t index) const = 0;
    // The hooks do nothing here; a subclass that needs locking overrides them. They are const
    // because the generic operations call them on a const operand.
    virtual void Lock() const {}
    virtual void Unlock() const {}

protected:
    ADT_TStack() = default;
    ADT_TStack(const ADT_TStack&) = default;
};

// The generic operations hold the other stack's hooks.
template <class T>
ADT_TStack<T>& ADT_TStack<T>::operator=(const ADT_TStack& other) {
    // Add() has to place each item below the earlier ones: a source of 3, 2, 1 from the top then
    // arrives in the same order, where Push() would reverse it. Without the self test, Purge()
    // would empty the source before it is read.
    if (this != &other) adt_assign_by_index(*this, other, other);
    return *this;
}

template <class T>
bool ADT_TStack<T>::operator==(const ADT_TStack& other) const {
    return this == &other || adt_equal_by_index<T>(*this, other, other);
}

// Doubly linked list that remembers the node it reached last.
template <class T>
class ADT_TUnbounded {
    struct Node {
        T item;
        Node* prev;
        Node* next;
    };

public:
    ADT_TUnbounded() = default;
    ADT_TUnbounded(const ADT_TUnbounded& other) { *this = other; }
    ~ADT_TUnbounded() { Clear(); }

    ADT_TUnbounded& operator=(const ADT_TUnbounded& other) {
        if (this == &other) return *this;
        Clear();
        // Walking back from the last node and linking each copy in front keeps the order: A, B, C
        // is copied as C, then B, then A. The copy starts without a cached node, since
        // link_front() leaves the cache alone.
        if (other.last_) {
            link_front(other.last_->item);
            for (Node* n = other.last_->prev; n; n = n->prev) link_front(n->item);
        }
        return *this;
    }

    bool operator==(const ADT_TUnbounded& other) const {
        if (this == &other) return true;
        if (count_ != other.count_) return false;
        for (Node *a = first_, *b = other.first_; a; a = a->next, b = b->next)
            if (!ADT_TEquality<T>::equal(a->item, b->item)) return false;
        return true;
    }
    bool operator!=(const ADT_TUnbounded& other) const { return !(*this == other); }

    uint32_t Length() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

    T& First() {
        adt_require<Underflow>(first_ != nullptr, "ADT_TUnbounded<>::First()");
        return first_->item;
    }
    const T& First() const {
        adt_require<Underflow>(first_ != nullptr, "ADT_TUnbounded<>::First()");
        return first_->item;
    }
    T& Last() {
        adt_require<Underflow>(last_ != nullptr, "ADT_TUnbounded<>::Last()");
        return last_->item;
    }
    const T& Last() const {
        adt_require<Underflow>(last_ != nullptr, "ADT_TUnbounded<>::Last()");
        return last_->item;
    }

    T& operator[](uint32_t index) {
        adt_require<Range_Error>(index < count_, "ADT_TUnbounded<>::operator[]");
        return node_at(index)->item;
    }
    const T& operator[](uint32_t index) const {
        adt_require<Range_Error>(index < count_, "ADT_TUnbounded<>::operator[]");
        return node_at(index)->item;
    }

    // Pointer to the item at the index, null when the index is not below the count.
    T* ItemAt(uint32_t index) {
        // node_at() gives null past the end, so a bad index does not end the process as it does in
        // operator[].
        Node* n = node_at(index);
        return n ? &n->item : nullptr;
    }
    const T* ItemAt(uint32_t index) const {
        Node* n = node_at(index);
        return n ? &n->item : nullptr;
    }

    // Insert at the front.
    void Push(const T& item) {
        link_front(item);
        // The new front moved every older item up by one index, so a cached pair from before would
        // be off by one and has to be replaced.
        cache_ = first_;
        cache_index_ = 0;
    }

    // Append at the end.
    void Add(const T& item) {
        Node* n = new Node{item, last_, nullptr};
        if (last_) last_->next = n;
        else first_ = n;
        last_ = n;
        cache_ = n;
        // count_ is still the old count here, which is the new item's index: the third item is
        // cached at 2 before the count becomes 3.
        cache_index_ = count_;
        ++count_;
    }

    // Before the item at the index; the index may equal the count (the end).
    void Insert(const T& item, uint32_t index) {
        adt_require<Range_Error>(index <= count_, "ADT_TUnbounded::Insert");
        if (count_ == 0 || index == 0) {
            Push(item);
            return;
        }
        if (index == count_) {
            Add(item);
            return;
        }
        // node_at() also leaves cache_index_ equal to index, and the new node takes exactly that
        // position, so setting cache_ below is enough. Inserting X at 1 in A, B, C gives A, X, B,
        // C with X cached at 1.
        Node* at = node_at(index);
        Node* n = new Node{item, at->prev, at};
        if (at->prev) at->prev->next = n;
        else first_ = n;
        at->prev = n;
        ++count_;
        cache_ = n;
    }

    // After the item at the index; the index may equal the count (the end).
    void Append(const T& item, uint32_t index) {
        adt_require<Range_Error>(index <= count_, "ADT_TUnbounded::Append");
        if (count_ == 0 || index == count_) {
            Add(item);
            return;
        }
        Node* at = node_at(index);
        Node* n = new Node{item, at, at->next};
        if (at->next) at->next->prev = n;
        else last_ = n;
        at->next = n;
        ++count_;
        cache_ = n;
        cache_index_ = index + 1;
    }

    void Remove(uint32_t index) {
        adt_require<Underflow>(count_ > 0, "ADT_TUnbounded::Remove");
        adt_require<Range_Error>(index < count_, "ADT_TUnbounded::Remove");
        if (count_ == 1) {
            Clear();
            return;
        }
        Node* n = node_at(index);
        if (n->prev) n->prev->next = n->next;
        else first_ = n->next;
        if (n->next) n->next->prev = n->prev;
        else last_ = n->prev;
        --count_;
        // The successor slides into the freed index; without one, the predecessor is cached. In A,
        // B, C, removing 1 caches C at 1, while removing 2 caches B at 1.
        if (n->next) {
            cache_ = n->next;
            cache_index_ = index;
        } else if (n->prev) {
            cache_ = n->prev;
            cache_index_ = index - 1;
        } else {
            cache_ = nullptr;
            cache_index_ = 0;
        }
        delete n;
    }

    void Replace(uint32_t index, const T& item) {
        adt_require<Range_Error>(index < count_, "ADT_TUnbounded::Replace");
        // The write goes through cache_, which must first point to the node at index. The item is
        // assigned in place, so the node and pointers to its item stay valid.
        if (!cache_ || cache_index_ != index) {
            Node* n = first_;
            for (uint32_t k = 0; k < index; ++k) n = n->next;
            cache_ = n;
            cache_index_ = index;
        }
        cache_->item = item;
    }

    // Index of the first item equal to the given one at or after start, -1
    // when there is none.
    int32_t Location(const T& item, uint32_t start) const {
        adt_require<Range_Error>(start <= count_, "ADT_TUnbounded::Location");
        Node* n = first_;
        uint32_t k = 0;
        // With start equal to the count, n runs to null and the result is -1. A hit is cached, so
        // ItemAt() with the returned index needs no walk.
        for (; n && k < start; ++k) n = n->next;
        for (; n; n = n->next, ++k) {
            if (ADT_TEquality<T>::equal(n->item, item)) {
                cache_ = n;
                cache_index_ = k;
                return static_cast<int32_t>(k);
            }
        }
        return -1;
    }

    void Clear() {
        Node* n = first_;
        while (n) {
            Node* next = n->next;
            delete n;
            n = next;
        }
        first_ = last_ = cache_ = nullptr;
        count_ = 0;
        cache_index_ = 0;
    }

    // Whether the item at the index would be answered from the cached node.
    bool IsCached(uint32_t index) const { return cache_ && cache_index_ == index; }
    bool HasCache() const { return cache_ != nullptr; }

private:
    void link_front(const T& item) {
        Node* n = new Node{item, nullptr, first_};
        if (first_) first_->prev = n;
        else last_ = n;
        first_ = n;
        ++count_;
    }

    // Takes at most one step when the index is the cached one or its neighbour, and otherwise
    // walks from the front. Although const, it moves the cache, so threads that read the same list
    // need a common lock.
    Node* node_at(uint32_t index) const {
        if (cache_) {
            if (index == cache_index_) return cache_;
            if (index == cache_index_ + 1) {
                // If the cached node is the last one, this stores and returns null: with 3 items
                // and the cache at 2, asking for 3 drops the cache, and the next lookup walks from
                // the front.
                cache_ = cache_->next;
                cache_index_ = index;
                return cache_;
            }
            // Without the test for zero, 0 - 1 would wrap to 4294967295 and match that index.
            if (cache_index_ > 0 && index == cache_index_ - 1) {
                cache_ = cache_->prev;
                cache_index_ = index;
                return cache_;
            }
        }
        if (index >= count_) return nullptr;
        Node* n = first_;
        for (uint32_t k = 0; k < index; ++k) n = n->next;
        cache_ = n;
        cache_index_ = index;
        return n;
    }

    Node* first_ = nullptr;
    Node* last_ = nullptr;
    uint32_t count_ = 0;
    // The index has meaning just while cache_ is not null. Code that changes the links must leave
    // the two matching or clear the pointer.
    mutable Node* cache_ = nullptr;
    mutable uint32_t cache_index_ = 0;
};

template <class T, class M = ADT_CUnmanaged>
class ADT_TUnboundedStack : public ADT_TStack<T> {
public:
    ADT_TUnboundedStack() = default;
    ADT_TUnboundedStack(const ADT_TUnboundedStack& other) : ADT_TStack<T>(), list_(other.list_) {}
    ~ADT_TUnboundedStack() override = default;

    ADT_TUnboundedStack& operator=(const ADT_TStack<T>& other) override {
        // The qualified name runs the generic version; a plain virtual call would come back to
        // this override without end.
        ADT_TStack<T>::operator=(other);
        return *this;
    }
    bool operator==(const ADT_TStack<T>& other) const override { return ADT_TStack<T>::operator==(other); }
    // Chosen when the argument is declared as the concrete type; it copies the list directly and
    // calls no Lock() or Unlock().
    virtual ADT_TUnboundedStack& operator=(const ADT_TUnboundedStack& other) {
        list_ = other.list_;
        return *this;
    }
    virtual bool operator==(const ADT_TUnboundedStack& other) const { return list_ == other.list_; }
    bool operator!=(const ADT_TUnboundedStack& other) const { return !(*this == other); }
    bool operator!=(const ADT_TStack<T>& other) const { return !(*this == other); }

    void Clear() override { list_.Clear(); }
    void Push(const T& item) override { list_.Push(item); }
    void Pop() override {
        adt_require<Underflow>(!list_.IsEmpty(), "ADT_TUnbounded::Remove");
        // Remove() caches the item that moves up to index 0, or clears the list when the popped
        // item was the last one.
        list_.Remove(0);
    }
    uint32_t Depth() const override { return list_.Length(); }
    bool IsEmpty() const override { return list_.IsEmpty(); }
    const T& Top() const override {
        adt_require<Underflow>(!list_.IsEmpty(), "ADT_TUnbounded<>::First()");
        return list_.First();
    }
    T& Top() override {
        adt_require<Underflow>(!list_.IsEmpty(), "ADT_TUnbounded<>::First()");
        return list_.First();
    }
    void Purge() override { list_.Clear(); }
    void Add(const T& item) override { list_.Add(item); }
    uint32_t Cardinality() const override { return list_.Length(); }
    T* ItemAt(uint32_t index) override { return list_.ItemAt(index); }
    const T* ItemAt(uint32_t index) const override { return list_.ItemAt(index); }

    // The list storage, for inspection.
    const ADT_TUnbounded<T>& Storage() const { return list_; }
    ADT_TUnbounded<T>& Storage() { return list_; }

private:
    ADT_TUnbounded<T> list_;
};

// Walks any stack from the top; reads the cardinality afresh at each step.
template <class T>
class ADT_TStackIterator : public ADT_TIndexIterator<ADT_TStack<T>, T> {
public:
    using ADT_TIndexIterator<ADT_TStack<T>, T>::ADT_TIndexIterator;
};
