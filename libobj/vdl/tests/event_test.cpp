// Events, event records and lock descriptions, and the event and lock
// operations of VOB objects, read back as `vd describe` and `vd lshistory`
// show them.
#include "libobj_fixture.h"

#include "vdl_event.h"
#include "vdl_info_stg.h"
#include "vob.h"

#include <sstream>
#include <string>
#include <vector>

namespace libobj_test {
namespace {

// These tests drive the event and lock functions against one label type, REL1, in the VOB vob1,
// and check the results against the store behind vob_ and the output of the `vd` program. Much of
// the behaviour can't be seen in results alone, so the tests also count calls into the client
// library by name and make chosen calls fail a set number of times. Counts run on through a test
// until tlvd_fault_reset() clears them, which is why table-driven tests reset before each case.
// Locks made in one case are undone before the next, since the cases share the object.
constexpr const char* kGetInfo = "verdane.vob.event_get_info";
// Counts the batches fetched during a walk of events, including a last call that finds nothing
// more.
constexpr const char* kNextEvents = "verdane.vob.obj_next_evenths";

// Gives each test a fresh label type whose creation event is its only event so far, and a target
// that names it by VOB handle and dbid.
class EventTest : public LibobjTest {
protected:
    void SetUp() override {
        LibobjTest::SetUp();
        // The comment given here becomes the comment of the creation event, which later tests read
        // back and replace.
        elem_ = vob_->make_type(VDSTORE_MT_LABEL_TYPE, "REL1", "first comment", false, false).dbid;
        ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &vob_handle_));
        target_.vob_handle = vob_handle_;
        target_.dbid = elem_;
    }

    // Output of `vd` as a process of its own.
    static std::string vd_out(const std::vector<std::string>& args) {
        core::ProcessOptions options(tlvd::testing::build_dir() / "bin" / "vd", args);
        options.capture_output = true;
        core::ProcessResult r = core::run_process(options);
        // EXPECT rather than ASSERT, because a GoogleTest ASSERT returns without a value and can't
        // be used in a function that returns a string. A failed command still hands back its
        // output.
        EXPECT_EQ(0, r.exit_code) << r.output;
        return r.output;
    }
    std::string describe() const { return vd_out({"describe", kSel}); }
    // Names the same object as target_, so what the library does through the handle can be
    // compared with what `vd` does through the selector.
    static constexpr const char* kSel = "lbtype:REL1@vob1";

    int64_t elem_ = 0;
    vob_handle_t vob_handle_ = nullptr;
    // Tests that need a missing object copy this and change the dbid in the copy.
    VDL_EventTarget target_;
};

// ---- event records

TEST_F(EventTest, TheLastRecordEmptiesTheSharedAreaAndTheNextUsesTheSameArea) {
    // The test counts users of an area shared by the whole process, so it has to start with no
    // record alive.
    ASSERT_EQ(0, VDL_EventInfo::shared_users());
    stg_area_t area = nullptr;
    // Taken as a baseline because only the difference matters: two records going away must free
    // the area once, not twice.
    const long freed = calls("verdane.stg.free_area");
    {
        VDL_EventInfo a;
        VDL_EventInfo b(GCL_String("why"));
        area = a.area();
        EXPECT_EQ(area, b.area());
        EXPECT_EQ(2, VDL_EventInfo::shared_users());
        EXPECT_NE(area, vdl_info_stg_area()) << "not the info stores' area";
    }
    EXPECT_EQ(freed + 1, calls("verdane.stg.free_area"));
    // Made after the user count has dropped to zero. Getting the same pointer again shows that the
    // area was emptied but kept for reuse.
    VDL_EventInfo c;
    EXPECT_EQ(area, c.area());
}

