// Ordered collections: the abstract interface, the chunked circular storage,
// the dynamic collection over it and its index-based iterator.
#pragma once

#include <cstdint>
#include <new>

#include "adt_container.h"
#include "adt_equality.h"
#include "adt_exception.h"

// Gives ordered collections an abstract interface and one implementation that stores its items in
// a circular array growing by whole chunks. ADT_TDynamicCollection forwards the interface to an
// ADT_TDynamic, which does the work: insertions pass through insert_with, which grows the array
// when full, and Remove gives back chunks no longer needed. Both rely on Resize, the one place
// where storage is allocated. Between different kinds of collection, assignment and equality go
// item by item through the interface. A call that changes the chunk count moves all items, so
// references to them do not outlive it.
template <class T>
class ADT_TCollection : public ADT_CHeapObject {
public:
    virtual ~ADT_TCollection() = default;

    // Generic assignment and equality between any two collections of T.
    virtual ADT_TCollection& operator=(const ADT_TCollection& other);
    virtual bool operator==(const ADT_TCollection& other) const;
    // Goes through the virtual operator==, so an override of that one also decides this.
    bool operator!=(const ADT_TCollection& other) const { return !(*this == other); }

    virtual const T& operator[](uint32_t index) const = 0;
    virtual T& operator[](uint32_t index) = 0;
    virtual void Clear() = 0;
    virtual void Insert(const T& item, uint32_t index) = 0;
    virtual void Insert(const T& item) = 0;
    virtual void Append(const T& item, uint32_t index) = 0;
    virtual void Append(const T& item) = 0;
    virtual void Remove(uint32_t index) = 0;
    virtual void Replace(uint32_t index, const T& item) = 0;
    virtual uint32_t Length() const = 0;
    virtual bool IsEmpty() const = 0;
    virtual const T& First() const = 0;
    virtual T& First() = 0;
    virtual const T& Last() const = 0;
    virtual T& Last() = 0;
    virtual int32_t Location(const T& item) const = 0;
    virtual void Purge() = 0;
    virtual void Add(const T& item) = 0;
    virtual uint32_t Cardinality() const = 0;
    virtual T* ItemAt(uint32_t index) = 0;
    virtual const T* ItemAt(uint32_t index) const = 0;
    // Locking does nothing unless a derived collection overrides the pair. Both are const so that
    // readers can call them.
    virtual void Lock() const {}
    virtual void Unlock() const {}

protected:
    ADT_TCollection() = default;
    ADT_TCollection(const ADT_TCollection&) = default;
};

template <class T>
ADT_TCollection<T>& ADT_TCollection<T>::operator=(const ADT_TCollection& other) {
    // Self-assignment ends here, so the helper only ever gets two different objects.
    if (this != &other) adt_assign_by_index(*this, other, *this);
    return *this;
}

template <class T>
bool ADT_TCollection<T>::operator==(const ADT_TCollection& other) const {
    return this == &other || adt_equal_by_index<T>(*this, other, *this);
}

// Chunked circular array. Slots are 1-based in the fields first and last;
// every slot always holds a constructed element.
template <class T>
class ADT_TDynamic {
public:
    // A chunk size of 0 is accepted, but storage cannot be allocated with it: the first insertion
    // fails with Storage_Error until SetChunkSize gives another.
    explicit ADT_TDynamic(uint32_t chunk_size = 0) : chunk_(chunk_size) {}
    // The chunk size has to be taken over first, because the assignment sizes the array with this
    // object's own chunk_.
    ADT_TDynamic(const ADT_TDynamic& other) : chunk_(other.chunk_) { *this = other; }
    ~ADT_TDynamic() { Resize(0, 0, false); }

    // Copies the items in logical order into slots 1 to n, so a wrapped source comes out straight.
    // The target keeps its own chunk size: with chunks of 4, five items take two chunks, whatever
    // the source uses. Resize leaves storage that already has the right chunk count in place, and
    // the items are then assigned over the old ones.
    ADT_TDynamic& operator=(const ADT_TDynamic& other) {
        if (this == &other) return *this;
        const uint32_t n = other.Length();
        Resize(0, n, false);
        for (uint32_t i = 0; i < n; ++i) array_[i] = other.at(i);
        first_ = n ? 1 : 0;
        last_ = n;
        return *this;
    }

