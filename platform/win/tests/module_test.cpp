/*
 * Loads and frees a real shared object, whose path comes from the macro TEST_MODULE, through the
 * Win32 module calls. The tests and the module talk through the environment: the fixture names a
 * log file in one variable, attaches and detaches show up there as lines with the handle, and
 * events() reads them back. A second variable makes the module refuse its attach. A module still
 * loaded is not attached again, so a test has to match its loads with frees or the log of the next
 * one would lack its attach line.
 */
#include "win/module.h"
#include "core/utf.h"

#include "site_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The W calls take UTF-16, while TEST_MODULE is narrow. The object also has to stay static,
// because a test below uses its address as one that lies inside the program.
const std::u16string kModule = core::to_utf16(TEST_MODULE);

// The result is compared as text with the handle in the module's log lines, so the format must
// stay %p. 32 bytes hold the 0x prefix and the 16 digits of a 64-bit pointer.
std::string hex(const void* p) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%p", p);
    return buf;
}

// The two variables belong to the whole process, so they are set up before a test and removed
// after it. A refusal left over from one test would make the loads of the next one fail.
class Modules : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        log_ = site() / "module-events.log";
        setenv("TLVD_TEST_MODULE_LOG", log_.c_str(), 1);
        unsetenv("TLVD_TEST_MODULE_REFUSE");
    }
    void TearDown() override {
        unsetenv("TLVD_TEST_MODULE_LOG");
        unsetenv("TLVD_TEST_MODULE_REFUSE");
    }
    // Reads the log from its start on each call, so a test can look again after a further load or
    // free. A log that does not exist gives an empty vector, which is how tests see that nothing
    // was attached.
    std::vector<std::string> events() const {
        std::ifstream f(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(f, line);) out.push_back(line);
        return out;
    }
    std::filesystem::path log_;
};

}  // namespace

TEST_F(Modules, AttachOnFirstLoadDetachOnLastFree) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr) << win::module_load_error();
    const std::string attach = "attach " + hex(h), detach = "detach " + hex(h);
    EXPECT_EQ(events(), std::vector<std::string>{attach});
    // The second load answers the same handle and adds no line, as loads are only counted: after
    // two loads the first free changes nothing and the second one writes the detach line.
    HMODULE again = LoadLibraryW(kModule.c_str());
    EXPECT_EQ(again, h);
    EXPECT_TRUE(FreeLibrary(again));
    EXPECT_EQ(events(), std::vector<std::string>{attach}) << "one load is still open";
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(events(), (std::vector<std::string>{attach, detach}));
}

TEST_F(Modules, RefusedAttachFailsTheLoad) {
    // The attach is tried and turned down, then followed by a detach, so the log holds two lines
    // although the load as a whole answers null.
    setenv("TLVD_TEST_MODULE_REFUSE", "1", 1);
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(kModule.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_DLL_INIT_FAILED));
    const auto ev = events();
    ASSERT_EQ(ev.size(), 2u);
    // rfind with position 0 can match only at the start, so this tests a prefix. The handle behind
    // it is unknown, because the failed load gave none.
    EXPECT_EQ(ev[0].rfind("attach ", 0), 0u);
    EXPECT_EQ(ev[1].rfind("detach ", 0), 0u);
    unsetenv("TLVD_TEST_MODULE_REFUSE");
    // A refused load leaves nothing behind that would block a later one of the same path.
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    FreeLibrary(h);
}

