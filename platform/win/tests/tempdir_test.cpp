/*
 * Tests that the temporary folder, the site above it and the files made in it are kept private to
 * the user. The fixture's tests work under site(), where the folder is expected at tmp/ followed
 * by the effective uid. The main refusal test spoils that path in several ways and then asks for
 * it through both GetTempPathW and core::temp_dir: the first reports refusal with 0 and a last
 * error, the second by throwing std::system_error. Cases that need a foreign owner run only as
 * root.
 */
#include "core/tempdir.h"
#include "win/tempdir.h"

#include "site_fixture.h"
#include "core/site.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class TempDir : public tlvd::testing::SiteTest {
protected:
    // Builds the expected path on its own rather than asking core::temp_dir, so that the two can
    // be compared.
    fs::path user_dir() const { return site() / "tmp" / std::to_string(::geteuid()); }
};

TEST_F(TempDir, MakeFolderMakesParentsGivesTheModeAndRefusesAFile) {
    const fs::path deep = site() / "a" / "b" / "c";
    ASSERT_TRUE(core::make_folder(deep, 0700));
    struct stat st {};
    ASSERT_EQ(::stat(deep.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_TRUE(core::make_folder(deep, 0700));  // found again
    const mode_t old = ::umask(022);
    // A mode of -1 leaves the permissions to the umask: 0777 without 022 gives 0755.
    ASSERT_TRUE(core::make_folder(site() / "plain", -1));
    ::umask(old);
    ASSERT_EQ(::stat((site() / "plain").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    // The unnamed stream is destroyed at the end of the statement, so the file is closed before it
    // is tried as a folder.
    std::ofstream(site() / "file") << "x";
    EXPECT_FALSE(core::make_folder(site() / "file", 0700));
}

TEST_F(TempDir, AnswersThePrivatePerUserFolder) {
    char16_t buf[1024];
    const DWORD n = GetTempPathW(1024, buf);
    ASSERT_GT(n, 0u);
    const std::u16string want = core::to_utf16(user_dir().string()) + u"/";
    EXPECT_EQ(std::u16string(buf, n), want);
    EXPECT_EQ(buf[n], u'\0');
    struct stat st {};
    ASSERT_EQ(::lstat(user_dir().c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(core::temp_dir(), user_dir());

    // Too small: the size needed, terminator included, and nothing written.
    char16_t small[4] = {u'x', u'x', u'x', u'x'};
    // Success returns the length without the terminator, a short buffer the size including it, so
    // a caller tells them apart by comparing with the size it passed.
    EXPECT_EQ(GetTempPathW(4, small), want.size() + 1);
    EXPECT_EQ(small[0], u'x');
    // One unit short, as the text fits but its terminator does not; the next call has exactly
    // enough room.
    EXPECT_EQ(GetTempPathW(DWORD(want.size()), buf), want.size() + 1);
    EXPECT_EQ(GetTempPathW(DWORD(want.size() + 1), buf), want.size());
}

TEST_F(TempDir, RefusesAFolderThatIsNotPrivate) {
    const fs::path elsewhere = site() / "elsewhere";
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> spoil;
        bool needs_root;
    } cases[] = {
        {"group bits", [](const fs::path& d) { fs::create_directories(d); ::chmod(d.c_str(), 0750); }, false},
        {"other bits", [](const fs::path& d) { fs::create_directories(d); ::chmod(d.c_str(), 0701); }, false},
        {"symbolic link to a private folder",
         [&](const fs::path& d) {
             // The target is itself private and the user's own, so a check that followed the link
             // would accept it.
             fs::create_directories(elsewhere);
             ::chmod(elsewhere.c_str(), 0700);
             fs::create_directories(d.parent_path());
             fs::create_directory_symlink(elsewhere, d);
         },
         false},
        {"a file", [](const fs::path& d) { fs::create_directories(d.parent_path()); std::ofstream(d) << "x"; }, false},
        {"someone else's",
         [](const fs::path& d) { fs::create_directories(d); ::chmod(d.c_str(), 0700); (void)!::chown(d.c_str(), 4321, 4321); },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needs_root && ::geteuid() != 0) continue;  // only root can give a folder away
        std::error_code ec;
        // Clears what the previous case left, since a leftover link or file would stop the next
        // one from building its folder.
        fs::remove_all(site() / "tmp", ec);
        fs::remove_all(elsewhere, ec);
        c.spoil(user_dir());
        char16_t buf[1024];
        SetLastError(0);
        EXPECT_EQ(GetTempPathW(1024, buf), 0u);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
        try {
            core::temp_dir();
            ADD_FAILURE() << "temp_dir accepted it";
        } catch (const std::system_error& e) {
            EXPECT_EQ(e.code(), std::errc::permission_denied);
        }
        // Nothing was repaired behind the caller's back.
        struct stat st {};
        ASSERT_EQ(::lstat(user_dir().c_str(), &st), 0);
        // The three conditions together describe a private folder, and at least one must still
        // fail. With mode 0750, for example, 0750 & 077 is 050.
        EXPECT_FALSE(S_ISDIR(st.st_mode) && (st.st_mode & 077) == 0 && st.st_uid == ::geteuid());
    }
}

TEST_F(TempDir, ExclusiveCreationRefusesExistingNamesAndLinks) {
    const fs::path dir = core::temp_dir();
    const fs::path file = dir / "tlvdint.tmp";
    int fd = core::create_exclusive(file);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::write(fd, "abc", 3), 3);
    ::close(fd);
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    errno = 0;
    EXPECT_EQ(core::create_exclusive(file), -1);
    EXPECT_EQ(errno, EEXIST);

    // A link, dangling or not, is never followed.
    const fs::path target = dir / "target";
    const fs::path dangling = dir / "dangling";
    fs::create_symlink(target, dangling);
    errno = 0;
    // The link's own name counts as existing, even though its target does not; following it would
    // create the target.
    EXPECT_EQ(core::create_exclusive(dangling), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_FALSE(fs::exists(target));
    const fs::path to_file = dir / "to-file";
    fs::create_symlink(file, to_file);
    EXPECT_EQ(core::create_exclusive(to_file), -1);
    // Still the 3 bytes written above, so the refused call did not truncate the file through the
    // link.
    EXPECT_EQ(fs::file_size(file), 3u);
}

TEST_F(TempDir, OpenOwnedRefusesLinksAndOthersFiles) {
    const fs::path dir = core::temp_dir();
    const fs::path file = dir / "mine";
    ::close(core::create_exclusive(file));
    int fd = core::open_owned_nofollow(file, O_RDONLY);
    ASSERT_GE(fd, 0);
    ::close(fd);

    const fs::path link = dir / "link";
    fs::create_symlink(file, link);
    errno = 0;
    EXPECT_EQ(core::open_owned_nofollow(link, O_RDONLY), -1);
    // A link is told apart from the other refusals by ELOOP; a folder or a foreign owner gives
    // EPERM.
    EXPECT_EQ(errno, ELOOP);

    errno = 0;
    EXPECT_EQ(core::open_owned_nofollow(dir, O_RDONLY), -1);  // not a regular file
    EXPECT_EQ(errno, EPERM);

    if (::geteuid() == 0) {
        const fs::path theirs = dir / "theirs";
        ::close(core::create_exclusive(theirs));
        ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
        errno = 0;
        EXPECT_EQ(core::open_owned_nofollow(theirs, O_RDONLY), -1);
        EXPECT_EQ(errno, EPERM);
    }
}

}  // namespace

namespace {

// <site>/tmp as a link into a folder of another user's: nothing is made
// there, and the temporary folder is refused.
TEST_F(TempDir, ALinkAboveTheUsersFolderIsRefused) {
    const fs::path elsewhere = site() / "elsewhere";
    fs::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0777);
    // Without root the folder keeps the user as owner, and its mode 0777 alone must lead to the
    // refusal.
    if (::geteuid() == 0) ASSERT_EQ(::chown(elsewhere.c_str(), 65534, 65534), 0);
    fs::create_directory_symlink(elsewhere, site() / "tmp");
    try {
        core::temp_dir();
        ADD_FAILURE() << "temp_dir accepted it";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::permission_denied);
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

// The site is used only where nobody but root and the user may change it.
TEST(Site, AFolderOthersMayWriteIsRefused) {
    tlvd::testing::ScopedSite parent;
    const fs::path open = parent.path() / "open";
    fs::create_directories(open / "site");
    ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
    // The mode of the site folder itself is left alone; the open one is its parent, so the check
    // has to look further up the path.
    setenv("TLVD_SITE", (open / "site").c_str(), 1);
    try {
        core::site_dir();
        ADD_FAILURE() << "site_dir accepted it";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code(), std::errc::permission_denied);
        EXPECT_NE(std::string(e.what()).find("mode 0777"), std::string::npos) << e.what();
    }
    char16_t buf[1024];
    EXPECT_EQ(GetTempPathW(1024, buf), 0u);
    ASSERT_EQ(::chmod(open.c_str(), 0755), 0);
    // The same path is accepted once the mode is 0755, so the earlier refusal was not remembered.
    EXPECT_EQ(core::site_dir(), open / "site");
    setenv("TLVD_SITE", parent.path().c_str(), 1);
}

}  // namespace