TEST_F(EventTest, ACurrentRecordNamesTheCallerAndCopiesDuplicateTheTexts) {
    VDL_EventInfo mine(GCL_String("my reason"), vob_handle_);
    EXPECT_STREQ("my reason", mine.comment().chars());
    EXPECT_EQ(vdstore::current_user(), mine.user().chars());
    EXPECT_EQ(vdstore::current_host(), mine.host().chars());
    // elem_ is set in SetUp, so this expects the dbid of the VOB itself: a record made from a VOB
    // handle names the VOB, not the label type.
    EXPECT_EQ(elem_ ? vob_->dbid() : 0, mine.record()->object);

    VDL_EventInfo copy(mine);
    // Different pointers with equal text: each record owns its comment, so the end of one can't
    // take the text from the other.
    EXPECT_NE(mine.record()->comment, copy.record()->comment);
    EXPECT_STREQ("my reason", copy.comment().chars());
    EXPECT_STREQ(mine.user().chars(), copy.user().chars());
    EXPECT_EQ(mine.time().seconds(), copy.time().seconds());
    VDL_EventInfo other;
    other = copy;
    // Self-assignment must not release the text before copying it, or the comment checked next
    // would be lost.
    other = other;
    EXPECT_STREQ("my reason", other.comment().chars());
    // The records mine, copy and other are alive; assigning to a record adds no user.
    EXPECT_EQ(3, VDL_EventInfo::shared_users());

    // A VOB the service refuses: asked again without it.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.event_info_get_curr", 1001, 1));
    VDL_EventInfo fallback(GCL_String("again"), vob_handle_);
    // One call was made for the first record, and copying made none. The refused call and its
    // repeat bring the total to three, hence two after taking off the first.
    EXPECT_EQ(2, calls("verdane.vob.event_info_get_curr") - 1);
    EXPECT_EQ(vdstore::current_user(), fallback.user().chars());
    // The repeat passes no VOB, so the record has no object, though user and host are still filled
    // in.
    EXPECT_EQ(0, fallback.record()->object);
}

// ---- events

TEST_F(EventTest, AnEmptyEventAnswers1056AndCallsNothing) {
    VDL_Event empty;
    EXPECT_TRUE(empty.is_null());
    // Asks twice, because the first answer must not be remembered as a success that the second
    // then returns.
    for (int i = 0; i < 2; ++i) {
        GCL_Status s;
        const VDL_EventInfo& info = empty.info(s);
        EXPECT_EQ(1056, s.code());
        // Even on failure info() returns a reference to a readable record with blank fields, so
        // callers may look at it before the status.
        EXPECT_STREQ("", info.comment().chars());
        EXPECT_EQ(0, info.time().seconds());
    }
    GCL_Status s;
    empty.change_comment(s, GCL_String("x"), GCL_String(), 3);
    EXPECT_EQ(1056, s.code());
    // The emptiness is noticed before the client library is reached, for reading and for changing
    // alike.
    EXPECT_EQ(0, calls(kGetInfo));
    EXPECT_EQ(0, calls("verdane.vob.event_change_comment"));
}

TEST_F(EventTest, InformationIsFetchedOnceAndItsOutcomeAnsweredAgain) {
    VDL_Event created;
    GCL_Status s;
    vdl_obj_creation_event(s, target_, created);
    ASSERT_TRUE(s.is_ok()) << messages(s);

    GCL_Status first;
    EXPECT_STREQ("first comment", created.info(first).comment().chars());
    EXPECT_TRUE(first.is_ok());
    // A caller's earlier failure is cleared by a cached success.
    GCL_Status earlier;
    earlier.set_code(1001);
    EXPECT_STREQ("first comment", created.info(earlier).comment().chars());
    EXPECT_TRUE(earlier.is_ok());
    // Two questions, one call: the second was answered from the event object itself.
    EXPECT_EQ(1, calls(kGetInfo));

    // Copies carry what was fetched.
    VDL_Event copy(created);
    GCL_Status c;
    EXPECT_STREQ("first comment", copy.info(c).comment().chars());
    EXPECT_EQ(1, calls(kGetInfo));
    EXPECT_EQ(copy, created);

    // A failed fetch stays failed and is not made again.
    VDL_Event again;
    vdl_obj_creation_event(s, target_, again);
    // The fault fires only once, so a second fetch would succeed. That f2 also gets 1001 shows
    // that the failure is remembered.
    ASSERT_EQ(0, tlvd_fault_set(kGetInfo, 1001, 1));
    GCL_Status f1, f2;
    again.info(f1);
    again.info(f2);
    EXPECT_EQ(1, tlvd_fault_fired(kGetInfo));
    EXPECT_EQ(1001, f1.code());
    EXPECT_EQ(1001, f2.code());
    // One call for the first event and one for this event's failed fetch; a call that is made to
    // fail still counts.
    EXPECT_EQ(2, calls(kGetInfo));
}

