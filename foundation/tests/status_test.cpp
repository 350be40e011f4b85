// Status objects, message capture, the message collector, the internal-error
// check and the catalogue.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gcl_status.h"
#include "imsg.h"
#include "site_fixture.h"
#include "core/faultplan.h"

namespace {

// Follows text printed through imsg_print to whichever receiver is installed: a recording sink, a
// capturing status or a collector. They share one process-wide table of redirect procedures with a
// single context pointer, which current_procs reads so that a test can see who holds it.
// CaptureTest installs the sink first, and captures and collectors must put back what they found
// when they end. A second shared state is the capture switch, which a collector turns off while it
// lives. The plain tests cover codes, message stacks and the message table without redirecting
// anything.
struct Procs {
    imsg_redirect_proc_t p[IMSG_KIND_COUNT];
    void* context;
};

Procs current_procs() {
    Procs r{};
    imsg_get_redirect_procs(IMSG_KIND_COUNT, r.p, &r.context);
    return r;
}

// Records what reaches it, with the context it was called with.
struct Sink {
    std::vector<std::string> texts;
    // The table holds plain function pointers, so this is static and finds its sink again through
    // the context.
    static int record(void* ctx, const char* text) {
        static_cast<Sink*>(ctx)->texts.emplace_back(text);
        return 0;
    }
};

// Installs a sink as every procedure for the life of a test, and puts the
// procedures found back afterwards.
class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the sink goes in; the other way round TearDown would restore the sink
        // itself.
        before_ = current_procs();
        imsg_redirect_proc_t all[IMSG_KIND_COUNT];
        for (auto& p : all) p = &Sink::record;
        imsg_set_redirect_procs(all, IMSG_KIND_COUNT, &sink_);
    }
    void TearDown() override {
        imsg_set_redirect_procs(before_.p, IMSG_KIND_COUNT, before_.context);
        // The switch outlives a test, so it is turned on again in case a test stopped while it was
        // off.
        gcl_status_capture_on();
    }
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    static void print(int kind, const char* text) { imsg_print(kind, "%s", -1, text); }
    bool sink_installed() const {
        // Procedures and context are both compared, since the right procedure with another context
        // would record elsewhere.
        Procs now = current_procs();
        for (auto p : now.p)
            if (p != &Sink::record) return false;
        return now.context == &sink_;
    }

    // Its address is installed as the context, so it must live until TearDown has put the old
    // procedures back.
    Sink sink_;
    Procs before_{};
};

std::vector<std::string> stack_texts(const GCL_Status& s) {
    std::vector<std::string> v;
    // A status without messages holds a null stack rather than an empty one.
    if (!s.messages()) return v;
    for (uint32_t i = 0; i < s.messages()->Depth(); ++i) v.emplace_back(s.messages()->ItemAt(i)->chars());
    return v;
}

TEST(Status, CodesAndMessages) {
    GCL_Status s;
    EXPECT_TRUE(s.is_ok());
    EXPECT_EQ(s.messages(), nullptr);
    EXPECT_STREQ(s.message().chars(), "");
    s.add_message(GCL_String("one "));
    s.add_message(GCL_String("two"));
    // The texts are joined oldest first with nothing between them; the space belongs to "one ".
    EXPECT_STREQ(s.message().chars(), "one two");
    EXPECT_EQ(s.set_code(1001), 1001);
    EXPECT_TRUE(s == 1001);
    EXPECT_STREQ(s.message().chars(), "one two");
    // Setting 0 drops the messages, while the nonzero code above kept them.
    s.set_code(0);
    EXPECT_EQ(s.messages(), nullptr);
    s.add_message(GCL_String("x"));
    // Unlike set_code, reset drops the messages even with a nonzero code.
    s.reset(5);
    EXPECT_EQ(s.code(), 5);
    EXPECT_EQ(s.messages(), nullptr);
    s.add_message(GCL_String("y"));
    s.clear();
    EXPECT_EQ(s.code(), 0);
    EXPECT_EQ(s.messages(), nullptr);

    GCL_Status a, b;
    a.set_code(3);
    b.set_code(3);
    b.add_message(GCL_String("m"));
    // Statuses compare by code: b has a message and a has none, yet they are equal.
    EXPECT_TRUE(a == b);
    a = b;
    EXPECT_EQ(stack_texts(a), stack_texts(b));
    // The copy owns a stack of its own with the same texts.
    EXPECT_NE(a.messages(), b.messages());
    a = a;
    EXPECT_EQ(stack_texts(a), std::vector<std::string>{"m"});
}

