/*
 * Checks the string tables and typed resources of loaded modules, of the running program and of
 * separate data files, and the tlvdrc compiler that writes such data files. Small helpers turn a
 * lookup into a value that can be compared. Others build a data file image byte by byte, so that a
 * test can damage one field while size and checksum stay right; expect_refused then writes it out,
 * loads it and checks the error code and message. The compiler tests run tlvdrc as a child process
 * and either load its output or match its exit code and error text. Files are written below the
 * fixture's site().
 */
#include "win/module.h"
#include "win/resource.h"
#include "core/utf.h"

#include "site_fixture.h"
#include "resource_format.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

// POSIX leaves this declaration to the program; posix_spawn takes the environment as an argument,
// and passing this one lets the child inherit the test's.
extern char** environ;

namespace fs = std::filesystem;

namespace {

const std::u16string kModule = core::to_utf16(TEST_MODULE);

std::string read_file(const fs::path& p) {
    // Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an
    // empty string, not as an error.
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The temporary stream is flushed and closed at the end of the statement, so the file is complete
// when the caller loads it. Existing content is replaced; missing directories are not created.
void write_file(const fs::path& p, const std::string& s) { std::ofstream(p, std::ios::binary) << s; }

std::u16string load_string(HINSTANCE h, UINT id) {
    char16_t buf[256];
    const int n = LoadStringW(h, id, buf, 256);
    // Built from the returned length, so embedded zero characters survive. A missing string and an
    // empty one both come back as u"", and text beyond 255 characters is cut by the buffer.
    return std::u16string(buf, size_t(n));
}

std::string resource_bytes(HMODULE h, LPCWSTR name, LPCWSTR type) {
    HRSRC r = FindResourceW(h, name, type);
    // A marker text rather than "", so that an absent resource differs from one of zero bytes.
    if (!r) return "<missing>";
    HGLOBAL g = LoadResource(h, r);
    const void* p = LockResource(g);
    return std::string(static_cast<const char*>(p), SizeofResource(h, r));
}

// Runs tlvdrc; answers its exit code and its error output.
int tlvdrc(const std::vector<std::string>& args, std::string* err) {
    // The program name comes first as argv[0]. argv holds pointers into these strings, so the
    // vector must be complete before they are taken and must outlive the spawn.
    std::vector<std::string> all{TLVDRC};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // In the child, standard error becomes the pipe's write end; the read end is closed there, as
    // only the parent reads.
    posix_spawn_file_actions_adddup2(&fa, fds[1], 2);
    posix_spawn_file_actions_addclose(&fa, fds[0]);
    pid_t pid;
    const int rc = posix_spawn(&pid, TLVDRC, &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // The parent must drop its own write end before reading, otherwise read would never see the
    // end of the stream and the loop below would hang.
    close(fds[1]);
    std::string text;
    char buf[256];
    // Drained before waitpid: a child that fills the pipe blocks until someone reads, so waiting
    // first could deadlock. After a failed spawn the loop is skipped.
    for (ssize_t n; rc == 0 && (n = read(fds[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(fds[0]);
    // pid is set only by a successful spawn, so this return has to precede waitpid.
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (err) *err = text;
    // A child ended by a signal answers -1, like a failed pipe or spawn, so it cannot pass for a
    // real exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using Resources = tlvd::testing::SiteTest;

// Stores v in little-endian order over four bytes that must already exist; the string does not
// grow. For example, 88 is stored as 58 00 00 00 in hex.
void put32(std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + size_t(i)] = char(v >> (8 * i));
}

// A name as an image holds it: the character count, then the UTF-16 characters.
std::string name_bytes(std::u16string_view n) {
    std::string s(4, '\0');
    // Counts characters, not bytes: u"KIND" gives 4 and then 8 bytes of text, 12 in all, which is
    // why callers pad by 4 to reach the next multiple of 8.
    put32(s, 0, uint32_t(n.size()));
    return s + std::string(reinterpret_cast<const char*>(n.data()), n.size() * 2);
}

// An image of the entries (type id, type name offset, name id, name offset,
// data offset, data size) followed by body; the entry count as given, the
// size and the checksum always right, so that the parser reaches the entries.
std::string image(const std::vector<std::array<uint32_t, 6>>& entries, const std::string& body,
                  std::optional<uint32_t> count = std::nullopt) {
    std::string s(tlvd_rc::kHeaderSize + entries.size() * tlvd_rc::kEntrySize, '\0');
    std::memcpy(s.data(), tlvd_rc::kMagic, 8);
    put32(s, 8, tlvd_rc::kVersion);
    // A given count may disagree with the entries really written, which lets a test claim a longer
    // table than the image holds.
    put32(s, 12, count.value_or(uint32_t(entries.size())));
    for (size_t i = 0; i < entries.size(); ++i)
        for (size_t f = 0; f < 6; ++f) put32(s, tlvd_rc::kHeaderSize + i * tlvd_rc::kEntrySize + f * 4, entries[i][f]);
    s += body;
    // Size and checksum come last because both depend on the appended body. The checksum starts
    // after the header, so writing these header fields does not alter it.
    put32(s, 16, uint32_t(s.size()));
    put32(s, 20, tlvd_rc::checksum(reinterpret_cast<const unsigned char*>(s.data()) + tlvd_rc::kHeaderSize,
                                   s.size() - tlvd_rc::kHeaderSize));
    return s;
}

// Writes bytes as a data file and expects it refused as damaged.
void expect_refused(const fs::path& p, const std::string& bytes) {
    write_file(p, bytes);
    const std::u16string w = core::to_utf16(p.string());
    // Cleared first, so that the code checked below must come from this load and not from an
    // earlier failure.
    SetLastError(0);
    HMODULE h = LoadLibraryExW(w.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
    EXPECT_NE(win::module_load_error().find(p.string()), std::string::npos) << win::module_load_error();
    // Reached with a handle only when the expectation above failed; freeing it keeps the wrongly
    // accepted file from staying loaded during the next case.
    if (h) FreeLibrary(h);
}

}  // namespace

TEST_F(Resources, ModuleStringTable) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr) << win::module_load_error();
    EXPECT_EQ(load_string(h, 101), u"Module text");
    EXPECT_EQ(load_string(h, 115), u"Index out of range: \u00e9\u20ac \"quoted\"");
    // cch 0: a read-only pointer to the text and its length.
    const char16_t* text = nullptr;
    // With size 0 the buffer argument is taken as the address of a pointer to fill in, hence the
    // cast. The text is then compared by its length of 11, without relying on a terminator.
    EXPECT_EQ(LoadStringW(h, 101, reinterpret_cast<LPWSTR>(&text), 0), 11);
    EXPECT_EQ(std::u16string(text, 11), u"Module text");
    // A short buffer gets what fits and a terminator.
    char16_t small[7];
    EXPECT_EQ(LoadStringW(h, 101, small, 7), 6);
    EXPECT_EQ(std::u16string(small), u"Module");
    // Missing strings and the empty string answer 0.
    for (UINT id : {999u, 0x10065u}) {
        // Starts as "x" so that the check of buf[0] proves a failed lookup writes a terminator.
        // The id 0x10065 is 65536 + 101, so cutting it to 16 bits would wrongly find string 101.
        char16_t buf[8] = u"x";
        SetLastError(0);
        EXPECT_EQ(LoadStringW(h, id, buf, 8), 0) << id;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_RESOURCE_NAME_NOT_FOUND));
        EXPECT_EQ(buf[0], 0);
    }
    EXPECT_EQ(load_string(h, 200), u"");
    FreeLibrary(h);
    // Unloaded, the module's texts are gone.
    EXPECT_EQ(load_string(h, 101), u"");
}

TEST_F(Resources, TypedResourcesCarryTheFilesBytes) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    const std::string rgs = read_file(fs::path(TEST_FIXTURES) / "test_module.rgs");
    const std::string bin = read_file(fs::path(TEST_FIXTURES) / "test_module.bin");
    EXPECT_EQ(resource_bytes(h, MAKEINTRESOURCEW(101), u"REGISTRY"), rgs);
    // "#101" is the text form of the integer id 101, and type names match whatever their case.
    EXPECT_EQ(resource_bytes(h, u"#101", u"registry"), rgs);
    EXPECT_EQ(resource_bytes(h, u"named", u"Custom_Data"), bin);
    // The code tells which half of the lookup failed: REGISTRY exists in the module, so a wrong
    // name under it is a name error, while a type the module lacks is a type error.
    struct Case {
        LPCWSTR name, type;
        DWORD code;
    } missing[] = {
        {MAKEINTRESOURCEW(102), u"REGISTRY", ERROR_RESOURCE_NAME_NOT_FOUND},
        {u"101", u"REGISTRY", ERROR_RESOURCE_NAME_NOT_FOUND},  // a name, not the id
        {MAKEINTRESOURCEW(101), u"TYPELIB", ERROR_RESOURCE_TYPE_NOT_FOUND},
        {MAKEINTRESOURCEW(101), RT_RCDATA, ERROR_RESOURCE_TYPE_NOT_FOUND},
    };
    for (const auto& c : missing) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(h, c.name, c.type), nullptr);
        EXPECT_EQ(GetLastError(), c.code);
    }
    FreeLibrary(h);
}

