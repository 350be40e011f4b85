/*
 * Checks name searches, file attributes, the current directory and the Winsock start-up calls
 * against a real folder and the host's own answers. The fixture builds the same small tree for
 * each of its tests, and list() runs a whole search over it, from first match to close, and hands
 * back names and final error. Two kinds of state outlive a single call here: the process's working
 * directory, which its test restores, and the count of Winsock start-ups, which its test brings
 * back to zero.
 */
#include "win/fileapi.h"
#include "win/winsock2.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Every name FindFirstFileA/FindNextFileA give for the pattern, in order.
std::vector<std::string> list(const std::string& pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    // No handle exists when nothing matches, so there is nothing to close, and the error tells a
    // missing folder from a pattern without matches.
    if (h == INVALID_HANDLE_VALUE) {
        if (error) *error = GetLastError();
        return names;
    }
    // The first call has already filled data with a match, so the name is stored before the next
    // one is fetched.
    do names.push_back(data.cFileName);
    while (FindNextFileA(h, &data));
    // Taken before FindClose, which could replace it. After a complete search it is
    // ERROR_NO_MORE_FILES.
    if (error) *error = GetLastError();
    EXPECT_TRUE(FindClose(h));
    return names;
}

using Names = std::vector<std::string>;

}  // namespace

class FindFileTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        dir = site() / "folder";
        fs::create_directories(dir / "sub");
        // Each file holds the 4 bytes that the size check expects, and README is made read-only
        // for the attribute check.
        for (const char* f : {"a.c", "b.c", "ab.h", "README", "x1.txt", "x22.txt"})
            std::ofstream(dir / f) << "data";
        ::chmod((dir / "README").c_str(), 0444);
    }
    fs::path dir;
};

