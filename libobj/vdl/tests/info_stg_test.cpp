// Info stores and their shared area with the reclaim rule, the object cache
// switch and its environment variable, and the VOB object cursor.
#include "libobj_fixture.h"

#include "vdl_info_stg.h"
#include "vob.h"

#include <cstdlib>
#include <memory>
#include <vector>

namespace libobj_test {
namespace {

// Makes and destroys info stores, cache handles and cursors, and reads the effect from use counts
// and from the fault plan's call counters. The stores share one area and one pair of counts, so
// tests take a baseline and compare differences. A live cache handle suspends the reclaim of that
// area, which ties the first two subjects together. Much of the work happens in destructors, so
// the inner blocks mark the moment at which a release, a switch-off or a close is expected.
constexpr const char* kFreeArea = "verdane.stg.free_area";
constexpr const char* kCacheAction = "verdane.vob.ob_all_cache_action";

// LIBOBJ_CACHE for one test, put back afterwards.
class CacheEnv {
public:
    explicit CacheEnv(const char* value) {
        // The old value is copied into a string of its own, because the pointer from getenv may no
        // longer hold it once setenv or unsetenv has run.
        if (const char* old = std::getenv("LIBOBJ_CACHE")) old_ = std::make_unique<std::string>(old);
        if (value)
            setenv("LIBOBJ_CACHE", value, 1);
        else
            unsetenv("LIBOBJ_CACHE");
    }
    ~CacheEnv() {
        if (old_)
            setenv("LIBOBJ_CACHE", old_->c_str(), 1);
        else
            unsetenv("LIBOBJ_CACHE");
    }

private:
    // Null records that the variable was not set at all, which differs from an empty value; the
    // destructor then unsets it instead of setting it to nothing.
    std::unique_ptr<std::string> old_;
};

// Makes and destroys stores until the release counter restarts; answers
// the releases made.
int drain_release_counter() {
    // The store is destroyed at the end of the loop body, before the condition reads the counter.
    // At least one release is made even if the counter is 0 on entry, and the limit of 1000 ends
    // the loop when no reclaim comes, as under a live cache handle.
    int n = 0;
    do {
        VDL_LockInfoStg s{GCL_HandleBase()};
        ++n;
    } while (vdl_info_stg_release_count() != 0 && n < 1000);
    return n;
}

using InfoStgTest = LibobjTest;

TEST_F(InfoStgTest, ANewStoreHoldsOnesUntilFilledAndTheLastOneEmptiesTheArea) {
    const int32_t users = vdl_info_stg_use_count();
    // The test needs to start without live stores, or the release below would not be the last one
    // and would not empty the area.
    ASSERT_EQ(0, users);
    const long freed = calls(kFreeArea);
    {
        VDL_EventInfoStg store{GCL_HandleBase()};
        EXPECT_EQ(users + 1, vdl_info_stg_use_count());
        ASSERT_NE(nullptr, store.area());
        const auto* bytes = reinterpret_cast<const unsigned char*>(store.record());
        // The whole structure is compared byte by byte, padding included, so the fill has to cover
        // the record as a block and not field by field.
        for (size_t i = 0; i < sizeof(vob_event_info_s); ++i) ASSERT_EQ(0x01, bytes[i]) << i;
        EXPECT_EQ(freed, calls(kFreeArea));
    }
    EXPECT_EQ(users, vdl_info_stg_use_count());
    // Emptied once at the last release (the reclaim rule may add one).
    EXPECT_GE(calls(kFreeArea), freed + 1);
    const stg_area_t area = vdl_info_stg_area();
    VDL_HlinkInfoStg next{GCL_HandleBase()};
    // Emptying keeps the area itself: a store of another kind made afterwards is handed the same
    // one.
    EXPECT_EQ(area, next.area());
}

TEST_F(InfoStgTest, CopiesCountAndAssignmentsDoNot) {
    VDL_LockInfoStg a{GCL_HandleBase()};
    a.record()->nusers = 7;
    VDL_LockInfoStg b(a);
    EXPECT_EQ(2, vdl_info_stg_use_count());
    EXPECT_EQ(7u, b.record()->nusers);
    VDL_LockInfoStg c{GCL_HandleBase()};
    c = a;
    // Self-assignment must leave the record intact, which the check for 7 on c shows. The count of
    // 3 comes from two plain constructions and one copy construction.
    c = c;
    EXPECT_EQ(3, vdl_info_stg_use_count());
    EXPECT_EQ(7u, c.record()->nusers);
}

TEST_F(InfoStgTest, TheReclaimRuleEmptiesTheAreaAfter500ReleasesWithoutACache) {
    VDL_LockInfoStg keep{GCL_HandleBase()};  // the use count never reaches 0
    // This brings the counter to a known 0. The baseline of emptied areas is read after it, since
    // draining causes a reclaim itself.
    drain_release_counter();
    ASSERT_EQ(0, vdl_info_stg_release_count());
    const long freed = calls(kFreeArea);
    for (int i = 0; i < 500; ++i) VDL_LockInfoStg s{GCL_HandleBase()};
    EXPECT_EQ(500, vdl_info_stg_release_count());
    EXPECT_EQ(freed, calls(kFreeArea));
    { VDL_LockInfoStg s{GCL_HandleBase()}; }
    // Releases 1 to 500 only raise the counter. Release 501 empties the area and sets the counter
    // back to 0.
    EXPECT_EQ(freed + 1, calls(kFreeArea));
    EXPECT_EQ(0, vdl_info_stg_release_count());

    {
        VDL_VobObjectCache cache;
        for (int i = 0; i < 1200; ++i) VDL_LockInfoStg s{GCL_HandleBase()};
        // Under a cache handle the counter runs on past 500 without a reclaim. It is not reset
        // when the handle goes, so the next release finds it far over the limit.
        EXPECT_EQ(1200, vdl_info_stg_release_count());
        EXPECT_EQ(freed + 1, calls(kFreeArea));
    }
    // The first release after the cache went reclaims.
    { VDL_LockInfoStg s{GCL_HandleBase()}; }
    EXPECT_EQ(freed + 2, calls(kFreeArea));
    EXPECT_EQ(0, vdl_info_stg_release_count());
}

// Records of live stores stay readable across a reclaim (the sanitizer
// build reports any text that went with the area).
TEST_F(InfoStgTest, RecordsOfLiveStoresSurviveTheReclaim) {
    const auto from = vob_->make_element("a.c", "file", "", "").dbid;
    vob_->make_type(VDSTORE_MT_HYPERLINK_TYPE, "Link", "", false, false);
    const auto link = vob_->apply_hyperlink("Link", from, "from side", 0, "to side", "").dbid;
    const auto other = vob_->apply_hyperlink("Link", from, "another from", 0, "another to", "").dbid;
    vob_->lock(from, false, {"ann", "bob"}, "frozen");

    vob_handle_t vob = nullptr;
    ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &vob));
    VDL_HlinkInfoStg hlink{GCL_HandleBase()};
    // The service receives the shared area together with the record, and the record's texts are
    // read through pointers afterwards. The test is about whether that text is still there once
    // the area has been emptied.
    ASSERT_EQ(0, vob_hlink_get_info(vob, link, hlink.area(), hlink.record()));
    VDL_LockInfoStg lock{GCL_HandleBase()};
    ASSERT_EQ(0, vob_obj_get_lock(vob, from, 0, lock.area(), lock.record()));
    VDL_EventInfoStg event{GCL_HandleBase()};
    ASSERT_EQ(0, vob_obj_find_event(vob, from, VOB_EVENT_LOCK, event.area(), event.record()));