    // Compares items in logical order; chunk size, capacity and the position of the run play no
    // part.
    bool operator==(const ADT_TDynamic& other) const {
        if (this == &other) return true;
        const uint32_t n = Length();
        if (n != other.Length()) return false;
        for (uint32_t i = 0; i < n; ++i)
            if (!ADT_TEquality<T>::equal(at(i), other.at(i))) return false;
        return true;
    }
    bool operator!=(const ADT_TDynamic& other) const { return !(*this == other); }

    T& operator[](uint32_t index) {
        adt_require<Range_Error>(index < Length(), "ADT_TDynamic<>::operator[]");
        return at(index);
    }
    const T& operator[](uint32_t index) const {
        adt_require<Range_Error>(index < Length(), "ADT_TDynamic<>::operator[]");
        return at(index);
    }
    T* ItemAt(uint32_t index) {
        adt_require<Range_Error>(index < Length(), "ADT_TDynamic<>::ItemAt");
        return &at(index);
    }
    const T* ItemAt(uint32_t index) const {
        adt_require<Range_Error>(index < Length(), "ADT_TDynamic<>::ItemAt");
        return &at(index);
    }

    uint32_t Length() const {
        if (first_ == 0) return 0;
        // An unwrapped run counts from first to last. A wrapped one has two stretches: with
        // capacity 8, first 7 and last 2 the items sit in slots 7, 8, 1 and 2, and 8 - 7 + 2 + 1
        // gives 4.
        if (first_ <= last_) return last_ - first_ + 1;
        return capacity_ - first_ + last_ + 1;
    }
    bool IsEmpty() const { return first_ == 0; }

    T& First() {
        adt_require<Underflow>(!IsEmpty(), "ADT_TDynamic<>::First()");
        return at(0);
    }
    const T& First() const {
        adt_require<Underflow>(!IsEmpty(), "ADT_TDynamic<>::First()");
        return at(0);
    }
    T& Last() {
        adt_require<Underflow>(!IsEmpty(), "ADT_TDynamic<>::Last()");
        return at(Length() - 1);
    }
    const T& Last() const {
        adt_require<Underflow>(!IsEmpty(), "ADT_TDynamic<>::Last()");
        return at(Length() - 1);
    }

    // Destroys the items and frees the storage, including reserved room. The chunk size stays.
    void Clear() { Resize(0, 0, false); }

    // The item becomes the one at the index. An empty collection takes it
    // whatever the index.
    void Insert(const T& item, uint32_t index) {
        // An index equal to the length is allowed and puts the item at the end.
        adt_require<Range_Error>(IsEmpty() || index <= Length(), "ADT_TDynamic::Insert");
        insert_with(item, [&](const T& copy) {
            // Runs after any growth, which may have straightened a wrapped run, so the side is
            // chosen from the current layout. Unwrapped, the shorter side moves: index 3 of 10
            // moves three items at the front instead of seven at the back. Wrapped, an index in
            // the stretch from first to the array's end moves the front.
            const uint32_t n = Length();
            open_gap(index, wrapped() ? index <= capacity_ - first_ : index <= n - index, copy);
        });
    }

    // The item goes right after the item at the index.
    void Append(const T& item, uint32_t index) {
        adt_require<Range_Error>(IsEmpty() || index < Length(), "ADT_TDynamic::Append");
        insert_with(item, [&](const T& copy) {
            const uint32_t n = Length();
            // The new position is index + 1, so the front would move index + 1 items and the back
            // n - index - 1. After the last item of an unwrapped run the back is chosen and
            // nothing moves.
            open_gap(index + 1, wrapped() ? index <= capacity_ - first_ : index + 1 < n - index, copy);
        });
    }

    void InsertFirst(const T& item) {
        insert_with(item, [&](const T& copy) {
            // Steps back from slot 1 to the last slot, which wraps the run. insert_with has made
            // sure that a slot is free.
            first_ = first_ == 1 ? capacity_ : first_ - 1;
            array_[first_ - 1] = copy;
        });
    }

