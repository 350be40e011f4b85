// Every member of the session's objects, once late bound (by name, and by
// the dispatch ids other programs rely on) and once early bound (through the
// dual interfaces), over a registered module and a real tracking database.
#include "test_support.h"
#include "win/registry.h"

#include <algorithm>
#include <functional>

using namespace tlauto_test;

namespace {

// The public query is not part of the set-up, because the error test needs a database without it.
// Tests that read the workspace call store_public_query() themselves.
class MembersTest : public AutomationTest {
protected:
    // A public query stored as the `tl` command stores one.
    void store_public_query() {
        // Goes straight to the store and not through the automation objects, so the workspace
        // members are tested against a query they did not write themselves.
        auto db = tlstore::Database::open("tracker");
        auto s = db->admin_session();
        auto q = s->build_query("defect");
        q->build_field("id");
        // The filter hangs on an operator node, here the one that joins its conditions with "and".
        // Only DEF0002 belongs to bob, so running the query later must give that one record.
        q->add_filter(*q->build_filter_operator(tlstore::kOpAnd), "owner", tlstore::kCmpEq, {"bob"});
        s->store_query("Public Queries/VD Integration", *q);
    }
};

// Takes its argument by value, so it sorts a copy and leaves the caller's list as it was. It
// serves where a query result has no promised order.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

bool contains(const std::vector<std::string>& v, const std::string& s) {
    return std::find(v.begin(), v.end(), s) != v.end();
}

}  // namespace

TEST_F(MembersTest, ApplicationAttachIsUnavailableAndCreateWorks) {
    // The pointer starts with a value that is not null, so the check below proves that the call
    // itself cleared it. It is never followed.
    IUnknown* unk = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(MK_E_UNAVAILABLE, GetActiveObject(CLSID_Application2, nullptr, &unk));
    EXPECT_EQ(nullptr, unk);
    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Tracklow.Application2", &clsid));
    EXPECT_EQ(CLSID_Application2, clsid);
}

// The calls of the query wizard, by dispatch id: application 2 (logon with an
// application name and seven empty variants), logon object 3 (session),
// session 12 (record), record 29 (field), field 7 and 8 (text, list).
TEST_F(MembersTest, DispatchIdsOtherProgramsUse) {
    Late app = Late::CreateObject(u"Tracklow.Application2");
    // Only the first element is given; the other seven are default variants of type VT_EMPTY,
    // which the logon takes as arguments left out. The session that follows is therefore the one
    // of the operating-system user.
    _variant_t args[8] = {_variant_t(u"TLQuery")};
    Late logon(app.Invoke(2, DISPATCH_METHOD, args, 8));
    // The session is a property of the logon object, so it needs the property-get flag, while the
    // other ids used here are called as methods.
    Late session(logon.Invoke(3, DISPATCH_PROPERTYGET, nullptr, 0));
    // The arguments stand in call order, record type before record name, although IDispatch itself
    // takes them last first.
    _variant_t rec_args[2] = {_variant_t(u"defect"), _variant_t(u"DEF0002")};
    Late record(session.Invoke(12, DISPATCH_METHOD, rec_args, 2));
    _variant_t field_arg[1] = {_variant_t(u"headline")};
    Late field(record.Invoke(29, DISPATCH_METHOD, field_arg, 1));
    EXPECT_EQ("Request 2", str(field.Invoke(7, DISPATCH_METHOD, nullptr, 0)));
    EXPECT_EQ(std::vector<std::string>{"Request 2"}, strings(field.Invoke(8, DISPATCH_METHOD, nullptr, 0)));
    _variant_t cs_arg[1] = {_variant_t(u"vd_change_set")};
    Late cs(record.Invoke(29, DISPATCH_METHOD, cs_arg, 1));
    EXPECT_EQ("", str(cs.Invoke(7, DISPATCH_METHOD, nullptr, 0)));
    // A list field without entries gives VT_EMPTY and not an array of length zero, so callers have
    // to look at the type before they treat the value as an array.
    EXPECT_EQ(VT_EMPTY, cs.Invoke(8, DISPATCH_METHOD, nullptr, 0).vt);
}