TEST_F(Modules, OnlyAbsolutePathsAreLoaded) {
    const std::filesystem::path module(TEST_MODULE);
    const std::string file = module.filename().string();
    const std::filesystem::path junk = site() / "junk.so";
    std::ofstream(junk) << "not a module";
    // The module's own directory as current directory must not help.
    const auto cwd = std::filesystem::current_path();
    // The current folder belongs to the whole process and is put back after the loop. The loop
    // uses EXPECT and not ASSERT, so that a failing case cannot return before that.
    std::filesystem::current_path(module.parent_path());
    // A bare name is not found, while a relative path with a slash is a bad path name. For a
    // module /x/y/m.so the third path is ../y/m.so, which would lead to the file from the current
    // folder /x/y.
    struct Case {
        std::string path;
        DWORD code;
    } cases[] = {
        {file, ERROR_MOD_NOT_FOUND},
        {"./" + file, ERROR_BAD_PATHNAME},
        {"../" + module.parent_path().filename().string() + "/" + file, ERROR_BAD_PATHNAME},
        {"", ERROR_MOD_NOT_FOUND},
        {(site() / "missing.so").string(), ERROR_MOD_NOT_FOUND},
        {site().string(), ERROR_BAD_EXE_FORMAT},
        {junk.string(), ERROR_BAD_EXE_FORMAT},
    };
    for (const auto& c : cases) {
        // Cleared so that the code checked afterwards comes from this call and not from an earlier
        // case.
        SetLastError(0);
        const std::u16string w = core::to_utf16(c.path);
        EXPECT_EQ(LoadLibraryW(w.c_str()), nullptr) << c.path;
        EXPECT_EQ(GetLastError(), c.code) << c.path;
        EXPECT_FALSE(win::module_load_error().empty()) << c.path;
        SetLastError(0);
        EXPECT_EQ(LoadLibraryExW(w.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr) << c.path;
        EXPECT_NE(GetLastError(), 0u) << c.path;
    }
    std::filesystem::current_path(cwd);
    EXPECT_TRUE(events().empty()) << "nothing was attached";
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
}

TEST_F(Modules, ProcAddressesAndInstanceFromAnAddressInside) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    auto instance = reinterpret_cast<HINSTANCE (*)()>(reinterpret_cast<void*>(GetProcAddress(h, "test_module_instance")));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance(), h) << "the module finds its own handle";
    EXPECT_NE(GetProcAddress(h, "DllMain"), nullptr);
    // Missing names, names of the module's dependencies and ordinals are not found.
    for (const char* name : {"no_such_symbol", "malloc", "sqlite3_open"}) {
        // A plain dlsym on a handle also searches the libraries the module depends on, which is
        // why malloc is among the names.
        SetLastError(0);
        EXPECT_EQ(GetProcAddress(h, name), nullptr) << name;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_PROC_NOT_FOUND)) << name;
    }
    // Win32 passes an ordinal as a small number in place of the name pointer, so the value 1 must
    // not be read as a string.
    EXPECT_EQ(GetProcAddress(h, reinterpret_cast<LPCSTR>(1)), nullptr);

    HMODULE from = nullptr;
    // FROM_ADDRESS turns the second argument from a name into an address. UNCHANGED_REFCOUNT adds
    // no load, so these lookups need no FreeLibrary.
    const DWORD flags = GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT;
    ASSERT_TRUE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(&kModule), &from));
    EXPECT_EQ(from, GetModuleHandleW(nullptr)) << "an address in the program";
    // A heap address lies in no module. from still holds the program's handle at this point, so
    // the null check shows that a failed lookup clears it.
    auto heap = std::make_unique<int>(0);
    EXPECT_FALSE(GetModuleHandleExW(flags, reinterpret_cast<LPCWSTR>(heap.get()), &from));
    EXPECT_EQ(from, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MOD_NOT_FOUND));

    // Without UNCHANGED_REFCOUNT the handle counts as one more load.
    ASSERT_TRUE(GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(instance), &from));
    EXPECT_EQ(from, h);
    // Two loads are counted now, one by LoadLibraryW and one by the lookup, so the first free
    // keeps the module and the second detaches it.
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(events().size(), 1u) << "still loaded";
    EXPECT_EQ(GetModuleHandleW(core::to_utf16(std::filesystem::path(TEST_MODULE).filename().string()).c_str()), h);
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_EQ(events().size(), 2u);
}

TEST_F(Modules, FileNames) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    char16_t buf[4096];
    DWORD n = GetModuleFileNameW(h, buf, 4096);
    EXPECT_EQ(std::u16string(buf, n), kModule);
    // A short buffer is filled, truncated and terminated.
    char16_t small[5];
    SetLastError(0);
    // With room for 5 units the call writes 4 characters and the terminator, and answers 5, the
    // size of the buffer. A result equal to the size therefore means a cut name.
    EXPECT_EQ(GetModuleFileNameW(h, small, 5), 5u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::u16string(small), kModule.substr(0, 4));
    FreeLibrary(h);

    n = GetModuleFileNameW(nullptr, buf, 4096);
    ASSERT_GT(n, 0u);
    // /proc/self/exe is the Linux link to the running program, and canonical follows it to the
    // real path.
    EXPECT_EQ(std::filesystem::path(core::to_utf8(std::u16string(buf, n))),
              std::filesystem::canonical("/proc/self/exe"));
    EXPECT_EQ(GetModuleFileNameW(GetModuleHandleW(nullptr), buf, 4096), n);
    int not_a_module = 0;
    // The address of a local variable was never answered by a load, so the calls have to report it
    // as an unknown handle.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(&not_a_module), buf, 4096), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(&not_a_module)));
    EXPECT_TRUE(DisableThreadLibraryCalls(GetModuleHandleW(nullptr)));
    EXPECT_TRUE(FreeLibrary(GetModuleHandleW(nullptr))) << "the program stays loaded";
    EXPECT_EQ(GetModuleFileNameW(nullptr, buf, 4096), n);
}

