// Request sets end to end through both stand-ins: listing, adding and
// removing associations early- and late-bound, argument errors, outside
// failures and the calls that are or are not made.
#include "fakes.h"
#include "support.h"
#include "core/faultplan.h"

using tlvdint_test::Info;
using tlvdint_test::IntegrationTest;
using tlvdint_test::take_info;
using tlvdint_test::u8;

namespace {

// Drives AddRequest, RemoveRequest and RequestList and compares three views of the result: the
// hyperlinks on the version, the list the module returns and the change-set records in the
// tracking database. Fault points are used in two ways. After a reset their call counts show which
// outside operations ran, and a planned fault makes one operation fail so that the returned code
// and error text can be checked. Since take_info clears the thread's error info, a test that needs
// it twice keeps the returned Info.
const _bstr_t kTag(u"v1");

// Calls the raw method, so a failure comes back as an HRESULT and is not thrown. That lets callers
// compare the code and then read the error info.
HRESULT add(ICrmRequestSet* set, IOAdEntity* e, const std::string& path, BSTR tag = kTag) {
    _bstr_t p(core::to_utf16(path));
    return set->AddRequest(e, p, tag);
}

}  // namespace

TEST_F(IntegrationTest, AddListRemoveEarlyBound) {
    IVDVersionPtr v = new_version("a.c");
    std::string path = make_file("b.c");
    ICrmRequestSetPtr set = request_set(v);

    // No hyperlink: an empty variant, not an empty array.
    _variant_t none;
    ASSERT_EQ(S_OK, set->get_RequestList(_variant_t(static_cast<IDispatch*>(session.GetInterfacePtr())), &none));
    EXPECT_EQ(VT_EMPTY, none.vt);
    EXPECT_TRUE(change_set(1).empty());

    ASSERT_EQ(S_OK, add(set, request(1), path)) << u8(take_info().description);
    // The link's from text is the record type and its to text the request's id, which the helper
    // joins with a bar.
    EXPECT_EQ(std::vector<std::string>{"defect|DEF0001"}, hyperlinks(v));
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, listed(v));
    EXPECT_EQ(std::vector<std::string>{identity(v, path)}, change_set(1));

    // Again under the same name: nothing is written.
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(S_OK, add(set, request(1), path));
    // The counts start at the reset above, so zero here means that the repeated call wrote nothing
    // to the database.
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.store.commit"));
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.store.create_entity"));
    EXPECT_EQ(1u, hyperlinks(v).size());
    // Under another name: only that record's name.
    ASSERT_EQ(S_OK, add(set, request(1), path + "@@/main/1"));
    // Still counted from the same reset. The repeated call before it added 0, so this 1 belongs to
    // the change of name.
    EXPECT_EQ(1, tlvd_fault_calls("tracklow.store.commit"));
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.store.create_entity"));
    // The entry is replaced, not joined by a second one: the version is recognized by its family
    // uuid and oid, and the name is only data.
    EXPECT_EQ(std::vector<std::string>{identity(v, path + "@@/main/1")}, change_set(1));

    // A second request, and a second version in the first request's change set.
    ASSERT_EQ(S_OK, add(set, request(2), path));
    IVDVersionPtr w = new_version("c.c");
    // The path is stored as given; "w-path" names no file.
    ASSERT_EQ(S_OK, add(request_set(w), request(1), "w-path"));
    EXPECT_EQ((std::vector<std::string>{"DEF0001", "DEF0002"}), listed(v));
    EXPECT_EQ((std::vector<std::string>{identity(v, path + "@@/main/1"), identity(w, "w-path")}), change_set(1));

    // Removal: the hyperlinks and the entry go, the records stay.
    IOAdEntityPtr cs = change_set_of(1);
    ASSERT_EQ(S_OK, set->RemoveRequest(request(1), kTag)) << u8(take_info().description);
    EXPECT_EQ(std::vector<std::string>{"DEF0002"}, listed(v));
    EXPECT_EQ(std::vector<std::string>{identity(w, "w-path")}, change_set(1));
    EXPECT_EQ(_bstr_t(cs->GetDisplayName_()), _bstr_t(change_set_of(1)->GetDisplayName_()));
    // Not listed any more: the change set is left as it is.
    ASSERT_EQ(0, tlvd_fault_reset());
    ASSERT_EQ(S_OK, set->RemoveRequest(request(1), kTag));
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.store.commit"));
    // One revert and no commit: the edit is dropped because there was no entry to take out.
    EXPECT_EQ(1, tlvd_fault_calls("tracklow.store.revert"));
}

