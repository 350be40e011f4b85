// The site: one directory that holds every persistent state of the platform
// (registry hives, VOBs, tag registry, tracking databases, per-user keys and
// the per-user temporary folder). TLVD_SITE names it; the default is
// $HOME/.tlvd/site.
#pragma once

#include <cstdint>
#include <filesystem>

namespace core {

// The site directory, created (mode 0700) when missing. Read anew at each
// call, so a process may switch sites by changing TLVD_SITE. Throws
// std::system_error (permission_denied) when the folder or one above it may
// not be trusted (core::trusted_path).
std::filesystem::path site_dir();

// A number for the answer site_dir() gives now: the same while the site
// stays the same, another once it changed (made as site_dir() would, and
// throwing as it does). Cheaper than site_dir() for callers that keep what
// they found for a site.
uint64_t site_generation();

// Makes the folder dir (and its parents) when it is missing, then gives it
// mode unless mode is negative (the process's umask then holds); once a folder was found or made, later calls for the same path
// in this process look no more. Answers whether dir is a folder.
bool make_folder(const std::filesystem::path& dir, int mode);

}  // namespace core
