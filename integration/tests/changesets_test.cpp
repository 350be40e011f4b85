// Change sets end to end: the tracker records the module writes and reads,
// the candidate query of larger change sets, the change-set objects and
// their collection, and the module's resource library.
#include "support.h"
#include "core/faultplan.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using tlvdint_test::Info;
using tlvdint_test::IntegrationTest;
using tlvdint_test::take_info;
using tlvdint_test::u8;

namespace {

// Adds and removes requests through the module's interfaces, then checks both sides: the
// hyperlinks on the version and the entries in the request's change set. Records that the module
// would not make itself are written straight into the tracker by list_record. Failures are
// provoked with commit refusals and store faults, and their text is read with take_info right
// after the failing call. The last test needs an installation of its own, so it builds its site,
// registration and database by hand.
const _bstr_t kTag(u"v1");

HRESULT add(ICrmRequestSet* set, IOAdEntity* e, const std::string& path) {
    return set->AddRequest(e, _bstr_t(core::to_utf16(path)), kTag);
}

class ChangeSetTest : public IntegrationTest {
protected:
    // A version record made directly in the tracker and listed in the
    // change set of request n; answers its display name (its dbid).
    std::string list_record(int n, const std::string& uuid, const std::string& oid, bool listed = true) {
        auto db = tlstore::Database::open("tracker");
        auto s = db->admin_session();
        auto vo = s->create_entity("vd_vob_object");
        EXPECT_EQ("", vo->set_field("vob_family_uuid", uuid));
        EXPECT_EQ("", vo->set_field("object_oid", oid));
        EXPECT_EQ("", vo->set_field("name", "made-" + oid));
        EXPECT_EQ("", vo->commit());
        std::string name = vo->display_name();
        if (listed) {
            // The request's vd_change_set field holds the name under which the change set is
            // fetched, so the request must already have one. The tests therefore add a version
            // through the module before they list records here.
            auto request = s->get_entity("defect", tracklow::testing::request_id(n));
            auto cs = s->get_entity("vd_change_set", request->field("vd_change_set").text);
            cs->begin_edit("Add");
            EXPECT_EQ("", cs->add_to_list("objects", name));
            EXPECT_EQ("", cs->commit());
        }
        return name;
    }
};

class UnconfiguredDatabase : public IntegrationTest {
protected:
    tracklow::testing::DatabaseSetup database_setup() const override {
        tracklow::testing::DatabaseSetup s;
        s.integration = false;
        return s;
    }
};

}  // namespace

TEST_F(ChangeSetTest, FourAndFiveEntriesGiveTheSameResultByReadingOrByQuery) {
    for (int entries : {4, 5}) {
        SCOPED_TRACE(entries);
        int n = entries == 4 ? 1 : 2;
        IVDVersionPtr v = new_version("f" + std::to_string(entries) + ".c");
        ICrmRequestSetPtr set = request_set(v);
        ASSERT_EQ(S_OK, add(set, request(n), "first")) << u8(take_info().description);
        std::string uuid = std::string(_bstr_t(v->GetFamilyUUID()));
        for (int i = 1; i < entries; ++i) list_record(n, uuid, "other-" + std::to_string(i));
        ASSERT_EQ(size_t(entries), change_set(n).size());

        // Adding looks the version up in the list's index at any length (the
        // candidates, then whether this change set lists the one candidate):
        // the list is never read whole.
        ASSERT_EQ(0, tlvd_fault_reset());
        ASSERT_EQ(S_OK, add(set, request(n), "renamed"));
        EXPECT_EQ(2, tlvd_fault_calls("tracklow.store.query_execute"));
        EXPECT_EQ(0, tlvd_fault_calls("tracklow.OAdFieldInfo.GetValueAsList"));
        EXPECT_EQ(1, tlvd_fault_calls("tracklow.store.commit"));
        EXPECT_EQ(identity(v, "renamed"), change_set(n).front());
        ASSERT_EQ(size_t(entries), change_set(n).size());

        // Removing reads the list: each record below 5 entries, the query from 5 on.
        ASSERT_EQ(0, tlvd_fault_reset());
        ASSERT_EQ(S_OK, set->RemoveRequest(request(n), kTag));
        EXPECT_EQ(entries == 4 ? 0 : 1, tlvd_fault_calls("tracklow.store.query_execute"));
        EXPECT_EQ(size_t(entries - 1), change_set(n).size());
    }
}