TEST_F(Resources, ProgramCarriesItsOwnResources) {
    // A null handle stands for the program itself, the same module that GetModuleHandleW(nullptr)
    // answers.
    EXPECT_EQ(load_string(nullptr, 7), u"Program text");
    EXPECT_EQ(load_string(GetModuleHandleW(nullptr), 7), u"Program text");
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(load_string(h, 7), u"") << "each module has its own table";
    // String 101 belongs to the loaded module, so the program's lookup must not fall through to
    // it.
    EXPECT_EQ(load_string(nullptr, 101), u"");
    FreeLibrary(h);
}

TEST_F(Resources, DataFileReplacesTheModuleTextsWithoutLoadingCode) {
    HMODULE h = LoadLibraryW(kModule.c_str());
    ASSERT_NE(h, nullptr);
    const std::u16string path = core::to_utf16(TEST_DATAFILE);
    HMODULE texts = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(texts, nullptr) << win::module_load_error();
    EXPECT_NE(texts, h);
    EXPECT_EQ(load_string(texts, 115), u"Replaced text");
    EXPECT_EQ(load_string(texts, 116), u"Only in the library");
    EXPECT_EQ(load_string(texts, 101), u"") << "a data file holds only its own texts";
    // Loading the data file leaves the module's own text 115 as it was; choosing between the two
    // is up to the caller, by handle.
    EXPECT_EQ(load_string(h, 115), u"Index out of range: \u00e9\u20ac \"quoted\"");
    EXPECT_EQ(GetProcAddress(texts, "DllMain"), nullptr);
    char16_t name[4096];
    const DWORD n = GetModuleFileNameW(texts, name, 4096);
    EXPECT_EQ(std::u16string(name, n), path);
    EXPECT_TRUE(FreeLibrary(texts));
    // One load gives one reference, so the second release finds nothing to free and fails.
    EXPECT_FALSE(FreeLibrary(texts));
    EXPECT_EQ(load_string(texts, 115), u"");
    FreeLibrary(h);

    // A module file is no data file.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryExW(kModule.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_EXE_FORMAT));
}

