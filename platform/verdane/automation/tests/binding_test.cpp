// The automation objects through the registry and module loading: every
// member by name (late) and through the dual interfaces (early), the
// snapshot enumerator, the versions collection.
#include "support.h"

#include "core/process.h"

using namespace vdauto_test;

namespace {

// Relative to HKEY_CLASSES_ROOT. The same key is checked while the module is registered and again
// after it is unregistered.
const std::u16string kClsidKey = u"CLSID\\" + guid_to_string16(CLSID_Application);

}  // namespace

// Goes through three states in order: registered, unregistered through the module's own entry
// point, and registered again by the tool. The last step also puts back the registration the test
// began with.
TEST_F(Automation, RegistrationNamesTheModuleAndTheTypeLibrary) {
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Verdane.Application", &clsid));
    EXPECT_EQ(CLSID_Application, clsid);
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Verdane.TriggerContext", &clsid));
    EXPECT_EQ(CLSID_TriggerContext, clsid);
    // The empty value name reads the key's default value, which is where COM looks for the path of
    // the module to load.
    EXPECT_EQ(vdauto::testing::module_path(), win::reg_get_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\InprocServer32", u""));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"TypeLib\\" + guid_to_string16(LIBID_VerdaneAutomation) + u"\\1.0"));

    ASSERT_EQ(S_OK, vdauto::testing::unregister_module());
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"Verdane.Application", &clsid));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey));

    // The registration tool does the same.
    core::ProcessOptions spec(TLVDREGSVR, {VDAUTO_MODULE});
    // The captured output is what the assertion below prints if the tool fails.
    spec.capture_output = true;
    auto r = core::run_process(spec);
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(S_OK, CLSIDFromProgID(u"Verdane.TriggerContext", &clsid));
}

