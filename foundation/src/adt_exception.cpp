/*
 * Exceptions carry three texts in fixed 64-byte fields, and printing one ends the process with
 * exit code 1.
 */
#include "adt_exception.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
void copy_field(char (&field)[64], const char* text) {
    // strncpy adds no terminator when it fills its limit, so the last byte is set separately.
    std::strncpy(field, text ? text : "", sizeof field - 1);
    field[sizeof field - 1] = '\0';
}
}  // namespace

ADT_Exception::ADT_Exception(const char* name, const char* who, const char* what) {
    copy_field(name_, name);
    copy_field(who_, who);
    copy_field(what_, what);
}

void adt_print_exception(const ADT_Exception& e) {
    std::fflush(stdout);
    std::fprintf(stderr, "EXCEPTION: %s (who: %s, what: %s)", e.name(), e.who(), e.what());
    std::fflush(stderr);
    std::exit(1);
}
