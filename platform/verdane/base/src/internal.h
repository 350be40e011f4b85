// Shared helpers of the base services (not installed).
#pragma once

#include <string>

namespace vdbase {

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

}  // namespace vdbase
