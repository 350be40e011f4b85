// The site: one directory that holds every persistent state of the platform
// (registry hives, VOBs, tag registry, tracking databases, per-user keys and
// the per-user temporary folder). TLVD_SITE names it; the default is
// $HOME/.tlvd/site.
#pragma once

#include <filesystem>

namespace win {

// The site directory, created (mode 0700) when missing. Read anew at each
// call, so a process may switch sites by changing TLVD_SITE.
std::filesystem::path site_dir();

}  // namespace win
