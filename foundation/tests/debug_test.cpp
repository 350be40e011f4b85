// Texts of debug levels, the settings object's life and indented
// printing with the default settings (the environment is read in
// env_test.cpp, in separate processes).
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>

#include "gcl_debug.h"
#include "gcl_static.h"

namespace {

TEST(Debug, ParseLevels) {
    // Each item is an area or a range, with an optional level after a dot that defaults to 1.
    // Areas above 711 are cut to 711, so "800" sets only 711. A reversed range such as "12-5" sets
    // nothing, a missing number reads as 0 ("abc" sets area 0, "-3.2" sets 0 to 3), and "7." gives
    // level 0.
    const struct {
        const char* text;
        std::vector<std::pair<int, int>> levels;  // area, level
    } cases[] = {
        {"3,10-12.2", {{2, 0}, {3, 1}, {4, 0}, {9, 0}, {10, 2}, {11, 2}, {12, 2}, {13, 0}}},
        {"800", {{711, 1}, {0, 0}}},
        {"12-5", {{5, 0}, {12, 0}, {0, 0}}},
        {"abc", {{0, 1}, {1, 0}}},
        {"5.3,5.0", {{5, 0}}},           // later items override
        {"700-900.4", {{699, 0}, {700, 4}, {711, 4}}},
        {"-3.2", {{0, 2}, {3, 2}, {4, 0}}},
        {"7.", {{7, 0}}},
        {"", {{0, 0}}},
        {"99999999999999999999.5", {{711, 5}}},
    };
    for (const auto& c : cases) {
        // A new object for each text, so no level carries over from the case before.
        GCL_Debug d(c.text);
        for (auto [area, level] : c.levels) EXPECT_EQ(d.level(area), level) << c.text << " area " << area;
    }
    GCL_Debug none;
    // Areas run from 0 to 711; -1 and 712 are the nearest numbers outside and must answer 0.
    EXPECT_EQ(none.level(-1), 0);
    EXPECT_EQ(none.level(712), 0);
    EXPECT_TRUE(none.output_is_stderr());
    EXPECT_EQ(none.depth(), 0);
    EXPECT_EQ(none.call_counter(), 0);
}

TEST(Debug, InitialisersShareOneSettingsObject) {
    // The count depends on how many units include the header, so the test compares with this value
    // and not with a fixed number.
    const uint16_t before = GCL_DebugInit::instances();
    ASSERT_GT(before, 0);  // every unit that includes the header has one
    GCL_Debug* d = GCL_Debug::instance();
    ASSERT_NE(d, nullptr);
    {
        // Lives in its own block so that its end can be observed: the count falls back, but the
        // shared object must stay as long as other initialisers exist.
        GCL_DebugInit extra;
        EXPECT_EQ(GCL_DebugInit::instances(), before + 1);
        EXPECT_EQ(GCL_Debug::instance(), d);
    }
    EXPECT_EQ(GCL_DebugInit::instances(), before);
    EXPECT_EQ(GCL_Debug::instance(), d);
}

TEST(Indent, FormatUsesOnlyTheFirstPercentS) {
    EXPECT_EQ(gcl_indent_format("BEGIN %s", "t"), "BEGIN t");
    // The other percent signs come out unchanged, which shows that the text is not handed to a
    // printf function.
    EXPECT_EQ(gcl_indent_format("%d %s %s %n", "t"), "%d t %s %n");
    EXPECT_EQ(gcl_indent_format("no title", "t"), "no title");
    // Long enough to show that the result is not cut to a small fixed buffer.
    const std::string long_title(5000, 'x');
    EXPECT_EQ(gcl_indent_format("[%s]", long_title.c_str()), "[" + long_title + "]");
}

// A body that prints a titled block with one line.
struct TitledBody : GCL_Body {
    explicit TitledBody(const char* t) : title(t) {}
    bool equals(const GCL_Body* o) const override { return o == this; }
    // The block lives until the end of this method, so inner prints one level deeper and before
    // the outer footer.
    void print(std::ostream& out) const override {
        GCL_IndentBlock block(title);
        gcl_write_indent(out);
        out << "line of " << title << "\n";
        if (inner) inner->print(out);
    }
    const char* title;
    // A bare pointer that is never deleted here; the caller must keep the inner body alive while
    // printing.
    GCL_Body* inner = nullptr;
};

// Redirects the standard error stream into a string for its life.
struct CaptureCerr {
    CaptureCerr() : old(std::cerr.rdbuf(buf.rdbuf())) {}
    // Runs before buf is destroyed, so the error stream is never left with a dead buffer.
    ~CaptureCerr() { std::cerr.rdbuf(old); }
    std::string text() const { return buf.str(); }
    // Must stay declared before old: members are initialised in this order, and the initialiser of
    // old already uses buf.
    std::ostringstream buf;
    std::streambuf* old;
};

TEST(Indent, NestedTitledBlocksWithDefaultSettings) {
    auto* inner = new TitledBody("inner");
    auto* outer = new TitledBody("outer");
    outer->inner = inner;
    // Each body gets a handle of its own, since the outer one refers to the inner one only by a
    // bare pointer.
    GCL_HandleBase keep_outer(outer), keep_inner(inner);
    CaptureCerr err;
    std::cerr << keep_outer;
    EXPECT_EQ(err.text(),
              "\nBEGIN outer\n"
              " line of outer\n"
              "\n BEGIN inner\n"
              "  line of inner\n"
              " END inner\n"
              "END outer\n");
    // Each block has to undo its own level, or later output would stay indented.
    EXPECT_EQ(gcl_indent_depth(), 0);
}

TEST(Indent, UntitledBlockWritesOnlyLinesAtCurrentPrefix) {
    GCL_String s("abc");
    // Exists only to raise the reference count to the 2 expected below.
    GCL_String share(s);
    std::ostringstream out;
    CaptureCerr err;
    {
        GCL_IndentBlock titled("T");
        out << s;  // string bodies print as the base body: an untitled block
        s.rep()->print(out);
    }
    // The space after "abc" is the one-level prefix from block T, written when the body prints its
    // line.
    EXPECT_EQ(out.str(), "abc Reference Count: 2\n");
    // Header and footer go to the error stream even though the lines went to another stream.
    EXPECT_EQ(err.text(), "\nBEGIN T\nEND T\n");
}

TEST(Static, ConstantsAndLists) {
    EXPECT_STREQ(gcl_string_dot().chars(), ".");
    EXPECT_STREQ(gcl_string_comma().chars(), ",");
    EXPECT_STREQ(gcl_string_crlf().chars(), "\r\n");
    EXPECT_STREQ(gcl_string_lfcr().chars(), "\n\r");
    EXPECT_STREQ(gcl_string_lf().chars(), "\n");
    EXPECT_STREQ(gcl_string_cr().chars(), "\r");
    EXPECT_TRUE(gcl_empty_user_list().IsEmpty());
    EXPECT_EQ(gcl_empty_user_list().ChunkSize(), 32u);
    EXPECT_EQ(gcl_static_handle_list().ChunkSize(), 32u);
}

}  // namespace
