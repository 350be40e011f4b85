// Locks and list deltas across processes.
#include "tl_fixture.h"
#include "core/faultplan.h"

#include <sqlite3.h>

#include <pwd.h>

#include <set>
#include <thread>

using tltest::TlTest;

namespace {

// Waits until the process has written the text to its output file.
bool wait_for_output(const std::filesystem::path& out, const std::string& text) {
    // Polls at most 3000 times with 10 ms between, so it gives up with false after about 30
    // seconds instead of hanging the run when the process dies before it prints.
    for (int i = 0; i < 3000; ++i) {
        if (tltest::read_file(out).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

}  // namespace

TEST_F(TlTest, SecondEditInAnotherProcessIsRefused) {
    const auto id = add_defect("shared");
    auto e = session->get_entity("defect", id);
    // This session keeps the lock from here until the revert below, so the probe in between meets
    // a held record.
    session->edit_entity(*e, "modify");
    // The trailing "0" is the probe's wait-ms: it is refused at once rather than waiting as the
    // database does. Exit code 3 stands for kLocked alone; other errors end in 1.
    auto r = tltest::run("tlstore_probe", {"try", "demo", "defect", id, "modify", "0"});
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE(r.output.find("being modified by another user"), std::string::npos) << r.output;
    e->revert();
    // The probe reverts its own edit before it exits, which is why no lock is left afterwards.
    r = tltest::run("tlstore_probe", {"try", "demo", "defect", id, "modify"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(db->locks().empty());
}

TEST_F(TlTest, AnEditWaitsWhileTheHolderRunsAndGetsTheRecordWhenItCommits) {
    const auto id = add_defect("wanted");
    auto e = session->get_entity("defect", id);
    session->edit_entity(*e, "modify");
    // Zeroed after this process's own edit and before the spawn, so that the count read below is
    // the other process's call alone.
    ASSERT_EQ(0, tlvd_fault_reset());
    const auto out = site() / "try.out";
    const pid_t pid = tltest::spawn("tlstore_probe", {"try", "demo", "defect", id, "modify"}, "", out);
    ASSERT_GT(pid, 0);
    // The other process has come to its edit and is waiting for the lock.
    for (int i = 0; i < 3000 && tlvd_fault_calls("tracklow.store.begin_edit") == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // The loop also ends when its time runs out; this tells the two apart. The count is exactly
    // one because the wait happens inside a single call.
    ASSERT_EQ(1, tlvd_fault_calls("tracklow.store.begin_edit"));
    // The count shows that the call was reached, not that it is blocked yet; the pause lets it
    // settle into the wait while the lock is still held.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(e->set_field("headline", "first edit"), "");
    EXPECT_EQ(e->commit(), "");
    // Exit 0 means the probe got the record after the commit; a wait that ended in the refusal
    // would give 3.
    EXPECT_EQ(tltest::wait_exit(pid), 0) << tltest::read_file(out);
    EXPECT_NE(tltest::read_file(out).find("editing"), std::string::npos) << tltest::read_file(out);
    EXPECT_TRUE(db->locks().empty());
}

TEST_F(TlTest, LockOfAKilledProcessIsFreed) {
    const auto id = add_defect("held");
    const auto out = site() / "hold.out";
    const pid_t pid = tltest::spawn("tlstore_probe", {"hold", "demo", "defect", id, "modify"}, "", out);
    ASSERT_GT(pid, 0);
    // The probe prints and flushes only after its edit has started, so seeing the text means that
    // the lock is held.
    ASSERT_TRUE(wait_for_output(out, "editing")) << tltest::read_file(out);
    auto e = session->get_entity("defect", id);
    // A short wait ends in the refusal while the holder runs.
    db->set_lock_wait(std::chrono::milliseconds(100));
    try {
        e->begin_edit("modify");
        ADD_FAILURE() << "edit allowed while another process holds it";
    } catch (const tlstore::Error& x) {
        EXPECT_EQ(x.code(), tlstore::kLocked);
    }
    // Fatal on failure, since the next lines index the first element.
    ASSERT_EQ(db->locks().size(), 1u);
    EXPECT_FALSE(db->locks()[0].stale);
    EXPECT_EQ(db->locks()[0].pid, long(pid));

    kill(pid, SIGKILL);
    // A death by signal is reported as 128 plus the signal number, here 128 + 9 = 137. SIGKILL
    // leaves the process no chance to release its lock, so the row stays and must show as stale.
    EXPECT_EQ(tltest::wait_exit(pid), 128 + SIGKILL);
    ASSERT_EQ(db->locks().size(), 1u);
    EXPECT_TRUE(db->locks()[0].stale);
    EXPECT_EQ(db->clear_stale_locks(), 1);
    EXPECT_TRUE(db->locks().empty());

    // Without clearing: a new edit takes over a stale lock by itself, without
    // waiting for it.
    db->set_lock_wait(tlstore::kLockWait);
    const pid_t again = tltest::spawn("tlstore_probe", {"hold", "demo", "defect", id, "modify"}, "", out);
    ASSERT_TRUE(wait_for_output(out, "editing"));
    kill(again, SIGKILL);
    tltest::wait_exit(again);
    EXPECT_NO_THROW(e->begin_edit("modify"));
    EXPECT_EQ(e->set_field("headline", "mine now"), "");
    EXPECT_EQ(e->commit(), "");
}

TEST_F(TlTest, TwoProcessesAddingToOneListLoseNothing) {
    import();
    auto cs = session->create_entity("vd_change_set");
    // Committed before the spawns, since the probes look the change set up by name.
    ASSERT_EQ(cs->commit(), "");
    const auto name = cs->display_name();
    const int n = 30;
    // Both are started before either is waited for, so their edits compete for the same record.
    // Each probe makes 30 separate edits, with object ids a0 to a29 and b0 to b29.
    const pid_t a = tltest::spawn("tlstore_probe", {"append", "demo", name, "a", std::to_string(n)}, "", site() / "a.out");
    const pid_t b = tltest::spawn("tlstore_probe", {"append", "demo", name, "b", std::to_string(n)}, "", site() / "b.out");
    EXPECT_EQ(tltest::wait_exit(a), 0) << tltest::read_file(site() / "a.out");
    EXPECT_EQ(tltest::wait_exit(b), 0) << tltest::read_file(site() / "b.out");
    // Fetched anew, because cs was loaded before the probes added anything.
    const auto list = session->get_entity("vd_change_set", name)->field("objects").list;
    EXPECT_EQ(list.size(), size_t(2 * n));
    // The size alone would miss one entry lost and another doubled; 60 distinct object ids rule
    // that out.
    std::set<std::string> oids;
    for (const auto& v : list) oids.insert(session->get_entity("vd_vob_object", v)->field("object_oid").text);
    EXPECT_EQ(oids.size(), size_t(2 * n));
}

TEST_F(TlTest, AReusedPidHoldsNoLock) {
    const auto id = add_defect("reused");
    auto e = session->get_entity("defect", id);
    // Lock rows as another process would leave them: this process's pid with
    // a start identity that is not ours (the pid was reused), and with ours.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open((tlstore::databases_dir() / "demo.tldb").c_str(), &raw), SQLITE_OK);
    // The store has the same file open; with the timeout, a busy database is retried for up to 10
    // seconds instead of failing the statement at once.
    sqlite3_busy_timeout(raw, 10000);
    const auto put_lock = [&](const std::string& start) {
        sqlite3_stmt* s = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw,
                                     "INSERT OR REPLACE INTO locks(record_id, token, pid, start_id, user, since)"
                                     " VALUES(?1, 'other', ?2, ?3, 'ghost', 0)",
                                     -1, &s, nullptr),
                  SQLITE_OK);
        sqlite3_bind_int64(s, 1, e->dbid());
        sqlite3_bind_int64(s, 2, getpid());
        sqlite3_bind_text(s, 3, start.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(s), SQLITE_DONE);
        sqlite3_finalize(s);
    };
    // Pid and start identity both match a running process, so the lock counts as live. Its token
    // is not this session's, so the edit is refused even though the pid is our own.
    put_lock(tlstore::process_identity(getpid()));
    db->set_lock_wait(std::chrono::milliseconds(0));
    EXPECT_THROW(e->begin_edit("modify"), tlstore::Error);
    // Same running pid, different start identity: the pair decides, not the pid alone, so the lock
    // is stale.
    put_lock("00000000-0000-0000-0000-000000000000/1");
    EXPECT_TRUE(db->locks()[0].stale);
    db->set_lock_wait(tlstore::kLockWait);
    EXPECT_NO_THROW(e->begin_edit("modify"));
    // The row now names this user instead of "ghost", so the edit replaced the stale lock.
    EXPECT_EQ(db->locks()[0].user, "tl:" + std::string(getpwuid(geteuid())->pw_name));
    e->revert();
    sqlite3_close(raw);
    EXPECT_FALSE(tlstore::process_identity(getpid()).empty());
    EXPECT_TRUE(tlstore::process_identity(999999999).empty());
}