TEST_F(ChangeSetTest, AVersionRecordListedByAnotherChangeSetOnlyIsNotThisOnesEntry) {
    IVDVersionPtr v = new_version("shared.c");
    ICrmRequestSetPtr set = request_set(v);
    // Request 2 lists a record of the version's identity; request 1 lists
    // four records of other object ids, not that one.
    ASSERT_EQ(S_OK, add(set, request(2), "theirs")) << u8(take_info().description);
    std::string uuid = std::string(_bstr_t(v->GetFamilyUUID()));
    std::string oid = std::string(_bstr_t(v->GetOID()));
    ASSERT_EQ(S_OK, add(set, request(1), "mine")) << u8(take_info().description);
    ASSERT_EQ(S_OK, set->RemoveRequest(request(1), kTag));
    for (int i = 0; i < 4; ++i) list_record(1, uuid, "other-" + std::to_string(i));
    // An unlisted record of the same identity is no entry either.
    list_record(1, uuid, oid, false);
    ASSERT_EQ(4u, change_set(1).size());

    ASSERT_EQ(S_OK, add(set, request(1), "mine again")) << u8(take_info().description);
    auto mine = change_set(1);
    ASSERT_EQ(5u, mine.size());
    EXPECT_EQ(identity(v, "mine again"), mine.back());
    // The other request's record keeps its name; adding again renames only this one's.
    EXPECT_EQ(identity(v, "theirs"), change_set(2).front());
    ASSERT_EQ(S_OK, add(set, request(1), "renamed"));
    EXPECT_EQ(identity(v, "renamed"), change_set(1).back());
    EXPECT_EQ(5u, change_set(1).size());
    EXPECT_EQ(identity(v, "theirs"), change_set(2).front());
}

TEST_F(ChangeSetTest, CommitAndEditRefusalsNameTheRecord) {
    IVDVersionPtr v = new_version("a.c");
    ICrmRequestSetPtr set = request_set(v);
    tlstore::Database::open("tracker")->set_refusal("vd_vob_object", "The name is not allowed.");
    EXPECT_EQ(DISP_E_EXCEPTION, add(set, request(1), "p"));
    Info info = take_info();
    EXPECT_EQ(0u, info.description.rfind(u"Error trying to commit the vd_vob_object entity ", 0)) << u8(info.description);
    EXPECT_NE(std::u16string::npos, info.description.find(u" in the tracker database.\r\n\r\nThe name is not allowed."));
    // The hyperlink stays; no change set was linked.
    EXPECT_EQ(1u, hyperlinks(v).size());
    EXPECT_TRUE(change_set(1).empty());
    tlstore::Database::open("tracker")->set_refusal("vd_vob_object", "");

    // The request is being edited elsewhere: message 105.
    ASSERT_EQ(0, tlvd_fault_set("tracklow.store.begin_edit", tlstore::kLocked, 1));
    EXPECT_EQ(DISP_E_EXCEPTION, add(set, request(1), "p"));
    info = take_info();
    EXPECT_EQ(0u, info.description.rfind(u"Error trying to edit the entity DEF0001.  You may not have", 0)) << u8(info.description);
    ASSERT_EQ(S_OK, add(set, request(1), "p"));
    EXPECT_EQ(1u, change_set(1).size());
}

// The missing field is noticed before the version is touched: no hyperlink is left, unlike after a
// refused commit, where the hyperlink stays.
TEST_F(UnconfiguredDatabase, ARequestWithoutTheFieldMeansAnUnconfiguredDatabase) {
    IVDVersionPtr v = new_version("a.c");
    EXPECT_EQ(DISP_E_EXCEPTION, add(request_set(v), request(1), "p"));
    Info info = take_info();
    EXPECT_EQ(0u, info.description.rfind(u"The Tracklow database tracker has not been configured to use the Verdane integration.", 0))
        << u8(info.description);
    EXPECT_TRUE(hyperlinks(v).empty());
}

