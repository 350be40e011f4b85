#include "core/site.h"

#include "core/trust.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>
#include <pwd.h>

namespace core {

namespace {

// The last answer, kept while the variables it came from stay the same;
// never destroyed, so exit-time callers still find it.
struct Kept {
    std::string site, home;  // home: only read when site is empty
    std::filesystem::path dir;
    uint64_t generation = 0;
};

// Runs f on the answer for the variables as they are now, found anew when
// they changed.
template <class F> auto with_site(F f) {
    static auto* kept = new std::optional<Kept>;
    static std::mutex lock;
    static uint64_t generations = 0;
    const char* site = std::getenv("TLVD_SITE");
    const bool named = site && *site;
    const char* home = named ? nullptr : std::getenv("HOME");
    {
        std::lock_guard<std::mutex> g(lock);
        if (*kept && (*kept)->site == (site ? site : "") && (named || (*kept)->home == (home ? home : "")))
            return f(**kept);
    }
    const std::string site_text = site ? site : "", home_text = home ? home : "";
    std::filesystem::path dir;
    if (named) {
        dir = site_text;
    } else {
        std::string h;
        if (!home_text.empty()) {
            h = home_text;
        } else if (const passwd* pw = getpwuid(getuid())) {
            h = pw->pw_dir;
        } else {
            h = "/tmp";
        }
        dir = std::filesystem::path(h) / ".tlvd" / "site";
    }
    make_folder(dir, 0700);
    // Checked once per answer kept: every user of the site meets it.
    if (std::string why; !trusted_path(dir, &why))
        throw std::system_error(std::make_error_code(std::errc::permission_denied),
                                "the site folder " + dir.string() + " may not be used: " + why);
    std::lock_guard<std::mutex> g(lock);
    *kept = Kept{site_text, home_text, dir, ++generations};
    return f(**kept);
}

}  // namespace

std::filesystem::path site_dir() {
    return with_site([](const Kept& k) { return k.dir; });
}

uint64_t site_generation() {
    return with_site([](const Kept& k) { return k.generation; });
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
        if (mode >= 0) ::chmod(dir.c_str(), static_cast<mode_t>(mode));
    }
    if (!std::filesystem::is_directory(dir, ec)) return false;
    std::lock_guard<std::mutex> g(lock);
    seen->insert(dir.native());
    return true;
}

}  // namespace core
