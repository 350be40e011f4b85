// VOBs by tag and types by name, against a site built with vd.
#include "client_fixture.h"

#include "vob.h"

namespace vdclient_test {
namespace {

// Each test resolves VOB tags to handles, then looks types up by name through a handle and checks
// the dbid against the store's own record.
class VobResolveTest : public ClientTest {};

TEST_F(VobResolveTest, TagsGiveOneHandlePerVobAndTypesTheirDbid) {
    ASSERT_EQ(0, tlvd_fault_reset());
    vd({"mkvob", "-tag", "vob2"});
    vob_handle_t a = nullptr, b = nullptr, c = nullptr;
    ASSERT_EQ(0, vob_resolve_vob("vob1", 0, &a));
    // A leading backslash is part of the same tag, so this must give the handle a already holds.
    ASSERT_EQ(0, vob_resolve_vob("\\vob1", 0, &b));
    ASSERT_EQ(0, vob_resolve_vob("vob2", 0, &c));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    vob_handle_t none = nullptr;
    EXPECT_EQ(TBS_ST_NOT_FOUND, vob_resolve_vob("nosuch", 0, &none));
    EXPECT_EQ(nullptr, none);
    EXPECT_EQ(VDCL_ST_BAD_ARGUMENT, vob_resolve_vob("", 0, &none));

    vd({"mkhltype", "-nc", "CrmRequest@vob1"});
    vob_dbid_t id = 0;
    ASSERT_EQ(0, vob_obj_resolve(a, VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", &id));
    EXPECT_EQ(id, vob_->find_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest")->dbid);
    // CrmRequest exists in vob1 only, so the lookup through c finds nothing.
    EXPECT_EQ(1002, vob_obj_resolve(c, VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", &id));
    EXPECT_EQ(1002, vob_obj_resolve(a, VDSTORE_MT_LABEL_TYPE, "CrmRequest", &id));
    EXPECT_EQ(VDCL_ST_BAD_HANDLE, vob_obj_resolve(nullptr, VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", &id));

    // The planned status fires once, on a tag that resolved before.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.resolve_vob", 1002, 1));
    EXPECT_EQ(1002, vob_resolve_vob("vob1", 0, &b));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.resolve_vob"));
    // The calls with a, c and the null handle count; the label lookup has another mtype.
    EXPECT_EQ(3, tlvd_fault_calls("verdane.vob.obj_resolve(mtype=16)"));
}

}  // namespace
}  // namespace vdclient_test
