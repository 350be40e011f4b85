// What the fuzz targets share: a private site for the process and files
// written from an input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

namespace tlvd::fuzz {

// Stops the process with a reason: a broken expectation is a finding.
[[noreturn]] inline void fail(const std::string& why) {
    std::fprintf(stderr, "fuzz target: %s\n", why.c_str());
    std::abort();
}

inline void expect(bool ok, const std::string& why) {
    if (!ok) fail(why);
}

// A folder of this process under the temporary folder, made once, holding
// the site (TLVD_SITE) and the target's own files; removed at exit.
inline const std::filesystem::path& scratch() {
    static const std::filesystem::path dir = [] {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/tlvd-fuzz-XXXXXX";
        if (!::mkdtemp(pattern.data())) fail("cannot make a scratch folder");
        std::filesystem::path p(pattern);
        ::setenv("TLVD_SITE", (p / "site").c_str(), 1);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(scratch(), ec);
        });
        return p;
    }();
    return dir;
}

inline void write_file(const std::filesystem::path& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) fail("cannot write " + path.string());
}

// Reads the input from the front: fixed-width numbers and short strings,
// zeros once it is used up.
struct Input {
    const uint8_t* p;
    size_t n;

    bool empty() const { return n == 0; }
    uint8_t u8() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t u32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= uint32_t(u8()) << (8 * i);
        return v;
    }
    // A string of at most max bytes, its length taken from one byte.
    std::string str(size_t max) {
        size_t len = u8() % (max + 1);
        if (len > n) len = n;
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

}  // namespace tlvd::fuzz