    auto check = [&] {
        EXPECT_STREQ("from side", hlink.record()->from_text);
        EXPECT_STREQ("to side", hlink.record()->to_text);
        EXPECT_EQ(std::string("Link@") + std::to_string(link) + "@vob1", hlink.record()->name);
        ASSERT_EQ(2u, lock.record()->nusers);
        EXPECT_STREQ("ann", lock.record()->users[0]);
        EXPECT_STREQ("bob", lock.record()->users[1]);
        EXPECT_STREQ("frozen", event.record()->comment);
    };
    const long freed = calls(kFreeArea);
    drain_release_counter();
    ASSERT_EQ(freed + 1, calls(kFreeArea));
    check();
    // New records written into the emptied area do not overwrite the old.
    std::vector<std::unique_ptr<VDL_HlinkInfoStg>> more;
    // The records read here belong to the other hyperlink, whose texts differ, so reused memory
    // would show up as changed text in check(). The vector keeps the twenty stores alive, so no
    // release comes in between.
    for (int i = 0; i < 20; ++i) {
        more.push_back(std::make_unique<VDL_HlinkInfoStg>(GCL_HandleBase()));
        ASSERT_EQ(0, vob_hlink_get_info(vob, other, more.back()->area(), more.back()->record()));
    }
    check();
}

