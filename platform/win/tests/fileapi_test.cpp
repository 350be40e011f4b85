/*
 * Exercises Win32-style file calls on a POSIX host, checking both what each call answers and what
 * it leaves on disk. The fixture turns a host path into backslash UTF-16 text and passes it to
 * CreateFileW or DeleteFileW, while files, links and owners are set up directly through the host.
 * Results are read back the same direct way, so an effect on a link's target shows even when the
 * call reports failure. Failure is told by a return value plus GetLastError, so the code must be
 * read before another call can replace it.
 */
#include "win/fileapi.h"

#include "site_fixture.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FileApi : public tlvd::testing::SiteTest {
protected:
    // The path as a Windows path text, with "\" as separator.
    static std::u16string win_path(const fs::path& p) {
        // Only the separators change: /a/b becomes \a\b, and no drive letter is added.
        std::u16string s = core::to_utf16(p.string());
        for (char16_t& c : s)
            if (c == u'/') c = u'\\';
        return s;
    }
    // Reads through the host's streams instead of ReadFile, so disk checks do not lean on the
    // calls being tested. A file that cannot be opened gives an empty string.
    static std::string contents(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    static HANDLE open(const fs::path& p, DWORD disposition, DWORD access = GENERIC_READ | GENERIC_WRITE) {
        // A successful open hands the caller a handle that it must close.
        return CreateFileW(win_path(p).c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    }
    fs::path file_with(const char* name, const char* text) const {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is returned.
        std::ofstream(site() / name) << text;
        return site() / name;
    }
    fs::path link_to(const char* name, const fs::path& target) const {
        // The target need not exist, which is how a dangling link is made. A name already taken
        // makes this throw.
        fs::create_symlink(target, site() / name);
        return site() / name;
    }
    // Stops at a successful read of 0 bytes or at a failed read. Both look alike to the caller, so
    // tests compare the whole text. With full reads, the 15 bytes of the first test take five
    // reads of 3 and a sixth of 0.
    static std::string read_all(HANDLE h) {
        std::string out;
        char buf[3];  // small, so that reads continue
        DWORD n = 0;
        while (ReadFile(h, buf, sizeof buf, &n, nullptr) && n > 0) out.append(buf, n);
        return out;
    }
};

TEST_F(FileApi, CreatesWritesReadsAndDeletesByWindowsPath) {
    const fs::path p = site() / "notes.txt";
    HANDLE h = open(p, CREATE_NEW, GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    DWORD written = 0;
    // The length is 5 + 2 + 6 + 2 = 15, leaving out the literal's terminating NUL.
    ASSERT_TRUE(WriteFile(h, "first\r\nsecond\r\n", 15, &written, nullptr));
    EXPECT_EQ(written, 15u);
    ASSERT_TRUE(CloseHandle(h));
    struct stat st {};
    ASSERT_EQ(::stat(p.c_str(), &st), 0);
    // The mask drops the file-type bits. The owner gets read permission too, though the handle
    // asked only for writing; the reopening below needs it.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    h = open(p, OPEN_EXISTING, GENERIC_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
    EXPECT_EQ(read_all(h), "first\r\nsecond\r\n");
    // Starts at a value no one-byte read can give, so the 0 below proves that the call stored the
    // count.
    DWORD n = 99;
    char c;
    EXPECT_TRUE(ReadFile(h, &c, 1, &n, nullptr));  // at the end: success with 0 bytes
    EXPECT_EQ(n, 0u);
    ASSERT_TRUE(CloseHandle(h));

    ASSERT_TRUE(DeleteFileW(win_path(p).c_str()));
    EXPECT_FALSE(fs::exists(p));
}

TEST_F(FileApi, CreateNewRefusesAnExistingNameAndNeverFollowsALink) {
    const fs::path file = file_with("existing", "kept");
    const fs::path target = site() / "target";
    const fs::path dangling = link_to("dangling", target);
    const fs::path to_file = link_to("to_file", file);

    // The three names are a plain file, a link to nothing and a link to a file. All must give the
    // same error, because the name itself is taken whatever it points to.
    for (const fs::path& p : {file, dangling, to_file}) {
        SCOPED_TRACE(p.string());
        SetLastError(0);
        EXPECT_EQ(open(p, CREATE_NEW), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_EXISTS));
    }
    // Following the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(contents(file), "kept");
}

TEST_F(FileApi, OpenExistingRefusesALinkAndWhatIsNotARegularFile) {
    const fs::path file = file_with("mine", "secret");
    const fs::path link = link_to("link", file);
    const fs::path folder = site() / "folder";
    fs::create_directory(folder);
    // The link leads to a file that opens under its own name further down, so the refusal comes
    // from the link and not from what it points to.
    for (const fs::path& p : {link, folder}) {
        SCOPED_TRACE(p.string());
        SetLastError(0);
        EXPECT_EQ(open(p, OPEN_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    }
    HANDLE h = open(file, OPEN_EXISTING, GENERIC_READ);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(read_all(h), "secret");
    CloseHandle(h);
}

TEST_F(FileApi, OpenExistingRefusesAFileOfAnotherOwner) {
    if (::geteuid() != 0) GTEST_SKIP() << "changing a file's owner needs root";
    const fs::path file = file_with("theirs", "theirs");
    // Root may read the file whatever its mode, so the refusal below can only come from comparing
    // owners.
    ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    SetLastError(0);
    EXPECT_EQ(open(file, OPEN_EXISTING, GENERIC_READ), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
}

TEST_F(FileApi, CreateAlwaysEmptiesAnExistingFileButNotThroughALink) {
    const fs::path file = file_with("log", "old contents");
    SetLastError(0);
    HANDLE h = open(file, CREATE_ALWAYS, GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // A successful open also reports through the last error: this code tells the caller that the
    // file was already there.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    ASSERT_TRUE(WriteFile(h, "new", 3, nullptr, nullptr));
    CloseHandle(h);
    // Without emptying, writing 3 bytes over the old text would leave "new contents".
    EXPECT_EQ(contents(file), "new");

    // Seeded with the code for the other outcome, so a create that leaves the last error untouched
    // fails the check below.
    SetLastError(ERROR_ALREADY_EXISTS);
    h = open(site() / "fresh", CREATE_ALWAYS, GENERIC_WRITE);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    CloseHandle(h);

    const fs::path link = link_to("to_log", file);
    EXPECT_EQ(open(link, CREATE_ALWAYS, GENERIC_WRITE), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(contents(file), "new");
}

TEST_F(FileApi, FailuresAnswerTheirErrorCodes) {
    // Here the parent folder is missing, while missing_file lacks only its last component. The two
    // must give different error codes.
    const fs::path missing_folder = site() / "nowhere" / "file";
    const fs::path missing_file = site() / "absent";
    auto opened = [](HANDLE h) { return h != INVALID_HANDLE_VALUE; };
    // The last error is reset before each call because neighbouring cases expect the same code,
    // and a leftover one would hide a call that sets none.
    auto run = [&](const char* name, auto call, DWORD error) {
        SCOPED_TRACE(name);
        SetLastError(0);
        EXPECT_FALSE(call());
        EXPECT_EQ(GetLastError(), error);
    };
    run("open missing file", [&] { return opened(open(missing_file, OPEN_EXISTING)); }, ERROR_FILE_NOT_FOUND);
    run("open in missing folder", [&] { return opened(open(missing_folder, OPEN_EXISTING)); },
        ERROR_PATH_NOT_FOUND);
    run("create in missing folder", [&] { return opened(open(missing_folder, CREATE_NEW)); },
        ERROR_PATH_NOT_FOUND);
    run("delete missing file", [&] { return DeleteFileW(win_path(missing_file).c_str()) != FALSE; },
        ERROR_FILE_NOT_FOUND);
    run("delete in missing folder", [&] { return DeleteFileW(win_path(missing_folder).c_str()) != FALSE; },
        ERROR_PATH_NOT_FOUND);
    run("empty name",
        [&] { return opened(CreateFileW(u"", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)); },
        ERROR_PATH_NOT_FOUND);
    run("null name",
        [&] { return opened(CreateFileW(nullptr, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr)); },
        ERROR_PATH_NOT_FOUND);
    // The file is missing as well, so this code shows that the disposition is judged before the
    // name is looked up.
    run("unknown disposition", [&] { return opened(open(missing_file, 9)); }, ERROR_INVALID_PARAMETER);
    run("no access asked", [&] { return opened(open(missing_file, CREATE_NEW, 0)); }, ERROR_INVALID_PARAMETER);
    // CREATE_NEW without any access must be refused before the file is made.
    EXPECT_FALSE(fs::exists(missing_file));
}

TEST_F(FileApi, HandlesGrantOnlyTheirAccessAndCloseOnce) {
    const fs::path file = site() / "f";
    HANDLE w = open(file, CREATE_NEW, GENERIC_WRITE);
    ASSERT_NE(w, INVALID_HANDLE_VALUE);
    char c = 0;
    // A nonzero start shows that even a refused read sets the count to 0.
    DWORD n = 7;
    EXPECT_FALSE(ReadFile(w, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_EQ(n, 0u);
    // The refused read leaves the handle usable for the access it does have.
    ASSERT_TRUE(WriteFile(w, "x", 1, &n, nullptr));
    ASSERT_TRUE(CloseHandle(w));

    HANDLE r = open(file, OPEN_EXISTING, GENERIC_READ);
    ASSERT_NE(r, INVALID_HANDLE_VALUE);
    EXPECT_NE(r, w);  // handles are not reused
    EXPECT_FALSE(WriteFile(r, "y", 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    ASSERT_TRUE(CloseHandle(r));

    // Two closed handles and two that were never valid must answer alike. As values are not
    // reused, the closed w cannot reach the file opened later as r.
    for (HANDLE h : {w, r, INVALID_HANDLE_VALUE, HANDLE(nullptr)}) {
        SetLastError(0);
        EXPECT_FALSE(CloseHandle(h));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    }
    EXPECT_EQ(contents(file), "x");
}

TEST_F(FileApi, DeleteRemovesALinkItselfNotItsTarget) {
    const fs::path file = file_with("target", "stays");
    const fs::path link = link_to("link", file);
    ASSERT_TRUE(DeleteFileW(win_path(link).c_str()));
    // is_symlink looks at the name itself, where exists would follow it to the target.
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(contents(file), "stays");
}

}  // namespace
