// Element equality used by the collection and stack templates. Handles that
// carry text specialise it to compare the text, not the body identity.
#pragma once

template <class T>
struct ADT_TEquality {
    static bool equal(const T& a, const T& b) { return a == b; }
};

// Plain allocation: the storage-manager argument of the templates.
struct ADT_CUnmanaged {};
