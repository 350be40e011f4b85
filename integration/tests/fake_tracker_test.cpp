// Cases of the change-set lookup that the tracker stand-in cannot produce,
// against a tracker held in memory.
#include "TLVDInt.h"
#include "fakes.h"
#include "site_fixture.h"
#include "win/module.h"
#include "win/objbase.h"
#include "core/utf.h"

#include <gtest/gtest.h>

using namespace tlvdint_test;

namespace {

class FakeTrackerTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        HMODULE m = LoadLibraryW(core::to_utf16(TLVDINT_MODULE).c_str());
        ASSERT_NE(nullptr, m);
        auto reg = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(m, "DllRegisterServer")));
        ASSERT_EQ(S_OK, reg());
        FreeLibrary(m);
        ASSERT_EQ(S_OK, integration.CreateInstance(u"TLVDIntegration.TLVDIntegration", nullptr, CLSCTX_INPROC_SERVER));
    }
    void TearDown() override {
        integration = nullptr;
        CoUninitialize();
    }
    ITLVDIntegrationPtr integration;
};

}  // namespace

TEST_F(FakeTrackerTest, AnEntryIsActedOnOnceWhenSeveralReturnedDbidsBeginIt) {
    // The version is listed as records 1 and 12; the query answers both
    // dbids, and "1" begins both entries.
    FakeTrackerData data;
    data.texts[u"defect/DEF0001"][u"vd_change_set"] = u"CS";
    data.lists[u"vd_change_set/CS/objects"] = {u"1", u"5", u"12", u"6", u"7"};
    auto record = [&](const char16_t* name, const char16_t* oid) {
        data.texts[std::u16string(u"vd_vob_object/") + name] = {
            {u"vob_family_uuid", u"fake-uuid"}, {u"object_oid", oid}, {u"name", u"old"}};
    };
    record(u"1", u"fake-oid");
    record(u"12", u"fake-oid");
    record(u"5", u"other-5");
    record(u"6", u"other-6");
    record(u"7", u"other-7");
    data.rows = {u"1", u"12"};

    FakeVersion version({});
    {
        IOAdSessionPtr session(new FakeSession(&data), false);
        IOAdEntityPtr request(new FakeEntity(&data, session, u"defect", u"DEF0001"), false);
        ICrmRequestSetPtr set = integration->GetRequestSet(static_cast<IVDVersion*>(&version));

        // Adding under a new name renames each of the two records once.
        data.reads.clear();
        HRESULT hr = set->AddRequest(request, _bstr_t(u"new"), _bstr_t(u"v1"));
        IErrorInfoPtr info;
        GetErrorInfo(0, &info);
        BSTR d = nullptr;
        if (info) info->GetDescription(&d);
        ASSERT_EQ(S_OK, hr) << core::to_utf8(d ? d : u"");
        EXPECT_EQ(u"new", data.texts[u"vd_vob_object/1"][u"name"]);
        EXPECT_EQ(u"new", data.texts[u"vd_vob_object/12"][u"name"]);
        EXPECT_EQ(2, data.commits);
        // Only candidates were read, each once for the comparison.
        EXPECT_EQ(2, std::count(data.reads.begin(), data.reads.end(), u"vd_vob_object/12"));  // compare, rename
        EXPECT_EQ(0, std::count(data.reads.begin(), data.reads.end(), u"vd_vob_object/5"));

        // Removing takes both entries out, each once.
        data.commits = 0;
        ASSERT_EQ(S_OK, set->RemoveRequest(request, _bstr_t(u"v1")));
        EXPECT_EQ((std::vector<std::u16string>{u"1", u"12"}), data.deleted);
        EXPECT_EQ((std::vector<std::u16string>{u"5", u"6", u"7"}), data.lists[u"vd_change_set/CS/objects"]);
        EXPECT_EQ(1, data.commits);
    }
    EXPECT_EQ(0u, version.refs());
}

TEST_F(FakeTrackerTest, ARemovalFindsNothingInAChangeSetEmptiedBeforeItsEdit) {
    // The change set lists the version when it is read; another process
    // empties it before the removal's edit begins.
    FakeTrackerData data;
    data.texts[u"defect/DEF0001"][u"vd_change_set"] = u"CS";
    data.lists[u"vd_change_set/CS/objects"] = {u"1"};
    data.texts[u"vd_vob_object/1"] = {{u"vob_family_uuid", u"fake-uuid"}, {u"object_oid", u"fake-oid"}, {u"name", u"old"}};
    data.on_edit = [&] { data.lists[u"vd_change_set/CS/objects"].clear(); };

    FakeVersion version({});
    {
        IOAdSessionPtr session(new FakeSession(&data), false);
        IOAdEntityPtr request(new FakeEntity(&data, session, u"defect", u"DEF0001"), false);
        ICrmRequestSetPtr set = integration->GetRequestSet(static_cast<IVDVersion*>(&version));
        HRESULT hr = set->RemoveRequest(request, _bstr_t(u"v1"));
        IErrorInfoPtr info;
        GetErrorInfo(0, &info);
        BSTR d = nullptr;
        if (info) info->GetDescription(&d);
        EXPECT_EQ(S_OK, hr) << core::to_utf8(d ? d : u"");
        SysFreeString(d);
        EXPECT_EQ(1, data.edits);
        EXPECT_TRUE(data.deleted.empty());
        EXPECT_EQ(0, data.commits);
    }
    EXPECT_EQ(0u, version.refs());
}