// Request 1 gets both versions and request 2 only v. So v belongs to two change sets, the first
// with two versions and the second with one, and the counts below follow from that.
TEST_F(ChangeSetTest, ChangeSetsOfAVersionAndTheirVersions) {
    IVDVersionPtr v = new_version("a.c");
    IVDVersionPtr w = new_version("b.c");
    // Building the pointer from another interface runs QueryInterface and leaves it null if the
    // interface is not supported, hence the assertion.
    ITLVDChangeSetProviderPtr provider(integration);
    ASSERT_TRUE(provider);

    ITLVDChangeSetsPtr empty = provider->GetChangeSets(v, kTag);
    EXPECT_EQ(0, empty->GetCount());
    IEnumVARIANTPtr none(empty->Get_NewEnum());
    _variant_t item;
    // A start value other than 0 shows that Next writes the count even when it yields nothing.
    ULONG got = 7;
    EXPECT_EQ(S_FALSE, none->Next(1, &item, &got));
    EXPECT_EQ(0u, got);

    ASSERT_EQ(S_OK, add(request_set(v), request(1), "v-path"));
    ASSERT_EQ(S_OK, add(request_set(w), request(1), "w-path"));
    ASSERT_EQ(S_OK, add(request_set(v), request(2), "v-path"));
    ITLVDChangeSetsPtr sets = provider->GetChangeSets(v, kTag);
    ASSERT_EQ(2, sets->GetCount());
    IDispatch* out = nullptr;
    // Item counts from 1, so with two elements 0 and 3 are the nearest indexes out of range.
    for (LONG bad : {0L, 3L}) {
        EXPECT_EQ(E_INVALIDARG, sets->get_Item(bad, &out));
        EXPECT_EQ(nullptr, out);
        EXPECT_EQ(u"Index is out of range for the collection.", take_info().description);
    }
    ITLVDChangeSetPtr first(sets->GetItem(1));
    ASSERT_TRUE(first);
    IVDVersionsPtr versions(first->GetVersions());
    ASSERT_TRUE(versions);
    ASSERT_EQ(2, versions->GetCount());
    // The versions come back in the order in which they were added to the request.
    EXPECT_EQ(_bstr_t(v->GetOID()), _bstr_t(versions->GetItem(1)->GetOID()));
    EXPECT_EQ(_bstr_t(w->GetOID()), _bstr_t(versions->GetItem(2)->GetOID()));

    // An enumerator made before an Add does not yield the added item.
    IEnumVARIANTPtr before(sets->Get_NewEnum());
    EXPECT_EQ(E_POINTER, sets->Add(nullptr));
    ASSERT_EQ(S_OK, sets->Add(first));
    EXPECT_EQ(3, sets->GetCount());
    // There is room for more items than the collection holds, so an enumerator that followed the
    // Add would report 3 instead of 2.
    _variant_t batch[4];
    got = 0;
    EXPECT_EQ(S_FALSE, before->Next(4, batch, &got));
    EXPECT_EQ(2u, got);

    // Late-bound: Count and Item by name.
    _com_dispatch_t late(static_cast<IDispatch*>(sets.GetInterfacePtr()));
    EXPECT_EQ(3L, static_cast<long>(late.Get(u"Count")));
    _com_dispatch_t one(late.Get(u"Item", {_variant_t(2L)}));
    // Item 2 is the change set of request 2, which lists v alone.
    EXPECT_EQ(1L, static_cast<long>(_com_dispatch_t(one.Get(u"Versions")).Get(u"Count")));
}

TEST_F(ChangeSetTest, ChangeSetArgumentsAndMissingVersions) {
    ITLVDChangeSet* out = nullptr;
    EXPECT_EQ(E_POINTER, integration->get_ChangeSet(nullptr, kTag, &out));
    EXPECT_EQ(E_INVALIDARG, integration->get_ChangeSet(request(1), nullptr, &out));
    // The argument checks answer with a bare HRESULT and leave no error info behind.
    EXPECT_FALSE(take_info().present);

    // No change set: an empty collection.
    ITLVDChangeSetPtr cs = integration->GetChangeSet(request(3), kTag);
    EXPECT_EQ(0, IVDVersionsPtr(cs->GetVersions())->GetCount());

    // A listed version that is not in its VOB, and one of an unknown VOB.
    IVDVersionPtr v = new_version("a.c");
    ASSERT_EQ(S_OK, add(request_set(v), request(1), "known"));
    std::string uuid = std::string(_bstr_t(v->GetFamilyUUID()));
    // The family UUID is real and the OID is not, so the VOB can still be named in the message as
    // vob1.
    list_record(1, uuid, "no-such-oid");
    IDispatch* versions = nullptr;
    cs = integration->GetChangeSet(request(1), kTag);
    EXPECT_EQ(DISP_E_EXCEPTION, cs->get_Versions(&versions));
    EXPECT_EQ(nullptr, versions);
    Info info = take_info();
    EXPECT_EQ(0u, info.description.rfind(u"The change set for DEF0001 references a version which is inaccessible.", 0));
    EXPECT_NE(std::u16string::npos, info.description.find(u"named made-no-such-oid and its object ID is no-such-oid in the VOB vob1."))
        << u8(info.description);

    ASSERT_EQ(S_OK, request_set(v)->RemoveRequest(request(1), kTag));
    // A different request is used because the change set of request 1 still lists the record that
    // cannot be reached.
    ASSERT_EQ(S_OK, add(request_set(v), request(2), "known"));
    list_record(2, "00000000-0000-0000-0000-000000000000", "gone");
    cs = integration->GetChangeSet(request(2), kTag);
    EXPECT_EQ(DISP_E_EXCEPTION, cs->get_Versions(&versions));
    info = take_info();
    // No VOB name can be found for this record, so the message shows the family UUID in its place.
    EXPECT_NE(std::u16string::npos, info.description.find(u"in the VOB 00000000-0000-0000-0000-000000000000."))
        << u8(info.description);
}