TEST_F(MembersTest, LateBound) {
    store_public_query();
    Late app = Late::CreateObject(u"Tracklow.Application2");
    Late app_session(app.Call(u"GetSession"));
    EXPECT_EQ("alice", str(app_session.Get(u"UserName")));
    Late s(app_session.Get(u"OAdSession"));
    EXPECT_EQ("alice", str(s.Call(u"GetUserLoginName")));
    EXPECT_EQ("tracker", str(Late(s.Call(u"GetSessionDatabase")).Call(u"GetDatabaseName")));
    std::vector<std::string> types = strings(s.Call(u"GetEntityDefNames"));
    EXPECT_TRUE(contains(types, "defect") && contains(types, "vd_change_set")) << types.size();

    // Records and fields.
    Late e(s(u"GetEntity", u"defect", u"DEF0001"));
    EXPECT_EQ("DEF0001", str(e.Call(u"GetDisplayName")));
    EXPECT_EQ("defect", str(e.Call(u"GetEntityDefName")));
    long dbid = e.Call(u"GetDbId");
    EXPECT_GT(dbid, 0);
    EXPECT_EQ("DEF0001", str(Late(s(u"GetEntityByDbId", u"defect", dbid)).Call(u"GetDisplayName")));
    EXPECT_TRUE(contains(strings(e.Call(u"GetFieldNames")), "headline"));
    EXPECT_EQ("alice", str(Late(e.Call(u"GetSession")).Call(u"GetUserLoginName")));
    Late owner(e(u"GetFieldValue", u"owner"));
    EXPECT_EQ("owner", str(owner.Call(u"GetName")));
    EXPECT_EQ(6L, static_cast<long>(owner.Call(u"GetType")));
    EXPECT_EQ("alice", str(owner.Call(u"GetValue")));
    EXPECT_EQ(std::vector<std::string>{"alice"}, strings(owner.Call(u"GetValueAsList")));

    // An edit: set, validate, commit; a second one reverted.
    s(u"EditEntity", e.GetInterfacePtr(), u"modify");
    EXPECT_TRUE(static_cast<bool>(e.Call(u"IsEditable")));
    EXPECT_EQ("", str(e(u"SetFieldValue", u"headline", u"Changed")));
    EXPECT_EQ("", str(e.Call(u"Validate")));
    EXPECT_EQ("", str(e.Call(u"Commit")));
    EXPECT_FALSE(static_cast<bool>(e.Call(u"IsEditable")));
    s(u"EditEntity", e.GetInterfacePtr(), u"modify");
    EXPECT_EQ("", str(e(u"SetFieldValue", u"headline", u"Dropped")));
    e.Call(u"Revert");
    Late again(s(u"GetEntity", u"defect", u"DEF0001"));
    EXPECT_EQ("Changed", str(Late(again(u"GetFieldValue", u"headline")).Call(u"GetValue")));
    // Texts beyond ASCII come back as they were set.
    s(u"EditEntity", e.GetInterfacePtr(), u"modify");
    EXPECT_EQ("", str(e(u"SetFieldValue", u"description", u"Gr\u00f6\u00dfe \u20ac5")));
    EXPECT_EQ("", str(e.Call(u"Commit")));
    _variant_t wide = Late(again(u"GetFieldValue", u"description")).Call(u"GetValue");
    ASSERT_EQ(VT_BSTR, wide.vt);
    EXPECT_EQ(std::u16string(u"Gr\u00f6\u00dfe \u20ac5"), std::u16string(wide.bstrVal, SysStringLen(wide.bstrVal)));

    // New records and list deltas.
    Late v(s(u"BuildEntity", u"vd_vob_object"));
    EXPECT_TRUE(static_cast<bool>(v.Call(u"IsEditable")));
    EXPECT_EQ("", str(v(u"SetFieldValue", u"vob_family_uuid", u"fam-1")));
    EXPECT_EQ("", str(v(u"SetFieldValue", u"object_oid", u"oid-1")));
    EXPECT_EQ("", str(v(u"SetFieldValue", u"name", u"/vobs/a/f.c@@/main/1")));
    EXPECT_EQ("", str(v.Call(u"Commit")));
    std::string vname = str(v.Call(u"GetDisplayName"));
    EXPECT_EQ(std::to_string(static_cast<long>(v.Call(u"GetDbId"))), vname.substr(0, vname.find_first_not_of("0123456789")));
    Late cs(s(u"BuildEntity", u"vd_change_set"));
    EXPECT_EQ("", str(cs(u"AddFieldValue", u"objects", vname.c_str())));
    EXPECT_EQ("", str(cs.Call(u"Commit")));
    EXPECT_EQ(std::vector<std::string>{vname}, strings(Late(cs(u"GetFieldValue", u"objects")).Call(u"GetValueAsList")));
    s(u"EditEntity", cs.GetInterfacePtr(), u"Remove");
    EXPECT_EQ("", str(cs(u"DeleteFieldValue", u"objects", vname.c_str())));
    EXPECT_EQ("", str(cs.Call(u"Commit")));
    EXPECT_EQ(VT_EMPTY, Late(cs(u"GetFieldValue", u"objects")).Call(u"GetValueAsList").vt);

    // A built query with an operator node and a nested one.
    Late q(s(u"BuildQuery", u"defect"));
    q(u"BuildField", u"id");
    q(u"BuildField", u"headline");
    EXPECT_EQ("defect", str(q.Call(u"GetEntityDefName")));
    EXPECT_EQ((std::vector<std::string>{"id", "headline"}), strings(q.Call(u"GetFieldNames")));
    Late all(q(u"BuildFilterOperator", 1));
    all(u"BuildFilter", u"owner", 1, u"alice");
    Late any(all(u"BuildFilterOperator", 2));
    any(u"BuildFilter", u"id", 1, u"DEF0001");
    any(u"BuildFilter", u"id", 1, u"DEF0002");
    Late rs(s(u"BuildResultSet", q.GetInterfacePtr()));
    rs.Call(u"Execute");
    EXPECT_EQ(2L, static_cast<long>(rs.Call(u"GetNumberOfColumns")));
    EXPECT_EQ("id", str(rs(u"GetColumnLabel", 1)));
    EXPECT_EQ(1L, static_cast<long>(rs.Call(u"MoveNext")));
    EXPECT_EQ("DEF0001", str(rs(u"GetColumnValue", 1)));
    EXPECT_EQ("Changed", str(rs(u"GetColumnValue", 2)));
    EXPECT_EQ(2L, static_cast<long>(rs.Call(u"MoveNext")));  // DEF0002 is bob's

    // The workspace and its public query.
    Late ws(s.Call(u"GetWorkSpace"));
    EXPECT_EQ(std::vector<std::string>{"Public Queries/VD Integration"}, strings(ws(u"GetQueryList", 1)));
    Late pq(ws(u"GetQueryDef", u"Public Queries/VD Integration"));
    EXPECT_EQ("defect", str(pq.Call(u"GetEntityDefName")));
    Late prs(s(u"BuildResultSet", pq.GetInterfacePtr()));
    prs.Call(u"Execute");
    EXPECT_EQ(1L, static_cast<long>(prs.Call(u"MoveNext")));
    EXPECT_EQ("DEF0002", str(prs(u"GetColumnValue", 1)));

    // The dialog, and log-off.
    EXPECT_TRUE(static_cast<bool>(Late(app_session.Call(u"CreateAssociateDialog"))));
    app_session.Call(u"Logoff");
    _com_error after = late_error([&] { s(u"GetEntity", u"defect", u"DEF0001"); });
    EXPECT_TRUE(FAILED(after.Error()));
    EXPECT_FALSE(str(after.Description()).empty());
}