TEST_F(InfoStgTest, NestedCacheHandlesSwitchOnceAndStartANewGeneration) {
    CacheEnv env(nullptr);
    EXPECT_FALSE(VDL_VobObjectCache::is_enabled());
    EXPECT_EQ(0, VDL_VobObjectCache::current_generation());
    const long before = calls(kCacheAction);
    int32_t generation = 0;
    {
        VDL_VobObjectCache outer;
        generation = VDL_VobObjectCache::current_generation();
        {
            VDL_VobObjectCache inner;
            // Both handles hold the same body, so its use count is 2 while the service has been
            // called only once.
            EXPECT_EQ(2, inner.rep()->use_count());
            EXPECT_TRUE(VDL_VobObjectCache::is_current(generation));
        }
        EXPECT_TRUE(VDL_VobObjectCache::is_enabled());
        EXPECT_EQ(before + 1, calls(kCacheAction));
    }
    EXPECT_EQ(before + 2, calls(kCacheAction));
    EXPECT_FALSE(VDL_VobObjectCache::is_enabled());
    EXPECT_FALSE(VDL_VobObjectCache::is_current(generation));
    // Switching off moves the generation on by one, so a number remembered from the cached period
    // stops being current. The body itself stays reachable through existing() after the last
    // handle has gone.
    EXPECT_EQ(generation + 1, VDL_VobObjectCacheRep::existing()->generation());
    if (generation == 100) EXPECT_EQ(101, VDL_VobObjectCacheRep::existing()->generation());
    // One body for every handle.
    VDL_VobObjectCache a, b;
    EXPECT_EQ(a.rep(), b.rep());
    EXPECT_FALSE(a.is_null());
    // equals() answers false even for one and the same body, so identity is told by comparing
    // rep().
    EXPECT_FALSE(a.rep()->equals(b.rep()));
}