TEST_F(IntegrationTest, LateBoundAsTheTriggerProgramsCall) {
    IVDVersionPtr v = new_version("a.c");
    _com_dispatch_t module = _com_dispatch_t::CreateObject(u"TLVDIntegration.TLVDIntegration");
    // RequestSet is a property that takes an argument, so the version is passed with the property
    // read.
    _com_dispatch_t set(module.Get(u"RequestSet", {_variant_t(static_cast<IDispatch*>(v.GetInterfacePtr()))}));
    _variant_t s(static_cast<IDispatch*>(session.GetInterfacePtr()));
    _variant_t e(static_cast<IDispatch*>(request(3).GetInterfacePtr()));
    set.Call(u"AddRequest", {e, _variant_t(u"/view/a.c"), _variant_t(u"v1")});
    _variant_t list = set.Get(u"RequestList", {s});
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, list.vt);
    // Exactly one element. The count is unsigned, so an empty array would give 0 - 1 = 4294967295
    // and fail as well.
    EXPECT_EQ(0u, list.parray->rgsabound[0].cElements - 1);
    set.Call(u"RemoveRequest", {e, _variant_t(u"v1")});
    EXPECT_EQ(VT_EMPTY, set.Get(u"RequestList", {s}).vt);

    // A failure reaches a late-bound caller with the module's description.
    try {
        // The version is a valid automation object but not a request, so the call gets as far as
        // the module's own error handling. The wrapper turns the failing result into a _com_error
        // that carries the error info.
        set.Call(u"RemoveRequest", {_variant_t(static_cast<IDispatch*>(v.GetInterfacePtr())), _variant_t(u"v1")});
        // Reached only if the call did not throw; without it a wrongly successful call would pass
        // unnoticed.
        ADD_FAILURE() << "a version is no request";
    } catch (const _com_error& err) {
        EXPECT_EQ(u"Unexpected error removing an association from a version.", err.Description().wstr());
        EXPECT_EQ(u"TLVDINT_PROGID", err.Source().wstr());
    }
}

TEST_F(IntegrationTest, ArgumentErrorsSetNoErrorInfo) {
    IVDVersionPtr v = new_version("a.c");
    ICrmRequestSetPtr set = request_set(v);
    IOAdEntityPtr e = request(1);
    // A non-null object of the wrong kind: it passes a null check and fails only when the module
    // asks for the entity interface.
    IDispatch* versionAsEntity = v.GetInterfacePtr();
    _bstr_t p(u"/p");
    ICrmRequestSet* out = nullptr;
    _variant_t result;
    // The calls are stored as functions because they have to run inside the loop, after an earlier
    // failure has been provoked. The codes differ by method: a null view tag gives E_INVALIDARG
    // from AddRequest but E_POINTER from RemoveRequest.
    struct Case {
        const char* what;
        HRESULT expected;
        std::function<HRESULT()> call;
    } cases[] = {
        {"AddRequest without entity", E_POINTER, [&] { return set->AddRequest(nullptr, p, kTag); }},
        {"AddRequest without view tag", E_INVALIDARG, [&] { return set->AddRequest(e, p, nullptr); }},
        {"AddRequest without path", E_INVALIDARG, [&] { return set->AddRequest(e, nullptr, kTag); }},
        {"AddRequest with a version", E_INVALIDARG, [&] { return set->AddRequest(versionAsEntity, p, kTag); }},
        {"RemoveRequest without entity", E_POINTER, [&] { return set->RemoveRequest(nullptr, kTag); }},
        {"RemoveRequest without view tag", E_POINTER, [&] { return set->RemoveRequest(e, nullptr); }},
        {"RequestList without out", E_POINTER, [&] { return set->get_RequestList(_variant_t(), nullptr); }},
        {"RequestList with a version", E_INVALIDARG,
         [&] { return set->get_RequestList(_variant_t(versionAsEntity), &result); }},
        {"RequestList with a number", E_INVALIDARG, [&] { return set->get_RequestList(_variant_t(1L), &result); }},
        {"RequestSet with a request", E_INVALIDARG, [&] { return integration->get_RequestSet(e, &out); }},
    };
    // RemoveRequest answers a version with E_UNEXPECTED, where AddRequest gives E_INVALIDARG.
    // Provoking it in every round gives each case an old error that it has to clear.
    for (const Case& c : cases) {
        // An earlier failure's error info is never reported with an argument error.
        EXPECT_EQ(E_UNEXPECTED, set->RemoveRequest(versionAsEntity, kTag));
        EXPECT_EQ(c.expected, c.call()) << c.what;
        EXPECT_FALSE(take_info().present) << c.what;
    }
    // None of the refused calls left an association behind.
    EXPECT_TRUE(hyperlinks(v).empty());
}

