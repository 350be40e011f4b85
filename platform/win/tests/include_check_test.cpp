// The deliverables include only platform headers, headers generated from
// interface descriptions, their own headers (a deliverable's own, or those of
// another deliverable it builds on, such as verid's), the C and C++ standard
// library and, in perlext, Perl's headers. Only their own sources are checked: their
// tests/ and t/ folders may use the test framework and POSIX process control.
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Folder names directly under the source root. Each one's headers are open to all the others, so
// adding a name here both checks that folder and widens what the rest may include.
const char* const kDeliverables[] = {"integration", "verid", "triggers", "foundation", "perlext",
                                     "config",      "libobj", "mount",   "query",      "linkdump"};

const std::set<std::string> kStandardHeaders = {
    // C++
    "algorithm", "any", "array", "atomic", "barrier", "bit", "bitset", "cassert", "ccomplex", "cctype", "cerrno",
    "cfenv", "cfloat", "charconv", "chrono", "cinttypes", "ciso646", "climits", "clocale", "cmath", "codecvt",
    "compare", "complex", "concepts", "condition_variable", "coroutine", "csetjmp", "csignal", "cstdalign",
    "cstdarg", "cstdbool", "cstddef", "cstdint", "cstdio", "cstdlib", "cstring", "ctgmath", "ctime", "cuchar",
    "cwchar", "cwctype", "deque", "exception", "execution", "expected", "filesystem", "flat_map", "flat_set",
    "format", "forward_list", "fstream", "functional", "future", "generator", "initializer_list", "iomanip", "ios",
    "iosfwd", "iostream", "istream", "iterator", "latch", "limits", "list", "locale", "map", "mdspan", "memory",
    "memory_resource", "mutex", "new", "numbers", "numeric", "optional", "ostream", "print", "queue", "random",
    "ranges", "ratio", "regex", "scoped_allocator", "semaphore", "set", "shared_mutex", "source_location", "span",
    "spanstream", "sstream", "stack", "stacktrace", "stdexcept", "stdfloat", "stop_token", "streambuf", "string",
    "string_view", "strstream", "syncstream", "system_error", "thread", "tuple", "type_traits", "typeindex",
    "typeinfo", "unordered_map", "unordered_set", "utility", "valarray", "variant", "vector", "version",
    // C
    "assert.h", "complex.h", "ctype.h", "errno.h", "fenv.h", "float.h", "inttypes.h", "iso646.h", "limits.h",
    "locale.h", "math.h", "setjmp.h", "signal.h", "stdalign.h", "stdarg.h", "stdatomic.h", "stdbit.h", "stdbool.h",
    "stdckdint.h", "stddef.h", "stdint.h", "stdio.h", "stdlib.h", "stdnoreturn.h", "string.h", "tgmath.h",
    "threads.h", "time.h", "uchar.h", "wchar.h", "wctype.h"};

// The extension module's one outside dependency.
const std::set<std::string> kPerlHeaders = {"EXTERN.h", "perl.h", "XSUB.h"};

// Computed includes, by file and macro: the build defines each to a header
// generated from an interface description.
const std::set<std::pair<std::string, std::string>> kComputedIncludes = {
    {"triggers/resources/resources_module.cpp", "TRIGGER_IDL_HEADER"},
};

// Looks only at the last component, so it holds for a folder at any depth.
bool is_test_folder(const fs::path& p) { return p.filename() == "tests" || p.filename() == "t"; }

// Files with other extensions are not read for includes, though their folders may still count as
// places to find headers.
bool is_source(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".h" || ext == ".c" || ext == ".xs";
}

// Walks below dir, leaving out test folders (and, when asked, folders of
// build output at the top), calling f for every regular file.
template <class F>
void walk(const fs::path& dir, F f, bool skip_build = false) {
    // An error on opening or advancing ends the walk instead of throwing, so for a missing folder
    // f is never called.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        // A pruned folder is not entered, and neither is one whose name starts with a dot. Depth 0
        // means directly below dir, where a CMakeCache.txt marks a build tree. The starting folder
        // itself is not put to these tests.
        if (it->is_directory() && (is_test_folder(p) || name.starts_with(".") ||
                                   (skip_build && it.depth() == 0 && fs::exists(p / "CMakeCache.txt")))) {
            it.disable_recursion_pending();
        } else if (it->is_regular_file()) {
            f(p);
        }
    }
}

