// A fault plan and call counters kept in one SQLite file of the site, so that
// every process of a test honours them. A stand-in names a call on entry;
// a planned fault makes that call fail with the planned code, a given number
// of times or always. The stand-ins' own C entry points wrap these.
#pragma once

#include <filesystem>

namespace core::faultplan {

// times < 0: every call; 0: remove the fault. 0 on success, 1 on failure.
int set(const std::filesystem::path& file, const char* name, int code, int times);
// Forgets every fault and counter. 0 on success, 1 on failure.
int reset(const std::filesystem::path& file);
// Removes the plan file, so calls are neither failed nor counted.
void off(const std::filesystem::path& file);
// Counts a call of name; 1 with *code set when a planned fault fires, else 0.
// Without a plan file nothing is counted.
int enter(const std::filesystem::path& file, const char* name, int* code);
long calls(const std::filesystem::path& file, const char* name);
long fired(const std::filesystem::path& file, const char* name);

}  // namespace core::faultplan