TEST_F(EventTest, PrintingWritesTheFiveLinesOrUnknown) {
    VDL_Event created;
    GCL_Status s;
    vdl_obj_creation_event(s, target_, created);
    std::ostringstream good;
    good << created;
    const std::string user = vdstore::current_user();
    EXPECT_NE(std::string::npos, good.str().find("Comment: first comment\n")) << good.str();
    // The pair of braces directly after the user name is part of the expected line.
    EXPECT_NE(std::string::npos, good.str().find("User: " + user + "{}\n")) << good.str();
    EXPECT_NE(std::string::npos, good.str().find("Host: " + vdstore::current_host() + "\n")) << good.str();
    GCL_Status is;
    const std::string when = created.info(is).time().long_date_time().chars();
    // An empty time would make the next check pass on a bare label, so it is ruled out first.
    EXPECT_FALSE(when.empty());
    EXPECT_NE(std::string::npos, good.str().find("Time/Date: " + when + "\n")) << good.str();

    // An empty event has no information to give, so each label is followed by UNKNOWN instead of
    // the printing stopping at the failure.
    VDL_Event unreadable;
    std::ostringstream bad;
    bad << unreadable;
    for (const char* label : {"Comment: ", "Time/Date: ", "User: ", "Group: ", "Host: "})
        EXPECT_NE(std::string::npos, bad.str().find(std::string(label) + "UNKNOWN\n")) << label;
}

TEST_F(EventTest, FindingAMissingEventLeavesAnEmptyEventAndTheCatalogueText) {
    VDL_EventTarget bogus = target_;
    // A dbid that no object in the VOB has, so the lookup itself fails.
    bogus.dbid = 987654;
    VDL_Event out(vob_handle_, nullptr);
    GCL_Status s;
    vdl_obj_find_event(s, bogus, VDL_EVENT_CREATE, out);
    EXPECT_NE(0, s.code());
    EXPECT_TRUE(out.is_null());
    // The library adds its own catalogue text to the status, the one with id 2 in kVdlRows.
    EXPECT_NE(std::string::npos, messages(s).find("Failed to obtain creation comments.\n")) << messages(s);

    GCL_Status none;
    // Here the object exists but has never been locked; the answer for a missing event on a real
    // object is exactly 1002.
    vdl_obj_find_event(none, target_, VDL_EVENT_LOCK, out);
    EXPECT_EQ(1002, none.code());
}

TEST_F(EventTest, TheCreationCommentIsReadAndReplacedAsLshistoryShowsIt) {
    GCL_Status s;
    GCL_String comment;
    vdl_obj_creation_comment(s, target_, VDL_EVENT_CREATE, comment);
    ASSERT_TRUE(s.is_ok()) << messages(s);
    EXPECT_STREQ("first comment", comment.chars());

    vdl_obj_set_comment(s, target_, VDL_EVENT_CREATE, GCL_String("second thoughts"));
    ASSERT_TRUE(s.is_ok()) << messages(s);
    // Reads through the library again, and the history is then read by a separate process, which
    // shows that the change reached the VOB and not just this process.
    vdl_obj_creation_comment(s, target_, VDL_EVENT_CREATE, comment);
    EXPECT_STREQ("second thoughts", comment.chars());
    EXPECT_NE(std::string::npos, vd_out({"lshistory", kSel}).find("\"second thoughts\""));

    // No such event: the service's answer, nothing changed.
    vdl_obj_set_comment(s, target_, VDL_EVENT_LOCK, GCL_String("lost"));
    EXPECT_EQ(1002, s.code());
    // Still the one call from the successful change: the missing event is found out before a
    // change is attempted.
    EXPECT_EQ(1, calls("verdane.vob.event_change_comment"));
}