// Result columns through references, as the trigger programs build them.
TEST_F(MembersTest, LateBoundColumnsFollowReferences) {
    Late s = late_session();
    Late e(s(u"GetEntity", u"defect", u"DEF0001"));
    s(u"EditEntity", e.GetInterfacePtr(), u"modify");
    // A reference field is set by the name of the record it points to, here the login name of a
    // user.
    EXPECT_EQ("", str(e(u"SetFieldValue", u"assign_to", u"bob")));
    EXPECT_EQ("", str(e.Call(u"Commit")));

    Late q(s(u"BuildQuery", u"defect"));
    // A dotted name follows the reference before the dot and reads the field after it from the
    // record found there, so assign_to.login_name gives the login name of the assigned user.
    for (const char16_t* f : {u"id", u"assign_to.login_name", u"owner.login_name"}) q(u"BuildField", f);
    Late any(q(u"BuildFilterOperator", 2));
    any(u"BuildFilter", u"id", 1, u"DEF0001");
    any(u"BuildFilter", u"id", 1, u"DEF0002");
    Late rs(s(u"BuildResultSet", q.GetInterfacePtr()));
    rs.Call(u"Execute");
    std::vector<std::string> rows;
    // The loop goes on only while the answer is exactly 1, so any other value ends it.
    while (static_cast<long>(rs.Call(u"MoveNext")) == 1)
        rows.push_back(str(rs(u"GetColumnValue", 1)) + "|" + str(rs(u"GetColumnValue", 2)) + "|" + str(rs(u"GetColumnValue", 3)));
    // DEF0002 has no assigned user. Its row is kept with an empty second column, where a plain
    // inner join over the reference would have lost it.
    EXPECT_EQ((std::vector<std::string>{"DEF0001|bob|alice", "DEF0002||bob"}), rows);
}

