// The resource-text loader and the programs' own resource objects: the
// platform library names the resource program, its "<name>.Resources"
// object serves the texts, and every failure of the load ends the program
// with its built-in message.
#include "support.h"

#include "LoadResources.h"
#include "ntresprog.h"
#include "core/faultplan.h"

using namespace triggers_test;

namespace {

class ResourcesTest : public TriggerTest {
protected:
    void TearDown() override {
        if (resources_) resources_->Release();
        resources_ = nullptr;
        TriggerTest::TearDown();
    }
    static void name_resource_program(const std::string& program, const std::string& name) {
        ASSERT_EQ(0, win::reg_set_string(HKEY_LOCAL_MACHINE, core::to_utf16(NTRES_REG_KEY), core::to_utf16(program),
                                         core::to_utf16(name)));
    }
    IVDVBResources* resources_ = nullptr;
};

TEST_F(ResourcesTest, TheProgramsOwnResourceObjectServesItsTexts) {
    ASSERT_EQ(VARIANT_FALSE, LoadResourceObject("tltrigger_coci", &resources_));
    ASSERT_TRUE(resources_);
    _com_dispatch_t r(static_cast<IDispatch*>(resources_));
    EXPECT_EQ(std::u16string(u"Verdane-Tracklow Integration"),
              std::u16string(static_cast<const OLECHAR*>(_bstr_t(r.Call(u"ResString", {_variant_t(105L)})))));
    EXPECT_EQ(std::u16string(u"Usage: [-required] -entitydef <Entity Definition Name> "),
              std::u16string(static_cast<const OLECHAR*>(_bstr_t(r.Call(u"ResString", {_variant_t(104L)})))));
    // A missing resource is an automation error of the call.
    try {
        r.Call(u"ResString", {_variant_t(999L)});
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(DISP_E_EXCEPTION, e.Error());
        EXPECT_NE(nullptr, static_cast<const OLECHAR*>(e.Description()));
    }
    EXPECT_THROW(r.Call(u"ResData", {_variant_t(7L), _variant_t(10L)}), _com_error);
    EXPECT_THROW(r.Call(u"ResPicture", {_variant_t(7L), _variant_t(2L)}), _com_error);

    IVDVBResources* unco = nullptr;
    ASSERT_EQ(VARIANT_FALSE, LoadResourceObject("tltrigger_unco", &unco));
    _com_dispatch_t u(static_cast<IDispatch*>(unco));
    EXPECT_EQ(std::u16string(u"'."), std::u16string(static_cast<const OLECHAR*>(_bstr_t(u.Call(u"ResString", {_variant_t(106L)})))));
    unco->Release();
}

TEST_F(ResourcesTest, EveryFailureOfTheLoadAnswersTrue) {
    // The lookup fails.
    ASSERT_EQ(0, tlvd_fault_set("verdane.nt.find_vb_resource_app_name", 1, 1));
    EXPECT_EQ(VARIANT_TRUE, LoadResourceObject("tltrigger_coci", &resources_));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.nt.find_vb_resource_app_name"));
    EXPECT_EQ(nullptr, resources_);
    // No resource program for the program.
    name_resource_program("tltrigger_coci", "");
    EXPECT_EQ(VARIANT_TRUE, LoadResourceObject("tltrigger_coci", &resources_));
    // A resource program that is not registered.
    name_resource_program("tltrigger_coci", "vdres_missing");
    EXPECT_EQ(VARIANT_TRUE, LoadResourceObject("tltrigger_coci", &resources_));
    // A resource object without the resource interface.
    CLSID app;
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Verdane.Application", &app));
    LPOLESTR text = nullptr;
    ASSERT_EQ(S_OK, StringFromCLSID(app, &text));
    ASSERT_EQ(0, win::reg_set_string(HKEY_CLASSES_ROOT, u"vdres_other.Resources\\CLSID", u"", text));
    CoTaskMemFree(text);
    name_resource_program("tltrigger_coci", "vdres_other");
    EXPECT_EQ(VARIANT_TRUE, LoadResourceObject("tltrigger_coci", &resources_));
    EXPECT_EQ(nullptr, resources_);
    // Another program's resource object serves when it is named.
    name_resource_program("tltrigger_coci", "tltrigger_unco");
    EXPECT_EQ(VARIANT_FALSE, LoadResourceObject("tltrigger_coci", &resources_));
}

TEST_F(ResourcesTest, WithoutResourcesBothProgramsShowTheBuiltInMessage) {
    configure({});
    std::string f = make_file("a.c");
    answers({"OK", "OK", "OK", "OK"});
    ASSERT_EQ(0, tlvd_fault_set("verdane.nt.find_vb_resource_app_name", 1, -1));
    EXPECT_EQ(2, start(program("tltrigger_coci"), {"-entitydef", "defect"}).rc);
    // The checkout is done; its after-trigger cannot refuse it.
    EXPECT_EQ(0, vdx({"checkout", "-nc", f}).rc);
    EXPECT_EQ(0, dialogs());
    // The cancel is refused: the associations would stay.
    EXPECT_NE(0, vdx({"uncheckout", "-rm", f}).rc);
    std::vector<Box> m = messages();
    ASSERT_EQ(3u, m.size());
    for (const Box& b : m) {
        EXPECT_EQ("Error Loading Resources", b.text);
        EXPECT_EQ("Verdane-Tracklow Integration", b.caption);
    }
    EXPECT_EQ(1, start(program("tltrigger_unco"), {}).rc);
    EXPECT_EQ(4, tlvd_fault_fired("verdane.nt.find_vb_resource_app_name"));
}

}  // namespace
