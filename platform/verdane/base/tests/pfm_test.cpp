/*
 * Checks the cleanup frames that run handlers when a status is raised. A test starts frames with a
 * recording handler, then raises or releases, and compares the lines written to its Log with the
 * expected order. Frames form a stack belonging to a thread: a raise empties it from the latest
 * frame outwards, and a release takes a frame off without running its handler. The frame objects
 * are the caller's own, so they have to live until one of the two has happened.
 */
#include "pfm.h"
#include "core/faultplan.h"
#include "site_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

struct Log {
    std::vector<std::string> lines;
};

// The argument of a frame: where to write, under which name, and whether to raise again from
// inside the handler.
struct Handler {
    Log* log;
    const char* name;
    bool pass_on = false;
};

void record(void* arg, int code) {
    auto* h = static_cast<Handler*>(arg);
    h->log->lines.push_back(std::string(h->name) + ":" + std::to_string(code));
    // Raising here is how a handler hands the code on to the frames outside its own. It ends
    // because a frame is already off the stack when its handler runs.
    if (h->pass_on) pfm_raise(code);
}

}  // namespace

class PfmTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override { ASSERT_EQ(tlvd_fault_reset(), 0); }
};

TEST_F(PfmTest, RaiseRunsHandlersLatestFirstOnce) {
    Log log;
    Handler outer{&log, "outer"}, middle{&log, "middle", true}, inner{&log, "inner"};
    pfm_frame_t f1, f2, f3;
    ASSERT_EQ(pfm_cleanup_start(&f1, record, &outer), TBS_ST_OK);
    ASSERT_EQ(pfm_cleanup_start(&f2, record, &middle), TBS_ST_OK);
    ASSERT_EQ(pfm_cleanup_start(&f3, record, &inner), TBS_ST_OK);
    // f2 is still on the stack, and starting it twice is refused without a second entry, as the
    // single "middle" line below confirms.
    EXPECT_EQ(pfm_cleanup_start(&f2, record, &middle), TBS_ST_EXISTS);
    // middle passes the raise on; outer still runs once.
    EXPECT_EQ(pfm_raise(1001), 1001);
    // The nested raise from middle already runs outer; the first raise then finds no frame left,
    // so outer appears once.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"inner:1001", "middle:1001", "outer:1001"}));
    // The frames are gone: releasing them afterwards changes nothing.
    EXPECT_EQ(pfm_cleanup_rls(&f3), TBS_ST_NOT_FOUND);
    EXPECT_EQ(pfm_cleanup_rls(&f1), TBS_ST_NOT_FOUND);
    log.lines.clear();
    // Code 0 is not passed through as it came: the result is TBS_ST_ERR.
    EXPECT_EQ(pfm_raise(0), TBS_ST_ERR);
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(PfmTest, ReleasedFramesDoNotRun) {
    Log log;
    Handler a{&log, "a"}, b{&log, "b"}, c{&log, "c"};
    pfm_frame_t fa, fb, fc;
    ASSERT_EQ(pfm_cleanup_start(&fa, record, &a), TBS_ST_OK);
    ASSERT_EQ(pfm_cleanup_start(&fb, record, &b), TBS_ST_OK);
    ASSERT_EQ(pfm_cleanup_rls(&fb), TBS_ST_OK);
    ASSERT_EQ(pfm_cleanup_start(&fb, record, &b), TBS_ST_OK);  // a frame may be used again
    ASSERT_EQ(pfm_cleanup_start(&fc, record, &c), TBS_ST_OK);
    // fc was started after fb, so it lies inside it. Releasing fb drops both, and the raise below
    // reaches only a.
    ASSERT_EQ(pfm_cleanup_rls(&fb), TBS_ST_OK);  // takes the forgotten inner frame with it
    EXPECT_EQ(pfm_raise(7), 7);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"a:7"}));
    EXPECT_EQ(pfm_cleanup_start(nullptr, record, &a), TBS_ST_INVALID);
    // The raise has already taken fa off, so the refusal is due to the null handler and not to a
    // frame still in use.
    EXPECT_EQ(pfm_cleanup_start(&fa, nullptr, &a), TBS_ST_INVALID);
}

TEST_F(PfmTest, FramesBelongToTheirThread) {
    Log log;
    Handler h{&log, "main"};
    pfm_frame_t f;
    ASSERT_EQ(pfm_cleanup_start(&f, record, &h), TBS_ST_OK);
    // The other thread has no frames: its raise just returns the code and must not touch those of
    // the main thread. The release below then still finds f.
    std::thread([] { EXPECT_EQ(pfm_raise(3), 3); }).join();
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(pfm_cleanup_rls(&f), TBS_ST_OK);
}

TEST_F(PfmTest, PlannedFaultOfRaiseRunsNoHandler) {
    Log log;
    Handler h{&log, "h"};
    pfm_frame_t f;
    ASSERT_EQ(pfm_cleanup_start(&f, record, &h), TBS_ST_OK);
    ASSERT_EQ(tlvd_fault_set("verdane.pfm.raise", 1001, 1), 0);
    // The planned code replaces the raised 5, and the frame stays on the stack, so the next raise
    // can still run its handler.
    EXPECT_EQ(pfm_raise(5), 1001);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(tlvd_fault_fired("verdane.pfm.raise"), 1);
    EXPECT_EQ(pfm_raise(5), 5);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"h:5"}));
    EXPECT_EQ(tlvd_fault_calls("verdane.pfm.cleanup_start"), 1);
}