TEST(Status, ErrMsgStackCopiesKeepOrder) {
    GCL_ErrMsgStack s;
    s.Push(GCL_String("old"));
    s.Push(GCL_String("new"));
    GCL_ErrMsgStack c(s);
    GCL_ErrMsgStack a;
    a = s;
    ADT_TUnboundedStack<GCL_String> plain;
    plain.Push(GCL_String("p"));
    // Assigning from the plain stack type still returns the message stack itself.
    GCL_ErrMsgStack& r = (a = plain);
    EXPECT_EQ(&r, &a);
    // A copy made by popping and pushing would come out reversed, with "old" on top.
    EXPECT_STREQ(c.Top().chars(), "new");
    EXPECT_TRUE(c == s);
    EXPECT_STREQ(a.Top().chars(), "p");
}

TEST_F(CaptureTest, CapturedTextsReadOldestFirst) {
    GCL_Status s;
    {
        GCL_StatusCapture capture(s);
        print(IMSG_K_ERROR, "first\n");
        print(IMSG_K_INFO, "second\n");
    }
    EXPECT_STREQ(s.message().chars(), "first\nsecond\n");
    EXPECT_TRUE(sink_.texts.empty());
    // Reaches the sink, which shows that the capture's end put the procedures back.
    print(IMSG_K_INFO, "after");
    EXPECT_EQ(sink_.texts, std::vector<std::string>{"after"});
}

TEST_F(CaptureTest, NestedCapturesInstallOnce) {
    GCL_Status s;
    s.begin_capture();
    Procs mine = current_procs();
    EXPECT_EQ(mine.context, &s);
    for (auto p : mine.p) EXPECT_EQ(p, &gcl_status_imsg_callback);
    // A nested begin just raises the depth from 1 to 2. The first end lowers it to 1 and leaves
    // the table alone; the second reaches 0 and restores the sink.
    s.begin_capture();
    s.end_capture();
    EXPECT_EQ(current_procs().context, &s);  // still the outer capture
    s.end_capture();
    EXPECT_TRUE(sink_installed());
    s.end_capture();  // below zero: nothing
    EXPECT_EQ(s.capture_depth(), 0);
    EXPECT_TRUE(sink_installed());
}

TEST_F(CaptureTest, InnerStatusGetsTextsThenOuterAgain) {
    // Declared before the guards, because locals die in reverse order and a guard's end still
    // needs its status.
    GCL_Status outer, inner;
    GCL_StatusCapture a(outer);
    print(0, "o1");
    {
        GCL_StatusCapture b(inner);
        print(0, "i1");
    }
    print(0, "o2");
    EXPECT_STREQ(outer.message().chars(), "o1o2");
    EXPECT_STREQ(inner.message().chars(), "i1");
}

TEST_F(CaptureTest, StatusDyingWithOpenCaptureReinstalls) {
    {
        GCL_Status s;
        // The depth is 2 when the status dies. Its destructor must restore the sink at any open
        // depth, or the table would keep a context that no longer exists.
        s.begin_capture();
        s.begin_capture();
    }
    EXPECT_TRUE(sink_installed());
}