namespace {

// A copy of src at dir/name, dir made with dir_mode, the copy given file_mode.
std::filesystem::path place(const std::filesystem::path& src, const std::filesystem::path& dir, mode_t dir_mode,
                            mode_t file_mode) {
    // create_directories leaves an existing folder as it is, so the mode is set separately. chmod
    // is also not cut down by the umask.
    std::filesystem::create_directories(dir);
    EXPECT_EQ(::chmod(dir.c_str(), dir_mode), 0);
    const auto to = dir / src.filename();
    std::filesystem::copy_file(src, to, std::filesystem::copy_options::overwrite_existing);
    // copy_file carries over the permissions of the source, so the wanted mode can only be set
    // after the copy.
    EXPECT_EQ(::chmod(to.c_str(), file_mode), 0);
    return to;
}

}  // namespace

// Only a file that nobody but root and the user can have placed is loaded.
TEST_F(Modules, FilesOthersMayHaveChangedAreRefused) {
    // reason is text the load error must contain, which ties a refusal to its cause and not just
    // to ERROR_ACCESS_DENIED. The cases use separate folders, so a mode set for one does not touch
    // another.
    struct Case {
        const char* label;
        const char* source;
        std::filesystem::path dir;
        mode_t dir_mode, file_mode;
        bool give_away, datafile;
        const char* reason;
    } cases[] = {
        {"file of mode 0666", TEST_MODULE, site() / "a", 0700, 0666, false, false, "mode 0666"},
        {"folder of mode 0777", TEST_MODULE, site() / "b", 0777, 0755, false, false, "mode 0777"},
        {"file of another owner", TEST_MODULE, site() / "c", 0700, 0755, true, false, "belongs to user 65534"},
        {"data file of mode 0666", TEST_DATAFILE, site() / "d", 0700, 0666, false, true, "mode 0666"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto path = place(c.source, c.dir, c.dir_mode, c.file_mode);
        if (c.give_away) {
            if (::geteuid() != 0) continue;  // only root gives a file away
            ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
        }
        SetLastError(0);
        const std::u16string w = core::to_utf16(path.string());
        HMODULE h = c.datafile ? LoadLibraryExW(w.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE) : LoadLibraryW(w.c_str());
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        EXPECT_NE(win::module_load_error().find(c.reason), std::string::npos) << win::module_load_error();
        // A module that loads against expectation is freed, so that it does not stay loaded for
        // the tests after this one.
        if (h) FreeLibrary(h);
    }
    EXPECT_TRUE(events().empty()) << "a refused module was attached";
}

// A folder anyone may write but sticky (as /tmp) is allowed above a folder
// of the user's own.
TEST_F(Modules, AFolderOfTheUsersOwnInAStickyFolderLoads) {
    std::filesystem::create_directories(site() / "shared");
    // In a sticky folder an entry can be renamed or removed only by its owner, the owner of the
    // folder or root, so other users cannot replace the folder made below it.
    ASSERT_EQ(::chmod((site() / "shared").c_str(), 01777), 0);
    const auto path = place(TEST_MODULE, site() / "shared" / "own", 0700, 0755);
    HMODULE h = LoadLibraryW(core::to_utf16(path.string()).c_str());
    ASSERT_NE(h, nullptr) << win::module_load_error();
    EXPECT_TRUE(FreeLibrary(h));

    // Directly in the sticky folder it is not.
    const auto loose = place(TEST_MODULE, site() / "shared", 01777, 0755);
    // place gives the shared folder the same mode again, so what differs from the load above is
    // that the module lies in the sticky folder itself.
    EXPECT_EQ(LoadLibraryW(core::to_utf16(loose.string()).c_str()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}