TEST_F(IntegrationTest, RequestListLogsOnOnlyWithoutASession) {
    IVDVersionPtr v = new_version("a.c");
    ICrmRequestSetPtr set = request_set(v);
    ASSERT_EQ(S_OK, add(set, request(1), "p"));
    ASSERT_EQ(0, tlvd_fault_reset());
    // The helper passes the fixture's session, so the module has no reason to log on itself.
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, listed(v));
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.Login.Logon"));
    _variant_t list;
    // An empty variant stands for no session, and the module then logs on for this call.
    // GetAddress clears the old contents first, so the variant can be reused without leaking an
    // array.
    ASSERT_EQ(S_OK, set->get_RequestList(_variant_t(), list.GetAddress()));
    EXPECT_EQ(1, tlvd_fault_calls("tracklow.Login.Logon"));
    ASSERT_EQ(VT_ARRAY | VT_VARIANT, list.vt);

    // A logon that fails: message 117; one out of memory passes through.
    tlvd_fault_set("tracklow.Login.Logon", E_ACCESSDENIED, 1);
    EXPECT_EQ(DISP_E_EXCEPTION, set->get_RequestList(_variant_t(), list.GetAddress()));
    EXPECT_EQ(u"Error trying to logon to the Tracklow database.", take_info().description);
    tlvd_fault_set("tracklow.Login.Logon", E_OUTOFMEMORY, 1);
    // Unlike the access error above, this code is neither replaced nor given the module's text;
    // the description is still the one set where the fault occurred.
    EXPECT_EQ(E_OUTOFMEMORY, set->get_RequestList(_variant_t(), list.GetAddress()));
    EXPECT_EQ(u"Planned fault of Login.Logon.", take_info().description);
    EXPECT_EQ(2, tlvd_fault_fired("tracklow.Login.Logon"));
}

TEST_F(IntegrationTest, RequestListOfManyAndOfAMissingRecord) {
    IVDVersionPtr v = new_version("a.c");
    // The links are applied directly on the version. AddRequest could not build this state, since
    // adding the same request again makes no second link.
    IVDHyperlinkTypePtr type = v->GetVOB()->GetHyperlinkType(_bstr_t(u"CrmRequest"), _variant_t(0L));
    for (int i = 0; i < 51; ++i)
        type->Apply_(v, _bstr_t(u"defect"), _variant_t(), _bstr_t(u"DEF0002"), 1, _bstr_t(u""));
    std::vector<std::string> got = listed(v);
    // The list has one element for each hyperlink, and links to the same request are not merged.
    EXPECT_EQ(51u, got.size());
    EXPECT_EQ("DEF0002", got.back());

    // A hyperlink of another record type's spelling names no record: the
    // whole list fails with message 101.
    type->Apply_(v, _bstr_t(u"Defect"), _variant_t(), _bstr_t(u"DEF0002"), 1, _bstr_t(u""));
    _variant_t list;
    EXPECT_EQ(E_FAIL, request_set(v)->get_RequestList(_variant_t(static_cast<IDispatch*>(session.GetInterfacePtr())), &list));
    Info info = take_info();
    // rfind with position 0 returns 0 only if the text starts with the prefix. What follows the
    // blank line is left unchecked.
    EXPECT_EQ(0u, info.description.rfind(u"The Defect entity DEF0002 doesn't exist in the tracker database.\r\n\r\n", 0))
        << u8(info.description);
    // The 51 requests that could be read are not returned as a partial list.
    EXPECT_EQ(VT_EMPTY, list.vt);
}