// Member names are deliberately spelled in varying case (oid, familyuuid, apply), since lookup by
// name through IDispatch must ignore case. Results are compared with the store through vob_, not
// only with other automation calls.
TEST_F(Automation, EveryMemberLateBound) {
    const std::string a = make_file("a.c");
    _com_dispatch_t app = _com_dispatch_t::CreateObject(u"Verdane.Application");

    _com_dispatch_t v(app.Get(u"Version", {a.c_str()}));
    // An element just made has only version 0 on its main branch, and that is what the view
    // selects.
    EXPECT_EQ(a + "@@/main/0", str(v.Get(u"ExtendedPath")));
    const std::string oid = str(v.Get(u"oid"));
    const std::string family = vob_->family().text();
    EXPECT_EQ(vob_->element_by_path("a.c").has_value(), true);
    // The object id is checked against the version that the store itself says view v1 selects.
    EXPECT_EQ(vob_->selected_version(vob_->element_by_path("a.c")->dbid, "v1")->oid.text(), oid);
    EXPECT_EQ(family, str(v.Get(u"FamilyUUID")));
    EXPECT_EQ("v1", str(v.Get(u"ViewTag")));
    EXPECT_FALSE(static_cast<bool>(v.Get(u"IsCheckedOut")));

    _com_dispatch_t vob(v.Get(u"VOB"));
    EXPECT_EQ("vob1", str(vob.Get(u"Name")));
    EXPECT_EQ(family, str(vob.Get(u"familyuuid")));
    _com_dispatch_t type(vob.Get(u"HyperlinkType", {u"CrmRequest", 0}));
    EXPECT_EQ("CrmRequest", str(type.Get(u"Name")));
    EXPECT_EQ("vob1", str(_com_dispatch_t(type.Get(u"VOB")).Get(u"Name")));

    // Single-ended hyperlinks: "no object" as Empty and as Nothing.
    _com_dispatch_t h1(type.Call(u"Apply", {_variant_t(v.GetInterfacePtr()), u"defect", _variant_t(), u"REQ1", 1, u""}));
    _com_dispatch_t h2(type.Call(u"apply", {_variant_t(v.GetInterfacePtr()), u"", _variant_t(static_cast<IDispatch*>(nullptr)),
                                            u"", 1, u"no texts"}));
    EXPECT_EQ("defect", str(h1.Get(u"FromText")));
    EXPECT_EQ("REQ1", str(h1.Get(u"ToText")));
    EXPECT_EQ("CrmRequest", str(h1.Get(u"TypeName")));
    EXPECT_EQ("", str(h2.Get(u"FromText")));
    EXPECT_EQ("", str(h2.Get(u"ToText")));
    const std::string name1 = str(h1.Get(u"Name"));
    EXPECT_NE("", name1);
    // Both hyperlinks have the same type and start at the same version, so only the generated name
    // tells them apart. The lookups by name below rely on that.
    EXPECT_NE(name1, str(h2.Get(u"Name")));
    auto stored = vob_->hyperlink_by_name(name1);
    ASSERT_TRUE(stored);
    // A zero target id stands for "no object at this end". The text of that end is stored all the
    // same.
    EXPECT_EQ(0, stored->to);
    EXPECT_EQ("REQ1", stored->to_text);

    _com_dispatch_t links(v.Get(u"Hyperlinks", {u"CrmRequest"}));
    EXPECT_EQ(2, static_cast<long>(links.Get(u"Count")));
    // Item counts from 1, and the hyperlinks come in the order they were applied, so item 1 is h1.
    EXPECT_EQ(name1, str(_com_dispatch_t(links.Get(u"Item", {1})).Get(u"Name")));
    auto items = drain(_variant_t(links.Get(u"_NewEnum")));
    ASSERT_EQ(2u, items.size());
    // The enumerator must deliver dispatch pointers, because a late-bound caller can use nothing
    // else.
    EXPECT_EQ(VT_DISPATCH, items[0].vt);
    EXPECT_EQ("REQ1", str(_com_dispatch_t(items[0]).Get(u"ToText")));
    // Without a type: every hyperlink from the version.
    EXPECT_EQ(2, static_cast<long>(_com_dispatch_t(v.Get(u"Hyperlinks")).Get(u"Count")));

    h1.Call(u"Remove", {u""});
    // The removal is checked twice: in the store, and through a newly fetched collection, since
    // one fetched earlier would still count 2.
    EXPECT_FALSE(vob_->hyperlink_by_name(name1));
    EXPECT_EQ(1, static_cast<long>(_com_dispatch_t(v.Get(u"Hyperlinks", {u"CrmRequest"})).Get(u"Count")));

    // By identity, from strings and from variants holding strings.
    for (bool variants : {false, true}) {
        // The flag switches the array's element type between strings and variants, so the two
        // rounds take the two branches of identity_strings in the server.
        _com_dispatch_t w(app.Get(u"Version", {string_array({family, oid, "v1"}, variants)}));
        EXPECT_EQ(oid, str(w.Get(u"OID")));
        EXPECT_EQ(a + "@@/main/0", str(w.Get(u"ExtendedPath")));
    }
    // The family UUID and the tag take the two different lookup branches of get_VOB and must end
    // at the same VOB.
    EXPECT_EQ("vob1", str(_com_dispatch_t(app.Get(u"VOB", {family.c_str()})).Get(u"Name")));
    EXPECT_EQ("vob1", str(_com_dispatch_t(app.Get(u"VOB", {u"vob1"})).Get(u"Name")));

    // A new, empty versions collection and adding to it.
    _com_dispatch_t versions(app.Call(u"NewVersions"));
    EXPECT_EQ(0, static_cast<long>(versions.Get(u"Count")));
    EXPECT_TRUE(drain(_variant_t(versions.Get(u"_NewEnum"))).empty());
    const std::string b = make_file("b.c");
    versions.Call(u"Add", {_variant_t(v.GetInterfacePtr())});
    versions.Call(u"Add", {app.Get(u"Version", {b.c_str()})});
    EXPECT_EQ(2, static_cast<long>(versions.Get(u"Count")));
    // Items keep the order of the Add calls: a.c is item 1 and b.c item 2.
    EXPECT_EQ(b + "@@/main/0", str(_com_dispatch_t(versions.Get(u"Item", {2})).Get(u"ExtendedPath")));
    EXPECT_EQ(2u, drain(_variant_t(versions.Get(u"_NewEnum")), 50).size());
}

