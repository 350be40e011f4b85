// The view service: handles of views `vd` made, the views of the working
// directory and of the process, config specs and properties kept across
// handles, snapshot flags and path lookups, and refused handles.
#include "client_fixture.h"

#include "view.h"

#include "tbs.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vdclient_test {
namespace {

class ViewTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        saved_cwd_ = fs::current_path();
        ::unsetenv(VIEW_SET_VIEW_VARIABLE);
    }
    void TearDown() override {
        fs::current_path(saved_cwd_);
        ::unsetenv(VIEW_SET_VIEW_VARIABLE);
    }

    static view_handle_t handle(const char* tag) {
        view_handle_t v = nullptr;
        EXPECT_EQ(0, view_get_handle_by_tag(tag, 1, &v)) << tag;
        return v;
    }

    static std::string read(const fs::path& p) {
        std::ifstream in(p);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path saved_cwd_;
};

TEST_F(ViewTest, AHandleAnswersItsViewsTagAndUuidUntilFreed) {
    vd({"mkview", "-tag", "v2"});
    view_handle_t v = handle("v2");
    char tag[16];
    ASSERT_EQ(0, view_tag_name(v, sizeof tag, tag));
    EXPECT_STREQ(tag, "v2");
    tbs_uuid_t u{};
    ASSERT_EQ(0, view_oid(v, &u));
    const auto reg = vdstore::Registry::view_tag("v2");
    EXPECT_TRUE(std::equal(u.bytes, u.bytes + 16, reg->uuid.bytes.begin()));
    EXPECT_EQ(VDCL_ST_TOO_SMALL, view_tag_name(v, 2, tag));

    EXPECT_EQ(0, view_free_handle(v));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, view_free_handle(v));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, view_tag_name(v, sizeof tag, tag));
    int flag = 0;
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, view_ws_is_ws_view(v, &flag));

    view_handle_t none = nullptr;
    EXPECT_EQ(TBS_ST_NOT_FOUND, view_get_handle_by_tag("nosuch", 1, &none));
    EXPECT_EQ(none, nullptr);
}

