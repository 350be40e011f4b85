/*
 * Checks the path, file and stream helpers of fileutl.h and fsutl.h for the Windows and Unix
 * spellings of a path. The text-only helpers run over tables of literals, while the others work on
 * real files created under site(), so a result can be compared with what the disk holds. Failures
 * are checked as closely as successes: the status or errno, the buffer left behind, and whether a
 * file was left over. The last test drives the fault plan, whose counters are shared state and are
 * cleared before a test body runs.
 */
#include "fileutl.h"
#include "fsutl.h"
#include "core/faultplan.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

class FileutlTest : public tlvd::testing::SiteTest {
protected:
    // StatExistsAndRemove calls fileutl_rm, yet PlannedFaultsFireAndAreCounted expects 0 calls of
    // it. Both can hold in one process only when the counters start afresh.
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
};

TEST_F(FileutlTest, PathFormsAreToldByTheirText) {
    struct {
        const char* path;
        int unc, abs;
    } cases[] = {
        {"\\\\srv\\share\\trig\\config.pl", 1, 1},
        {"\\\\srv\\share", 1, 1},
        {"\\\\srv/share/x", 1, 1},
        {"\\\\srv", 0, 0},
        {"\\\\srv\\", 0, 0},
        {"\\\\\\share", 0, 0},
        {"C:\\TLVD\\config.pl", 0, 1},
        {"c:/TLVD/config.pl", 0, 1},
        {"C:TLVD\\config.pl", 0, 0},
        {"\\TLVD\\config.pl", 0, 0},
        {"TLVD\\config.pl", 0, 0},
        {"/usr/tlvd/config.pl", 0, 1},
        {"//srv/share", 0, 1},
        {"TLVD/config.pl", 0, 0},
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fileutl_is_unc_pn(c.path), c.unc) << c.path;
        EXPECT_EQ(fileutl_is_abspn(c.path), c.abs) << c.path;
    }
    // Null answers "no" in both predicates, the same as the empty string in the table.
    EXPECT_EQ(fileutl_is_unc_pn(nullptr), 0);
    EXPECT_EQ(fileutl_is_abspn(nullptr), 0);
}

TEST_F(FileutlTest, StripLeafSplitsEachFormAtItsSeparators) {
    struct {
        const char* path;
        const char* dir;
        const char* leaf;
    } cases[] = {
        {"\\\\srv\\share\\trig\\config.pl", "\\\\srv\\share\\trig", "config.pl"},
        {"\\\\srv\\share\\config.pl", "\\\\srv\\share", "config.pl"},
        {"C:\\TLVD\\config.pl", "C:\\TLVD", "config.pl"},
        {"C:\\config.pl", "C:\\", "config.pl"},
        {"C:config.pl", "C:", "config.pl"},
        {"C:\\a/b", "C:\\a", "b"},  // Windows form: "/" separates too
        {"TLVD\\config.pl", "TLVD", "config.pl"},
        {"/usr/tlvd/config.pl", "/usr/tlvd", "config.pl"},
        {"/config.pl", "/", "config.pl"},
        {"usr/tlvd/", "usr", "tlvd"},
        {"a//b", "a", "b"},
        {"linkdump", "", "linkdump"},
    };
    for (const auto& c : cases) {
        // The "x" shows that the call writes both buffers: for "linkdump" the directory must come
        // back empty, not left as it was.
        char dir[64] = "x", leaf[64] = "x";
        ASSERT_EQ(fileutl_strip_leaf(c.path, sizeof dir, dir, sizeof leaf, leaf), TBS_ST_OK) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(leaf, c.leaf) << c.path;
    }
    char dir[64], leaf[64];
    for (const char* bad : {"", "/", "C:\\", "\\\\srv\\share\\"})
        EXPECT_EQ(fileutl_strip_leaf(bad, sizeof dir, dir, sizeof leaf, leaf), TBS_ST_INVALID) << bad;
    EXPECT_EQ(fileutl_strip_leaf(nullptr, sizeof dir, dir, sizeof leaf, leaf), TBS_ST_INVALID);
    char small[4];
    // The directory /usr/tlvd needs 10 bytes with its NUL and gets 4. The buffer must then be
    // empty, not hold a cut path that might name another directory.
    EXPECT_EQ(fileutl_strip_leaf("/usr/tlvd/config.pl", sizeof small, small, sizeof leaf, leaf), TBS_ST_TOO_BIG);
    EXPECT_STREQ(small, "");
    // Here the directory fits and the leaf is too long, so the size of either buffer can fail the
    // call.
    EXPECT_EQ(fileutl_strip_leaf("/usr/config.pl", sizeof dir, dir, sizeof small, small), TBS_ST_TOO_BIG);
}