// The walk of events in batches: how many calls, how many events.
TEST_F(EventTest, EventsAreWalkedInBatchesUpToTheLargestCount) {
    // 35 locks and 35 unlocks plus the creation event make the 71 events that the table relies on.
    // That is more than two batches of 32, so full, partial and closing calls all occur.
    for (int i = 0; i < 35; ++i) {
        vob_->lock(elem_, false, {}, "lock " + std::to_string(i));
        vob_->unlock(elem_, "unlock " + std::to_string(i));
    }
    const int total = int(vob_->events(elem_).size());
    ASSERT_EQ(71, total);

    // The largest count is a point to stop at, not a strict limit. With 40 the batch is 32; after
    // the first batch 32 is below 40, so another full batch is taken and 64 events are listed.
    // Filtering by lock events gives 32, then 3, then the closing call, so 3 calls for 35 events.
    struct Case {
        int32_t largest;
        int kind;
        int batch;
        long calls;
        int listed;
    } cases[] = {
        {40, 0, 32, 2, 64},     // stops once the list holds 40 or more
        {10, 0, 10, 1, 10},
        {0, 0, 0, 0, 0},
        {31, 0, 31, 1, 31},
        {32, 0, 32, 1, 32},
        {-1, 0, 32, 4, 71},     // 32, 32, 7, then the closing call
        {-7, 0, 32, 4, 71},     // any negative count asks for all
        {INT32_MIN, 0, 32, 4, 71},
        {-1, VDL_EVENT_LOCK, 32, 3, 35},
        {1000, VDL_EVENT_CREATE, 32, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "largest " << c.largest << " kind " << c.kind);
        EXPECT_EQ(c.batch, vdl_event_batch(c.largest));
        // Clears the counts of the case before, since the checks below compare absolute numbers.
        ASSERT_EQ(0, tlvd_fault_reset());
        VDL_EventList list(32);
        // A leftover entry that must be gone afterwards: the listed count leaves no room for it,
        // even with a largest count of 0 where no call is made.
        list.Append(VDL_Event());
        GCL_Status s;
        vdl_obj_events(s, target_, list, c.largest, c.kind);
        EXPECT_TRUE(s.is_ok()) << messages(s);
        EXPECT_EQ(c.calls, calls(kNextEvents));
        // Expects one close if the walk began and listed fewer events than match the kind. For 40
        // that is 64 of 71, so 1. For -1 all 71 are listed and for 0 nothing was opened, so 0.
        EXPECT_EQ(uint32_t(c.listed), list.Length());
        // A walk stopped early leaves no cursor open.
        EXPECT_EQ(c.listed < (c.kind == VDL_EVENT_LOCK ? 35 : c.kind ? 1 : 71) && c.calls ? 1 : 0,
                  calls("verdane.vob.ob_cursor_close"));
    }
}