TEST_F(Automation, EveryMemberEarlyBound) {
    const std::string a = make_file("a.c");
    // The checkout comes first so that the view selects the checked-out version, which has no
    // number yet.
    ASSERT_EQ(0, vd({"checkout", "-nc", a}));
    IVDApplicationPtr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application));

    IVDVersionPtr v = app->GetVersion(_variant_t(a.c_str()));
    EXPECT_EQ(a + "@@/main/CHECKEDOUT", str(v->GetExtendedPath()));
    // VARIANT_TRUE is -1, so the value is compared with the constant and not with true or 1.
    EXPECT_EQ(VARIANT_TRUE, v->GetIsCheckedOut());
    EXPECT_EQ(vob_->family().text(), str(v->GetFamilyUUID()));
    EXPECT_EQ("v1", str(v->GetViewTag()));
    const std::string oid = str(v->GetOID());

    IVDVOBPtr vob = v->GetVOB();
    EXPECT_EQ("vob1", str(vob->GetName()));
    EXPECT_EQ(vob_->family().text(), str(vob->GetFamilyUUID()));
    IVDHyperlinkTypePtr type = vob->GetHyperlinkType(_bstr_t(u"CrmRequest"), _variant_t(0));
    EXPECT_EQ("CrmRequest", str(type->GetName()));
    EXPECT_EQ("vob1", str(type->GetVOB()->GetName()));
    IVDHyperlinkPtr h = type->Apply_(v, _bstr_t(u"defect"), _variant_t(), _bstr_t(u"REQ7"), 1, _bstr_t(u""));
    EXPECT_EQ("defect", str(h->GetFromText()));
    EXPECT_EQ("REQ7", str(h->GetToText()));
    EXPECT_EQ("CrmRequest", str(h->GetTypeName()));
    EXPECT_NE("", str(h->GetName()));

    // A hyperlink to another version.
    const std::string b = make_file("b.c");
    IVDVersionPtr w = app->GetVersion(_variant_t(b.c_str()));
    IVDHyperlinkPtr both = type->Apply_(v, _bstr_t(u"x"), _variant_t(static_cast<IDispatch*>(w.GetInterfacePtr())),
                                        _bstr_t(u"y"), 0, _bstr_t(u""));
    auto stored = vob_->hyperlink_by_name(str(both->GetName()));
    ASSERT_TRUE(stored);
    // The store links versions by database id, while the interface shows only the object id. The
    // object id is therefore looked up first to get a comparable value.
    EXPECT_EQ(vob_->version_by_oid(*vdstore::Oid::parse(str(w->GetOID())))->dbid, stored->to);

    IVDHyperlinksPtr links = v->GetHyperlinks(_variant_t(u"CrmRequest"));
    EXPECT_EQ(2, links->GetCount());
    // REQ7 was applied before the hyperlink to b.c, so it is item 1. Removing it below leaves one
    // of the two.
    EXPECT_EQ("REQ7", str(links->GetItem(1)->GetToText()));
    EXPECT_EQ(2u, drain(links->Get_NewEnum(), 50).size());
    h->Remove_(_bstr_t(u""));
    EXPECT_EQ(1, v->GetHyperlinks(_variant_t(u"CrmRequest"))->GetCount());

    // The checked-out version by identity, and after its checkin: the same
    // object id, now a numbered version.
    IVDVersionPtr by_id = app->GetVersion(string_array({vob_->family().text(), oid, "v1"}));
    EXPECT_EQ(a + "@@/main/CHECKEDOUT", str(by_id->GetExtendedPath()));
    ASSERT_EQ(0, vd({"checkin", "-nc", a}));
    // by_id was fetched before the checkin. It now reports /main/1 because it holds the object id
    // and works out its path at each call.
    EXPECT_EQ(a + "@@/main/1", str(by_id->GetExtendedPath()));
    EXPECT_EQ(VARIANT_FALSE, v->GetIsCheckedOut());
    // An empty variant means no type filter. The one hyperlink found is the link to b.c, which
    // stayed with the version through the checkin.
    EXPECT_EQ(1, v->GetHyperlinks(_variant_t())->GetCount());
    // An extended path names its version, whatever the view selects.
    IVDVersionPtr first = app->GetVersion(_variant_t((a + "@@/main/0").c_str()));
    EXPECT_EQ(a + "@@/main/0", str(first->GetExtendedPath()));
    // v now stands for version 1, so version 0 must have another object id.
    EXPECT_NE(oid, str(first->GetOID()));

    EXPECT_EQ("vob1", str(app->GetVOB(_bstr_t(vob_->family().text().c_str()))->GetName()));
    IVDVersionsPtr versions = app->NewVersions_();
    EXPECT_EQ(0, versions->GetCount());
    versions->Add_(v);
    versions->Add_(w);
    EXPECT_EQ(2, versions->GetCount());
    // v was added first. Its object id is still the one read while it was checked out.
    EXPECT_EQ(oid, str(versions->GetItem(1)->GetOID()));

    // Early and late binding reach the same object.
    _com_dispatch_t late(static_cast<IDispatch*>(v.GetInterfacePtr()));
    EXPECT_EQ(oid, str(late.Get(u"OID")));
    ISupportErrorInfoPtr sei(v);
    ASSERT_TRUE(sei);
    // An object vouches for error information only on its own interface, so a version answers
    // S_FALSE for the VOB interface.
    EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_IVDVersion));
    EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_IVDVOB));
}

