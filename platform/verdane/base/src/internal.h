// Shared helpers of the base services (not installed).
#pragma once

#include <cstddef>
#include <string>

struct stg_area;

namespace vdbase {

// An allocation in a storage area, uncounted (stg_alloc without the counter).
void* area_alloc(stg_area* area, size_t size);

// Counts a call of `name`; answers true when a planned fault fires, with its
// code in *code.
bool enter(const char* name, int* code = nullptr);

// <site>/vdbase/<uid>, private to the user (core::private_folder). Empty on
// failure.
std::string private_dir();

// errno as a status, uncounted (tbs_errno2status without the counter).
int errno_status(int err);

// Hands a formatted text to the redirect procedure of its kind, uncounted.
void deliver(int kind, const char* text);

// Keeps a text for the life of the process and answers its stable copy.
const char* intern(const std::string& text);

// Appends text to the file name in private_dir() (made 0600 when missing,
// never followed through a link): TBS_ST_OK or the status of the failure.
int append_private(const char* name, const std::string& text);

// A Windows path text as a path of this system: "\" becomes "/".
std::string native_path(const char* path);

// Copies text with its terminator into buf of size bytes: TBS_ST_OK, or
// TBS_ST_TOO_BIG (buf then empty when size > 0).
int copy_out(const std::string& text, char* buf, size_t size);

}  // namespace vdbase