// The events as `vd lshistory` lists them: oldest first, comment, user and
// host of each.
TEST_F(EventTest, EventInformationMatchesLshistory) {
    vd({"lock", "-nusers", "ann,bob", "-c", "frozen for release", kSel});
    vd({"unlock", "-c", "thawed", kSel});
    const std::string history = vd_out({"lshistory", kSel});

    VDL_EventList list(32);
    GCL_Status s;
    vdl_obj_events(s, target_, list, -1, 0);
    ASSERT_TRUE(s.is_ok()) << messages(s);
    ASSERT_EQ(vob_->events(elem_).size(), list.Length());
    // Each search starts where the last one matched, so the test checks the order of events as
    // well as their presence.
    size_t at = 0;
    for (uint32_t i = 0; i < list.Length(); ++i) {
        GCL_Status is;
        const VDL_EventInfo& info = list[i].info(is);
        ASSERT_TRUE(is.is_ok()) << messages(is);
        const std::string who = std::string(info.user().chars()) + "." + info.group().chars() + "@" + info.host().chars();
        at = history.find(who, at);
        ASSERT_NE(std::string::npos, at) << who << " in\n" << history;
        // The caller's name is the same for all three events; the quoted comment is what ties a
        // history entry to its event.
        const std::string quoted = std::string("\"") + info.comment().chars() + "\"";
        at = history.find(quoted, at);
        ASSERT_NE(std::string::npos, at) << quoted << " in\n" << history;
    }
}

// ---- lock descriptions

TEST_F(EventTest, LockDescriptionsAreValuesWithTheirFlags) {
    const char* names[] = {"ann", "bob"};
    // The record holds the number of exempt names, the names and the obsolete flag, in that order.
    struct Case {
        vob_lock_info_t record;
        bool obsolete;
        uint32_t listed;
    } cases[] = {
        {{0, nullptr, 1}, true, 0},
        {{2, names, 0}, false, 2},
        {{0, nullptr, 0}, false, 0},
    };
    for (const Case& c : cases) {
        VDL_LockInfo lock(c.record, VDL_Event(vob_handle_, nullptr), false);
        EXPECT_FALSE(lock.unlocked());
        EXPECT_EQ(c.obsolete, lock.obsolete());
        EXPECT_FALSE(lock.query_flag());
        ASSERT_EQ(c.listed, lock.exempt_users().Length());
        if (c.listed) EXPECT_STREQ("bob", lock.exempt_users()[1].chars());
        // The list grows in steps of the number of names, but of 1 when there are none: two names
        // give a chunk size of 2, an empty record gives 1.
        EXPECT_EQ(c.listed ? c.listed : 1, lock.exempt_users().ChunkSize());
    }

    // A default description stands for "not locked", while one built from a lock record never
    // does, even if that record is all zero.
    VDL_LockInfo fresh;
    EXPECT_TRUE(fresh.unlocked());
    EXPECT_TRUE(fresh.query_flag());
    EXPECT_FALSE(fresh.obsolete());

    VDL_LockInfo obsolete({0, nullptr, 1}, VDL_Event(), true);
    VDL_NameList list(4);
    list.Append(GCL_String("carl"));
    // Exempt users and the obsolete flag exclude each other, and the later setter wins: giving
    // names here clears the flag that the record had set.
    obsolete.set_exempt_names(list);
    EXPECT_FALSE(obsolete.obsolete());
    EXPECT_EQ(1u, obsolete.exempt_users().Length());
    // Taken while the list still holds carl, so the change to the original that follows would show
    // up in a shallow copy.
    VDL_LockInfo copy(obsolete);
    obsolete.set_obsolete(true);
    EXPECT_EQ(0u, obsolete.exempt_users().Length()) << "obsolete empties the exempt users";
    EXPECT_EQ(1u, copy.exempt_users().Length()) << "copies are deep";
    obsolete.reset();
    EXPECT_TRUE(obsolete.unlocked());
    EXPECT_TRUE(obsolete.obsolete()) << "reset keeps the obsolete flag";

    GCL_OSUserList users(2);
    users.Append(GCL_OSUser(GCL_String("dora")));
    // Setting a comment alone turns the description into that of a lock.
    fresh.set_comment(GCL_String("why"));
    EXPECT_FALSE(fresh.unlocked());
    // Takes user objects instead of names, but they are read back through the same list of names.
    fresh.set_exempt_users(users);
    EXPECT_STREQ("dora", fresh.exempt_users()[0].chars());
    copy = fresh;
    EXPECT_STREQ("why", copy.comment().chars());
}

