// Whether a place may be trusted: nobody but root and the user can have made
// or changed what is found there.
#pragma once

#include <filesystem>
#include <string>

namespace core {

// Checks the absolute path and every folder above it: each belongs to root or
// the effective user, and none grants group or other write permission, except
// a sticky folder (such as /tmp) directly above a folder of root or the user.
// A symbolic link of root or the user is followed (its target checked the same
// way) when follow_links is true, else refused. Answers false with the reason
// in *why when the path may not be trusted or cannot be inspected.
bool trusted_path(const std::filesystem::path& path, std::string* why = nullptr, bool follow_links = true);

}  // namespace core
