/*
 * Reads one line of secret input from a descriptor, turning echo off while a terminal is being
 * typed at, and zeroes such strings once they are finished with.
 */
#include "tlstore/secret.h"

#include <cstdio>
#include <cstring>

#include <termios.h>
#include <unistd.h>

namespace tlstore {

bool read_secret_line(int fd, const char* prompt, std::string& out) {
    out.clear();
    termios saved{};
    const bool tty = ::isatty(fd) && ::tcgetattr(fd, &saved) == 0;
    if (tty) {
        std::fputs(prompt, stderr);
        std::fflush(stderr);
        termios quiet = saved;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(fd, TCSAFLUSH, &quiet);
    }
    bool any = false;
    char c;
    for (;;) {
        const ssize_t n = ::read(fd, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // A bare newline counts too, so an empty line returns true while immediate end of input
        // returns false.
        any = true;
        if (c == '\n') break;
        // Excess bytes are consumed and dropped, so they do not remain for the next reader.
        if (out.size() >= 4096) continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\r') out.pop_back();
    if (tty) {
        ::tcsetattr(fd, TCSAFLUSH, &saved);
        std::fputs("\n", stderr);
    }
    c = 0;
    return any;
}

void wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

}  // namespace tlstore