// Gathers once, on construction, what the platform and the interface descriptions offer; check()
// then only reads that, so one object serves every deliverable under the same root.
struct Checker {
    explicit Checker(fs::path root_) : root(std::move(root_)) {
        // Takes include folders at any depth, so platform/verdane/base/include counts like
        // platform/win/include. Unlike walk(), this throws when the platform folder is missing.
        for (auto it = fs::recursive_directory_iterator(root / "platform"); it != fs::recursive_directory_iterator();
             ++it) {
            if (!it->is_directory()) continue;
            // Not entering test folders keeps platform/win/tests/include from being offered as a
            // platform folder.
            if (is_test_folder(it->path())) it.disable_recursion_pending();
            else if (it->path().filename() == "include") platform_includes.push_back(it->path());
        }
        // TLVDInt.idl makes "TLVDInt.h" an allowed name without the header having to exist in the
        // tree. Build trees at the top are skipped, so descriptions inside them do not count.
        walk(root, [&](const fs::path& p) {
            if (p.extension() == ".idl") generated.insert(p.stem().string() + ".h");
        }, true);
    }

    // Every include of the deliverable's sources that is not allowed, as
    // "file:line: text".
    std::vector<std::string> check(const std::string& deliverable, size_t* files = nullptr) const {
        // Holds the folders of all deliverables present, not just the one being checked: each top
        // folder and each folder below it that directly holds a file outside test folders. This
        // lets both "sub/inner.h" and "inner.h" be found.
        std::vector<fs::path> own_dirs;
        for (const char* d : kDeliverables) {
            if (!fs::is_directory(root / d)) continue;
            own_dirs.push_back(root / d);
            walk(root / d, [&](const fs::path& p) {
                // Comparing with the latest entry only cuts down repeats; a folder listed twice is
                // merely searched twice.
                if (p.parent_path() != own_dirs.back()) own_dirs.push_back(p.parent_path());
            });
        }
        std::vector<fs::path> sources;
        walk(root / deliverable, [&](const fs::path& p) {
            if (is_source(p)) sources.push_back(p);
        });
        // Group 1 is a bracketed name, group 2 a quoted one and group 3 a macro. The anchor allows
        // only blanks before the "#", so "  #  include <tbs.h>" matches while "// #include
        // <unistd.h>" does not.
        static const std::regex include(R"re(^\s*#\s*include\s*(?:<([^>]*)>|"([^"]*)"|([A-Za-z_]\w*)))re");
        std::vector<std::string> out;
        for (const fs::path& file : sources) {
            // Relative with forward slashes, the form used by the keys of kComputedIncludes and in
            // the reports.
            const std::string rel = fs::relative(file, root).generic_string();
            std::ifstream in(file);
            std::string line;
            // Lines without an include still advance n, because continue runs the loop's
            // increment.
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, include)) continue;
                bool ok;
                // The macro's value is not known here, so the pair of file and macro must be
                // listed; the same macro in another file is reported.
                if (m[3].matched) {
                    ok = kComputedIncludes.count({rel, m[3].str()}) > 0;
                } else {
                    const std::string name = m[1].matched ? m[1].str() : m[2].str();
                    ok = allowed(deliverable, own_dirs, name);
                }
                if (!ok) out.push_back(rel + ":" + std::to_string(n) + ": " + line);
            }
        }
        // Lets the caller tell a folder without violations from one where no source was found.
        if (files) *files = sources.size();
        return out;
    }

    bool allowed(const std::string& deliverable, const std::vector<fs::path>& own_dirs,
                 const std::string& name) const {
        // These names pass without a look at the disk, so they must match in full: "sub/TLVDInt.h"
        // is not covered by "TLVDInt.h".
        if (kStandardHeaders.count(name) || generated.count(name)) return true;
        if (deliverable == "perlext" && kPerlHeaders.count(name)) return true;
        // Must come before the searches below: joining an absolute name drops the folder d
        // altogether, and ".." could climb out of it, so either could find a file outside the
        // listed folders.
        if (name.empty() || name.find("..") != std::string::npos || name[0] == '/') return false;
        for (const fs::path& d : platform_includes)
            if (fs::is_regular_file(d / name)) return true;
        for (const fs::path& d : own_dirs)
            if (fs::is_regular_file(d / name)) return true;
        return false;
    }

    fs::path root;
    std::vector<fs::path> platform_includes;
    // Bare header names, one for each .idl stem, shared by all deliverables.
    std::set<std::string> generated;
};

