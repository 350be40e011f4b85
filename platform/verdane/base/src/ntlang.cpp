// The user-interface language from the environment's locale.
#include "ntlang.h"

#include "internal.h"

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

struct Language {
    const char* code;
    unsigned short primary;
};

constexpr Language kLanguages[] = {
    {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06},
    {"de", 0x07}, {"el", 0x08}, {"en", 0x09}, {"es", 0x0a}, {"fi", 0x0b}, {"fr", 0x0c},
    {"he", 0x0d}, {"hu", 0x0e}, {"is", 0x0f}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12},
    {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14}, {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18},
    {"ru", 0x19}, {"hr", 0x1a}, {"sk", 0x1b}, {"sv", 0x1d}, {"th", 0x1e}, {"tr", 0x1f},
};

constexpr unsigned short kSublangDefault = 1 << 10;

}  // namespace

extern "C" unsigned short nt_get_ui_language(void) {
    if (vdbase::enter("verdane.nt.get_ui_language")) return 0;
    const char* name = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            name = v;
            break;
        }
    }
    std::string lang = name ? name : "";
    lang = lang.substr(0, lang.find_first_of("_.@"));
    for (const Language& l : kLanguages)
        if (lang == l.code) return static_cast<unsigned short>(kSublangDefault | l.primary);
    return kSublangDefault | 0x09;
}