TEST_F(FileutlTest, ScopeListFindsTheScopeHoldingThePath) {
    // The scopes differ on purpose in separator, leading separator and trailing separator. The
    // trailing one of the third must not matter, since /vob3/doc is expected to match it.
    const char* scopes[] = {"\\vob1\\src", "vob2", "/vob3/doc/"};
    // The index is that of the matching scope, or -1. A match has to end at a component boundary:
    // \vob1\src holds /vob1/src/a.c, but not \vob1\srcx, nor its own parent \vob1. The two kinds
    // of slash compare as equal.
    struct {
        const char* path;
        int index;
    } cases[] = {
        {"\\vob1\\src", 0},     {"/vob1/src/a.c", 0}, {"\\vob1\\srcx", -1}, {"\\vob1", -1},
        {"vob2\\x\\y", 1},      {"vob2", 1},          {"vob22", -1},       {"/vob3/doc", 2},
        {"/vob3/doc/x.txt", 2}, {"/vob4", -1},
    };
    for (const auto& c : cases) EXPECT_EQ(fileutl_pname_scoped_by_list(scopes, 3, c.path), c.index) << c.path;
    // A count of 0 wins over the array contents, which do hold "vob2". A null list gives -1
    // whatever the count says.
    EXPECT_EQ(fileutl_pname_scoped_by_list(scopes, 0, "vob2"), -1);
    EXPECT_EQ(fileutl_pname_scoped_by_list(nullptr, 3, "vob2"), -1);
}

