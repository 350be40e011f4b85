// Parsed resource images, shared by modules (data files) and resources.
#pragma once

#include "win/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace win::res {

struct Entry {
    uint32_t type_id;          // 0 when the type is a name
    std::u16string type_name;
    uint32_t name_id;          // 0 when the name is a name
    std::u16string name;
    const unsigned char* data;
    uint32_t size;
};

struct Table {
    std::vector<Entry> entries;
};

// Checks and parses an image (the bytes stay owned by the caller and must
// outlive the table). On a malformed image answers false and why.
bool parse_image(const unsigned char* image, size_t size, Table& table, std::string* why);

// The table of a data-file handle, or null when module is none.
const Table* datafile_table(HMODULE module);

// The program's own handle.
HMODULE program_module();

}  // namespace win::res