TEST(IncludeCheck, DeliverablesIncludeOnlyWhatTheirPlatformOffers) {
    const char* source = std::getenv("TLVD_SOURCE_DIR");
    // Must stop the test here, since a path cannot be built from a null pointer.
    ASSERT_NE(source, nullptr) << "TLVD_SOURCE_DIR is not set";
    const Checker checker{fs::path(source)};
    size_t present = 0;
    for (const char* d : kDeliverables) {
        // A deliverable may be absent from the tree; the count at the end keeps a wrong root from
        // passing with everything skipped.
        if (!fs::is_directory(checker.root / d)) continue;
        ++present;
        size_t files = 0;
        for (const std::string& v : checker.check(d, &files))
            ADD_FAILURE() << v << "\n  includes neither a platform, generated, standard nor own header";
        // An empty list of violations means nothing if no source was read.
        EXPECT_GT(files, 0u) << d << " has no sources to check";
    }
    EXPECT_GE(present, 5u);
}

// The checker on a small tree of its own: it flags exactly what it must.
TEST(IncludeCheck, FlagsWhatIsNotAllowedAndOnlyThat) {
    tlvd::testing::ScopedSite scratch;
    const fs::path root = scratch.path() / "tree";
    // Creates missing parent folders first, since a stream cannot. Empty text is enough for
    // headers, as only their existence is looked up.
    auto write = [&](const fs::path& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel) << text;
    };
    write("platform/win/include/win/fileapi.h", "");
    write("platform/verdane/base/include/tbs.h", "");
    write("platform/win/tests/include/helper.h", "");
    write("integration/TLVDInt.idl", "");
    write("verid/verid.h", "");
    write("integration/db.h", "");
    write("verid/sub/inner.h", "");
    write("verid/tests/fixture.h", "");
    // Neither include would be allowed, so their absence from the result proves that the tests
    // folder is left out.
    write("verid/tests/verid_test.cpp", "#include <unistd.h>\n#include <gtest/gtest.h>\n");
    write("verid/verid.cpp",
          "#include \"verid.h\"\n"              // own
          "#include \"sub/inner.h\"\n"          // own, in a subfolder
          "#include \"win/fileapi.h\"\n"        // platform
          "  #  include <tbs.h>\n"              // platform, nested folder, spaced
          "#include \"TLVDInt.h\"\n"            // generated
          "#include \"db.h\"\n"                 // another deliverable's
          "#include <cstdio>\n#include <stdio.h>\n"
          "// #include <unistd.h>\n"            // a comment
          "#include <unistd.h>\n"               // line 10
          "#include \"helper.h\"\n"             // a test header of the platform
          "#include \"../integration/x.h\"\n"   // outside, by relative path
          "#include <perl.h>\n"                 // only perlext
          "#include SOME_HEADER\n"              // computed
          "#include \"fixture.h\"\n");           // a test header of the deliverable
    // The same perl.h that is refused in verid passes here, while sys/types.h is refused in both
    // kinds of deliverable.
    write("perlext/TLVDext.xs", "#include \"EXTERN.h\"\n#include \"perl.h\"\n#include <sys/types.h>\n");
    const Checker checker{root};
    // The whole list is compared, so an extra report fails as much as a missing one. Only
    // verid.cpp yields reports, so the order in which the folder is walked does not matter.
    EXPECT_EQ(checker.check("verid"),
              (std::vector<std::string>{"verid/verid.cpp:10: #include <unistd.h>",
                                        "verid/verid.cpp:11: #include \"helper.h\"",
                                        "verid/verid.cpp:12: #include \"../integration/x.h\"",
                                        "verid/verid.cpp:13: #include <perl.h>",
                                        "verid/verid.cpp:14: #include SOME_HEADER",
                                        "verid/verid.cpp:15: #include \"fixture.h\""}));
    EXPECT_EQ(checker.check("perlext"), std::vector<std::string>{"perlext/TLVDext.xs:3: #include <sys/types.h>"});
}

}  // namespace