TEST_F(Resources, DamagedDataFileIsRefused) {
    const std::string good = read_file(TEST_DATAFILE);
    // Also stops the test when the file could not be read, and keeps the offsets below, such as
    // size - 12, inside the string.
    ASSERT_GT(good.size(), 64u);
    // Works on a copy and changes a single bit, so good stays intact for the cases that follow.
    auto flip = [&](size_t at) {
        std::string s = good;
        s[at] = char(s[at] ^ 0x20);
        return s;
    };
    // The two wrong lengths disagree with the size stored in the header. Byte 12 is the low byte
    // of the entry count, which the checksum does not cover, so that damage has to be noticed in
    // another way; the text byte near the end is covered.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"text", "STRINGTABLE { 1 \"x\" }"},
        {"truncated header", good.substr(0, 20)},
        {"truncated", good.substr(0, good.size() - 8)},
        {"longer", good + std::string(8, '\0')},
        {"magic", flip(0)},
        {"entry count", flip(12)},
        {"a text byte", flip(good.size() - 12)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(site() / (std::string(c.what) + ".res"), c.bytes);
    }
    // An undamaged copy in the same directory must load, which shows that the refusals come from
    // the bytes and not from the place or the extension.
    const fs::path copy = site() / "copy.res";
    write_file(copy, good);
    HMODULE h = LoadLibraryExW(core::to_utf16(copy.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    EXPECT_NE(h, nullptr) << "an intact copy loads";
    FreeLibrary(h);
}

TEST_F(Resources, ImageWithOffsetsOrLengthsOutOfRangeIsRefused) {
    // One typed resource "KIND"/"NAME" of 8 bytes: names at 48 and 64, data at 80, 88 bytes in all.
    const std::string named = name_bytes(u"KIND") + std::string(4, '\0') + name_bytes(u"NAME") +
                              std::string(4, '\0') + "abcdefgh";
    // One string, id 1: "ok" at 48 and its two zero bytes, 56 bytes in all.
    const std::string text("o\0k\0\0\0\0\0", 8);
    // In typed, both ids are 0, so the offsets 48 and 64 name the type and the resource. In
    // string, both are ids and the name offsets are 0; its size of 4 leaves out the two zero
    // bytes.
    const std::array<uint32_t, 6> typed{0, 48, 0, 64, 80, 8}, string{tlvd_rc::kStringType, 0, 1, 0, 48, 4};
    const auto with = [](std::array<uint32_t, 6> e, size_t field, uint32_t v) {
        e[field] = v;
        return e;
    };
    {
        // The intact images load and read back, so each refusal below is its one damage.
        const fs::path p = site() / "intact.res";
        write_file(p, image({typed}, named));
        HMODULE h = LoadLibraryExW(core::to_utf16(p.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(h, nullptr) << win::module_load_error();
        EXPECT_EQ(resource_bytes(h, u"name", u"kind"), "abcdefgh");
        FreeLibrary(h);
        // The same path is rewritten, so the first image is freed before this.
        write_file(p, image({string}, text));
        h = LoadLibraryExW(core::to_utf16(p.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
        ASSERT_NE(h, nullptr) << win::module_load_error();
        EXPECT_EQ(load_string(h, 1), u"ok");
        FreeLibrary(h);
    }
    std::string huge_name = named;
    // Names are patched by their place in the body, which begins at file offset 48, so 64 - 48 is
    // the count of "NAME". In 32 bits, 4 + 2 * 0xFFFFFFFF wraps to 2, which a careless range check
    // would accept.
    put32(huge_name, 64 - 48, 0xFFFFFFFFu);
    std::string long_name = named;
    // 64 + 4 + 2 * 11 = 90, just past the 88 bytes of the image; a count of 10 would end exactly
    // at 88.
    put32(long_name, 64 - 48, 11);
    std::string unterminated = text;
    // Body byte 4 is file offset 52, the first of the zero bytes after "ok".
    unterminated[4] = 'x';
    // Several values are picked to wrap in 32 bits: data at 0xFFFFFFF8 with size 8 ends at 0, and
    // 0xFFFFFFFF entries of 24 bytes plus the header also come to 0. A count of 3 needs 24 + 72 =
    // 96 bytes, more than the 88 there are. A string size of 8 ends at 56, the end of the image,
    // with no room for its zero bytes.
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"name just past the end", image({with(typed, 3, 96)}, named)},
        {"type name far past the end", image({with(typed, 1, 0xFFFFFFF0u)}, named)},
        {"name at the very end", image({with(typed, 3, 88)}, named)},
        {"name inside the entry table", image({with(typed, 3, 28)}, named)},
        {"name inside the header", image({with(typed, 3, 8)}, named)},
        {"name misaligned", image({with(typed, 3, 66)}, named)},
        {"name length overflows", image({typed}, huge_name)},
        {"name runs past the end", image({typed}, long_name)},
        {"data past the end", image({with(typed, 4, 96)}, named)},
        {"data far past the end", image({with(typed, 4, 0xFFFFFFF8u)}, named)},
        {"data inside the entry table", image({with(typed, 4, 24)}, named)},
        {"data size overflows", image({with(typed, 5, 0xFFFFFFFFu)}, named)},
        {"data runs past the end", image({with(typed, 5, 16)}, named)},
        {"data misaligned", image({with(typed, 4, 84)}, named)},
        {"entry table truncated", image({typed}, named, 3)},
        {"entry count overflows", image({typed}, named, 0xFFFFFFFFu)},
        {"type neither id nor name", image({with(typed, 1, 0)}, named)},
        {"string without its zero bytes", image({with(string, 5, 8)}, text)},
        {"string zero bytes overwritten", image({string}, unterminated)},
        {"string of odd size", image({with(string, 5, 3)}, text)},
        {"string size overflows", image({with(string, 5, 0xFFFFFFFEu)}, text)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expect_refused(site() / "damaged.res", c.bytes);
    }
}

TEST_F(Resources, CompilerRoundTripsEscapesFilesAndNames) {
    const fs::path dir = site() / "rc", inc = site() / "inc";
    fs::create_directories(dir);
    fs::create_directories(inc);
    // The explicit length keeps the zero byte inside the data. The file lies in inc and not beside
    // the script, so -I has to lead to it.
    write_file(inc / "blob.dat", std::string("a\0b", 3));
    write_file(dir / "s.rc",
               "# comment\n"
               "STRINGTABLE {\n"
               "  0 \"zero\" // trailing comment\n"
               "  65535, \"tab\\there \\\\ \\\"q\\\" nl\\n nul\\0end \xf0\x9f\x98\x80\"\n"
               "}\n"
               "RCDATA 3 \"blob.dat\"\n"
               "My_Type My_Name \"blob.dat\"\n");
    const fs::path out = site() / "s.res";
    std::string err;
    ASSERT_EQ(tlvdrc({"--datafile", out.string(), "-I", inc.string(), (dir / "s.rc").string()}, &err), 0) << err;
    HMODULE h = LoadLibraryExW(core::to_utf16(out.string()).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(h, nullptr) << win::module_load_error();
    // The ids 0 and 65535 are the two ends of the permitted range, and the script writes one with
    // a comma and one without.
    EXPECT_EQ(load_string(h, 0), u"zero");
    static const char16_t expected[] = u"tab\there \\ \"q\" nl\n nul\0end \U0001F600";
    // The length comes from the array, less its terminator, because the text contains a zero
    // character that would end it early. The last character takes two UTF-16 units.
    EXPECT_EQ(load_string(h, 65535), std::u16string(expected, std::size(expected) - 1));
    EXPECT_EQ(resource_bytes(h, MAKEINTRESOURCEW(3), RT_RCDATA), std::string("a\0b", 3));
    // The script says My_Type and My_Name; both lookups differ in case and must still match.
    EXPECT_EQ(resource_bytes(h, u"my_name", u"MY_TYPE"), std::string("a\0b", 3));
    FreeLibrary(h);
}

TEST_F(Resources, CompilerRefusesBadScriptsWithTheLine) {
    // Errors at the end of the script carry the line after the last newline, so the unclosed table
    // of two lines reports 3. The duplicate resource differs in case only, and it names s.rc, the
    // script itself, so that the file exists.
    const struct {
        const char* script;
        const char* message;
    } cases[] = {
        {"STRINGTABLE {\n 1 \"a\"\n 1 \"b\"\n}\n", ":3: duplicate string id 1"},
        {"STRINGTABLE {\n 1 \"open\n}\n", ":2: unterminated string"},
        {"STRINGTABLE {\n 70000 \"x\"\n}\n", ":2: string id must be 0..65535"},
        {"STRINGTABLE {\n 1 \"x\"\n", ":3: STRINGTABLE is not closed"},
        {"STRINGTABLE {\n 1 \"bad \\q\"\n}\n", ":2: unknown escape"},
        {"STRINGTABLE {\n 1 \"\xc3\x28\"\n}\n", ":2: text is not valid UTF-8"},
        {"\nREGISTRY 101 \"missing.rgs\"\n", ":2: file not found: missing.rgs"},
        {"REGISTRY 0 \"x\"\n", ":1: name id must be 1..65535"},
        {"REGISTRY 101\n", ":2: expected a quoted file name"},
        {"REGISTRY 1 \"s.rc\"\nregistry 1 \"s.rc\"\n", ":2: duplicate resource"},
        {"@\n", ":1: unexpected character"},
    };
    for (const auto& c : cases) {
        write_file(site() / "s.rc", c.script);
        std::string err;
        EXPECT_EQ(tlvdrc({"--datafile", (site() / "out.res").string(), (site() / "s.rc").string()}, &err), 1)
            << c.script;
        EXPECT_NE(err.find(std::string("s.rc") + c.message), std::string::npos) << err;
        // A refused script must leave no output behind. The path is shared by the cases, so a file
        // left by one would also fail those after it.
        EXPECT_FALSE(fs::exists(site() / "out.res")) << c.script;
    }
}