// Removing items while walking a live list would shift the rest and skip some. The test removes
// every hyperlink as it is delivered and still expects all five, in order.
TEST_F(Automation, HyperlinksAreASnapshotThatRemovingWhileEnumeratingDoesNotDisturb) {
    const std::string a = make_file("a.c");
    IVDApplicationPtr app;
    ASSERT_EQ(S_OK, app.CreateInstance(u"Verdane.Application"));
    IVDVersionPtr v = app->GetVersion(_variant_t(a.c_str()));
    IVDHyperlinkTypePtr type = v->GetVOB()->GetHyperlinkType(_bstr_t(u"CrmRequest"), _variant_t(0));
    for (const char16_t* id : {u"R1", u"R2", u"R3", u"R4", u"R5"})
        type->Apply_(v, _bstr_t(u"defect"), _variant_t(), _bstr_t(id), 1, _bstr_t(u""));

    IVDHyperlinksPtr links = v->GetHyperlinks(_variant_t(u"CrmRequest"));
    IEnumVARIANTPtr e(links->Get_NewEnum());
    ASSERT_TRUE(e);
    // A hyperlink applied after the snapshot is not in it.
    type->Apply_(v, _bstr_t(u"defect"), _variant_t(), _bstr_t(u"LATE"), 1, _bstr_t(u""));
    std::vector<std::string> seen;
    for (;;) {
        // Two items are asked for per round and five exist, so the rounds deliver 2, 2 and 1. The
        // odd count makes the last round a partial one.
        VARIANT item[2];
        VariantInit(&item[0]);
        VariantInit(&item[1]);
        ULONG got = 0;
        HRESULT hr = e->Next(2, item, &got);
        for (ULONG i = 0; i < got; ++i) {
            // With false the variant takes over the reference that Next handed out instead of
            // adding one, so it is released at the end of each pass.
            _variant_t hold(item[i], false);
            IVDHyperlinkPtr h(hold);
            ASSERT_TRUE(h);
            seen.push_back(str(h->GetToText()));
            h->Remove_(_bstr_t(u""));
        }
        // Tested only after the items are used: the last round returns S_FALSE together with one
        // valid item, R5, which an earlier exit would lose.
        if (hr != S_OK) break;
    }
    EXPECT_EQ((std::vector<std::string>{"R1", "R2", "R3", "R4", "R5"}), seen);
    // The snapshot still counts five although all five are gone from the store. A new query sees
    // the present state: only LATE, which was applied after the snapshot.
    EXPECT_EQ(5, links->GetCount());
    IVDHyperlinksPtr now = v->GetHyperlinks(_variant_t(u"CrmRequest"));
    ASSERT_EQ(1, now->GetCount());
    EXPECT_EQ("LATE", str(now->GetItem(1)->GetToText()));
}
