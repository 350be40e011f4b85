/*
 * Checks that messages, taken from a table or given as a format, are formatted and handed to the
 * procedure installed for their kind. The fixture puts a recording procedure in place of the
 * installed ones and restores them afterwards, as the procedures and their single context are
 * state of the whole process. A test prints and then reads the order, kind and text from the
 * capture. The last two tests look further, at standard error and at the log file in the site.
 */
#include "imsg.h"
#include "tbs.h"
#include "core/faultplan.h"

#include <gtest/gtest.h>

#include "site_fixture.h"

#include <array>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// One message as it arrived, with the number of the procedure that received it.
struct Seen {
    int kind;
    std::string text;
};

// Context of the capturing procedures: what arrived, and of which kind.
struct Capture {
    std::vector<Seen> seen;
};

// A procedure is given only the context and the text, not the kind. Making one function per kind
// lets the record show which slot was called.
template <int Kind>
int capture_proc(void* ctx, const char* text) {
    static_cast<Capture*>(ctx)->seen.push_back({Kind, text});
    return 0;
}

// Expands the sequence 0, 1, 2 and so on into a table where entry K is capture_proc<K>, so
// position and recorded kind agree.
template <int... K>
constexpr std::array<imsg_redirect_proc_t, IMSG_KIND_COUNT> procs(std::integer_sequence<int, K...>) {
    return {capture_proc<K>...};
}

// Installs a capture in all 11 kinds for the life of the object.
class ImsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The old procedures must be read before the new ones go in, or TearDown would have
        // nothing to restore.
        ASSERT_EQ(imsg_get_redirect_procs(IMSG_KIND_COUNT, saved_, &saved_ctx_), 0);
        // This table ends with SetUp while messages are printed later, so the tests rely on the
        // library keeping its own copy.
        auto p = procs(std::make_integer_sequence<int, IMSG_KIND_COUNT>());
        ASSERT_EQ(imsg_set_redirect_procs(p.data(), IMSG_KIND_COUNT, &cap_), 0);
    }
    // Runs before cap_ is destroyed, so the library does not keep a context pointing to a dead
    // object.
    void TearDown() override { imsg_set_redirect_procs(saved_, IMSG_KIND_COUNT, saved_ctx_); }

    Capture cap_;
    imsg_redirect_proc_t saved_[IMSG_KIND_COUNT]{};
    void* saved_ctx_ = nullptr;
};

const char* const kTexts[] = {"First %s.\n", "Value %d of %s\n", "Plain 100%% text\n"};
const uint16_t kIds[] = {1, 2, 3};
// Messages are picked by position from 0: index 1 is the "Value" text and index 3 is already past
// the end.
const msg_table kTable = {"tst_fac", "tst", 1, 3, kTexts, kIds};

}  // namespace

TEST_F(ImsgTest, EachKindReachesItsOwnProcedureWithTheContext) {
    for (int kind = 0; kind < IMSG_KIND_COUNT; ++kind)
        ASSERT_EQ(imsg_print(kind, &kTable, 1, kind, "k"), 0);
    // Stops the test on a wrong count, as the loop below indexes the vector.
    ASSERT_EQ(cap_.seen.size(), static_cast<size_t>(IMSG_KIND_COUNT));
    for (int kind = 0; kind < IMSG_KIND_COUNT; ++kind) {
        EXPECT_EQ(cap_.seen[kind].kind, kind);
        EXPECT_EQ(cap_.seen[kind].text, "Value " + std::to_string(kind) + " of k\n");
    }
}

TEST_F(ImsgTest, BothCallFormsAndNoFormatFromArguments) {
    // Percent signs inside an argument must come out as text; formatting the result a second time
    // would act on them.
    ASSERT_EQ(imsg_print(IMSG_K_ERROR, &kTable, 0, "%s%n%x"), 0);
    // With -1 as the index, the second argument is the format itself instead of a table. The *
    // takes 8 as its width, so "mod" is padded with 5 blanks and the format adds one more.
    ASSERT_EQ(imsg_print(0, "%-*s %s (%s)\n", -1, 8, "mod", "1.0", "%n%n"), 0);
    ASSERT_EQ(imsg_print(IMSG_K_WARNING, &kTable, 2), 0);
    ASSERT_EQ(cap_.seen.size(), 3u);
    EXPECT_EQ(cap_.seen[0].kind, IMSG_K_ERROR);
    EXPECT_EQ(cap_.seen[0].text, "First %s%n%x.\n");
    EXPECT_EQ(cap_.seen[1].kind, 0);
    EXPECT_EQ(cap_.seen[1].text, "mod      1.0 (%n%n)\n");
    EXPECT_EQ(cap_.seen[2].text, "Plain 100% text\n");

    // A long text is not cut.
    std::string big(5000, 'x');
    ASSERT_EQ(imsg_print(0, "%s|", -1, big.c_str()), 0);
    EXPECT_EQ(cap_.seen.back().text, big + "|");
}