    void AppendLast(const T& item) {
        insert_with(item, [&](const T& copy) {
            last_ = last_ == capacity_ ? 1 : last_ + 1;
            array_[last_ - 1] = copy;
        });
    }

    void Remove(uint32_t index) {
        const uint32_t n = Length();
        adt_require<Underflow>(n > 0, "ADT_TDynamic::Remove");
        adt_require<Range_Error>(index < n, "ADT_TDynamic::Remove");
        if (n == 1) {
            first_ = last_ = 0;
        } else {
            // Decides which side closes the gap; the result is the same, only the number of
            // assignments differs. Index 3 of 10 moves three items from the front rather than six
            // from the back.
            const bool front = wrapped() ? index <= capacity_ - first_ : index <= n - index;
            if (front) {
                // Runs downwards so that each item is read before it is overwritten; the back side
                // runs upwards for the same reason.
                for (uint32_t k = index; k > 0; --k) at(k) = at(k - 1);
                first_ = first_ == capacity_ ? 1 : first_ + 1;
            } else {
                for (uint32_t k = index; k + 1 < n; ++k) at(k) = at(k + 1);
                last_ = last_ == 1 ? capacity_ : last_ - 1;
            }
        }
        // The run is shortened first, since Resize copies the first n - 1 items from it. With
        // chunks of 4, going from five items to four drops the second chunk and moves the rest;
        // room from Reserve is given up here too.
        Resize(n - 1, n - 1, true);
    }

    void Replace(uint32_t index, const T& item) {
        adt_require<Range_Error>(index < Length(), "ADT_TDynamic::Replace");
        at(index) = item;
    }

    // A start equal to the length is valid and finds nothing, so a search can resume one past the
    // last hit.
    int32_t Location(const T& item, uint32_t start) const {
        const uint32_t n = Length();
        adt_require<Range_Error>(start <= n, "ADT_TDynamic::Location");
        for (uint32_t i = start; i < n; ++i)
            if (ADT_TEquality<T>::equal(at(i), item)) return static_cast<int32_t>(i);
        return -1;
    }

    void SetChunkSize(uint32_t size) {
        adt_require<Not_Null>(IsEmpty(), "ADT_TDynamic<>::SetChunkSize");
        // Storage reserved in the old chunk size is given back, so that the
        // capacity always counts in the current one.
        Resize(0, 0, false);
        chunk_ = size;
    }

    // n is the total number of items to have room for, not the number to be added. Nothing happens
    // unless it exceeds the current length.
    void Reserve(uint32_t n) {
        const uint32_t len = Length();
        if (len < n) Resize(len, n, true);
    }

    // Re-sizes the array to the whole chunks that size items need, keeping
    // the first kept items (in logical order) when keep is set.
    void Resize(uint32_t kept, uint32_t size, bool keep) {
        // Guards the division below. Size 0 needs no chunk size, so an array without one can still
        // be cleared and destroyed.
        if (size != 0) adt_require<Storage_Error>(chunk_ != 0, "ADT_TDynamic::Resize");
        // Rounds up without a sum that could overflow: with chunks of 4, size 4 needs one chunk
        // and size 5 needs two.
        const uint32_t need = size == 0 ? 0 : (size - 1) / chunk_ + 1;
        // Leaves everything untouched, first and last included, even when keep is not set. A
        // caller that reuses the storage must set them itself, as the assignment does.
        if (need == chunks_) return;
        const uint64_t slots = uint64_t(need) * chunk_;
        // The product is formed in 64 bits, so it cannot wrap before this test. The limit of
        // 2147483647 slots keeps the sum in at() within 32 bits and lets Location answer any index
        // as an int32_t.
        adt_require<Storage_Error>(slots <= UINT32_MAX / 2, "ADT_TDynamic::Resize");
        const uint32_t cap = static_cast<uint32_t>(slots);
        T* fresh = nullptr;
        if (cap != 0) {
            fresh = static_cast<T*>(::operator new(sizeof(T) * cap));
            // Counts the constructed elements, so that a throwing constructor or assignment
            // destroys just those. The old array is not touched until the new one is complete, and
            // a failure leaves the collection as it was.
            uint32_t made = 0;
            try {
                for (; made < cap; ++made) new (fresh + made) T();
                if (keep)
                    for (uint32_t i = 0; i < kept; ++i) fresh[i] = at(i);
            } catch (...) {
                while (made > 0) fresh[--made].~T();
                ::operator delete(fresh);
                throw;
            }
        }
        // Must come after the copying, and before the fields change: at() reads the old array
        // through them, and destroy_array needs the old capacity.
        destroy_array();
        array_ = fresh;
        capacity_ = cap;
        chunks_ = need;
        if (size == 0 || !keep) {
            first_ = last_ = 0;
        } else {
            // The kept items now start at slot 1, so a run in slots 7, 8 and 1 becomes 1, 2 and 3.
            last_ = kept;
            first_ = kept ? 1 : 0;
        }
    }

