// Failures: HRESULT, description, source and interface of every error, for
// bad input and for objects that are gone; the fault plan and call counters.
#include "support.h"

#include "core/faultplan.h"

#include <fstream>
#include <functional>

using namespace vdauto_test;

namespace {

// Keeps a late-bound application and the version of a.c, along with the strings that make up that
// version's identity. The tests then spoil one part at a time and leave the others valid.
class AutomationErrors : public Automation {
protected:
    void SetUp() override {
        // The base set-up has to run first: it provides the VOB and view that make_file and the
        // lookups below need.
        vdauto::testing::AutomationTest::SetUp();
        a_ = make_file("a.c");
        app_ = _com_dispatch_t::CreateObject(u"Verdane.Application");
        v_ = _com_dispatch_t(app_.Get(u"Version", {a_.c_str()}));
        oid_ = str(v_.Get(u"OID"));
        family_ = vob_->family().text();
    }
    // Fetches the type anew at each call, going through the version's VOB.
    _com_dispatch_t type() {
        return _com_dispatch_t(_com_dispatch_t(v_.Get(u"VOB")).Get(u"HyperlinkType", {u"CrmRequest", 0}));
    }

    std::string a_, oid_, family_;
    _com_dispatch_t app_, v_;
};

// One failing call and the error it must give. The call is stored and runs only when expect is
// given the case, so anything it captures by reference must still exist then.
struct Case {
    const char* what;
    std::function<void()> call;
    HRESULT hr;
    std::string description;  // a part of it
};

// The description is searched for as a part of the message, so a case can leave out text it does
// not care about. The code and the source must match exactly. The label in what tells the cases of
// a table apart when one fails.
void expect(const Case& c, const char* source = "Verdane.Application") {
    Caught e = caught(c.call);
    EXPECT_EQ(c.hr, e.hr) << c.what;
    EXPECT_NE(std::string::npos, e.description.find(c.description)) << c.what << ": " << e.description;
    EXPECT_EQ(source, e.source) << c.what;
}

}  // namespace

TEST_F(AutomationErrors, BadInputLateBound) {
    // Well formed both as a UUID and as an object id, so it passes the syntax checks and reaches
    // the lookups for a VOB or version that does not exist.
    const std::string none = "00000000-0000-4000-8000-000000000001";
    // The second VOB gets a hyperlink type of the same name, so that the last case of the table
    // fails because the version belongs to another VOB and not because the type is missing there.
    vdstore::Vob::create("vob2")->make_type(VDSTORE_MT_HYPERLINK_TYPE, "CrmRequest", "", false, false);
    std::ofstream(path("../vob2/b.c")) << "b\n";
    ASSERT_EQ(0, vd({"mkelem", "-nc", path("../vob2/b.c")}));
    // The selector is captured by copy: sel refers to a temporary that is gone by the time the
    // returned call runs.
    auto version = [&](const _variant_t& sel) { return [=, this] { app_.Get(u"Version", {sel}); }; };
    // The identity cases follow the server's order of checks. With "12" as object id the family
    // still parses, so the object id is blamed; with an unknown view the VOB and version are
    // already found. The range "1 to 0" is how an empty collection appears in the index message.
    const Case cases[] = {
        {"outside every view", version("/nonexistent/dir/a.c"), VDAUTO_E_NOT_IN_VOB, "not within a VOB"},
        {"no such element", version(path("nothere.c").c_str()), VDAUTO_E_NOT_IN_VOB, "not an element"},
        {"empty path", version(""), E_INVALIDARG, "array of three strings"},
        {"a number", version(42), E_INVALIDARG, "array of three strings"},
        {"two strings", version(string_array({family_, oid_})), E_INVALIDARG, "array of three strings"},
        {"bad family", version(string_array({"xyz", oid_, "v1"})), E_INVALIDARG, "'xyz' is not a UUID"},
        {"bad oid", version(string_array({family_, "12", "v1"})), E_INVALIDARG, "'12' is not an object id"},
        {"no such VOB", version(string_array({none, oid_, "v1"})), VDAUTO_E_NO_VOB, "No VOB has the family UUID " + none},
        {"no such version", version(string_array({family_, none, "v1"})), VDAUTO_E_NO_VERSION,
         "The version " + none + " of the VOB vob1 no longer exists."},
        {"no such view", version(string_array({family_, oid_, "nov"})), VDAUTO_E_NO_VIEW, "No view has the tag 'nov'."},
        {"VOB by tag", [&] { app_.Get(u"VOB", {u"nosuch"}); }, VDAUTO_E_NO_VOB, "No VOB has the tag 'nosuch'."},
        {"hyperlink type", [&] { _com_dispatch_t(v_.Get(u"VOB")).Get(u"HyperlinkType", {u"Nope", 0}); },
         VDAUTO_E_NO_HLTYPE, "The VOB vob1 has no hyperlink type 'Nope'."},
        {"hyperlinks of an unknown type", [&] { v_.Get(u"Hyperlinks", {u"Nope"}); }, VDAUTO_E_NO_HLTYPE,
         "no hyperlink type 'Nope'"},
        {"versions item 0", [&] { _com_dispatch_t(app_.Call(u"NewVersions")).Get(u"Item", {0}); }, E_INVALIDARG,
         "The index 0 is outside the collection (1 to 0)."},
        {"hyperlinks item 2", [&] { _com_dispatch_t(v_.Get(u"Hyperlinks")).Get(u"Item", {2}); }, E_INVALIDARG,
         "The index 2 is outside"},
        {"add nothing", [&] { _com_dispatch_t(app_.Call(u"NewVersions")).Call(u"Add", {_variant_t()}); }, E_POINTER,
         "A version object is required."},
        {"to end not a version", [&] { type().Call(u"Apply", {_variant_t(v_.GetInterfacePtr()), u"a", v_.Get(u"VOB"), u"b", 1, u""}); },
         E_INVALIDARG, "must be a version, or nothing"},
        {"from another VOB",
         [&] {
             type().Call(u"Apply", {app_.Get(u"Version", {path("../vob2/b.c").c_str()}), u"a", _variant_t(), u"b", 1, u""});
         },
         VDAUTO_E_OTHER_VOB, "belongs to the VOB vob2, not to the VOB vob1"},
    };
    for (const Case& c : cases) expect(c);
}

