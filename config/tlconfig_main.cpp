// The entry of tlconfig: --help, else the application's one modal sheet.
#include "afxwin.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc == 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs("usage: tlconfig\n"
                   "\n"
                   "Configures the Verdane-Tracklow integration in one sheet: a VOB's checkout and\n"
                   "checkin policies, type restrictions, record type and trigger selection, written\n"
                   "as the VOB's trigger types; for Tracklow versions below 2.0 also the load of the\n"
                   "integration's schema. TLVD_UI chooses the window (gui), terminal (tty) or\n"
                   "script mode.\n",
                   stdout);
        return 0;
    }
    return AfxWinMain(argc, argv);
}