TEST_F(ImsgTest, BadCallsPrintNothingOrANamedError) {
    // Wrong kinds, a null format and an index below -1 are refused without any output.
    EXPECT_EQ(imsg_print(IMSG_KIND_COUNT, &kTable, 0, "x"), 1);
    EXPECT_EQ(imsg_print(-1, &kTable, 0, "x"), 1);
    EXPECT_EQ(imsg_print(0, nullptr, -1), 1);
    EXPECT_EQ(imsg_print(0, &kTable, -2), 1);
    EXPECT_TRUE(cap_.seen.empty());
    // This failure does print, and as an error, although the caller asked for the info kind. The
    // result is still 1.
    EXPECT_EQ(imsg_print(IMSG_K_INFO, &kTable, 3), 1);  // past the count
    ASSERT_EQ(cap_.seen.size(), 1u);
    EXPECT_EQ(cap_.seen[0].kind, IMSG_K_ERROR);
    EXPECT_EQ(cap_.seen[0].text, "Message 3 not found in catalogue \"tst\".\n");

    imsg_redirect_proc_t p[IMSG_KIND_COUNT];
    EXPECT_EQ(imsg_get_redirect_procs(0, p, nullptr), 1);
    // 12 is one more than the number of kinds; 0 is refused at the lower end.
    EXPECT_EQ(imsg_get_redirect_procs(12, p, nullptr), 1);
    EXPECT_EQ(imsg_set_redirect_procs(nullptr, 11, nullptr), 1);
}

TEST_F(ImsgTest, PartialInstallKeepsTheOtherKinds) {
    Capture other;
    // 100 and 101 lie outside the real kinds, so they cannot be confused with the fixture's
    // procedures.
    imsg_redirect_proc_t two[2] = {capture_proc<100>, capture_proc<101>};
    // Only two procedures change, but the context is one for all kinds. Kind 6 therefore keeps its
    // old procedure and now records into other.
    ASSERT_EQ(imsg_set_redirect_procs(two, 2, &other), 0);
    imsg_print(1, "a", -1);
    imsg_print(6, "b", -1);  // still this fixture's procedure, now with the new context
    ASSERT_EQ(other.seen.size(), 2u);
    EXPECT_EQ(other.seen[0].kind, 101);
    EXPECT_EQ(other.seen[1].kind, 6);
    EXPECT_TRUE(cap_.seen.empty());

    void* ctx = nullptr;
    imsg_redirect_proc_t now[IMSG_KIND_COUNT];
    ASSERT_EQ(imsg_get_redirect_procs(IMSG_KIND_COUNT, now, &ctx), 0);
    EXPECT_EQ(ctx, &other);
    EXPECT_EQ(now[0], two[0]);
}

TEST_F(ImsgTest, DefaultProceduresWriteToStandardError) {
    imsg_set_redirect_procs(saved_, IMSG_KIND_COUNT, saved_ctx_);
    imsg_redirect_proc_t nulls[IMSG_KIND_COUNT] = {};
    ASSERT_EQ(imsg_set_redirect_procs(nulls, IMSG_KIND_COUNT, nullptr), 0);  // null: the library's own
    ::testing::internal::CaptureStderr();
    // Output caught from standard error shows both kinds going there, again with "%d" left as
    // plain text.
    imsg_print(IMSG_K_ERROR, &kTable, 1, 5, "%d");
    imsg_print(IMSG_K_INFO, "plain\n", -1);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Value 5 of %d\nplain\n");
}

TEST_F(ImsgTest, InternalErrorIsLoggedInTheSiteAndPrintedAsError) {
    tlvd::testing::ScopedSite site;
    // The 7 and "%s" at the end are the arguments of message 1. The message is printed below a
    // heading with the source file and line.
    tbs_log_int_error("tst", &kTable, 1, "\\src\\file", 42, 0, 7, "%s");
    ASSERT_EQ(cap_.seen.size(), 1u);
    EXPECT_EQ(cap_.seen[0].kind, IMSG_K_ERROR);
    EXPECT_EQ(cap_.seen[0].text, "Internal Error detected in \"\\src\\file\" line 42\nValue 7 of %s\n");

    std::ifstream log(site.path() / "vdbase" / std::to_string(::geteuid()) / "int_error.log");
    ASSERT_TRUE(log.good());
    std::stringstream all;
    all << log.rdbuf();
    // The search starts at the blank before "tst", so whatever the log line puts in front of it is
    // not tested.
    EXPECT_NE(all.str().find(" tst \"\\src\\file\" line 42\nValue 7 of %s\n"), std::string::npos) << all.str();
}