TEST_F(MembersTest, EarlyBound) {
    store_public_query();
    IApplication2Ptr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application2));
    ISessionPtr app_session = app->GetSession_();
    ASSERT_TRUE(app_session);
    EXPECT_EQ("alice", str(app_session->GetUserName()));
    IOAdSessionPtr s = app_session->GetOAdSession();
    EXPECT_EQ("alice", str(s->GetUserLoginName_()));
    EXPECT_EQ("tracker", str(s->GetSessionDatabase_()->GetDatabaseName_()));
    EXPECT_TRUE(contains(strings(s->GetEntityDefNames_()), "vd_vob_object"));

    IOAdEntityPtr e = s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0002"));
    EXPECT_EQ("DEF0002", str(e->GetDisplayName_()));
    EXPECT_EQ("defect", str(e->GetEntityDefName_()));
    LONG dbid = e->GetDbId_();
    EXPECT_EQ("DEF0002", str(s->GetEntityByDbId_(_bstr_t("defect"), dbid)->GetDisplayName_()));
    EXPECT_TRUE(contains(strings(e->GetFieldNames_()), "owner"));
    EXPECT_EQ("alice", str(e->GetSession_()->GetUserLoginName_()));
    IOAdFieldInfoPtr owner = e->GetFieldValue_(_bstr_t("owner"));
    EXPECT_EQ("owner", str(owner->GetName_()));
    EXPECT_EQ(6, owner->GetType_());
    EXPECT_EQ("bob", str(owner->GetValue_()));
    EXPECT_EQ(std::vector<std::string>{"bob"}, strings(owner->GetValueAsList_()));

    s->EditEntity_(e, _bstr_t("modify"));
    EXPECT_EQ(VARIANT_TRUE, e->IsEditable_());
    EXPECT_EQ("", str(e->SetFieldValue_(_bstr_t("owner"), _variant_t("alice"))));
    EXPECT_EQ("", str(e->Validate_()));
    EXPECT_EQ("", str(e->Commit_()));
    EXPECT_EQ(VARIANT_FALSE, e->IsEditable_());
    s->EditEntity_(e, _bstr_t("modify"));
    e->SetFieldValue_(_bstr_t("owner"), _variant_t("bob"));
    e->Revert_();
    EXPECT_EQ("alice", str(s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0002"))
                               ->GetFieldValue_(_bstr_t("owner"))
                               ->GetValue_()));

    IOAdEntityPtr v = s->BuildEntity_(_bstr_t("vd_vob_object"));
    v->SetFieldValue_(_bstr_t("vob_family_uuid"), _variant_t("fam"));
    v->SetFieldValue_(_bstr_t("object_oid"), _variant_t("oid"));
    ASSERT_EQ("", str(v->Commit_()));
    _bstr_t vname = v->GetDisplayName_();
    IOAdEntityPtr cs = s->BuildEntity_(_bstr_t("vd_change_set"));
    EXPECT_EQ("", str(cs->AddFieldValue_(_bstr_t("objects"), _variant_t(vname))));
    EXPECT_EQ("", str(cs->AddFieldValue_(_bstr_t("objects"), _variant_t(vname))));
    ASSERT_EQ("", str(cs->Commit_()));
    EXPECT_EQ((std::vector<std::string>{str(vname), str(vname)}),
              strings(cs->GetFieldValue_(_bstr_t("objects"))->GetValueAsList_()));
    s->EditEntity_(cs, _bstr_t("Remove"));
    EXPECT_EQ("", str(cs->DeleteFieldValue_(_bstr_t("objects"), _variant_t(vname))));
    ASSERT_EQ("", str(cs->Commit_()));
    EXPECT_EQ(std::vector<std::string>{str(vname)}, strings(cs->GetFieldValue_(_bstr_t("objects"))->GetValueAsList_()));

    IOAdQueryDefPtr q = s->BuildQuery_(_bstr_t("defect"));
    q->BuildField_(_bstr_t("id"));
    EXPECT_EQ("defect", str(q->GetEntityDefName_()));
    EXPECT_EQ(std::vector<std::string>{"id"}, strings(q->GetFieldNames_()));
    IOAdQueryFilterNodePtr all = q->BuildFilterOperator_(1);
    all->BuildFilter_(_bstr_t("owner"), 1, _variant_t("alice"));
    all->BuildFilterOperator_(2)->BuildFilter_(_bstr_t("id"), 2, _variant_t("DEF0001"));
    IOAdResultSetPtr rs = s->BuildResultSet_(q);
    rs->Execute_();
    EXPECT_EQ(1, rs->GetNumberOfColumns_());
    EXPECT_EQ("id", str(rs->GetColumnLabel_(1)));
    std::vector<std::string> ids;
    while (rs->MoveNext_() == 1) ids.push_back(str(rs->GetColumnValue_(1)));
    EXPECT_EQ((std::vector<std::string>{"DEF0002", "DEF0003"}), sorted(ids));

    IOAdWorkSpacePtr ws = s->GetWorkSpace_();
    EXPECT_EQ(std::vector<std::string>{"Public Queries/VD Integration"}, strings(ws->GetQueryList_(1)));
    EXPECT_EQ(VT_EMPTY, ws->GetQueryList_(2).vt);
    EXPECT_EQ("defect", str(ws->GetQueryDef_(_bstr_t("Public Queries/VD Integration"))->GetEntityDefName_()));

    IAssociateDialogPtr dlg = app_session->CreateAssociateDialog_();
    EXPECT_TRUE(dlg);
    app_session->Logoff_();
    EXPECT_THROW(s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0001")), _com_error);
    // The application logs on anew once its session was logged off.
    EXPECT_EQ("alice", str(app->GetSession_()->GetOAdSession()->GetUserLoginName_()));
}