TEST_F(CaptureTest, CopyOfCapturingStatusDoesNotTakeTheCapture) {
    GCL_Status s;
    s.begin_capture();
    print(0, "before copy");
    {
        GCL_Status copy(s);
        // The copy takes the texts but not the depth. With a depth of 1, its destruction would end
        // a capture that belongs to s.
        EXPECT_EQ(copy.capture_depth(), 0);
        EXPECT_EQ(stack_texts(copy), std::vector<std::string>{"before copy"});
        EXPECT_NE(copy.messages(), s.messages());
    }
    EXPECT_EQ(current_procs().context, &s);  // the copy's end reinstalled nothing
    print(0, " more");
    s.end_capture();
    EXPECT_STREQ(s.message().chars(), "before copy more");
    EXPECT_TRUE(sink_installed());
}

TEST_F(CaptureTest, SwitchOffMakesGuardsDoNothing) {
    GCL_Status s;
    gcl_status_capture_off();
    {
        GCL_StatusCapture c(s);
        print(0, "loose");
    }
    // Turned on after the guard is gone, so its start and its end both ran with the switch off.
    gcl_status_capture_on();
    EXPECT_EQ(s.messages(), nullptr);
    EXPECT_EQ(sink_.texts, std::vector<std::string>{"loose"});
}

TEST_F(CaptureTest, CollectorCollectsThreeKindsAndForwardsTheOthers) {
    GCL_ImsgCollector collector;
    EXPECT_FALSE(gcl_status_capture_is_on());
    EXPECT_FALSE(collector.has_output());
    // Kinds are recorded in pairs under the even one: 0 and 1 as 0, 4 and 5 as 4, 6 and 7 as 6.
    const struct { int kind; const char* text; int seen; } cases[] = {
        {0, "k0", 0}, {1, "k1", 0}, {4, "k4", 4}, {5, "k5", 4}, {6, "k6", 6}, {7, "k7", 6}};
    for (const auto& c : cases) {
        print(c.kind, c.text);
        EXPECT_TRUE(collector.kind_seen(c.seen));
    }
    for (int k : {2, 3, 8, 9, 10}) print(k, ("other" + std::to_string(k)).c_str());
    // The text of kind 1 was collected, but its kind was noted as 0. Kind 2 was forwarded, so it
    // does not count as seen.
    EXPECT_FALSE(collector.kind_seen(1));
    EXPECT_FALSE(collector.kind_seen(2));
    EXPECT_FALSE(collector.kind_seen(11));
    ASSERT_TRUE(collector.has_output());
    std::vector<std::string> got;
    for (uint32_t i = 0; i < collector.output().Length(); ++i) got.emplace_back(collector.output()[i].chars());
    // New texts go to the front, so the list reads newest first, the opposite of a status message.
    EXPECT_EQ(got, (std::vector<std::string>{"k7", "k6", "k5", "k4", "k1", "k0"}));
    // The kinds not collected reached the sink with the sink's own context.
    EXPECT_EQ(sink_.texts, (std::vector<std::string>{"other2", "other3", "other8", "other9", "other10"}));

    GCL_ImsgCollector::List* out = new GCL_ImsgCollector::List(4);
    // Must be gone afterwards: copy_output replaces what a list holds and does not add to it.
    out->Append(GCL_String("stale"));
    collector.copy_output(out);
    ASSERT_EQ(out->Length(), 6u);
    EXPECT_STREQ((*out)[0].chars(), "k7");
    delete out;
    GCL_ImsgCollector::List* none = nullptr;
    // Given a null pointer, copy_output makes the list, and the caller has to delete it.
    collector.copy_output(none);
    EXPECT_EQ(none->Length(), 6u);
    delete none;

    collector.clear();
    EXPECT_FALSE(collector.has_output());
    EXPECT_FALSE(collector.kind_seen(0));
}

