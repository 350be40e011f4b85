/*
 * Checks the Reg*W calls and the win::reg_* helpers on hives kept as SQLite files, the machine's
 * being registry/machine.db in the site folder. Values often go in by one route and come back by
 * another: the API, the helpers, the tlvdreg tool or a helper program in a second process. Handle
 * closes keys at the end of a scope, and run starts the programs and collects their output. Later
 * tests damage a hive with SQLite or change its mode or owner, then expect calls to fail with a
 * definite code.
 */
#include "win/registry.h"
#include "core/utf.h"

#include "site_fixture.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <functional>
#include <string>
#include <vector>

// Handed to the started programs, so that they work with the same site folder as this process.
extern char** environ;

namespace {

using Bytes = std::vector<BYTE>;

// The registry calls count in bytes, so each UTF-16 unit gives two, in the byte order of the
// machine. No terminator is added: a caller who wants one stored has to put it into the string.
Bytes wide_bytes(std::u16string_view s) {
    Bytes b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

// Owns one open key and closes it at the end of the scope; a null key is left alone. Do not copy
// one that holds a key, since both copies would close it. Build it in place from create, or let a
// call fill h.
struct Handle {
    HKEY h = nullptr;
    ~Handle() {
        if (h) RegCloseKey(h);
    }
};

class Registry : public tlvd::testing::SiteTest {
protected:
    // Keys missing along the path are made as well, so a test can name a deep path in one call.
    HKEY create(HKEY root, const char16_t* path) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
        return h;
    }
    // Hands the code back unchecked, because several tests want the open to fail.
    LONG open(HKEY root, const char16_t* path, HKEY* h) { return RegOpenKeyExW(root, path, 0, KEY_READ, h); }
    // For an empty vector data() may be null with a size of 0, and an empty REG_BINARY value has
    // to be accepted all the same.
    void set(HKEY k, const char16_t* name, DWORD type, const Bytes& b) {
        ASSERT_EQ(RegSetValueExW(k, name, 0, type, b.data(), DWORD(b.size())), ERROR_SUCCESS);
    }
    // Queries type and size first, then the data.
    std::pair<DWORD, Bytes> query(HKEY k, const char16_t* name) {
        DWORD type = 0, size = 0;
        EXPECT_EQ(RegQueryValueExW(k, name, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        // One guard byte of 0xEE lies behind the size that was answered. It must be unchanged
        // after the data was read, and it is cut off before the result is returned.
        Bytes b(size + 1, 0xEE);
        DWORD got = size;
        EXPECT_EQ(RegQueryValueExW(k, name, nullptr, &type, b.data(), &got), ERROR_SUCCESS);
        EXPECT_EQ(got, size);
        EXPECT_EQ(b[size], 0xEE) << "wrote past the size it answered";
        b.resize(size);
        return {type, b};
    }
};

// Runs the program at args[0], so args must not be empty, and posix_spawn does no search through
// PATH. Standard output and error share one pipe. The answer is the exit code, or -1 if the
// program could not be started or was ended by a signal.
int run(const std::vector<std::string>& args, std::string* out = nullptr) {
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The write end has to be closed here before reading, or read would never report the end of
    // the output.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    int status = 0;
    // Waiting comes after the reading, so a child with more output than a pipe holds can write it
    // all and end.
    waitpid(pid, &status, 0);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST_F(Registry, TypedValuesRoundTrip) {
    Handle k{create(HKEY_LOCAL_MACHINE, u"Software\\Types")};
    const DWORD dw = 0xA1B2C3D4;
    Bytes dword(4);
    std::memcpy(dword.data(), &dw, 4);
    // The string list needs its explicit length of 9, because it contains zeros: 3 + 1 for one, 3
    // + 1 for two, and the zero that ends the list.
    struct Case {
        const char16_t* name;
        DWORD type;
        Bytes data;
    } cases[] = {
        {u"sz", REG_SZ, wide_bytes(std::u16string(u"h\u00e9llo") + u'\0')},
        {u"expand", REG_EXPAND_SZ, wide_bytes(std::u16string(u"%HOME%\\x") + u'\0')},
        {u"dword", REG_DWORD, dword},
        {u"binary", REG_BINARY, Bytes{0, 1, 0xFF, 0, 7}},
        {u"empty binary", REG_BINARY, Bytes{}},
        {u"multi", REG_MULTI_SZ, wide_bytes(std::u16string(u"one\0two\0\0", 9))},
    };
    // All values are stored before the first is read, so a value that overwrote another would be
    // noticed.
    for (const auto& c : cases) set(k.h, c.name, c.type, c.data);
    for (const auto& c : cases) {
        auto [type, data] = query(k.h, c.name);
        EXPECT_EQ(type, c.type) << core::to_utf8(c.name);
        EXPECT_EQ(data, c.data) << core::to_utf8(c.name);
    }
    // A DWORD must be four bytes; an unknown type is refused.
    EXPECT_EQ(RegSetValueExW(k.h, u"bad", 0, REG_DWORD, dword.data(), 3), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegSetValueExW(k.h, u"bad", 0, 99, dword.data(), 4), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, StringsStoredWithoutTerminatorGainOneOnQuery) {
    Handle k{create(HKEY_CURRENT_USER, u"Software\\Bare")};
    set(k.h, u"sz", REG_SZ, wide_bytes(u"abc"));
    set(k.h, u"multi", REG_MULTI_SZ, wide_bytes(std::u16string(u"a\0b", 3)));
    // The text of 3 units comes back with 4. The list was stored as a, 0, b and needs two zeros,
    // one to end b and one to end the list, which makes 5.
    EXPECT_EQ(query(k.h, u"sz").second, wide_bytes(std::u16string(u"abc\0", 4)));
    EXPECT_EQ(query(k.h, u"multi").second, wide_bytes(std::u16string(u"a\0b\0\0", 5)));
}

TEST_F(Registry, ShortBufferGivesMoreDataWithTheNeededSize) {
    Handle k{create(HKEY_LOCAL_MACHINE, u"Software\\Sizes")};
    // An empty value name means the default value of the key, and the queries below reach it by a
    // null name as well as by an empty one.
    ASSERT_EQ(win::reg_set_string(HKEY_LOCAL_MACHINE, u"Software\\Sizes", u"", u"twelve chars"), ERROR_SUCCESS);
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExW(k.h, nullptr, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 26u);  // 12 characters and the terminator
    BYTE buf[64];
    // One byte less than needed. The call puts the needed 26 into the same variable, so a caller
    // can enlarge its buffer and ask again.
    DWORD small = 25;
    EXPECT_EQ(RegQueryValueExW(k.h, u"", nullptr, &type, buf, &small), ERROR_MORE_DATA);
    EXPECT_EQ(small, 26u);
    DWORD exact = 26;
    EXPECT_EQ(RegQueryValueExW(k.h, u"", nullptr, nullptr, buf, &exact), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buf)), u"twelve chars");
    // With a buffer but no size the call cannot know how much room there is, so this is a bad
    // parameter and not a short buffer.
    EXPECT_EQ(RegQueryValueExW(k.h, u"", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
    Handle k{create(HKEY_LOCAL_MACHINE, u"Software\\MixedCase\\Inner")};
    set(k.h, u"ValueName", REG_BINARY, Bytes{1});
    set(k.h, u"VALUENAME", REG_BINARY, Bytes{2});  // the same value
    Handle again;
    ASSERT_EQ(open(HKEY_LOCAL_MACHINE, u"SOFTWARE\\mixedcase\\INNER", &again.h), ERROR_SUCCESS);
    EXPECT_EQ(query(again.h, u"valuename").second, Bytes{2});
    // Both sets went to one value: it is counted once, has the data of the second set and keeps
    // the spelling of the first.
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(again.h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, 1u);
    char16_t name[32];
    DWORD cch = 32;
    ASSERT_EQ(RegEnumValueW(again.h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::u16string(name), u"ValueName");
    // The disposition tells a key that was found from one that was made, so it shows that the
    // other spelling did not create a second key.
    DWORD disp = 0;
    Handle same;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"software\\MIXEDCASE", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &same.h, &disp),
              ERROR_SUCCESS);
    EXPECT_EQ(disp, DWORD(REG_OPENED_EXISTING_KEY));
}

TEST_F(Registry, MissingKeysAndValuesAreFileNotFound) {
    // Starts as something other than null, so that the check below proves a failed open clears it.
    HKEY h = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, u"Software\\Nowhere", &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(open(HKEY_CLASSES_ROOT, u"Nothing.Here", &h), ERROR_FILE_NOT_FOUND);
    Handle k{create(HKEY_LOCAL_MACHINE, u"Software\\Here")};
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(k.h, u"absent", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The key exists but its default value was never set. That counts as missing too and is not
    // answered as an empty string.
    EXPECT_EQ(RegQueryValueExW(k.h, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteValueW(k.h, u"absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Here\\Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Absent"), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(win::reg_get_string(HKEY_LOCAL_MACHINE, u"Software\\Here", u"absent"));
}

TEST_F(Registry, DeleteRules) {
    // These handles stay open across the deletes below, so that they can be tried once their keys
    // are gone.
    Handle a{create(HKEY_LOCAL_MACHINE, u"Software\\Tree\\A\\Deep")};
    Handle b{create(HKEY_LOCAL_MACHINE, u"Software\\Tree\\B")};
    set(b.h, u"v", REG_BINARY, Bytes{1});
    // A key with subkeys is not deleted by the plain call; the hive roots never.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u""), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\A"), ERROR_SUCCESS);
    EXPECT_FALSE(win::reg_key_exists(HKEY_LOCAL_MACHINE, u"Software\\Tree\\A"));
    // An open handle to a deleted key answers ERROR_KEY_DELETED.
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(a.h, nullptr, nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegSetValueExW(a.h, u"x", 0, REG_BINARY, nullptr, 0), ERROR_KEY_DELETED);
    HKEY sub = nullptr;
    EXPECT_EQ(RegCreateKeyExW(a.h, u"Child", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_KEY_DELETED);
    // A leaf goes with its values; the tree call with no subkey empties a key.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, u"Software\\Tree\\B"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(b.h, u"v", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    // With a null subkey the tree call works on the key of the handle itself, so Tree is opened
    // directly. It gets a subkey and a value, to show that both go while the key stays.
    Handle t{create(HKEY_LOCAL_MACHINE, u"Software\\Tree\\C\\D")};
    Handle tree;
    ASSERT_EQ(open(HKEY_LOCAL_MACHINE, u"Software\\Tree", &tree.h), ERROR_SUCCESS);
    set(tree.h, u"own", REG_BINARY, Bytes{1});
    EXPECT_EQ(RegDeleteTreeW(tree.h, nullptr), ERROR_SUCCESS);
    // The start value 9 makes sure that the zeros checked below were written by the call.
    DWORD keys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(tree.h, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(keys, 0u);
    EXPECT_EQ(values, 0u);
    EXPECT_TRUE(win::reg_key_exists(HKEY_LOCAL_MACHINE, u"Software\\Tree"));
    // The helper treats an empty path as a bad parameter, so it never reaches the root of the
    // hive.
    EXPECT_EQ(win::reg_delete_tree(HKEY_LOCAL_MACHINE, u""), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, EnumerationAndKeyInfo) {
    Handle k{create(HKEY_CURRENT_USER, u"Software\\Enum")};
    // Each Handle is a temporary, so the subkey is closed at once. beta is made before Alpha, so
    // the expected name order is not the order of creation.
    for (const char16_t* n : {u"beta", u"Alpha", u"gamma-long-name"}) Handle{create(k.h, n)};
    set(k.h, u"", REG_SZ, wide_bytes(std::u16string(u"def\0", 4)));
    set(k.h, u"Zed", REG_BINARY, Bytes(40, 1));
    std::vector<std::u16string> names;
    char16_t buf[64];
    DWORD i = 0;
    for (;; ++i) {
        // cch is the room on the way in and the length without terminator on the way out, so it
        // has to be reset for each key. Otherwise a short name would leave too little room for a
        // longer one after it.
        DWORD cch = 64;
        LONG rc = RegEnumKeyExW(k.h, i, buf, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(rc, ERROR_SUCCESS);
        EXPECT_EQ(cch, std::u16string(buf).size());
        names.emplace_back(buf);
    }
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Alpha", u"beta", u"gamma-long-name"}));
    // gamma-long-name has 15 characters. On failure the answer is 16, as it counts the terminator,
    // while a successful call answers 15.
    DWORD cch = 5;
    EXPECT_EQ(RegEnumKeyExW(k.h, 2, buf, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(cch, 16u);

    // Values: the default value (empty name) first, data sizes as in a query.
    DWORD type = 0, size = 0;
    cch = 64;
    // A size pointer without a buffer asks for the size alone: def and its terminator are 4 units,
    // so 8 bytes. The name length is 0, since this is the default value.
    ASSERT_EQ(RegEnumValueW(k.h, 0, buf, &cch, nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(cch, 0u);
    EXPECT_EQ(type, DWORD(REG_SZ));
    EXPECT_EQ(size, 8u);
    BYTE data[16];
    // Zed holds 40 bytes and the buffer 16, so the call fails and answers the size that is needed.
    size = sizeof data;
    cch = 64;
    EXPECT_EQ(RegEnumValueW(k.h, 1, buf, &cch, nullptr, &type, data, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 40u);
    cch = 64;
    EXPECT_EQ(RegEnumValueW(k.h, 2, buf, &cch, nullptr, &type, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

    DWORD keys = 0, max_key = 0, values = 0, max_name = 0, max_value = 0;
    FILETIME ft{};
    ASSERT_EQ(RegQueryInfoKeyW(k.h, nullptr, nullptr, nullptr, &keys, &max_key, nullptr, &values, &max_name, &max_value,
                               nullptr, &ft),
              ERROR_SUCCESS);
    EXPECT_EQ(keys, 3u);
    // The longest names are counted in characters without a terminator: 15 for gamma-long-name and
    // 3 for Zed. The largest value is in bytes, the 40 of Zed.
    EXPECT_EQ(max_key, 15u);
    EXPECT_EQ(values, 2u);
    EXPECT_EQ(max_name, 3u);
    EXPECT_EQ(max_value, 40u);
    // A FILETIME counts steps of 100 ns since 1601, so the high half of a present-day time is not
    // 0. A zero would mean that no write time was filled in.
    EXPECT_NE(ft.dwHighDateTime, 0u);
}

TEST_F(Registry, HandleRules) {
    // Closing a predefined root answers success and leaves it usable, as the calls after it show.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(HKEY_CLASSES_ROOT), ERROR_SUCCESS);
    // A root opens even before anything was written under it.
    HKEY root = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u"", 0, KEY_READ, &root), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(root), ERROR_SUCCESS);
    HKEY k = create(HKEY_LOCAL_MACHINE, u"Software\\Handles");
    EXPECT_EQ(RegCloseKey(k), ERROR_SUCCESS);
    // A closed key is known to be closed. k keeps its stale value on purpose and is used again by
    // the set at the end of this test.
    EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
    int not_a_key = 0;
    // An address that no call ever answered as a key has to give an error code, like a closed key
    // does.
    HKEY bogus = reinterpret_cast<HKEY>(&not_a_key);
    DWORD size = 0;
    HKEY out = nullptr;
    EXPECT_EQ(RegQueryValueExW(bogus, nullptr, nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyExW(nullptr, u"Software", 0, KEY_READ, &out), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegSetValueExW(k, u"x", 0, REG_BINARY, nullptr, 0), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, ClassesRootIsMachineSoftwareClassesAndUserHiveIsSeparate) {
    // Written below one root and read below the other in lower case, so the two names must lead to
    // the same key in the machine's hive.
    ASSERT_EQ(win::reg_set_string(HKEY_CLASSES_ROOT, u"My.ProgID\\CLSID", u"", u"{X}"), ERROR_SUCCESS);
    EXPECT_EQ(win::reg_get_string(HKEY_LOCAL_MACHINE, u"Software\\Classes\\my.progid\\clsid", u""), u"{X}");
    ASSERT_EQ(win::reg_set_dword(HKEY_CURRENT_USER, u"Software\\Only", u"n", 7), ERROR_SUCCESS);
    EXPECT_EQ(win::reg_get_dword(HKEY_CURRENT_USER, u"Software\\Only", u"n"), 7u);
    EXPECT_FALSE(win::reg_key_exists(HKEY_LOCAL_MACHINE, u"Software\\Only"));
    EXPECT_TRUE(std::filesystem::exists(site() / "registry" / "machine.db"));
    EXPECT_TRUE(std::filesystem::exists(win::reg_user_hive_path()));
}

TEST_F(Registry, NarrowHelpers) {
    const std::u16string path = u"Software\\Helpers";
    // Stored as REG_EXPAND_SZ, to show that reg_get_string accepts this type as well as REG_SZ.
    ASSERT_EQ(win::reg_set_string(HKEY_LOCAL_MACHINE, path, u"s", u"text", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(win::reg_set_multi_string(HKEY_LOCAL_MACHINE, path, u"m", {u"a", u"bc"}), ERROR_SUCCESS);
    // The largest DWORD has to come back as a value, so it cannot double as the sign for a missing
    // one.
    ASSERT_EQ(win::reg_set_dword(HKEY_LOCAL_MACHINE, path, u"d", 0xFFFFFFFF), ERROR_SUCCESS);
    EXPECT_EQ(win::reg_get_string(HKEY_LOCAL_MACHINE, path, u"S"), u"text");
    EXPECT_EQ(win::reg_get_multi_string(HKEY_LOCAL_MACHINE, path, u"m"), (std::vector<std::u16string>{u"a", u"bc"}));
    EXPECT_EQ(win::reg_get_dword(HKEY_LOCAL_MACHINE, path, u"d"), 0xFFFFFFFFu);
    // Another type is no answer.
    EXPECT_FALSE(win::reg_get_dword(HKEY_LOCAL_MACHINE, path, u"s"));
    EXPECT_FALSE(win::reg_get_string(HKEY_LOCAL_MACHINE, path, u"d"));
    // In a string list an empty entry looks like the end of the list, so it could not be read
    // back.
    EXPECT_EQ(win::reg_set_multi_string(HKEY_LOCAL_MACHINE, path, u"m", {u""}), ERROR_INVALID_PARAMETER);
}

TEST_F(Registry, ValuesPersistAcrossProcesses) {
    ASSERT_EQ(win::reg_set_string(HKEY_LOCAL_MACHINE, u"Software\\Shared", u"from parent", u"p\u00e4rent"),
              ERROR_SUCCESS);
    std::string out;
    // The helper is a process of its own, so what it prints must have come from the store and not
    // from memory here. It writes UTF-8, and the value name is found in capitals too.
    ASSERT_EQ(run({REGISTRY_HELPER, "get", "Software\\Shared", "FROM PARENT"}, &out), 0);
    EXPECT_EQ(out, "p\xc3\xa4rent");
    ASSERT_EQ(run({REGISTRY_HELPER, "set", "Software\\Shared", "from child", "child"}), 0);
    EXPECT_EQ(win::reg_get_string(HKEY_LOCAL_MACHINE, u"Software\\Shared", u"from child"), u"child");
    // The helper tells an absent value apart by exit code 2.
    EXPECT_EQ(run({REGISTRY_HELPER, "get", "Software\\Shared", "absent"}), 2);
}

// Four helpers and this process write 60 values each into one key, which makes 300. The names
// differ by prefix, so no writer replaces a value of another, and a lower count means that a write
// was lost.
TEST_F(Registry, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 4, kEach = 60;
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        // These strings have to live only until posix_spawn returns, as the child then has its own
        // copy of the arguments.
        std::string count = std::to_string(kEach), prefix = "w" + std::to_string(w);
        char* argv[] = {const_cast<char*>(REGISTRY_HELPER), const_cast<char*>("write"), count.data(), prefix.data(),
                        nullptr};
        pid_t pid;
        ASSERT_EQ(posix_spawn(&pid, REGISTRY_HELPER, nullptr, nullptr, argv, environ), 0);
        pids.push_back(pid);
    }
    // This process writes at the same time.
    for (int i = 0; i < kEach; ++i)
        ASSERT_EQ(win::reg_set_dword(HKEY_CURRENT_USER, u"Software\\Tlvd\\Concurrent",
                                     core::to_utf16("parent-" + std::to_string(i)), DWORD(i)),
                  ERROR_SUCCESS);
    // The values are counted only after the helpers have ended, so that their last writes are in.
    for (pid_t pid : pids) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    Handle k;
    ASSERT_EQ(open(HKEY_CURRENT_USER, u"Software\\Tlvd\\Concurrent", &k.h), ERROR_SUCCESS);
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(k.h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &values, nullptr, nullptr,
                               nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(values, DWORD((kWriters + 1) * kEach));
    // Besides the count, the last value of each helper is looked at: w0-59 to w3-59 must hold 59.
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(win::reg_get_dword(HKEY_CURRENT_USER, u"Software\\Tlvd\\Concurrent",
                                     core::to_utf16("w" + std::to_string(w) + "-" + std::to_string(kEach - 1))),
                  DWORD(kEach - 1));
}

namespace {

// Binary and whole, because the result is used to compare a hive byte for byte before and after
// the calls.
std::string read_file(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The ASSERT macros need a function that returns void. A failure leaves this function but not its
// caller, so the test goes on with whatever the file then holds.
void make_sqlite(const std::filesystem::path& p, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// The columns of a hive without its keys and constraints, then rows.
void make_loose_hive(const std::filesystem::path& p, const std::string& rows) {
    // Without a primary key SQLite lets the id column hold a number twice, NULL or text. That is
    // how the cases below get rows that a constraint would turn away.
    make_sqlite(p, ("CREATE TABLE meta(name, value); INSERT INTO meta VALUES('format','tlvd-registry-1');"
                    "CREATE TABLE keys(id INTEGER, parent INTEGER, name TEXT NOT NULL, name_folded TEXT NOT NULL,"
                    " written INTEGER NOT NULL DEFAULT 0);"
                    "CREATE TABLE key_values(key_id INTEGER, name TEXT, name_folded TEXT, type INTEGER, data BLOB);"
                    "INSERT INTO keys VALUES(1, NULL, '', '', 0);" + rows)
                       .c_str());
}

// A hive the registry made in another process (so that this one opens it
// afresh): keys 1 (the root), 2 Software, 3 A and 4 B below each other, a
// value on B; then changed by sql.
void edit_made_hive(const std::filesystem::path& p, const std::string& sql) {
    // The tool creates the keys along the path from the top down, which gives the ids that the sql
    // of the callers relies on.
    ASSERT_EQ(run({TLVDREG, "set", "HKLM\\Software\\A\\B", "v", "dword", "1"}), 0);
    // Switching to the DELETE journal folds any write-ahead log back into the main file, so that
    // this one file holds the whole hive when its bytes are compared.
    make_sqlite(p, ("PRAGMA journal_mode=DELETE;" + sql).c_str());
}

}  // namespace

TEST_F(Registry, DamagedStoreGivesAClearErrorOnEveryCallAndIsNotOverwritten) {
    // ERROR_BADDB stands for a file that is no database at all. ERROR_REGISTRY_CORRUPT stands for
    // one that SQLite can open but whose schema, keys or pages do not hold together.
    struct Case {
        const char* what;
        LONG code;
        // A plain function pointer, so the lambdas below cannot capture anything and get the
        // hive's path as their argument.
        void (*make)(const std::filesystem::path&);
    } cases[] = {
        {"not a database", ERROR_BADDB,
         [](const std::filesystem::path& p) {
             std::ofstream(p, std::ios::binary) << std::string(4096, 'x') << "this is no store";
         }},
        {"another schema", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) { make_sqlite(p, "CREATE TABLE t(a); INSERT INTO t VALUES(1);"); }},
        {"another format", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             // The tables and the root key are there, and the format text ends in 0 where the
             // hives above have 1, so the refusal has to come from the format.
             make_sqlite(p, "CREATE TABLE meta(name, value); INSERT INTO meta VALUES('format','tlvd-registry-0');"
                            "CREATE TABLE keys(id, parent, name, name_folded, written);"
                            "INSERT INTO keys VALUES(1, NULL, '', '', 0);"
                            "CREATE TABLE key_values(key_id, name, name_folded, type, data);");
         }},
        {"no root key", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             // The format is the expected one, but keys is empty, so there is no row to start
             // from.
             make_sqlite(p, "CREATE TABLE meta(name, value); INSERT INTO meta VALUES('format','tlvd-registry-1');"
                            "CREATE TABLE keys(id, parent, name, name_folded, written);"
                            "CREATE TABLE key_values(key_id, name, name_folded, type, data);");
         }},
        {"keys table without its columns", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             make_sqlite(p, "CREATE TABLE meta(name, value); INSERT INTO meta VALUES('format','tlvd-registry-1');"
                            "CREATE TABLE keys(id); CREATE TABLE key_values(key_id);");
         }},
        {"duplicate ids making a loop", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             // Id 2 is given both to Software and to B. A has parent 2 and B has parent 3, so a
             // walk down by id would go 2, 3, 2, 3 and never end.
             make_loose_hive(p, "INSERT INTO keys VALUES(2, 1, 'Software', 'software', 0), (3, 2, 'A', 'a', 0),"
                                " (2, 3, 'B', 'b', 0);");
         }},
        {"duplicate ids", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             // No loop this time, just two children of the root with the same id, so the subkeys
             // of 2 would belong to both.
             make_loose_hive(p, "INSERT INTO keys VALUES(2, 1, 'Software', 'software', 0), (2, 1, 'Other', 'other', 0);");
         }},
        {"a NULL id", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             make_loose_hive(p, "INSERT INTO keys VALUES(NULL, 1, 'Software', 'software', 0);");
         }},
        {"a text id", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             // SQLite turns text into a number in an INTEGER column only if it looks like one, so
             // this id stays text.
             make_loose_hive(p, "INSERT INTO keys VALUES('two', 1, 'Software', 'software', 0);");
         }},
        {"keys in a loop away from the root", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) { edit_made_hive(p, "UPDATE keys SET parent = 4 WHERE id = 3;"); }},
        {"a key whose parent is gone", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) { edit_made_hive(p, "UPDATE keys SET parent = 99 WHERE id = 4;"); }},
        {"no unique child names", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) { edit_made_hive(p, "DROP INDEX keys_child;"); }},
        {"an added trigger", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             // A trigger would run within the registry's own writes: this one would empty
             // key_values whenever a key is added. The hive has to be refused for the trigger
             // alone, as its rows are in order.
             edit_made_hive(p, "CREATE TRIGGER wipe AFTER INSERT ON keys BEGIN DELETE FROM key_values; END;");
         }},
        {"a damaged page of values", ERROR_REGISTRY_CORRUPT,
         [](const std::filesystem::path& p) {
             // The open reads no value, so only a check of every page finds it.
             edit_made_hive(p, "");
             // Asks SQLite for the root page of key_values and for the page size, so that the
             // damage can be put on exactly that page.
             sqlite3* db = nullptr;
             sqlite3_stmt* st = nullptr;
             ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
             ASSERT_EQ(sqlite3_prepare_v2(db,
                                          "SELECT rootpage, (SELECT page_size FROM pragma_page_size) FROM sqlite_master"
                                          " WHERE name = 'key_values'",
                                          -1, &st, nullptr),
                       SQLITE_OK);
             ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
             const int64_t page = sqlite3_column_int64(st, 0), size = sqlite3_column_int64(st, 1);
             // The statement has to be finalized first, since sqlite3_close refuses to close a
             // connection that still has one.
             sqlite3_finalize(st);
             sqlite3_close(db);
             // Page 1 carries the file header and the schema, and overwriting it would make a
             // different kind of damage.
             ASSERT_GT(page, 1);
             std::fstream f(p, std::ios::in | std::ios::out | std::ios::binary);
             // Pages are numbered from 1, so page 5 of a file with 4096-byte pages starts at 4 *
             // 4096 = 16384. The stream is closed when the lambda returns, before the file is read
             // for comparison.
             f.seekp((page - 1) * size);
             f << std::string(size_t(size), '\xff');
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new site for each case, made before c.make runs, because the tool started in there has
        // to write its hive into this folder.
        tlvd::testing::ScopedSite fresh;
        const auto hive = fresh.path() / "registry" / "machine.db";
        std::filesystem::create_directories(hive.parent_path());
        c.make(hive);
        // Taken after the damage was done. The comparison at the end then covers the calls in this
        // process and the run of the tool.
        const std::string before = read_file(hive);
        HKEY h = nullptr;
        DWORD size = 0;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, KEY_READ, &h), c.code);
        EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, u"Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  c.code);
        EXPECT_EQ(RegSetValueExW(HKEY_CLASSES_ROOT, u"x", 0, REG_BINARY, nullptr, 0), c.code);
        EXPECT_EQ(RegQueryValueExW(HKEY_LOCAL_MACHINE, u"x", nullptr, nullptr, nullptr, &size), c.code);
        EXPECT_EQ(RegDeleteTreeW(HKEY_LOCAL_MACHINE, u"Software"), c.code);
        EXPECT_EQ(h, nullptr);
        std::string out;
        // The tool opens the hive in a process of its own and has to turn the error into exit code
        // 1 and a message, without printing part of the hive first.
        EXPECT_EQ(run({TLVDREG, "dump", "HKLM"}, &out), 1) << out;
        EXPECT_EQ(out.rfind("tlvdreg: HKLM: the registry store is ", 0), 0u) << out;
        EXPECT_EQ(read_file(hive), before);
        // The other hive is unaffected.
        EXPECT_EQ(win::reg_set_dword(HKEY_CURRENT_USER, u"Software\\Ok", u"v", 1), ERROR_SUCCESS);
    }
}

TEST_F(Registry, ToolSetsAndDumpsValues) {
    const std::string key = "HKLM\\Software\\Tool";
    // The sets cover the types the tool can write, and @ names the default value. The last one
    // goes to a subkey, which the dump and the delete below need.
    const std::vector<std::vector<std::string>> sets = {
        {"set", key, "@", "sz", "default \"text\""},
        {"set", key, "Path", "expand_sz", "%HOME%\\bin"},
        {"set", key, "Count", "dword", "0x10"},
        {"set", key, "Blob", "binary", "00,ff,1A"},
        {"set", key, "List", "multi_sz", "one", "two"},
        {"set", key + "\\Sub", "Inner", "dword", "7"},
    };
    // args is a copy, so the path of the tool can be put in front of it.
    for (auto args : sets) {
        args.insert(args.begin(), TLVDREG);
        std::string out;
        ASSERT_EQ(run(args, &out), 0) << out;
    }
    std::string out;
    ASSERT_EQ(run({TLVDREG, "dump", "hklm\\software\\tool"}, &out), 0) << out;
    // The header repeats the path as it was typed, with the root in capitals, while Sub comes in
    // its stored spelling. The default value is first and the others follow in name order, not in
    // the order they were set. Quotes and backslashes in text are escaped, and 0x10 is shown in
    // hex and as 16.
    EXPECT_EQ(out,
              "[HKLM\\software\\tool]\n"
              "@ = REG_SZ \"default \\\"text\\\"\"\n"
              "\"Blob\" = REG_BINARY 00 ff 1a\n"
              "\"Count\" = REG_DWORD 0x00000010 (16)\n"
              "\"List\" = REG_MULTI_SZ \"one\" \"two\"\n"
              "\"Path\" = REG_EXPAND_SZ \"%HOME%\\\\bin\"\n"
              "\n"
              "[HKLM\\software\\tool\\Sub]\n"
              "\"Inner\" = REG_DWORD 0x00000007 (7)\n"
              "\n");
    // What the tool wrote is what the API reads in this process.
    EXPECT_EQ(win::reg_get_dword(HKEY_LOCAL_MACHINE, u"Software\\Tool", u"count"), 16u);
    EXPECT_EQ(win::reg_get_string(HKEY_LOCAL_MACHINE, u"Software\\Tool", u""), u"default \"text\"");

    ASSERT_EQ(run({TLVDREG, "delete-value", key, "Count"}), 0);
    EXPECT_FALSE(win::reg_get_dword(HKEY_LOCAL_MACHINE, u"Software\\Tool", u"Count"));
    // The key still has Sub below it, so the plain delete fails, and its message has to point to
    // the option that removes a whole tree.
    EXPECT_EQ(run({TLVDREG, "delete-key", key}, &out), 1);
    EXPECT_NE(out.find("--tree"), std::string::npos) << out;
    ASSERT_EQ(run({TLVDREG, "delete-key", key, "--tree"}), 0);
    EXPECT_FALSE(win::reg_key_exists(HKEY_LOCAL_MACHINE, u"Software\\Tool"));
}

TEST_F(Registry, ToolDumpsEveryKeyDepthFirstInNameOrder) {
    for (const char16_t* path : {u"Software\\Order\\b", u"Software\\Order\\A\\y\\deep", u"Software\\Order\\A\\X"})
        Handle{create(HKEY_LOCAL_MACHINE, path)};
    std::string out;
    ASSERT_EQ(run({TLVDREG, "dump", "HKLM\\Software\\Order"}, &out), 0) << out;
    std::string headers;
    // Collects the bracketed headers and skips the rest. No values are set in this test, so a
    // bracket can only belong to a header, and ++at moves the search past the one just taken.
    for (size_t at = 0; (at = out.find('[', at)) != std::string::npos; ++at)
        headers += out.substr(at, out.find(']', at) - at + 1) + " ";
    // deep follows its parent y and comes before b, so the tree below one key is listed in full
    // before the next key beside it.
    EXPECT_EQ(headers,
              "[HKLM\\Software\\Order] [HKLM\\Software\\Order\\A] [HKLM\\Software\\Order\\A\\X] "
              "[HKLM\\Software\\Order\\A\\y] [HKLM\\Software\\Order\\A\\y\\deep] [HKLM\\Software\\Order\\b] ");
}

TEST_F(Registry, ToolRefusesBadInputWithAMessage) {
    // The first case gives no arguments at all. Among the data, 12x has a stray character,
    // 0x100000000 is one more than a DWORD can hold, and abc has an odd number of hex digits.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"frobnicate"},
        {"dump", "HKXX\\Software"},
        {"dump", "HKLM\\Software\\Missing"},
        {"set", "HKLM\\Software\\T", "v", "dword", "12x"},
        {"set", "HKLM\\Software\\T", "v", "dword", "0x100000000"},
        {"set", "HKLM\\Software\\T", "v", "binary", "abc"},
        {"set", "HKLM\\Software\\T", "v", "qword", "1"},
        {"delete-value", "HKLM\\Software", "absent"},
        {"delete-key", "HKLM"},
    };
    for (auto args : bad) {
        args.insert(args.begin(), TLVDREG);
        std::string out;
        EXPECT_EQ(run(args, &out), 1) << args.size();
        EXPECT_EQ(out.rfind("tlvdreg: ", 0), 0u) << out;
    }
    // The sets above failed on their data, and they must not have left an empty key behind either.
    EXPECT_FALSE(win::reg_key_exists(HKEY_LOCAL_MACHINE, u"Software\\T"));
    std::string help;
    EXPECT_EQ(run({TLVDREG, "--help"}, &help), 0);
    EXPECT_NE(help.find("usage: tlvdreg"), std::string::npos);
}

// A hive that someone else may have written names modules nobody should
// load: it is refused, with a message that says why.
TEST_F(Registry, AHiveOthersControlIsRefused) {
    const auto hive = site() / "registry" / "machine.db";
    // spoil and restore work as a pair, so that each case starts from a hive in good order and
    // shows one reason at a time. They are std::function because they capture the path.
    struct Case {
        const char* label;
        bool needs_root;
        std::function<void()> spoil, restore;
        const char* reason;
    } cases[] = {
        {"writable by others", false, [&] { ASSERT_EQ(::chmod(hive.c_str(), 0666), 0); },
         [&] { ASSERT_EQ(::chmod(hive.c_str(), 0600), 0); }, "others may write it (mode 0666)"},
        {"another owner", true, [&] { ASSERT_EQ(::chown(hive.c_str(), 65534, 65534), 0); },
         [&] { ASSERT_EQ(::chown(hive.c_str(), ::geteuid(), ::getegid()), 0); }, "belongs to user 65534"},
        {"its folder writable by others", false, [&] { ASSERT_EQ(::chmod(hive.parent_path().c_str(), 0777), 0); },
         [&] { ASSERT_EQ(::chmod(hive.parent_path().c_str(), 0700), 0); }, "mode 0777"},
    };
    // Creates the hive file before the first spoil needs it, and stays open while the cases run.
    Handle made{create(HKEY_LOCAL_MACHINE, u"Software\\Trusted")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.needs_root && ::geteuid() != 0) continue;
        c.spoil();
        HKEY h = nullptr;
        ::testing::internal::CaptureStderr();
        // The call itself answers just a code. The reason goes to standard error, which is
        // captured around this one call.
        const LONG rc = open(HKEY_LOCAL_MACHINE, u"Software\\Trusted", &h);
        const std::string said = ::testing::internal::GetCapturedStderr();
        // A second process meets it from the start.
        std::string out;
        const int helper = run({REGISTRY_HELPER, "get", "HKLM\\Software\\Trusted", ""}, &out);
        // Both processes have had their try by now, and the hive is put back before their results
        // are checked.
        c.restore();
        EXPECT_EQ(rc, ERROR_ACCESS_DENIED);
        EXPECT_EQ(h, nullptr);
        EXPECT_NE(helper, 0);
        // Both messages must name the hive's file and the reason, whether the process had the hive
        // in use before or met it for the first time.
        for (const std::string& text : {said, out}) {
            EXPECT_NE(text.find("the registry hive " + hive.string() + " is refused"), std::string::npos) << text;
            EXPECT_NE(text.find(c.reason), std::string::npos) << text;
        }
    }
    HKEY h = nullptr;
    // The same process can open the key once the modes and the owner are back, so a refusal is not
    // remembered.
    EXPECT_EQ(open(HKEY_LOCAL_MACHINE, u"Software\\Trusted", &h), ERROR_SUCCESS);
    if (h) RegCloseKey(h);
}