// Locks made by `vd` read back, and locks made here as `vd describe` shows.
TEST_F(EventTest, LocksReadBackAsDescribeShowsThem) {
    struct Case {
        // The comment comes last in each row, because args.back() serves both as the trace label
        // and as the text expected from the lock event.
        std::vector<std::string> args;  // of `vd lock`, before the path
        bool obsolete;
        std::vector<std::string> exempt;
    } cases[] = {
        {{"-c", "plain"}, false, {}},
        {{"-nusers", "ann,bob", "-c", "most"}, false, {"ann", "bob"}},
        {{"-obsolete", "-c", "gone"}, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        GCL_Status s;
        VDL_LockInfo none;
        // Makes the description count as locked, so finding it unlocked afterwards proves that the
        // call replaced it and didn't just leave it alone.
        none.set_comment(GCL_String("stale"));
        vdl_obj_lock_info(s, target_, none);
        ASSERT_TRUE(s.is_ok()) << messages(s);
        EXPECT_TRUE(none.unlocked()) << "not locked: a new description";

        std::vector<std::string> args = {"lock"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(kSel);
        vd(args);
        const std::string shown = describe();
        EXPECT_NE(std::string::npos, shown.find(c.obsolete ? "locked obsolete by" : "locked by")) << shown;

        VDL_LockInfo lock;
        vdl_obj_lock_info(s, target_, lock);
        ASSERT_TRUE(s.is_ok()) << messages(s);
        EXPECT_FALSE(lock.unlocked());
        EXPECT_TRUE(lock.query_flag());
        EXPECT_EQ(c.obsolete, lock.obsolete());
        ASSERT_EQ(c.exempt.size(), lock.exempt_users().Length());
        // Rebuilds the comma-separated form that describe prints, for example "ann,bob", from the
        // names the library returned.
        std::string joined;
        for (uint32_t i = 0; i < lock.exempt_users().Length(); ++i) {
            EXPECT_EQ(c.exempt[i], lock.exempt_users()[i].chars());
            joined += (i ? "," : "") + std::string(lock.exempt_users()[i].chars());
        }
        if (!joined.empty()) EXPECT_NE(std::string::npos, shown.find("except for " + joined)) << shown;
        VDL_Event event = lock.event();
        GCL_Status is;
        EXPECT_EQ(c.args.back(), event.info(is).comment().chars());
        // The next case begins by expecting an unlocked object.
        vd({"unlock", kSel});
    }
}

TEST_F(EventTest, LockingAndUnlockingShowInDescribeAndLshistory) {
    struct Case {
        std::vector<std::string> exempt;
        bool obsolete;
        const char* shown;
    } cases[] = {
        {{}, false, "locked by"},
        {{"ann", "bob"}, false, "except for ann,bob"},
        {{}, true, "locked obsolete by"},
    };
    target_.view_tag = GCL_String("v1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        VDL_LockInfo lock;
        VDL_NameList names(2);
        for (const auto& n : c.exempt) names.Append(GCL_String(n.c_str()));
        lock.set_exempt_names(names);
        // Comes after the names because giving names clears the obsolete flag. For ann and bob the
        // value is false, which must leave the names in place, as the two names read back below
        // show.
        lock.set_obsolete(c.obsolete);
        lock.set_comment(GCL_String("library lock"));
        GCL_Status s;
        vdl_obj_lock(s, target_, lock, 0);
        ASSERT_TRUE(s.is_ok()) << messages(s);
        EXPECT_NE(std::string::npos, describe().find(c.shown)) << describe();

        VDL_LockInfo back;
        vdl_obj_lock_info(s, target_, back);
        EXPECT_EQ(c.obsolete, back.obsolete());
        EXPECT_EQ(c.exempt.size(), back.exempt_users().Length());

        vdl_obj_unlock(s, target_, GCL_String("library unlock"));
        ASSERT_TRUE(s.is_ok()) << messages(s);
        // Searches for the bare word, which covers the plain and the obsolete form at once.
        EXPECT_EQ(std::string::npos, describe().find("locked")) << describe();
    }
    const std::string history = vd_out({"lshistory", kSel});
    EXPECT_NE(std::string::npos, history.find("\"library lock\"")) << history;
    EXPECT_NE(std::string::npos, history.find("\"library unlock\"")) << history;

    // A refused lock: the service's code.
    GCL_Status s;
    VDL_LockInfo lock;
    VDL_EventTarget bogus = target_;
    // No object has this dbid, so the lock is refused by the service and not by a check on the
    // description.
    bogus.dbid = 987654;
    vdl_obj_lock(s, bogus, lock, 0);
    EXPECT_EQ(TBS_ST_NOT_FOUND, s.code());
}

TEST_F(EventTest, ALockEventNotOnTheObjectIsLookedForOnItsGlobalType) {
    const vob_dbid_t type = elem_;
    vd({"lock", "-c", "type lock", kSel});
    VDL_EventTarget t = target_;
    t.dbid = type;

    // Only the code 1002 from the event lookup leads on to the global type. The fault is used up
    // by then, so the second lookup succeeds and the result is 0 with one gtype call. With 1001
    // the same lookup ends at once and the global type is not asked.
    struct Case {
        const char* fault;  // a call of the client library that fails once
        int fault_code;
        int code;
        long gtype_calls;
    } cases[] = {
        {nullptr, 0, 0, 0},
        {"verdane.vob.obj_find_eventh", 1002, 0, 1},  // found through the global type
        {"verdane.vob.obj_find_eventh", 1001, 1001, 0},
        {"verdane.vob.type_find_gtype", 1001, 0, 0},  // not asked while the object has the event
        {"verdane.vob.obj_get_mtype", 1001, 1001, 0},
        {"verdane.vob.obj_get_lock", 1001, 1001, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.fault ? c.fault : "no fault") << " " << c.fault_code);
        // Also drops a fault that never fired, such as the one on type_find_gtype, which would
        // otherwise carry over into the next case.
        ASSERT_EQ(0, tlvd_fault_reset());
        if (c.fault) ASSERT_EQ(0, tlvd_fault_set(c.fault, c.fault_code, 1));
        VDL_LockInfo out;
        out.set_comment(GCL_String("untouched"));
        GCL_Status s;
        vdl_obj_lock_info(s, t, out);
        EXPECT_EQ(c.code, s.code());
        EXPECT_EQ(c.gtype_calls, calls("verdane.vob.type_find_gtype"));
        // The sum is zero only if the case expects success without asking the global type. There
        // the fault must not have been reached, so its firing is checked just for the other cases.
        if (c.fault && c.gtype_calls + c.code) EXPECT_EQ(1, tlvd_fault_fired(c.fault));
        if (c.code == 0) {
            VDL_Event event = out.event();
            GCL_Status is;
            EXPECT_STREQ("type lock", event.info(is).comment().chars());
        } else {
            EXPECT_STREQ("untouched", out.comment().chars()) << "a failure leaves the output";
        }
    }
    // Both looked-for events missing: the global type's failure is the answer.
    ASSERT_EQ(0, tlvd_fault_reset());
    // Two failures this time, one for the object's own lookup and one for the lookup on the global
    // type, so no attempt is left to succeed.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.obj_find_eventh", 1002, 2));
    VDL_LockInfo out;
    GCL_Status s;
    vdl_obj_lock_info(s, t, out);
    EXPECT_EQ(1002, s.code());
    EXPECT_EQ(2, tlvd_fault_fired("verdane.vob.obj_find_eventh"));
    // The description still has its default state, so a caller must look at the status to tell
    // this from an object that isn't locked.
    EXPECT_TRUE(out.unlocked());
}

}  // namespace
}  // namespace libobj_test