TEST_F(ChangeSetTest, ChangeSetsPassesARequestListFailureThrough) {
    IVDVersionPtr v = new_version("a.c");
    ASSERT_EQ(S_OK, add(request_set(v), request(1), "p"));
    ASSERT_EQ(0, tlvd_fault_set("tracklow.Login.Logon", E_ACCESSDENIED, 1));
    ITLVDChangeSetProviderPtr provider(integration);
    ITLVDChangeSets* out = nullptr;
    EXPECT_EQ(DISP_E_EXCEPTION, provider->get_ChangeSets(v, kTag, &out));
    EXPECT_EQ(u"Error trying to logon to the Tracklow database.", take_info().description);
}

TEST(ResourceLibrary, TheCollectionsTextComesFromTheLibraryTheModulesFromItsOwnTable) {
    tlvd::testing::ScopedSite site;
    ASSERT_EQ(S_OK, CoInitialize(nullptr));
    fs::path dir = site.path() / "install";
    fs::create_directories(dir);
    fs::copy_file(TLVDINT_MODULE, dir / "TLVDInt.so");
    fs::copy_file(fs::path(TLVDINT_MODULE).replace_extension(".tlb"), dir / "TLVDInt.tlb");
    fs::copy_file(TLVDINT_MARKED_RES, dir / "TLVDInt.res");
    const std::u16string path = core::to_utf16((dir / "TLVDInt.so").string());
    ASSERT_EQ(S_OK, tlvdint_test::call_entry(path, "DllRegisterServer"));
    ASSERT_EQ(S_OK, vdauto::testing::register_module());
    {
        ITLVDIntegrationPtr integration;
        ASSERT_EQ(S_OK, integration.CreateInstance(u"TLVDIntegration.TLVDIntegration", nullptr, CLSCTX_INPROC_SERVER));
        ASSERT_NE(nullptr, GetModuleHandleW(path.c_str()));
        // A collection with no element, from a version without requests.
        auto vob = vdstore::Vob::create("vob1");
        vob->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
        auto root = vdstore::View::create("v1").root();
        std::string file = (root / "vob1" / "a.c").string();
        std::ofstream(file) << "a\n";
        ASSERT_EQ(0, vdstore::run_command({"mkelem", "-nc", file}));
        ASSERT_EQ(S_OK, tracklow::testing::call_module());
        ASSERT_NO_THROW(tracklow::testing::make_database());
        IVDApplicationPtr app;
        ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application));
        IVDVersionPtr v = app->GetVersion(_variant_t(core::to_utf16(file)));
        ITLVDChangeSetProviderPtr provider(integration);
        ITLVDChangeSets* raw = nullptr;
        ASSERT_EQ(S_OK, provider->get_ChangeSets(v, _bstr_t(u"v1"), &raw)) << u8(take_info().description);
        ITLVDChangeSetsPtr sets(raw, false);
        IDispatch* out = nullptr;
        EXPECT_EQ(E_INVALIDARG, sets->get_Item(1, &out));
        EXPECT_EQ(u"[library] Index is out of range for the collection.", take_info().description);
        // The module's own messages never come from the library.
        ICrmRequestSetPtr set = integration->GetRequestSet(v);
        EXPECT_EQ(E_UNEXPECTED, set->RemoveRequest(v, _bstr_t(u"v1")));
        EXPECT_EQ(u"Unexpected error removing an association from a version.", take_info().description);
    }
    CoUninitialize();
}
