#include "win/site.h"

#include <cstdlib>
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
    std::error_code ec;
    if (!std::filesystem::exists(dir, ec)) {
        std::filesystem::create_directories(dir, ec);
        ::chmod(dir.c_str(), 0700);
    }
    return dir;
}

}  // namespace win