TEST_F(AutomationErrors, EarlyBoundErrorsCarryTheInterface) {
    IVDApplicationPtr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application));
    // A non-null junk value, never dereferenced. It lets the test see that a failing call sets the
    // result to null and does not merely leave it alone.
    IVDVersion* out = reinterpret_cast<IVDVersion*>(1);
    // The raw interface method returns its HRESULT, while the GetVersion wrapper would throw and
    // use up the error information.
    HRESULT hr = app->get_Version(_variant_t(u"/nonexistent/a.c"), &out);
    EXPECT_EQ(VDAUTO_E_NOT_IN_VOB, hr);
    EXPECT_EQ(nullptr, out);
    IErrorInfoPtr info;
    // GetErrorInfo takes the thread's error object away as it returns it, so it is called once,
    // directly after the failed call.
    ASSERT_EQ(S_OK, GetErrorInfo(0, &info));
    GUID guid{};
    info->GetGUID(&guid);
    EXPECT_EQ(IID_IVDApplication, guid);
    BSTR d = nullptr;
    info->GetDescription(&d);
    EXPECT_NE(std::string::npos, core::to_utf8(d).find("not within a VOB"));
    // The description is a string handed over to the caller, who has to free it.
    SysFreeString(d);
    EXPECT_EQ(E_POINTER, app->get_Version(_variant_t(a_.c_str()), nullptr));

    IVDVOBPtr vob = app->GetVersion(_variant_t(a_.c_str()))->GetVOB();
    Caught e = caught([&] { vob->GetHyperlinkType(_bstr_t(u"Nope"), _variant_t(0)); });
    EXPECT_EQ(VDAUTO_E_NO_HLTYPE, e.hr);
    // The GUID names the interface that failed, here the VOB's. The source is still the
    // application's ProgID, since a VOB object is reached through the application and is not
    // creatable itself.
    EXPECT_EQ(IID_IVDVOB, e.guid);
    EXPECT_EQ("Verdane.Application", e.source);
    EXPECT_EQ("The VOB vob1 has no hyperlink type 'Nope'.", e.description);
}

