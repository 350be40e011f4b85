#include "win/site.h"

#include <cstdlib>
#include <mutex>
#include <string>
#include <unordered_set>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

namespace win {

std::filesystem::path site_dir() {
    std::filesystem::path dir;
    if (const char* s = std::getenv("TLVD_SITE"); s && *s) {
        dir = s;
    } else {
        const char* home = std::getenv("HOME");
        std::string h;
        if (home && *home) {
            h = home;
        } else if (const passwd* pw = getpwuid(getuid())) {
            h = pw->pw_dir;
        } else {
            h = "/tmp";
        }
        dir = std::filesystem::path(h) / ".tlvd" / "site";
    }
    make_folder(dir, 0700);
    return dir;
}

bool make_folder(const std::filesystem::path& dir, int mode) {
    // Folders seen in this process; never destroyed, so later exit-time
    // callers still find it.
    static auto* seen = new std::unordered_set<std::string>;
    static std::mutex lock;
    {
        std::lock_guard<std::mutex> g(lock);
        if (seen->count(dir.native())) return true;
    }
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        // The mode goes to the last folder alone; parents made on the way keep the default, and so
        // does everything when mode is negative. A folder that already existed is not changed.
        if (mode >= 0) ::chmod(dir.c_str(), static_cast<mode_t>(mode));
    }
    // Checked after the attempt, so a folder that another process made meanwhile counts too. A
    // failure is not remembered, and the next call tries again.
    if (!std::filesystem::is_directory(dir, ec)) return false;
    std::lock_guard<std::mutex> g(lock);
    seen->insert(dir.native());
    return true;
}

}  // namespace win