TEST_F(ViewTest, TheWorkingDirectorysViewIsTheViewHoldingIt) {
    char tag[64];
    fs::current_path(view_root_ / "vob1");
    ASSERT_EQ(0, view_cdview_view_info(tag, sizeof tag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(tag, "v1");
    int reserved = 0;
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT,
              view_cdview_view_info(tag, sizeof tag, &reserved, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

    fs::current_path(site());
    EXPECT_EQ(VIEW_ST_NO_VIEW,
              view_cdview_view_info(tag, sizeof tag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
}

TEST_F(ViewTest, TheSetViewIsTheOneTheProcessSet) {
    char tag[64];
    EXPECT_EQ(VIEW_ST_NO_VIEW,
              view_current_view_info(tag, sizeof tag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    ::setenv(VIEW_SET_VIEW_VARIABLE, "gone", 1);
    EXPECT_EQ(TBS_ST_NOT_FOUND,
              view_current_view_info(tag, sizeof tag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));

    vd({"mkview", "-tag", "v2"});
    ASSERT_EQ(0, view_register_view_tag("v2", 1));
    ASSERT_EQ(0, view_set_current_view_chdir("v2"));
    EXPECT_EQ(fs::current_path(), vdstore::Registry::view_tag("v2")->root);
    ASSERT_EQ(0, view_current_view_info(tag, sizeof tag, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr));
    EXPECT_STREQ(tag, "v2");
    EXPECT_EQ(TBS_ST_NOT_FOUND, view_set_current_view_chdir("nosuch"));
    EXPECT_EQ(TBS_ST_NOT_FOUND, view_register_view_tag("nosuch", 1));
}

TEST_F(ViewTest, AConfigSpecSetThroughOneHandleIsReadThroughAnother) {
    view_handle_t v = handle("v1");
    const fs::path file = site() / "spec.txt";
    ASSERT_EQ(0, view_get_config_spec(v, file.c_str(), 0));
    EXPECT_EQ(read(file), VIEW_DEFAULT_CONFIG_SPEC);

    // The store keeps the configuration and refuses a text that is none.
    std::ofstream(file, std::ios::trunc) << "element *\n";
    EXPECT_NE(0, view_set_spec(v, file.c_str()));
    const std::string spec = std::string("element *.c /main/LATEST\n") + VIEW_DEFAULT_CONFIG_SPEC;
    std::ofstream(file, std::ios::trunc) << spec;
    ASSERT_EQ(0, view_set_spec(v, file.c_str()));
    EXPECT_EQ(vdstore::View::open("v1").config_spec().text, spec);
    int answer = -1;
    EXPECT_EQ(0, view_inval_view("v1", 1, &answer));
    EXPECT_EQ(answer, 0);
    view_free_handle(v);

    view_handle_t w = handle("v1");
    const fs::path back = site() / "back.txt";
    ASSERT_EQ(0, view_get_config_spec(w, back.c_str(), 0));
    EXPECT_EQ(read(back), spec);
    EXPECT_NE(0, view_set_spec(w, (site() / "missing.txt").c_str()));
    EXPECT_NE(0, view_get_config_spec(w, (site() / "no" / "dir.txt").c_str(), 0));
    view_free_handle(w);
}

TEST_F(ViewTest, PropertiesAndStatesOfAView) {
    view_handle_t v = handle("v1");
    int value = -1;
    ASSERT_EQ(0, view_getprop(v, 4, &value));
    EXPECT_EQ(value, 0);
    ASSERT_EQ(0, view_setprop(v, 4, 1));
    view_handle_t w = handle("v1");
    ASSERT_EQ(0, view_getprop(w, 4, &value));
    EXPECT_EQ(value, 1);
    ASSERT_EQ(0, view_getprop(w, 3, &value));
    EXPECT_EQ(value, 0) << "properties are kept one by one";

    int state = -1, flag = -1;
    ASSERT_EQ(0, view_frz_get_freeze_state(v, &state));
    EXPECT_EQ(state, 0);
    ASSERT_EQ(0, view_ws_is_ws_view(v, &flag));
    EXPECT_EQ(flag, 0);
    flag = -1;
    ASSERT_EQ(0, view_ws_is_ws_tag("v1", &flag));
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(TBS_ST_NOT_FOUND, view_ws_is_ws_tag("nosuch", &flag));
    EXPECT_EQ(0, view_server_exit(v));
    view_free_handle(v);
    view_free_handle(w);
}

TEST_F(ViewTest, UnregisteringCallsAnswerForRegisteredTagsOnly) {
    for (auto* call : {+[](const char* t) { return view_remove_mappings(t, 0); },
                       +[](const char* t) { return view_mfs_unregister_tag(t, 1); },
                       +[](const char* t) { return view_mfs_inval_view(t, 1); }}) {
        EXPECT_EQ(0, call("v1"));
        EXPECT_EQ(TBS_ST_NOT_FOUND, call("nosuch"));
        EXPECT_EQ(TBS_ST_INVALID, call("bad tag"));
    }
}

TEST_F(ViewTest, RootExistsFollowsTheRootDirectory) {
    vd({"mkview", "-tag", "v2"});
    EXPECT_EQ(1, view_root_exists("v2"));
    fs::remove_all(vdstore::Registry::view_tag("v2")->root);
    EXPECT_EQ(0, view_root_exists("v2"));
    EXPECT_EQ(0, view_root_exists("nosuch"));
}

TEST_F(ViewTest, LookupOfAPathAnswersTheVobAndTheSelectedVersion) {
    std::ofstream(path("a.c")) << "a\n";
    vd({"mkelem", "-nc", path("a.c")});
    auto vob = vdstore::Vob::open_tag("vob1");
    auto el = vob->element_by_path("a.c");
    ASSERT_TRUE(el);
    const auto ver = vob->selected_version(el->dbid, "v1");

    tbs_uuid_t replica{}, oid{};
    char tag[32];
    ASSERT_EQ(0, view_ws_lookup_pn(path("a.c").c_str(), 0, 1, 0, &replica, &oid, sizeof tag, tag));
    EXPECT_STREQ(tag, "vob1");
    EXPECT_TRUE(std::equal(replica.bytes, replica.bytes + 16, vob->replica().bytes.begin()));
    EXPECT_TRUE(std::equal(oid.bytes, oid.bytes + 16, ver->oid.bytes.begin()));
    EXPECT_NE(0, view_ws_lookup_pn(site().c_str(), 0, 1, 0, &replica, &oid, sizeof tag, tag));
}

TEST_F(ViewTest, PlannedFaultFailsTheNamedCall) {
    view_handle_t v = handle("v1");
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.tag_name", 555, 1));
    char tag[16];
    EXPECT_EQ(555, view_tag_name(v, sizeof tag, tag));
    EXPECT_EQ(0, view_tag_name(v, sizeof tag, tag));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.view.tag_name"));
    view_handle_t w = nullptr;
    ASSERT_EQ(0, view_get_handle_by_tag("v1", 0, &w));
    EXPECT_EQ(1, tlvd_fault_calls("verdane.view.get_handle_by_tag(flags=0)"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.view.get_handle_by_tag(flags=1)"));
    view_free_handle(v);
    view_free_handle(w);
}

}  // namespace
}  // namespace vdclient_test
