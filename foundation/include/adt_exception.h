// Precondition records of the template library and their printer.
#pragma once

#include <cstdint>

// A named precondition: three texts of up to 63 characters each.
class ADT_Exception {
public:
    ADT_Exception(const char* name, const char* who, const char* what);
    virtual ~ADT_Exception() = default;

    const char* name() const { return name_; }
    const char* who() const { return who_; }
    const char* what() const { return what_; }

private:
    char name_[64];
    char who_[64];
    char what_[64];
};

class Not_Null : public ADT_Exception {
public:
    explicit Not_Null(const char* who, const char* what = "object is not empty")
        : ADT_Exception("Not_Null", who, what) {}
};

class Range_Error : public ADT_Exception {
public:
    explicit Range_Error(const char* who, const char* what = "index is out of range")
        : ADT_Exception("Range_Error", who, what) {}
};

class Storage_Error : public ADT_Exception {
public:
    explicit Storage_Error(const char* who, const char* what = "object is null")
        : ADT_Exception("Storage_Error", who, what) {}
};

class Underflow : public ADT_Exception {
public:
    explicit Underflow(const char* who, const char* what = "object is empty")
        : ADT_Exception("Underflow", who, what) {}
};

// Writes "EXCEPTION: name (who: ..., what: ...)" to the standard error stream
// and ends the process with exit status 1.
[[noreturn]] void adt_print_exception(const ADT_Exception& e);

// A violated precondition: reports it and ends the process.
template <class Kind>
inline void adt_require(bool holds, const char* who) {
    if (!holds) adt_print_exception(Kind(who));
}