TEST_F(CaptureTest, CollectorRestoresProceduresAndSwitch) {
    {
        GCL_ImsgCollector outer;
        {
            GCL_ImsgCollector inner;
            print(0, "to inner");
            // Collected kinds are not passed on, so the outer collector sees nothing while the
            // inner one lives.
            EXPECT_FALSE(outer.has_output());
            EXPECT_TRUE(inner.has_output());
        }
        // The inner collector puts the switch back as it found it, which is off, because the outer
        // one is still alive.
        EXPECT_FALSE(gcl_status_capture_is_on());
        print(0, "to outer");
        EXPECT_TRUE(outer.has_output());
    }
    EXPECT_TRUE(gcl_status_capture_is_on());
    EXPECT_TRUE(sink_installed());
}

TEST_F(CaptureTest, CollectorInsideCaptureForwardsToTheStatus) {
    GCL_Status s;
    {
        GCL_StatusCapture guard(s);
        {
            GCL_ImsgCollector collector;
            print(2, "verbose text");  // kept kind: reaches the capturing status
            print(6, "error text");    // collected
            EXPECT_TRUE(collector.has_output());
        }
        EXPECT_EQ(current_procs().context, &s);
    }
    // The error text is absent because the collector kept it and did not forward it.
    EXPECT_STREQ(s.message().chars(), "verbose text");
    EXPECT_TRUE(sink_installed());
}

TEST_F(CaptureTest, CollectorMadeInsideGuardDisablesItsEnd) {
    {
        // The guard and the collector are made with new so that the guard can end first, an order
        // that nested scopes would not allow.
        GCL_Status s;
        GCL_StatusCapture* guard = new GCL_StatusCapture(s);
        GCL_ImsgCollector* collector = new GCL_ImsgCollector;
        delete guard;  // switch off: the guard's end does nothing
        EXPECT_EQ(s.capture_depth(), 1);
        delete collector;  // puts the status's procedures back
        EXPECT_EQ(current_procs().context, &s);
    }  // the status's destruction reinstalls what it saved
    EXPECT_TRUE(sink_installed());
}

class CheckTest : public CaptureTest {
    tlvd::testing::ScopedSite site_;
};

TEST_F(CheckTest, FailedCheckSetsCodeAndCapturesLog) {
    GCL_Status s;
    EXPECT_TRUE(gcl_check_status(s, true, "x.cpp", 1));
    EXPECT_TRUE(s.is_ok());
    // Resets the count so that the single log call below belongs to the failed check.
    tlvd_fault_reset();
    EXPECT_FALSE(gcl_check_status(s, false, "file.cpp", 42));
    EXPECT_EQ(s.code(), 1001);
    EXPECT_EQ(tlvd_fault_calls("verdane.tbs.log_int_error"), 1);
    const std::string text = s.message().chars();
    // The logged text lands in the status because the check captures while it logs; the depth of 0
    // below shows that it closed that capture again.
    EXPECT_NE(text.find("Unexpected error.\n"), std::string::npos) << text;
    EXPECT_NE(text.find("file.cpp"), std::string::npos) << text;
    EXPECT_EQ(s.capture_depth(), 0);
    EXPECT_TRUE(sink_installed());
}

TEST(Catalogue, FoundationMessages) {
    const msg_table* t = _gcl_gcl_msg_table_adr();
    ASSERT_NE(t, nullptr);
    EXPECT_STREQ(t->facility, "gcl_libobj");
    EXPECT_STREQ(t->component, "gcl");
    EXPECT_EQ(t->version, 1);
    // Stops the test on a wrong count, before texts[3] is read.
    ASSERT_EQ(t->count, 4);
    EXPECT_STREQ(t->texts[0], "Not yet implemented.\n");
    EXPECT_STREQ(t->texts[3], "GCL_Status class usage error occurred.\nFile: %s Line: %d\nReason: %s\n");
    // Ids start at 1, so the text of id n stands at index n - 1: id 4 is texts[3].
    for (int i = 0; i < 4; ++i) EXPECT_EQ(t->ids[i], i + 1);
}

}  // namespace
