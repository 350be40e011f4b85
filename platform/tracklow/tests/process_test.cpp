// Locks and list deltas across processes.
#include "tl_fixture.h"

#include <set>
#include <thread>

using tltest::TlTest;

namespace {

// Waits until the process has written the text to its output file.
bool wait_for_output(const std::filesystem::path& out, const std::string& text) {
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
    session->edit_entity(*e, "modify");
    auto r = tltest::run("tlstore_probe", {"try", "demo", "defect", id, "modify"});
    EXPECT_EQ(r.exit_code, 3) << r.output;
    EXPECT_NE(r.output.find("being modified by another user"), std::string::npos) << r.output;
    e->revert();
    r = tltest::run("tlstore_probe", {"try", "demo", "defect", id, "modify"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_TRUE(db->locks().empty());
}

TEST_F(TlTest, LockOfAKilledProcessIsFreed) {
    const auto id = add_defect("held");
    const auto out = site() / "hold.out";
    const pid_t pid = tltest::spawn("tlstore_probe", {"hold", "demo", "defect", id, "modify"}, "", out);
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(wait_for_output(out, "editing")) << tltest::read_file(out);
    auto e = session->get_entity("defect", id);
    try {
        e->begin_edit("modify");
        ADD_FAILURE() << "edit allowed while another process holds it";
    } catch (const tlstore::Error& x) {
        EXPECT_EQ(x.code(), tlstore::kLocked);
    }
    ASSERT_EQ(db->locks().size(), 1u);
    EXPECT_FALSE(db->locks()[0].stale);
    EXPECT_EQ(db->locks()[0].pid, long(pid));

    kill(pid, SIGKILL);
    EXPECT_EQ(tltest::wait_exit(pid), 128 + SIGKILL);
    ASSERT_EQ(db->locks().size(), 1u);
    EXPECT_TRUE(db->locks()[0].stale);
    EXPECT_EQ(db->clear_stale_locks(), 1);
    EXPECT_TRUE(db->locks().empty());

    // Without clearing: a new edit takes over a stale lock by itself.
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
    ASSERT_EQ(cs->commit(), "");
    const auto name = cs->display_name();
    const int n = 30;
    const pid_t a = tltest::spawn("tlstore_probe", {"append", "demo", name, "a", std::to_string(n)}, "", site() / "a.out");
    const pid_t b = tltest::spawn("tlstore_probe", {"append", "demo", name, "b", std::to_string(n)}, "", site() / "b.out");
    EXPECT_EQ(tltest::wait_exit(a), 0) << tltest::read_file(site() / "a.out");
    EXPECT_EQ(tltest::wait_exit(b), 0) << tltest::read_file(site() / "b.out");
    const auto list = session->get_entity("vd_change_set", name)->field("objects").list;
    EXPECT_EQ(list.size(), size_t(2 * n));
    std::set<std::string> oids;
    for (const auto& v : list) oids.insert(session->get_entity("vd_vob_object", v)->field("object_oid").text);
    EXPECT_EQ(oids.size(), size_t(2 * n));
}