// An entity keeps its session alive after every other reference is gone.
TEST_F(MembersTest, EntityKeepsItsSessionAlive) {
    IOAdEntityPtr e;
    {
        // s is the only session pointer the test holds, and it is gone at the closing brace. From
        // there on the session lives only through e.
        IOAdSessionPtr s = early_session();
        e = s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0003"));
    }
    // Goes back from the record to its session and fetches from the store again, which would fail
    // if the session had been closed along with s.
    EXPECT_EQ("DEF0003", str(e->GetSession_()->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0003"))->GetDisplayName_()));
    EXPECT_EQ("Request 3", str(e->GetFieldValue_(_bstr_t("headline"))->GetValue_()));
}

// Failures answer an HRESULT with a description, late and early.
TEST_F(MembersTest, ErrorsCarryDescriptions) {
    Late s = late_session();
    Late e(s(u"GetEntity", u"defect", u"DEF0001"));
    // Each call is kept as a function and runs only in the loop below, so a failure is put down to
    // its own case. Names the tracker cannot resolve give DISP_E_EXCEPTION, numbers out of range
    // E_INVALIDARG, and calls made in the wrong order E_UNEXPECTED. mentions is a part of the
    // description that tells the user what was wrong.
    struct Case {
        const char* what;
        std::function<void()> call;
        HRESULT hr;
        const char* mentions;
    } cases[] = {
        {"missing record", [&] { s(u"GetEntity", u"defect", u"DEF9999"); }, DISP_E_EXCEPTION, "DEF9999"},
        {"missing record type", [&] { s(u"GetEntity", u"nosuch", u"DEF0001"); }, DISP_E_EXCEPTION, "nosuch"},
        {"missing field", [&] { e(u"GetFieldValue", u"nofield"); }, DISP_E_EXCEPTION, "nofield"},
        {"unknown action", [&] { s(u"EditEntity", e.GetInterfacePtr(), u"explode"); }, DISP_E_EXCEPTION, "explode"},
        {"query on a missing field", [&] { Late(s(u"BuildQuery", u"defect"))(u"BuildField", u"nofield"); }, DISP_E_EXCEPTION, "nofield"},
        {"query on a broken path", [&] { Late(s(u"BuildQuery", u"defect"))(u"BuildField", u"headline.login_name"); },
         DISP_E_EXCEPTION, "headline.login_name"},
        {"unknown operator", [&] { Late(s(u"BuildQuery", u"defect"))(u"BuildFilterOperator", 7); }, E_INVALIDARG, "7"},
        {"missing public query", [&] { Late(s.Call(u"GetWorkSpace"))(u"GetQueryDef", u"Public Queries/VD Integration"); },
         DISP_E_EXCEPTION, "VD Integration"},
        {"unknown query list", [&] { Late(s.Call(u"GetWorkSpace"))(u"GetQueryList", 9); }, E_INVALIDARG, "9"},
        {"column out of range", [&] {
             Late q(s(u"BuildQuery", u"defect"));
             q(u"BuildField", u"id");
             Late rs(s(u"BuildResultSet", q.GetInterfacePtr()));
             rs.Call(u"Execute");
             // Steps onto a row first, so that the column number is the only thing wrong: the
             // query has one column and 2 is asked for.
             rs.Call(u"MoveNext");
             rs(u"GetColumnValue", 2);
         }, E_INVALIDARG, "2"},
        {"step before execute", [&] {
             // The result set is built but Execute is left out on purpose, so the step has no rows
             // to move through.
             Late rs(s(u"BuildResultSet", Late(s(u"BuildQuery", u"defect")).GetInterfacePtr()));
             rs.Call(u"MoveNext");
         }, E_UNEXPECTED, "executed"},
    };
    for (const Case& c : cases) {
        _com_error err = late_error(c.call);
        EXPECT_EQ(c.hr, err.Error()) << c.what;
        std::string d = str(err.Description());
        EXPECT_NE(std::string::npos, d.find(c.mentions)) << c.what << ": " << d;
    }

    // Early bound: the HRESULT of the member, the error info for its interface.
    IOAdSessionPtr es = early_session();
    // The raw member is called here, because the wrapper would throw and hide the HRESULT and the
    // state of the out pointer.
    IOAdEntity* raw = nullptr;
    EXPECT_EQ(DISP_E_EXCEPTION, es->GetEntity(_bstr_t("defect"), _bstr_t("DEF9999"), &raw));
    EXPECT_EQ(nullptr, raw);
    EXPECT_NE(std::string::npos, error_text().find("DEF9999"));
    ISupportErrorInfoPtr sei(es);
    ASSERT_TRUE(sei);
    // By the COM rules a caller asks this before it relies on the error info, so a description
    // without this answer could be ignored by early-bound clients.
    EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_IOAdSession));
    // Without a place for the result the member answers E_POINTER instead of writing through null.
    EXPECT_EQ(E_POINTER, es->GetEntity(_bstr_t("defect"), _bstr_t("DEF0001"), nullptr));
    // A record of another kind of object is refused.
    EXPECT_EQ(E_INVALIDARG, es->EditEntity(reinterpret_cast<IOAdEntity*>(static_cast<IOAdSession*>(es)), _bstr_t("modify")));
}

