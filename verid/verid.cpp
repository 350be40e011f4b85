// The version-identification stamp: module name, release, optional label and
// build date, printed as one line through the message library.
#include "verid.h"

#include "imsg.h"

#ifndef TLVD_VERID_MODULE
#error "TLVD_VERID_MODULE names the deliverable"
#endif
#ifndef TLVD_VERID_RELEASE
#define TLVD_VERID_RELEASE "1.0"
#endif
#ifndef TLVD_VERID_LABEL
#define TLVD_VERID_LABEL ""
#endif

#ifdef TLVD_VERID_EXPORT
#define TLVD_VERID_VISIBILITY __attribute__((visibility("default")))
#else
#define TLVD_VERID_VISIBILITY
#endif

namespace {

const char kModule[] = TLVD_VERID_MODULE;
const char kRelease[] = TLVD_VERID_RELEASE;
const char kLabel[] = TLVD_VERID_LABEL;
const char kBuildDate[] = __DATE__ " " __TIME__;
const int kWidth = 33;

}  // namespace

extern "C" TLVD_VERID_VISIBILITY void tlvdint_print_verid(void) {
    if (kLabel[0] == '\0') {
        imsg_print(0, "%-*s %s (%s)\n", -1, kWidth, kModule, kRelease, kBuildDate);
    } else {
        imsg_print(0, "%-*s %s \"%s\" (%s)\n", -1, kWidth, kModule, kRelease, kLabel, kBuildDate);
    }
}