TEST_F(InfoStgTest, TheEnvironmentVariableSwitchesTheCacheOffOrMakesItReport) {
    struct Case {
        const char* value;
        // The values are matched by exact case: "Verbose" and "OFF" act like an unset variable.
        // With "off" the switch-on call is left out, yet is_enabled() still answers true and the
        // last handle still makes its switch-off call, hence 0 and 1.
        long enable_calls;  // calls of the service at the first handle
        long disable_calls; // at the last
        bool verbose;
    } cases[] = {
        {nullptr, 1, 1, false},
        {"verbose", 1, 2, true},  // the statistics, then switching off
        {"Verbose", 1, 1, false},
        {"off", 0, 1, false},
        {"OFF", 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        CacheEnv env(c.value);
        const long start = calls(kCacheAction);
        ::testing::internal::CaptureStdout();
        std::string on_out, off_out;
        {
            VDL_VobObjectCache cache;
            // Fetching the captured text ends the capture, so a second one is started before the
            // block closes; otherwise the text printed by the handle's destructor would be lost to
            // the test.
            on_out = ::testing::internal::GetCapturedStdout();
            EXPECT_EQ(start + c.enable_calls, calls(kCacheAction));
            EXPECT_TRUE(VDL_VobObjectCache::is_enabled());
            ::testing::internal::CaptureStdout();
        }
        off_out = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(start + c.enable_calls + c.disable_calls, calls(kCacheAction));
        if (c.verbose) {
            EXPECT_EQ("======================= enabling vob object cache\n", on_out);
            // Position 0 means that nothing is printed before the two headings. The statistics
            // after them are checked by length only.
            EXPECT_EQ(0u, off_out.find("======================= disabling vob object cache\n"
                                       "======================= vob object cache stats:\n"))
                << off_out;
            EXPECT_GT(off_out.size(), 100u) << "the service's statistics follow";
        } else {
            EXPECT_EQ("", on_out);
            EXPECT_EQ("", off_out);
        }
    }
}

TEST_F(InfoStgTest, AFailedSwitchOnLeavesTheCacheOffForTheNextHandleToTry) {
    CacheEnv env(nullptr);
    // The fault fires once, on the switch-on made by the first handle; the second handle's attempt
    // then goes through.
    ASSERT_EQ(0, tlvd_fault_set(kCacheAction, 1001, 1));
    const long start = calls(kCacheAction);
    {
        VDL_VobObjectCache cache;
        EXPECT_EQ(1, tlvd_fault_fired(kCacheAction));
        EXPECT_FALSE(VDL_VobObjectCache::is_enabled());
        EXPECT_EQ(start + 2, calls(kCacheAction)) << "switched on, then off again";
        VDL_VobObjectCache second;
        EXPECT_TRUE(VDL_VobObjectCache::is_enabled());
        // The first handle is still alive here but does not count after its failure, so the use
        // count is 1 and the end of the second handle switches the cache off.
        EXPECT_EQ(1, second.rep()->use_count());
    }
    EXPECT_FALSE(VDL_VobObjectCache::is_enabled());
}

TEST_F(InfoStgTest, ACursorIsClosedWhenItGoesAndAFailedCloseIsAnInternalError) {
    const auto elem = vob_->make_element("a.c", "file", "", "").dbid;
    // Locking and unlocking give the element several events, so a walk that takes one per call is
    // still unfinished afterwards and its cursor stays open.
    vob_->lock(elem, false, {}, "");
    vob_->unlock(elem, "");
    vob_handle_t vob = nullptr;
    ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &vob));
    auto walk_one = [&](VDL_VobCursor& cursor) {
        vob_event_handle_t h[1];
        int n = 0;
        // The service writes its cursor through the address handed out by the VDL_VobCursor, whose
        // destructor then has something to close.
        ASSERT_EQ(0, vob_obj_next_evenths(vob, elem, 0, cursor.cursor_address(), 1, h, &n));
        ASSERT_EQ(1, n);
        ASSERT_FALSE(cursor.is_closed());
    };
    const char* close = "verdane.vob.ob_cursor_close";
    {
        VDL_VobCursor unused(GCL_HandleBase(), vob);
        EXPECT_TRUE(unused.is_closed());
    }
    EXPECT_EQ(0, calls(close)) << "a cursor never opened is not closed";
    {
        VDL_VobCursor cursor(GCL_HandleBase(), vob);
        walk_one(cursor);
    }
    EXPECT_EQ(1, calls(close));
    EXPECT_EQ(std::string::npos, int_error_log().find("vdl_vob_cursor"));

    // A destructor has no status to hand back, so the failed close has to be looked for in the
    // internal-error log, with the place, the text and the code.
    ASSERT_EQ(0, tlvd_fault_set(close, 1001, 1));
    {
        VDL_VobCursor cursor(GCL_HandleBase(), vob);
        walk_one(cursor);
    }
    EXPECT_EQ(1, tlvd_fault_fired(close));
    const std::string log = int_error_log();
    EXPECT_NE(std::string::npos, log.find("\\libobj\\vdl\\vdl_vob_cursor")) << log;
    EXPECT_NE(std::string::npos, log.find("Failed to close a VOB cursor.")) << log;
    EXPECT_NE(std::string::npos, log.find("Status value: 1001")) << log;
}

}  // namespace
}  // namespace libobj_test