TEST_F(AutomationErrors, ObjectsThatAreGone) {
    // A checked-out version disappears with its cancelled checkout.
    ASSERT_EQ(0, vd({"checkout", "-nc", a_}));
    // Fetched while the element is checked out, so it refers to the version that the uncheckout
    // below deletes. The hyperlink applied to it goes the same way.
    _com_dispatch_t co(app_.Get(u"Version", {a_.c_str()}));
    const std::string coid = str(co.Get(u"OID"));
    _com_dispatch_t h(type().Call(u"Apply", {_variant_t(co.GetInterfacePtr()), u"defect", _variant_t(), u"R1", 1, u""}));
    ASSERT_EQ(0, vd({"uncheckout", "-rm", a_}));
    // An object fetched earlier remembers its last extended path and shows that in the message.
    // The lookup by identity in the table has no such name, so its message shows the object id.
    const std::string gone = "The version " + a_ + "@@/main/CHECKEDOUT of the VOB vob1 no longer exists.";
    const Case cases[] = {
        {"OID", [&] { co.Get(u"OID"); }, VDAUTO_E_NO_VERSION, gone},
        {"ExtendedPath", [&] { co.Get(u"ExtendedPath"); }, VDAUTO_E_NO_VERSION, gone},
        {"Hyperlinks", [&] { co.Get(u"Hyperlinks"); }, VDAUTO_E_NO_VERSION, gone},
        {"by identity", [&] { app_.Get(u"Version", {string_array({family_, coid, "v1"})}); }, VDAUTO_E_NO_VERSION,
         "The version " + coid + " of the VOB vob1 no longer exists."},
        {"its hyperlink", [&] { h.Get(u"ToText"); }, VDAUTO_E_NO_HYPERLINK, "no longer exists"},
    };
    for (const Case& c : cases) expect(c);
    // The version the view selects again is still there.
    EXPECT_EQ(oid_, str(_com_dispatch_t(app_.Get(u"Version", {a_.c_str()})).Get(u"OID")));

    // A removed hyperlink.
    _com_dispatch_t h2(type().Call(u"Apply", {_variant_t(v_.GetInterfacePtr()), u"defect", _variant_t(), u"R2", 1, u""}));
    // Read before the removal because the expected messages below contain it.
    const std::string name = str(h2.Get(u"Name"));
    h2.Call(u"Remove", {u""});
    expect({"removed twice", [&] { h2.Call(u"Remove", {u""}); }, VDAUTO_E_NO_HYPERLINK,
            "The hyperlink " + name + " no longer exists."});
    expect({"from text", [&] { h2.Get(u"FromText"); }, VDAUTO_E_NO_HYPERLINK, name});
    // The name can still be read after the removal, whereas FromText needs the stored hyperlink
    // and fails.
    EXPECT_EQ(name, str(h2.Get(u"Name")));

    // A damaged VOB file: the store's failure with its message. (The log
    // beside the file is part of the store: it goes too.)
    const std::filesystem::path vob_storage = vob_->storage();
    // Lets go of the test's own hold on the VOB before its file is overwritten. The storage path
    // was copied above because it is still needed.
    vob_.reset();
    {
        // The inner block closes the stream, so the damaged content is in the file before the next
        // call opens it.
        std::ofstream f(vob_storage / "vob.db", std::ios::trunc);
        f << "this is no database";
    }
    for (const char* log : {"vob.db-wal", "vob.db-shm"}) std::filesystem::remove(vob_storage / log);
    Caught e = caught([&] { app_.Get(u"Version", {a_.c_str()}); });
    // The damage must show up as a general failure and not as "not in a VOB", which by_path keeps
    // for invalid and missing paths.
    EXPECT_EQ(E_FAIL, e.hr);
    EXPECT_NE("", e.description);
    EXPECT_EQ("Verdane.Application", e.source);
}