TEST_F(FileutlTest, AbsolutePathsByTextAndByObject) {
    const fs::path dir = site() / "abs";
    fs::create_directories(dir / "real");
    // The link tells the two functions apart: fileutl_abspn keeps its name, fileutl_absobjpn
    // replaces it by the directory it leads to.
    fs::create_symlink(dir / "real", dir / "link");
    const fs::path old = fs::current_path();
    // Relative names are completed from the current directory, which belongs to the whole process.
    // It is therefore remembered first and put back at the end.
    fs::current_path(dir);
    char buf[1024];
    // The text form touches no object, so "a" and "b" need not exist. In /x/../../y the first ".."
    // removes x and the second finds nothing above the root, leaving /y. The drive and the
    // \\srv\share part stay in front in the same way, and those forms keep their backslashes,
    // while link\x comes back with "/".
    struct {
        const char* path;
        std::string want;
    } cases[] = {
        {"a/./b/../c", (dir / "a/c").string()},
        {"link\\x", (dir / "link/x").string()},
        {"/x/../../y", "/y"},
        {"C:\\a\\..\\b\\.\\c", "C:\\b\\c"},
        {"\\\\srv\\share\\a\\..\\b", "\\\\srv\\share\\b"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(fileutl_abspn(c.path, sizeof buf, buf), TBS_ST_OK) << c.path;
        EXPECT_EQ(std::string(buf), c.want) << c.path;
    }
    ASSERT_EQ(fileutl_absobjpn("link", sizeof buf, buf), TBS_ST_OK);
    // The expected side goes through canonical too, because the path of the site may itself
    // contain links.
    EXPECT_EQ(std::string(buf), fs::canonical(dir / "real").string());
    // Unlike the text form, this one needs the object to exist.
    EXPECT_EQ(fileutl_absobjpn("missing", sizeof buf, buf), TBS_ST_NOT_FOUND);
    char small[4];
    EXPECT_EQ(fileutl_abspn("a", sizeof small, small), TBS_ST_TOO_BIG);
    EXPECT_EQ(fileutl_abspn("", sizeof buf, buf), TBS_ST_INVALID);
    fs::current_path(old);
}

TEST_F(FileutlTest, StatExistsAndRemove) {
    const fs::path file = site() / "f.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes it,
    // so the five bytes are on disk before the stat.
    std::ofstream(file) << "12345";
    const std::string win = (site() / "f.txt").string();
    struct stat st{};
    ASSERT_EQ(fileutl_stat(win.c_str(), &st), TBS_ST_OK);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(fileutl_stat((site() / "none").c_str(), &st), TBS_ST_NOT_FOUND);
    EXPECT_EQ(fileutl_stat(nullptr, &st), TBS_ST_INVALID);

    // The target is never created. An existence check that followed the link would answer 0 for
    // it.
    fs::create_symlink(site() / "gone", site() / "dangling");
    EXPECT_EQ(fileutl_exists(win.c_str(), 0), 1);
    EXPECT_EQ(fileutl_exists((site() / "dangling").c_str(), 0), 1);  // the link is there
    EXPECT_EQ(fileutl_exists((site() / "none").c_str(), 0), 0);

    EXPECT_EQ(fileutl_rm(win.c_str(), 0), TBS_ST_OK);
    EXPECT_FALSE(fs::exists(file));
    // A second removal is reported as not found, not taken as success.
    EXPECT_EQ(fileutl_rm(win.c_str(), 0), TBS_ST_NOT_FOUND);
    // A directory is refused with a status of its own.
    EXPECT_EQ(fileutl_rm(site().c_str(), 0), TBS_ST_IS_DIR);
}

TEST_F(FileutlTest, TemporaryFilesAreNewPrivateAndNamed) {
    char a[1024], b[1024];
    // With null for directory, prefix and extension the function uses its defaults, of which only
    // the .tmp extension is checked here.
    FILE* fa = fileutl_tmpfile_ext(nullptr, nullptr, nullptr, a, sizeof a);
    ASSERT_NE(fa, nullptr);
    FILE* fb = fileutl_tmpfile_ext_binary(nullptr, "tlvdint", ".dat", b, sizeof b);
    ASSERT_NE(fb, nullptr);
    EXPECT_NE(std::string(a), std::string(b));
    EXPECT_EQ(fs::path(a).extension(), ".tmp");
    EXPECT_EQ(fs::path(b).filename().string().rfind("tlvdint", 0), 0u);
    EXPECT_EQ(fs::path(b).extension(), ".dat");
    struct stat st{};
    ASSERT_EQ(::stat(a, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_GE(std::fputs("line\n", fa), 0);  // open for reading and writing
    // C requires a flush or a repositioning between writing and reading on one stream; rewind does
    // both jobs.
    std::rewind(fa);
    char got[16] = "";
    ASSERT_NE(std::fgets(got, sizeof got, fa), nullptr);
    EXPECT_STREQ(got, "line\n");
    EXPECT_EQ(unix_nt_fclose(fa), 0);
    EXPECT_EQ(unix_nt_fclose(fb), 0);

    const fs::path own = site() / "own";
    fs::create_directory(own);
    char c[1024];
    FILE* fc = fileutl_tmpfile_ext(own.c_str(), "x", ".txt", c, sizeof c);
    ASSERT_NE(fc, nullptr);
    EXPECT_EQ(fs::path(c).parent_path(), own);
    unix_nt_fclose(fc);

    // Eight bytes cannot hold the path of a file under own. The call must fail without leaving a
    // file whose name the caller never learns, hence the count below: 1 is the file of fc, which
    // closing did not remove.
    char small[8];
    errno = 0;
    EXPECT_EQ(fileutl_tmpfile_ext(own.c_str(), nullptr, nullptr, small, sizeof small), nullptr);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(std::distance(fs::directory_iterator(own), fs::directory_iterator()), 1);
    errno = 0;
    EXPECT_EQ(fileutl_tmpfile_ext((site() / "none").c_str(), nullptr, nullptr, c, sizeof c), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileutlTest, StreamsOpenCloseAndUnlinkByWindowsPath) {
    const fs::path dir = site() / "out";
    fs::create_directory(dir);
    // The path mixes "/" with one backslash. Reading the text back through dir / "list.txt" proves
    // that the backslash was taken as a separator and not as part of a file name.
    const std::string win = dir.string() + "\\list.txt";
    FILE* f = unix_nt_fopen(win.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("a%b\n", f);
    EXPECT_EQ(unix_nt_fclose(f), 0);
    std::ifstream in(dir / "list.txt");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "a%b");

    // The link leads to an existing file, so the ELOOP below comes from refusing the link itself
    // and not from a broken target.
    fs::create_symlink(dir / "list.txt", dir / "link.txt");
    errno = 0;
    EXPECT_EQ(unix_nt_fopen((dir / "link.txt").c_str(), "w"), nullptr);
    EXPECT_EQ(errno, ELOOP);
    errno = 0;
    EXPECT_EQ(unix_nt_fopen((dir / "none" / "x").c_str(), "r"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(unix_nt_fopen(win.c_str(), "q"), nullptr);
    // Close and unlink hand back the error number as their result, where the C library would give
    // EOF or -1 and set errno.
    EXPECT_EQ(unix_nt_fclose(nullptr), EINVAL);

    EXPECT_EQ(unix_nt_unlink(win.c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "list.txt"));
    EXPECT_EQ(unix_nt_unlink(win.c_str()), ENOENT);
}

TEST_F(FileutlTest, PlannedFaultsFireAndAreCounted) {
    char dir[64], leaf[64];
    // The plan names a point, the value it yields and how often it fires. With a count of 1 the
    // first call returns 1001 and the second does its normal work, so 1 firing stands against 2
    // calls.
    ASSERT_EQ(tlvd_fault_set("verdane.fileutl.strip_leaf", 1001, 1), 0);
    EXPECT_EQ(fileutl_strip_leaf("/a/b", sizeof dir, dir, sizeof leaf, leaf), 1001);
    EXPECT_EQ(fileutl_strip_leaf("/a/b", sizeof dir, dir, sizeof leaf, leaf), TBS_ST_OK);
    EXPECT_EQ(tlvd_fault_fired("verdane.fileutl.strip_leaf"), 1);
    EXPECT_EQ(tlvd_fault_calls("verdane.fileutl.strip_leaf"), 2);

    // A function that returns a pointer reports the planned value through errno. The fault comes
    // before the file is created, so nothing may appear at the path.
    ASSERT_EQ(tlvd_fault_set("verdane.unix.nt_fopen", EACCES, 1), 0);
    errno = 0;
    EXPECT_EQ(unix_nt_fopen((site() / "x").c_str(), "w"), nullptr);
    EXPECT_EQ(errno, EACCES);
    EXPECT_FALSE(fs::exists(site() / "x"));
    EXPECT_EQ(tlvd_fault_fired("verdane.unix.nt_fopen"), 1);

    // In a predicate the planned value is not the answer: the fault makes it say 0 for a path that
    // would otherwise give 1.
    ASSERT_EQ(tlvd_fault_set("verdane.fileutl.is_unc_pn", 1, 1), 0);
    EXPECT_EQ(fileutl_is_unc_pn("\\\\srv\\share"), 0);
    EXPECT_EQ(tlvd_fault_fired("verdane.fileutl.is_unc_pn"), 1);
    EXPECT_EQ(tlvd_fault_calls("verdane.fileutl.rm"), 0);
}
