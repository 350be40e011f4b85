// Collections: the list of CObject pointers.
#pragma once

#include "afxwin.h"



class CObList : public CObject {
public:
    CObList() = default;
    ~CObList() override;
    CObList(const CObList&) = delete;
    CObList& operator=(const CObList&) = delete;

    INT_PTR GetCount() const { return count_; }
    INT_PTR GetSize() const { return count_; }
    BOOL IsEmpty() const { return count_ == 0; }
    CObject*& GetHead();
    CObject*& GetTail();
    POSITION AddHead(CObject* item);
    POSITION AddTail(CObject* item);
    CObject* RemoveHead();
    CObject* RemoveTail();
    void RemoveAll();
    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // Answers the item at pos and moves pos to the next (null after the last).
    CObject*& GetNext(POSITION& pos);
    CObject*& GetPrev(POSITION& pos);
    CObject*& GetAt(POSITION pos);
    void SetAt(POSITION pos, CObject* item);
    void RemoveAt(POSITION pos);
    POSITION InsertBefore(POSITION pos, CObject* item);
    POSITION InsertAfter(POSITION pos, CObject* item);
    POSITION Find(CObject* item, POSITION start_after = nullptr) const;
    POSITION FindIndex(INT_PTR index) const;

private:
    // A position is the address of its node.
    struct Node {
        Node* prev;
        Node* next;
        CObject* data;
    };
    static Node* node(POSITION p) { return reinterpret_cast<Node*>(p); }
    static POSITION pos(Node* n) { return reinterpret_cast<POSITION>(n); }
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    INT_PTR count_ = 0;
};