    uint32_t ChunkSize() const { return chunk_; }
    uint32_t Capacity() const { return capacity_; }
    uint32_t ChunkCount() const { return chunks_; }
    // 1-based slot positions of the run, 0 when empty.
    uint32_t FirstSlot() const { return first_; }
    uint32_t LastSlot() const { return last_; }
    // The element in a 1-based slot, inside or outside the run.
    const T& Slot(uint32_t pos) const {
        // Checked against the capacity, not the length, as slots outside the run hold elements
        // too.
        adt_require<Range_Error>(pos >= 1 && pos <= capacity_, "ADT_TDynamic<>::Slot");
        return array_[pos - 1];
    }

private:
    bool wrapped() const { return first_ > last_; }

    T& at(uint32_t i) {
        // Unchecked: the callers make sure that the collection is not empty and i is below the
        // capacity, so one subtraction is enough. With capacity 8, first 7 and i 3, p is 9,
        // becomes 1 and means slot 2.
        uint32_t p = first_ - 1 + i;
        if (p >= capacity_) p -= capacity_;
        return array_[p];
    }
    const T& at(uint32_t i) const {
        uint32_t p = first_ - 1 + i;
        if (p >= capacity_) p -= capacity_;
        return array_[p];
    }

    void grow_if_full() {
        const uint32_t n = Length();
        // Asks for one item more, which adds one chunk. With chunks of 4 the array is reallocated
        // at the first, fifth and ninth item, so Reserve saves copies when the final length is
        // known.
        if (n == capacity_) Resize(n, n + 1, true);
    }

    // Every insertion: grows when full; an empty collection takes the item
    // into slot 1, otherwise `place` puts it. The item is copied first, as it
    // may be one of this collection's own.
    template <class Place>
    void insert_with(const T& item, Place place) {
        T copy(item);
        const bool was_empty = IsEmpty();
        grow_if_full();
        // An empty run has first 0 and so no slot to step from, which is why `place` is not used
        // here.
        if (was_empty) {
            first_ = last_ = 1;
            array_[0] = copy;
        } else {
            place(static_cast<const T&>(copy));
        }
    }

    // Opens a gap at the logical position by moving the front or the back
    // side of the run one slot, and puts the item there.
    void open_gap(uint32_t pos, bool front, const T& item) {
        // The length before the run is extended; the back loop starts from it.
        const uint32_t n = Length();
        if (front) {
            // Moving first back shifts the logical numbers by one, so the loop copies each of the
            // first pos items down. A B C with an item X at position 1 becomes A A B C, then A X B
            // C.
            first_ = first_ == 1 ? capacity_ : first_ - 1;
            for (uint32_t k = 0; k < pos; ++k) at(k) = at(k + 1);
        } else {
            last_ = last_ == capacity_ ? 1 : last_ + 1;
            for (uint32_t k = n; k > pos; --k) at(k) = at(k - 1);
        }
        at(pos) = item;
    }

    void destroy_array() {
        if (!array_) return;
        // Covers the whole capacity, because slots outside the run hold constructed elements as
        // well.
        for (uint32_t i = 0; i < capacity_; ++i) array_[i].~T();
        ::operator delete(array_);
        array_ = nullptr;
    }