TEST_F(FindFileTest, PatternsMatchTheLastComponent) {
    const std::string win = dir.string();
    // Lists are compared in order: the dot entries first, then byte order, so README comes before
    // a.c. "*.*" also matches names without a dot, such as sub, and each "?" stands for one
    // character, so "x?.txt" finds x1.txt but not x22.txt.
    struct {
        std::string pattern;
        Names names;
    } cases[] = {
        {win + "\\*", {".", "..", "README", "a.c", "ab.h", "b.c", "sub", "x1.txt", "x22.txt"}},
        {win + "/*.*", {".", "..", "README", "a.c", "ab.h", "b.c", "sub", "x1.txt", "x22.txt"}},
        {win + "\\*.c", {"a.c", "b.c"}},
        {win + "\\A*", {"a.c", "ab.h"}},  // letter case ignored
        {win + "\\x?.txt", {"x1.txt"}},
        {win + "\\x??.txt", {"x22.txt"}},
        {win + "\\readme", {"README"}},
        {win + "\\s*", {"sub"}},
    };
    for (const auto& c : cases) EXPECT_EQ(list(c.pattern), c.names) << c.pattern;

    DWORD error = 0;
    EXPECT_TRUE(list(win + "\\*.cpp", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(list(win + "\\none\\*", &error).empty());
    EXPECT_EQ(error, DWORD(ERROR_PATH_NOT_FOUND));
    list(win + "\\*.c", &error);
    EXPECT_EQ(error, DWORD(ERROR_NO_MORE_FILES));
}

TEST_F(FindFileTest, EntriesCarryAttributesAndSizes) {
    WIN32_FIND_DATAA data;
    // A pattern without wildcards names one entry, so the next fetch must fail.
    HANDLE h = FindFirstFileA((dir.string() + "\\sub").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_FALSE(FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    // The first close ended the handle, so a second one is refused.
    EXPECT_FALSE(FindClose(h));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));

    h = FindFirstFileA((dir.string() + "\\a.c").c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.nFileSizeLow, 4u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    // FILETIME counts 100-nanosecond steps from 1601, so a present-day time always reaches the
    // high half.
    EXPECT_NE(data.ftLastWriteTime.dwHighDateTime, 0u);
    FindClose(h);
}

TEST_F(FindFileTest, FileAttributesTellKinds) {
    const std::string win = dir.string();
    EXPECT_EQ(GetFileAttributesA((win + "\\sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(GetFileAttributesA((win + "\\a.c").c_str()), FILE_ATTRIBUTE_NORMAL);
    if (::geteuid() != 0)  // the administrator may write every file
        EXPECT_EQ(GetFileAttributesA((win + "\\README").c_str()), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesA((win + "\\none").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA((win + "\\none\\x").c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(GetFileAttributesA(""), INVALID_FILE_ATTRIBUTES);
}

TEST_F(FindFileTest, CurrentDirectoryFollowsWindowsSizeRules) {
    // The working directory belongs to the whole process, so it is kept here and put back at the
    // end for later tests.
    const fs::path old = fs::current_path();
    ASSERT_TRUE(SetCurrentDirectoryA((dir.string() + "\\sub").c_str()));
    // The system reports the directory with links resolved, so the expected text must be resolved
    // too.
    const std::string want = fs::canonical(dir / "sub").string();
    // A buffer that is too small yields the size needed with the NUL, a sufficient one the length
    // without it. For a path of 10 characters, sizes 0 and 10 both answer 11, while size 11
    // answers 10.
    const DWORD need = GetCurrentDirectoryA(0, nullptr);
    EXPECT_EQ(need, want.size() + 1);
    std::string small(want.size(), 'x');
    EXPECT_EQ(GetCurrentDirectoryA(DWORD(small.size()), small.data()), need);
    EXPECT_EQ(small, std::string(want.size(), 'x'));  // nothing written
    std::vector<char> buf(need);
    EXPECT_EQ(GetCurrentDirectoryA(need, buf.data()), want.size());
    EXPECT_EQ(std::string(buf.data()), want);

    // Relative listings are taken from the current directory.
    ASSERT_TRUE(SetCurrentDirectoryA(".."));
    EXPECT_EQ(list("*.c"), (Names{"a.c", "b.c"}));

    // An existing name that is not a folder gets a different error from a missing one.
    EXPECT_FALSE(SetCurrentDirectoryA("a.c"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DIRECTORY));
    EXPECT_FALSE(SetCurrentDirectoryA("none"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    fs::current_path(old);
}

TEST(WinsockTest, StartupAnswersZeroAndCleanupPairsWithIt) {
    WSADATA data;
    // Version 2.0 is granted as asked, 3.0 is lowered to 2.2 and 1.0 is refused. Only the two
    // successful calls count, so two cleanups succeed and the third fails.
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 0));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    ASSERT_EQ(WSAStartup(MAKEWORD(3, 0), &data), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(WSAStartup(MAKEWORD(1, 0), &data), WSAVERNOTSUPPORTED);
    EXPECT_EQ(WSAStartup(MAKEWORD(2, 0), nullptr), WSAEFAULT);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), 0);
    EXPECT_EQ(WSACleanup(), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
}

TEST(WinsockTest, HostNameIsTheMachinesAndMustFit) {
    char name[256] = "";
    ASSERT_EQ(gethostname(name, sizeof name), 0);
    char machine[256] = "";
    // One byte is held back because POSIX does not promise a terminator for a cut name; the last
    // byte stays zero.
    ASSERT_EQ(::gethostname(machine, sizeof machine - 1), 0);
    EXPECT_STREQ(name, machine);
    ASSERT_GT(std::strlen(name), 0u);
    // Leaves no room for the NUL: a name of 4 characters fails with size 4 and fits with 5.
    const int exact = static_cast<int>(std::strlen(name));
    EXPECT_EQ(gethostname(name, exact), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
    EXPECT_EQ(gethostname(name, exact + 1), 0);
    EXPECT_EQ(gethostname(nullptr, 8), SOCKET_ERROR);
}
