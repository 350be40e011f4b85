// The fault plan and call counters of the automation members, kept in the
// site: a planned fault fires with its HRESULT and a description, as often as
// planned, also in another process; every member call is counted.
#include "test_support.h"

#include "core/faultplan.h"
#include "core/process.h"

#include <filesystem>

using namespace tlauto_test;

namespace {

class FaultTest : public AutomationTest {
protected:
    void SetUp() override {
        AutomationTest::SetUp();
        ASSERT_EQ(0, tlvd_fault_reset());
    }
};

}  // namespace

TEST_F(FaultTest, PlannedMemberFaultFiresAsOftenAsPlanned) {
    IOAdSessionPtr s = early_session();
    ASSERT_EQ(0, tlvd_fault_set("tracklow.OAdSession.GetEntity", E_ACCESSDENIED, 2));
    IOAdEntity* e = nullptr;
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(E_ACCESSDENIED, s->GetEntity(_bstr_t("defect"), _bstr_t("DEF0001"), &e));
        EXPECT_EQ(nullptr, e);
        EXPECT_EQ("Planned fault of OAdSession.GetEntity.", error_text());
    }
    ASSERT_EQ(S_OK, s->GetEntity(_bstr_t("defect"), _bstr_t("DEF0001"), &e));
    IOAdEntityPtr hold(e, false);
    EXPECT_EQ(2, tlvd_fault_fired("tracklow.OAdSession.GetEntity"));
    EXPECT_EQ(3, tlvd_fault_calls("tracklow.OAdSession.GetEntity"));

    // Late-bound callers get the same code and description.
    ASSERT_EQ(0, tlvd_fault_set("tracklow.OAdEntity.GetFieldValue", DISP_E_EXCEPTION, 1));
    Late late(static_cast<IDispatch*>(e));
    _com_error err = late_error([&] { late(u"GetFieldValue", u"headline"); });
    EXPECT_EQ(DISP_E_EXCEPTION, err.Error());
    EXPECT_EQ("Planned fault of OAdEntity.GetFieldValue.", str(err.Description()));
    EXPECT_EQ(1, tlvd_fault_fired("tracklow.OAdEntity.GetFieldValue"));
}

// Reads are counted per member, so a test can show a call was not made.
TEST_F(FaultTest, CallsAreCountedPerMember) {
    Late s = late_session();
    Late e(s(u"GetEntity", u"defect", u"DEF0002"));
    for (int i = 0; i < 3; ++i) Late(e(u"GetFieldValue", u"headline")).Call(u"GetValue");
    EXPECT_EQ(3, tlvd_fault_calls("tracklow.OAdEntity.GetFieldValue"));
    EXPECT_EQ(3, tlvd_fault_calls("tracklow.OAdFieldInfo.GetValue"));
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.OAdFieldInfo.GetValueAsList"));
    EXPECT_EQ(1, tlvd_fault_calls("tracklow.OAdSession.GetEntity"));
    EXPECT_EQ(1, tlvd_fault_calls("tracklow.Application2.GetSession"));
}

// A store fault planned with an HRESULT reaches the caller with that code.
TEST_F(FaultTest, StoreFaultKeepsItsHresult) {
    IOAdSessionPtr s = early_session();
    IOAdEntityPtr e = s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0001"));
    s->EditEntity_(e, _bstr_t("modify"));
    e->SetFieldValue_(_bstr_t("headline"), _variant_t("Changed"));
    ASSERT_EQ(0, tlvd_fault_set("tracklow.store.commit", E_OUTOFMEMORY, 1));
    BSTR why = nullptr;
    EXPECT_EQ(E_OUTOFMEMORY, e->Commit(&why));
    EXPECT_EQ(1, tlvd_fault_fired("tracklow.store.commit"));
    e->Revert_();
    EXPECT_EQ("Request 1", str(s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0001"))
                                   ->GetFieldValue_(_bstr_t("headline"))
                                   ->GetValue_()));
}

// The plan is in the site: another process that uses the module meets it.
TEST_F(FaultTest, AnotherProcessHonoursThePlan) {
    ASSERT_EQ(0, tlvd_fault_set("tracklow.Login.Logon", E_ACCESSDENIED, 1));
    core::ProcessOptions child(std::filesystem::read_symlink("/proc/self/exe"),
                           {"--gtest_filter=FaultChild.LogonMeetsThePlannedFault"});
    child.env.push_back({"TLAUTO_FAULT_CHILD", "1"});
    child.capture_output = true;
    core::ProcessResult r = core::run_process(child);
    EXPECT_EQ(0, r.exit_code) << r.output;
    EXPECT_NE(std::string::npos, r.output.find("[  PASSED  ] 1 test")) << r.output;
    EXPECT_EQ(1, tlvd_fault_fired("tracklow.Login.Logon"));
}

// Run only by the test above, in the parent's site.
TEST(FaultChild, LogonMeetsThePlannedFault) {
    if (!getenv("TLAUTO_FAULT_CHILD")) GTEST_SKIP() << "started by AnotherProcessHonoursThePlan";
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    {
        ILoginPtr login;
        ASSERT_EQ(S_OK, login.CreateInstance(CLSID_Login));
        _variant_t none(DISP_E_PARAMNOTFOUND, VT_ERROR);
        ILogonResult* r = nullptr;
        EXPECT_EQ(E_ACCESSDENIED, login->Logon(none, none, none, none, none, none, none, none, &r));
        EXPECT_EQ(S_OK, login->Logon(none, none, none, none, none, none, none, none, &r));
        if (r) r->Release();
    }
    CoUninitialize();
}