    T* array_ = nullptr;
    // Equals chunks_ times chunk_; array_ is null exactly when it is 0.
    uint32_t capacity_ = 0;
    uint32_t chunks_ = 0;
    uint32_t chunk_ = 0;
    uint32_t first_ = 0;
    uint32_t last_ = 0;
};

// Overloads assignment and equality twice: with its own type it works on the storage directly,
// with any other collection it uses the index-based versions of the base class. SetChunkSize must
// be called before the first insertion if the default constructor was used.
template <class T, class M = ADT_CUnmanaged>
class ADT_TDynamicCollection : public ADT_TCollection<T> {
public:
    explicit ADT_TDynamicCollection(uint32_t chunk_size) : storage_(chunk_size) {}
    ADT_TDynamicCollection() : storage_(0) {}
    ADT_TDynamicCollection(const ADT_TDynamicCollection& other)
        : ADT_TCollection<T>(), storage_(other.storage_) {}
    ~ADT_TDynamicCollection() override = default;

    ADT_TDynamicCollection& operator=(const ADT_TCollection<T>& other) override {
        ADT_TCollection<T>::operator=(other);
        return *this;
    }
    bool operator==(const ADT_TCollection<T>& other) const override {
        return ADT_TCollection<T>::operator==(other);
    }
    virtual ADT_TDynamicCollection& operator=(const ADT_TDynamicCollection& other) {
        storage_ = other.storage_;
        return *this;
    }
    virtual bool operator==(const ADT_TDynamicCollection& other) const {
        return storage_ == other.storage_;
    }
    bool operator!=(const ADT_TDynamicCollection& other) const { return !(*this == other); }
    bool operator!=(const ADT_TCollection<T>& other) const { return !(*this == other); }

    const T& operator[](uint32_t index) const override { return storage_[index]; }
    T& operator[](uint32_t index) override { return storage_[index]; }
    void Clear() override { storage_.Clear(); }
    void Insert(const T& item, uint32_t index) override { storage_.Insert(item, index); }
    // Without an index, Insert puts the item at the front, while Append and Add put it at the end.
    void Insert(const T& item) override { storage_.InsertFirst(item); }
    void Append(const T& item, uint32_t index) override { storage_.Append(item, index); }
    void Append(const T& item) override { storage_.AppendLast(item); }
    void Remove(uint32_t index) override { storage_.Remove(index); }
    void Replace(uint32_t index, const T& item) override { storage_.Replace(index, item); }
    uint32_t Length() const override { return storage_.Length(); }
    bool IsEmpty() const override { return storage_.IsEmpty(); }
    const T& First() const override { return storage_.First(); }
    T& First() override { return storage_.First(); }
    const T& Last() const override { return storage_.Last(); }
    T& Last() override { return storage_.Last(); }
    int32_t Location(const T& item) const override { return storage_.Location(item, 0); }
    // Same effect as Clear here: the items and the storage are gone.
    void Purge() override { storage_.Clear(); }
    void Add(const T& item) override { storage_.AppendLast(item); }
    uint32_t Cardinality() const override { return storage_.Length(); }
    T* ItemAt(uint32_t index) override { return storage_.ItemAt(index); }
    const T* ItemAt(uint32_t index) const override { return storage_.ItemAt(index); }

    virtual void SetChunkSize(uint32_t size) { storage_.SetChunkSize(size); }
    virtual void Reserve(uint32_t n) { storage_.Reserve(n); }
    virtual uint32_t ChunkSize() const { return storage_.ChunkSize(); }

    // The storage, for inspection of its layout.
    const ADT_TDynamic<T>& Storage() const { return storage_; }

private:
    ADT_TDynamic<T> storage_;
};

// Walks any collection by index; reads the cardinality afresh at each step.
template <class T>
class ADT_TCollectionIterator : public ADT_TIndexIterator<ADT_TCollection<T>, T> {
public:
    using ADT_TIndexIterator<ADT_TCollection<T>, T>::ADT_TIndexIterator;
};