TEST_F(IntegrationTest, OutsideFailuresPassThroughOrBecomeTheGenericMessage) {
    IVDVersionPtr v = new_version("a.c");
    ICrmRequestSetPtr set = request_set(v);
    // The version needs a hyperlink first, or there would be no text to read and the fault would
    // not be reached.
    ASSERT_EQ(S_OK, add(set, request(1), "p"));
    _variant_t s(static_cast<IDispatch*>(session.GetInterfacePtr()));
    _variant_t list;

    // Out of memory reading a hyperlink's text: passed on with its description.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Hyperlink.FromText", E_OUTOFMEMORY, 1));
    EXPECT_EQ(E_OUTOFMEMORY, set->get_RequestList(s, list.GetAddress()));
    Info info = take_info();
    EXPECT_TRUE(info.present);
    // The description names the fault point, so it is the one set at the source and not a text of
    // the module.
    EXPECT_NE(std::u16string::npos, info.description.find(u"verdane.Hyperlink.FromText")) << u8(info.description);
    // Another code there: message 113 with E_FAIL.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Hyperlink.FromText", E_ACCESSDENIED, 1));
    // E_ACCESSDENIED is replaced by E_FAIL, whereas the out-of-memory code above came through
    // unchanged.
    EXPECT_EQ(E_FAIL, set->get_RequestList(s, list.GetAddress()));
    EXPECT_EQ(u"An unexpected error occurred.  A more recent version of Verdane or the Verdane-Tracklow Integration may be needed.",
              take_info().description);

    // Failures no step names: automation exceptions pass, other codes are generic.
    struct Case {
        HRESULT code;
        // The code the caller should see: E_NOTIMPL becomes E_UNEXPECTED, and the other two stay
        // as they are.
        HRESULT answered;
    } cases[] = {{DISP_E_EXCEPTION, DISP_E_EXCEPTION}, {E_OUTOFMEMORY, E_OUTOFMEMORY}, {E_NOTIMPL, E_UNEXPECTED}};
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_set("tracklow.OAdEntity.GetSession", c.code, 1));
        // The association already exists, but AddRequest still asks the request for its session.
        // The count of 3 after the loop confirms that each planned fault was reached.
        EXPECT_EQ(c.answered, add(set, request(1), "p"));
        info = take_info();
        EXPECT_TRUE(info.present);
        if (c.answered == E_UNEXPECTED) {
            EXPECT_EQ(u"Unexpected error associating a request with a version.", info.description);
            EXPECT_EQ(u"TLVDINT_PROGID", info.source);
        } else {
            EXPECT_EQ(u"Planned fault of OAdEntity.GetSession.", info.description);
        }
    }
    EXPECT_EQ(3, tlvd_fault_fired("tracklow.OAdEntity.GetSession"));

    // Enumerating the hyperlinks fails: message 111.
    ASSERT_EQ(0, tlvd_fault_set("verdane.Version.Hyperlinks", E_ACCESSDENIED, 1));
    EXPECT_EQ(E_FAIL, set->get_RequestList(s, list.GetAddress()));
    EXPECT_EQ(0u, take_info().description.rfind(u"Error trying to enumerate hyperlinks of type CrmRequest on ", 0));
}

TEST_F(IntegrationTest, AVobWithoutTheTypeFailsBeforeAnyRecordIsWritten) {
    // Created here without the request hyperlink type, unlike the VOB the fixture prepares.
    auto vob2 = vdstore::Vob::create("vob2");
    std::string p = (view_root_ / "vob2" / "x.c").string();
    // The stream is a temporary that closes at the end of the statement, so the content is on disk
    // before the element is made from it.
    std::ofstream(p) << "x\n";
    ASSERT_EQ(0, vd({"mkelem", "-nc", p}));
    IVDVersionPtr v = version_of(p);
    // Reset after the preparation, so that the counts below belong to the failing add.
    ASSERT_EQ(0, tlvd_fault_reset());
    EXPECT_EQ(E_FAIL, add(request_set(v), request(1), p));
    Info info = take_info();
    EXPECT_EQ(0u, info.description.rfind(u"Error trying to associate DEF0001 with ", 0)) << u8(info.description);
    // The hyperlink type is needed before the database is touched. A failure at that point leaves
    // no record and no open edit that would have to be undone.
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.store.create_entity"));
    EXPECT_EQ(0, tlvd_fault_calls("tracklow.store.begin_edit"));
    EXPECT_TRUE(change_set(1).empty());
}

