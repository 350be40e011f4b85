// The frame: the catalogues through their getters, shared null bodies,
// handle copies, and internal errors logged with the reporting source file.
#include "libobj_fixture.h"

#include "catalogue_rows.h"
#include "vdl_host.h"
#include "vdl_registry.h"
#include "vdl_view.h"
#include "vdl_view_tag.h"

#include <iterator>

namespace libobj_test {
namespace {

class FrameTest : public LibobjTest {};

TEST_F(FrameTest, CataloguesHoldTheirTextsUnderTheirIds) {
    struct Catalogue {
        const msg_table* (*getter)();
        const char* component;
        uint16_t version;
        const CatalogueRow* rows;
        size_t count;
    } catalogues[] = {
        {_vdl_vdl_msg_table_adr, "libobj/vdl", 2, kVdlRows, std::size(kVdlRows)},
        {_vdl_view_vdl_msg_table_adr, "vdl/view", 4, kViewRows, std::size(kViewRows)},
        {_vdl_registry_vdl_msg_table_adr, "libobj/vdl", 6, kRegistryRows, std::size(kRegistryRows)},
    };
    for (const Catalogue& c : catalogues) {
        const msg_table* t = c.getter();
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t, c.getter());
        EXPECT_STREQ(t->facility, "vdl_libobj");
        EXPECT_STREQ(t->component, c.component);
        EXPECT_EQ(t->version, c.version);
        ASSERT_EQ(t->count, c.count) << c.component;
        for (size_t i = 0; i < c.count; ++i) {
            EXPECT_EQ(t->ids[i], c.rows[i].id) << c.component << " " << i;
            EXPECT_STREQ(t->texts[i], c.rows[i].text) << c.component << " " << i;
        }
    }
    EXPECT_EQ(std::size(kVdlRows), 53u);
    EXPECT_EQ(std::size(kViewRows), 16u);
    EXPECT_EQ(std::size(kRegistryRows), 7u);

    // Index 29 is message id 51; the text is printed by index.
    GCL_Status s;
    {
        GCL_StatusCapture capture(s);
        vdl_print(_vdl_vdl_msg_table_adr(), 29);
    }
    EXPECT_EQ(_vdl_vdl_msg_table_adr()->ids[29], 51);
    EXPECT_EQ(messages(s), "Unable to determine default region.\n");
}

template <class Handle>
void expect_shared_null(const char* what) {
    const Handle a, b;
    EXPECT_TRUE(a.is_null()) << what;
    EXPECT_EQ(a.body(), b.body()) << what;
    EXPECT_TRUE(a == b) << what;
    EXPECT_GE(a.body()->refcount(), 3) << what;  // the null body's own hold, a and b
    Handle c = a;
    c = c;
    EXPECT_EQ(c.body(), a.body()) << what;
    EXPECT_EQ(sizeof(Handle), sizeof(GCL_HandleBase)) << what;  // the body pointer only
}

TEST_F(FrameTest, DefaultHandlesShareTheirClassesNullBody) {
    expect_shared_null<VDL_ViewTag>("view tag");
    expect_shared_null<VDL_View>("view");
    expect_shared_null<VDL_Host>("host");
    expect_shared_null<VDL_RegistryEntry>("registry entry");
    expect_shared_null<VDL_RegistryEntryTag>("registry entry tag");
    EXPECT_NE(VDL_RegistryEntry().body(), VDL_RegistryEntryTag().body());

    // A handle over no body is null; a loaded body goes with its last handle.
    EXPECT_TRUE(VDL_ViewTag(static_cast<VDL_ViewTagRep*>(nullptr)).is_null());
    GCL_Status s;
    VDL_ViewTag tag(s, GCL_String("v1"));
    ASSERT_EQ(s.code(), 0);
    EXPECT_EQ(tag.body()->refcount(), 1);
    {
        VDL_ViewTag copy = tag;
        EXPECT_EQ(tag.body()->refcount(), 2);
    }
    EXPECT_EQ(tag.body()->refcount(), 1);
}

TEST_F(FrameTest, FailedCleanupsAreLoggedWithTheReportingSourceFile) {
    struct Case {
        const char* what;
        const char* fault;
        int code;
        std::string record;
    } cases[] = {
        {"entry deletion", "verdane.rgy.delete_entry", 17,
         "libobj/vdl \"\\libobj\\vdl\\vdl_view_tag_rep\" line "},
        {"cursor closing", "verdane.rgy.close_cursor", 19,
         "libobj/vdl \"\\libobj\\vdl\\vdl_view_tag_rep\" line "},
        {"view invalidation", "verdane.view.inval_view", 99, "vdl/view \"\\libobj\\vdl\\vdl_view_rep\" line "},
    };
    const std::string texts[] = {
        "Failed to delete a view registry entry.\nStatus value: 17\nError message from registry call:\n",
        "Failed to close the cursor used for a view registry lookup.\nStatus value: 19\nError message from registry call:\n",
        "Call to view_mfs_inval_view() for view \"v1\" failed with status: 99",
    };
    int i = 0;
    for (const Case& c : cases) {
        const std::string before = int_error_log();
        ASSERT_EQ(0, tlvd_fault_set(c.fault, c.code, 1));
        GCL_Status s;
        VDL_ViewTag tag(s, GCL_String("v1"));
        if (c.code == 99) {
            VDL_View view(s, tag);
            view.set_config_spec(s, GCL_String("element * /main/LATEST\n"));
        }
        EXPECT_EQ(tlvd_fault_fired(c.fault), 1) << c.what;
        // The operation's own result stands.
        EXPECT_EQ(s.code(), 0) << c.what;
        EXPECT_FALSE(tag.is_null()) << c.what;
        const std::string added = int_error_log().substr(before.size());
        EXPECT_NE(added.find(c.record), std::string::npos) << c.what << ": " << added;
        EXPECT_NE(added.find(texts[i]), std::string::npos) << c.what << ": " << added;
        ++i;
    }
}

}  // namespace
}  // namespace libobj_test