// A second edit of a record under edit is refused with a text that says so.
TEST_F(MembersTest, SecondEditIsRefused) {
    IOAdSessionPtr s = early_session();
    // a and b are two objects for one and the same record, both from one session.
    IOAdEntityPtr a = s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0001"));
    IOAdEntityPtr b = s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0001"));
    s->EditEntity_(a, _bstr_t("modify"));
    // The record itself is held by the edit, not the object, so b is refused although it belongs
    // to the same session, and although the text speaks of another user.
    EXPECT_EQ(DISP_E_EXCEPTION, s->EditEntity(b, _bstr_t("modify")));
    EXPECT_NE(std::string::npos, error_text().find("modified by another user"));
    a->Revert_();
    // Once a has given up its edit, b can start one without being fetched again.
    EXPECT_NO_THROW(s->EditEntity_(b, _bstr_t("modify")));
    b->Revert_();
}

// Registration writes the classes and the library into the site's registry,
// and unregistration takes them out again.
TEST_F(MembersTest, RegistrationWritesAndRemovesTheClasses) {
    const std::u16string app = u"CLSID\\" + guid_to_string16(CLSID_Application2);
    const std::u16string login = u"CLSID\\" + guid_to_string16(CLSID_Login);
    const std::u16string module = tracklow::testing::module_path();
    EXPECT_EQ(module, win::reg_get_string(HKEY_CLASSES_ROOT, app + u"\\InprocServer32", u""));
    EXPECT_EQ(module, win::reg_get_string(HKEY_CLASSES_ROOT, login + u"\\InprocServer32", u""));
    EXPECT_EQ(u"Tracklow.Application2.1", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tracklow.Application2\\CurVer", u""));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"TypeLib\\" + guid_to_string16(LIBID_TracklowLib) + u"\\1.0"));

    ASSERT_EQ(S_OK, tracklow::testing::call_module("DllUnregisterServer"));
    CLSID clsid{};
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"Tracklow.Application2", &clsid));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, login));
    IUnknown* unk = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_Login, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                                    reinterpret_cast<void**>(&unk)));
}