TEST_F(IntegrationTest, RemovalTakesEveryHyperlinkAndWorksWithoutOne) {
    IVDVersionPtr v = new_version("a.c");
    ICrmRequestSetPtr set = request_set(v);
    ASSERT_EQ(S_OK, add(set, request(1), "p"));
    IVDHyperlinkTypePtr type = v->GetVOB()->GetHyperlinkType(_bstr_t(u"CrmRequest"), _variant_t(0L));
    // A second link to DEF0001 beside the one AddRequest made, then one to DEF0003, which makes
    // three. The removal has to take both of the first kind and leave the other.
    type->Apply_(v, _bstr_t(u"defect"), _variant_t(), _bstr_t(u"DEF0001"), 1, _bstr_t(u""));
    type->Apply_(v, _bstr_t(u"defect"), _variant_t(), _bstr_t(u"DEF0003"), 1, _bstr_t(u""));
    ASSERT_EQ(3u, hyperlinks(v).size());
    ASSERT_EQ(S_OK, set->RemoveRequest(request(1), kTag));
    EXPECT_EQ(std::vector<std::string>{"defect|DEF0003"}, hyperlinks(v));
    EXPECT_TRUE(change_set(1).empty());

    // The version listed without a hyperlink: removal still takes it out.
    ASSERT_EQ(S_OK, add(set, request(2), "p"));
    // Positions count from 1 and the collection is fetched again in each round. The index advances
    // only past a link that is kept, because a removal moves the next link into the same place.
    // With DEF0003 before DEF0002: 1 is kept, 2 is removed, then 2 exceeds the count of 1 and the
    // loop ends.
    for (LONG i = 1;; ) {
        IVDHyperlinksPtr links = v->GetHyperlinks(_variant_t(u"CrmRequest"));
        if (i > links->GetCount()) break;
        IVDHyperlinkPtr h = links->GetItem(i);
        if (std::string(_bstr_t(h->GetToText())) == "DEF0002") h->Remove_(_bstr_t(u""));
        else ++i;
    }
    // Makes sure of the starting point: the change set still lists the version although its link
    // is gone.
    ASSERT_EQ(1u, change_set(2).size());
    ASSERT_EQ(S_OK, set->RemoveRequest(request(2), kTag));
    EXPECT_TRUE(change_set(2).empty());
}

TEST_F(IntegrationTest, RequestSetKeepsTheModuleLoaded) {
    // Finds the module that the fixture's object already loaded. GetModuleHandleW adds no
    // reference, so there is nothing to free.
    HMODULE m = GetModuleHandleW(tlvdint_test::module_path().c_str());
    ASSERT_NE(nullptr, m);
    auto canUnload = reinterpret_cast<LPFNCANUNLOADNOW>(reinterpret_cast<void*>(GetProcAddress(m, "DllCanUnloadNow")));
    ICrmRequestSetPtr set = request_set(new_version("a.c"));
    // Drops the fixture's own object, leaving the request set as what keeps the module in use.
    // TearDown clears the pointer again, which does nothing on null.
    integration = nullptr;
    EXPECT_EQ(S_FALSE, canUnload());
    set = nullptr;
    EXPECT_EQ(S_OK, canUnload());
}

TEST_F(IntegrationTest, NullForeignOrOddHyperlinkElementsGiveMessage113) {
    _variant_t s(static_cast<IDispatch*>(session.GetInterfacePtr()));
    // A live automation object that is not a hyperlink.
    IDispatch* foreign = session.GetInterfacePtr();
    _variant_t nullObject;
    // An object variant holding null, which differs from an empty variant by its type and has to
    // be caught before the pointer is used.
    nullObject.vt = VT_DISPATCH;
    nullObject.pdispVal = nullptr;
    for (const _variant_t& odd : {nullObject, _variant_t(foreign), _variant_t(u"text"), _variant_t(3L)}) {
        // The fake lives on the stack, so references to it must not outlast the loop round.
        tlvdint_test::FakeVersion v({_variant_t(), odd});
        {
            // The inner block destroys the request set and the list before the reference count is
            // read below.
            ICrmRequestSetPtr set = integration->GetRequestSet(static_cast<IVDVersion*>(&v));
            _variant_t list;
            // The same text came with E_FAIL when reading a link's text failed; an unusable
            // element gives DISP_E_EXCEPTION.
            EXPECT_EQ(DISP_E_EXCEPTION, set->get_RequestList(s, &list));
            EXPECT_EQ(u"An unexpected error occurred.  A more recent version of Verdane or the Verdane-Tracklow Integration may be needed.",
                      take_info().description);
            EXPECT_EQ(VT_EMPTY, list.vt);
        }
        // The failing path must release what it took from the version, or the count would stay
        // above 0.
        EXPECT_EQ(0u, v.refs());
    }
}
