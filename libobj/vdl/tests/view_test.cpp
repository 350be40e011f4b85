// Views: the configuration through temporary files, load rules, start and
// stop with the prefix map and the view server, snapshot scopes, and the
// handles every path frees.
#include "libobj_fixture.h"

#include "ntpfxmap.h"
#include "vdl_view.h"

#include <cerrno>
#include <filesystem>

namespace fs = std::filesystem;

namespace libobj_test {
namespace {

// The tests use the tag v1 without creating it here, so it has to exist before a test body runs;
// the snapshot view is the one that a test makes for itself.
class ViewTest : public LibobjTest {
protected:
    // Goes through both steps a caller needs, tag first and then the view over it. The checks are
    // EXPECT because ASSERT cannot be used in a function that returns a value, so after a failure
    // the view is still returned and the test goes on.
    VDL_View view_of(const char* tag) {
        GCL_Status s;
        const VDL_ViewTag t(s, GCL_String(tag));
        EXPECT_EQ(s.code(), 0) << messages(s);
        VDL_View v(s, t);
        EXPECT_EQ(s.code(), 0);
        return v;
    }
    // Reads the configuration straight from the store, not through VDL_View, so a test can tell
    // what was installed from what the library reports.
    static std::string spec_of(const char* tag) { return vdstore::View::open(tag).config_spec().text; }
    // The path is copied first because the conversion takes a writable buffer. A result of 0
    // counts as mapped. Paths over 1023 characters would be cut by the copy.
    static bool mapped(const std::string& path) {
        char buf[1024];
        std::snprintf(buf, sizeof buf, "%s", path.c_str());
        return ntpfxmap_convert(buf, sizeof buf) == 0;
    }
};

TEST_F(ViewTest, ANullViewIsAnInternalError) {
    GCL_Status s;
    VDL_View none;
    EXPECT_TRUE(none.is_null());
    EXPECT_EQ(none, VDL_View());
    VDL_ViewTag tag;
    none.view_tag(s, tag);
    EXPECT_EQ(s.code(), 1001);
    GCL_String spec;
    none.config_spec(s, spec);
    EXPECT_EQ(s.code(), 1001);
    const VDL_View over_null(s, VDL_ViewTag());
    EXPECT_EQ(s.code(), 1001);
    EXPECT_TRUE(over_null.is_null());
    // The null check comes before the view call, so nothing reaches the view layer.
    EXPECT_EQ(calls("verdane.view.get_config_spec"), 0);
    const std::string log = int_error_log();
    size_t n = 0;
    // Counts log entries by their quoted source name. Three are expected: one from view_tag, one
    // from config_spec and one from building a view over a null tag.
    for (size_t at = log.find("\"\\libobj\\vdl\\vdl_view_rep\""); at != std::string::npos;
         at = log.find("\"\\libobj\\vdl\\vdl_view_rep\"", at + 1))
        ++n;
    EXPECT_EQ(n, 3u) << log;
}

TEST_F(ViewTest, ConfigurationRoundTripsAndLoadRulesGoFirst) {
    VDL_View v = view_of("v1");
    GCL_Status s;
    v.set_config_spec(s, GCL_String("element * /main/LATEST\n"));
    ASSERT_EQ(s.code(), 0) << messages(s);
    EXPECT_EQ(spec_of("v1"), "element * /main/LATEST\n");
    GCL_String spec;
    v.config_spec(s, spec);
    EXPECT_EQ(s.code(), 0);
    EXPECT_STREQ(spec.chars(), "element * /main/LATEST\n");

    // The rule is put in front of the text already installed, so this step depends on the
    // configuration set above.
    v.add_load_rule(s, GCL_String("\\vob1\\a.c"));
    ASSERT_EQ(s.code(), 0) << messages(s);
    EXPECT_EQ(spec_of("v1"), "load \\vob1\\a.c\nelement * /main/LATEST\n");
    // Every temporary file made was removed; the view was invalidated once
    // per installed configuration; one handle served every call.
    EXPECT_EQ(calls("verdane.fileutl.tmpfile_ext") + calls("verdane.fileutl.tmpfile_ext_binary"),
              calls("verdane.fileutl.rm") + calls("verdane.unix.nt_unlink"));
    // One invalidation comes from set_config_spec and one from add_load_rule; reading the
    // configuration adds none.
    EXPECT_EQ(calls("verdane.view.inval_view(flags=1)"), 2);
    EXPECT_EQ(calls("verdane.view.get_handle_by_tag(flags=1)"), 1);
    // Taken just before the view is dropped, so that the check below measures this one release and
    // not earlier ones.
    const long frees = calls("verdane.view.free_handle");
    // Assigning an empty view lets go of the last reference to the old one, and that is what frees
    // its cached handle.
    v = VDL_View();
    EXPECT_EQ(calls("verdane.view.free_handle"), frees + 1);
}

TEST_F(ViewTest, APartialOrEmptyConfigurationIsNeverInstalled) {
    VDL_View v = view_of("v1");
    GCL_Status s;
    // The starting text ends in /main/0 while the cases try /main/LATEST, so a configuration
    // installed by mistake would show in spec_of.
    v.set_config_spec(s, GCL_String("element * /main/0\n"));
    ASSERT_EQ(s.code(), 0);
    // A null text selects add_load_rule, which must read the old configuration before it can write
    // a new one. The message is a required beginning, so an empty one accepts whatever was
    // reported. Failures while writing come out as 1001, whereas a failed get_config_spec passes
    // its own code through: 7 in, 7 out.
    struct Case {
        const char* what;
        const char* fault;  // or null
        int fault_code;
        const char* text;   // null: add a load rule
        int code;
        const char* message;
    } cases[] = {
        {"empty text", nullptr, 0, "", 1001, ""},
        {"no temporary file", "verdane.fileutl.tmpfile_ext", 8, "element * /main/LATEST\n", 1001, ""},
        {"write not completed", "verdane.unix.nt_fclose", 28, "element * /main/LATEST\n", 1001, ""},
        {"load rule over an unread configuration", "verdane.view.get_config_spec", 7, nullptr, 7,
         "Unable to retrieve config spec for view \"v1\": "},
        {"load rule over an unreadable file", "verdane.strutl.read", EIO, nullptr, TBS_ST_IO,
         "Cannot read config spec file for view \"v1\".\n"},
    };
    for (const Case& c : cases) {
        // The call counts below are per case, so they have to start from zero here, as do the
        // faults.
        ASSERT_EQ(0, tlvd_fault_reset());
        if (c.fault) ASSERT_EQ(0, tlvd_fault_set(c.fault, c.fault_code, 1));
        if (c.text)
            v.set_config_spec(s, GCL_String(c.text));
        else
            v.add_load_rule(s, GCL_String("\\vob1\\a.c"));
        EXPECT_EQ(s.code(), c.code) << c.what;
        EXPECT_EQ(messages(s).rfind(c.message, 0), 0u) << c.what << ": " << messages(s);
        // Shows that the case failed where it was meant to, and not at some earlier step.
        if (c.fault) EXPECT_EQ(tlvd_fault_fired(c.fault), 1) << c.what;
        EXPECT_EQ(calls("verdane.view.set_spec"), 0) << c.what;
        EXPECT_EQ(spec_of("v1"), "element * /main/0\n") << c.what;
    }
}

TEST_F(ViewTest, StartAndStopKeepThePrefixMapAndStopTheServer) {
    const std::string root = vdstore::Registry::view_tag("v1")->root.string();
    VDL_View v = view_of("v1");
    GCL_Status s;
    // A failed registration leaves the prefix map as it was.
    ASSERT_FALSE(mapped(root));
    // The fault is good for one call, which is why the second start succeeds with no reset in
    // between.
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.register_view_tag", 13, 1));
    v.start(s);
    EXPECT_EQ(s.code(), 13);
    EXPECT_FALSE(mapped(root));
    v.start(s);
    EXPECT_EQ(s.code(), 0);
    EXPECT_TRUE(mapped(root));

    // The exits column counts calls made to stop the server, including one that fails. With server
    // set, a failed unregistration is not the final word: row three still ends with 0 because the
    // server was stopped afterwards.
    struct Case {
        const char* what;
        bool server;
        const char* fault;
        int code;
        const char* message;
        long exits;
    } cases[] = {
        {"unregistered", false, nullptr, 0, "", 0},
        {"unregistration failed", false, "verdane.view.mfs_unregister_tag", 21, "Can not unregister view \"v1\".\n", 0},
        {"server stopped after a failed unregistration", true, "verdane.view.mfs_unregister_tag", 0, "", 1},
        {"server stop failed", true, "verdane.view.server_exit", 23, "Can not stop view server for view \"v1\".\n", 1},
        {"no handle for the server", true, "verdane.view.get_handle_by_tag", 24,
         "Can not get view handle for view \"v1\".\n", 0},
    };
    for (const Case& c : cases) {
        // The stop in the previous case removed the mapping, so it is put back before the next
        // one.
        ASSERT_EQ(0, ntpfxmap_register(root.c_str()));
        ASSERT_EQ(0, tlvd_fault_reset());
        // Row three expects 0 but still needs a fault that fails, so a zero code is replaced: code
        // 23 injects 23, code 0 injects 21.
        if (c.fault) ASSERT_EQ(0, tlvd_fault_set(c.fault, c.code ? c.code : 21, 1));
        // A fresh status hides the outer one, because the messages are compared in full and must
        // not carry text from an earlier case.
        GCL_Status s;
        v.stop(s, c.server);
        EXPECT_EQ(s.code(), c.code) << c.what;
        EXPECT_EQ(messages(s), c.message) << c.what;
        // The mapping goes even when stop itself reports an error.
        EXPECT_FALSE(mapped(root)) << c.what;
        EXPECT_EQ(calls("verdane.view.server_exit"), c.exits) << c.what;
        // The server's handle is freed on every path.
        EXPECT_EQ(calls("verdane.view.free_handle"), calls("verdane.view.get_handle_by_tag(flags=0)")) << c.what;
    }
    // Nothing to unregister in the prefix map: 1078 and nothing else done.
    ASSERT_EQ(0, tlvd_fault_reset());
    // The last case left the path unmapped, so this stop ends at the prefix map, before the view
    // is unregistered.
    v.stop(s, true);
    EXPECT_EQ(s.code(), 1078);
    EXPECT_EQ(calls("verdane.view.mfs_unregister_tag"), 0);
}

TEST_F(ViewTest, SnapshotScopesFreeTheWorkspaceOnEveryPath) {
    vdstore::View::create("snap", {}, "", "", true);
    VDL_View snap = view_of("snap");
    VDL_View v1 = view_of("v1");
    EXPECT_TRUE(snap.is_ws_view());
    EXPECT_FALSE(v1.is_ws_view());
    // The rows run in order on one view: the first loads vob1/a.c, and the second then finds it in
    // scope. The code column is both the injected fault and the status expected back, such as 31
    // for unread scopes.
    struct Case {
        const char* what;
        const char* fault;
        bool load;  // else is_scoped
        const char* path;
        int code;
        bool scoped;
    } cases[] = {
        {"load", nullptr, true, "vob1/a.c", 0, false},
        {"scoped", nullptr, false, "vob1/a.c", 0, true},
        {"not scoped", nullptr, false, "vob1/b.c", 0, false},
        {"scopes unread", "verdane.ws.get_scopes", false, "vob1/a.c", 31, false},
        {"load refused", "verdane.ws.load_scopes", true, "vob1/b.c", 32, false},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_reset());
        if (c.fault) ASSERT_EQ(0, tlvd_fault_set(c.fault, c.code, 1));
        GCL_Status s;
        bool scoped = false;
        if (c.load)
            snap.load_scopes(s, GCL_String(c.path));
        else
            scoped = snap.is_scoped(s, GCL_String(c.path));
        EXPECT_EQ(s.code(), c.code) << c.what;
        EXPECT_EQ(scoped, c.scoped) << c.what;
        // A call takes one workspace handle and gives it back, also when the scope operation in
        // between fails.
        EXPECT_EQ(calls("verdane.ws.get_handle_by_viewh"), 1) << c.what;
        EXPECT_EQ(calls("verdane.ws.free_handle"), 1) << c.what;
    }
    GCL_Status s;
    // False here means that the question does not apply, so a caller has to look at the status
    // before trusting the answer.
    EXPECT_FALSE(v1.is_scoped(s, GCL_String("vob1/a.c")));
    EXPECT_EQ(s.code(), VDCL_ST_NOT_SNAPSHOT);
}

TEST_F(ViewTest, FreezeStateAndProperties) {
    VDL_View v = view_of("v1");
    GCL_Status s;
    // A stale code is planted to show that a successful call clears it.
    s.set_code(3);
    EXPECT_EQ(v.freeze_state(s), 0);
    EXPECT_EQ(s.code(), 0);
    EXPECT_FALSE(v.property());
    v.set_property(s, true);
    EXPECT_EQ(s.code(), 0);
    EXPECT_TRUE(v.property());
    EXPECT_FALSE(v.property_3());
    // Two calls of property() made two reads, so the value is fetched anew and not cached.
    EXPECT_EQ(calls("verdane.view.getprop(property=4)"), 2);
    EXPECT_EQ(calls("verdane.view.getprop(property=3)"), 1);
    // The property was set to true above, yet a failed read answers false, and property() has no
    // status through which to say so.
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.getprop", 5, 1));
    EXPECT_FALSE(v.property());
    // Zero is also what a successful call returned above; the status alone tells the two apart.
    ASSERT_EQ(0, tlvd_fault_set("verdane.view.frz_get_freeze_state", 6, 1));
    EXPECT_EQ(v.freeze_state(s), 0);
    EXPECT_EQ(s.code(), 6);
    EXPECT_NE(v.handle(), nullptr);

    // A view over a handle of its own frees it when it goes.
    view_handle_t h = nullptr;
    // The handle is obtained directly and then handed to by_handle, which owns it from there on.
    // Freeing it here as well would release it twice.
    ASSERT_EQ(0, view_get_handle_by_tag("v1", 0, &h));
    const long frees = calls("verdane.view.free_handle");
    {
        GCL_Status other;
        other.set_code(4);
        const VDL_View by_handle(other, h);
        EXPECT_EQ(other.code(), 0);
        EXPECT_FALSE(by_handle.is_null());
    }
    EXPECT_EQ(calls("verdane.view.free_handle"), frees + 1);
}

}  // namespace
}  // namespace libobj_test