TEST_F(AutomationErrors, PlannedFaultsFireAndCallsAreCounted) {
    // SetUp has already called Version and OID. The reset makes the exact counts below start from
    // zero.
    ASSERT_EQ(0, tlvd_fault_reset());
    // The last argument is how often the fault fires. With 1, the first call fails and the next
    // one works.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Application.Version", E_OUTOFMEMORY, 1));
    expect({"planned", [&] { app_.Get(u"Version", {a_.c_str()}); }, E_OUTOFMEMORY,
            "Planned fault of verdane.Application.Version."});
    EXPECT_EQ(oid_, str(_com_dispatch_t(app_.Get(u"Version", {a_.c_str()})).Get(u"OID")));
    // A call that meets a planned fault is counted as well: one failed and one worked, which makes
    // 2 calls and 1 fired.
    EXPECT_EQ(2, tlvd_fault_calls("verdane.Application.Version"));
    EXPECT_EQ(1, tlvd_fault_fired("verdane.Application.Version"));
    EXPECT_EQ(1, tlvd_fault_calls("verdane.Version.OID"));

    // Every call, until the plan is taken back; the member does nothing meanwhile.
    _com_dispatch_t h(type().Call(u"Apply", {_variant_t(v_.GetInterfacePtr()), u"defect", _variant_t(), u"R1", 1, u""}));
    // Only the callers' calls count: Apply reads its version's identity itself.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.HyperlinkType.Apply"));
    // Still the one OID read made by the test above. A higher number would mean that Apply goes
    // through the public member to read the identity.
    EXPECT_EQ(1, tlvd_fault_calls("verdane.Version.OID"));
    EXPECT_EQ(0, tlvd_fault_calls("verdane.Version.FamilyUUID"));
    // A count of -1 never runs out, so both rounds of the loop fail.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Hyperlink.Remove", VDAUTO_E_NO_HYPERLINK, -1));
    for (int i = 0; i < 2; ++i)
        expect({"every call", [&] { h.Call(u"Remove", {u""}); }, VDAUTO_E_NO_HYPERLINK, "Planned fault"});
    // The hyperlink is still stored, which shows that the fault strikes before the member does any
    // work.
    EXPECT_EQ(1u, vob_->hyperlinks_from(vob_->version_by_oid(*vdstore::Oid::parse(oid_))->dbid).size());
    EXPECT_EQ(2, tlvd_fault_fired("verdane.Hyperlink.Remove"));
    // Taking back the plan does not clear the counter: two failed calls and the successful one
    // below make 3.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Hyperlink.Remove", 0, 0));
    h.Call(u"Remove", {u""});
    EXPECT_EQ(3, tlvd_fault_calls("verdane.Hyperlink.Remove"));

    // A planned fault of the store reaches the caller with its code.
    ASSERT_EQ(0, tlvd_fault_set("verdane.vob.apply_hlink", E_OUTOFMEMORY, 1));
    EXPECT_EQ(E_OUTOFMEMORY,
              caught([&] { type().Call(u"Apply", {_variant_t(v_.GetInterfacePtr()), u"d", _variant_t(), u"R", 1, u""}); }).hr);
    EXPECT_EQ(1, tlvd_fault_fired("verdane.vob.apply_hlink"));
    // h was removed above and the failed Apply must leave nothing behind, so the version has no
    // hyperlinks at all.
    EXPECT_TRUE(vob_->hyperlinks_from(vob_->version_by_oid(*vdstore::Oid::parse(oid_))->dbid).empty());

    // Early-bound callers meet the same plan; the trigger context's members too.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Version.FamilyUUID", E_ACCESSDENIED, 1));
    IVDVersionPtr v(v_.GetInterfacePtr());
    BSTR out = nullptr;
    // Called through the raw method, so the planned code arrives as a plain return value and the
    // result stays null.
    EXPECT_EQ(E_ACCESSDENIED, v->get_FamilyUUID(&out));
    EXPECT_EQ(nullptr, out);
    ASSERT_EQ(0, tlvd_fault_set("verdane.TriggerContext.OpKind", E_UNEXPECTED, 1));
    _com_dispatch_t ctx = _com_dispatch_t::CreateObject(u"Verdane.TriggerContext");
    // The name is asked for in lower case, yet the message has the declared spelling: the fault
    // point belongs to the member, not to the caller's text. The planned fault also comes ahead of
    // the check for a running trigger.
    expect({"context", [&] { ctx.Get(u"opkind"); }, E_UNEXPECTED, "Planned fault of verdane.TriggerContext.OpKind."},
           "Verdane.TriggerContext");
    // Ends the fault plan so that it cannot reach tests that run later in this process.
    tlvd_fault_off();
}
