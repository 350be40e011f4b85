// The association dialog in script mode: what the callers set is in the log,
// the records offered come from the queries given, the associated ones start
// chosen, and the answer decides the result and the chosen records.
#include "test_support.h"

using namespace tlauto_test;
using ui::testing::LogEntry;
using ui::testing::string_of;
using ui::testing::strings_of;

namespace {

class DialogTest : public AutomationTest {
protected:
    // The base set-up runs first, since the application is created by its program id and that
    // needs COM and the registered class. The four objects then come one from the other:
    // application, session, tracker session and dialog.
    void SetUp() override {
        AutomationTest::SetUp();
        app_ = Late::CreateObject(u"Tracklow.Application2");
        session_ = Late(app_.Call(u"GetSession"));
        oad_ = Late(session_.Get(u"OAdSession"));
        dialog_ = Late(session_.Call(u"CreateAssociateDialog"));
    }
    // The objects go before COM does.
    void TearDown() override {
        // The chained assignment runs from right to left, so app_ lets go of its object first and
        // dialog_ last.
        dialog_ = oad_ = session_ = app_ = Late();
        AutomationTest::TearDown();
    }

    std::vector<LogEntry> events() const { return log_entries("tracklow_dialog"); }
    LogEntry dialog_line() const {
        for (LogEntry& v : log_entries("dialog"))
            if (string_of(v, "name") == "tracklow-associate") return v;
        return nullptr;
    }
    static LogEntry list_field(const LogEntry& dialog) {
        for (const LogEntry& f : dialog.value("fields", LogEntry::array()))
            if (string_of(f, "id") == "records") return f;
        return nullptr;
    }
    std::vector<std::string> chosen() {
        Late list(dialog_.Get(u"AssociatedEntities"));
        std::vector<std::string> names;
        long n = list.Get(u"Count");
        for (long i = 1; i <= n; ++i) names.push_back(str(Late(list.Get(u"Item", {i})).Get(u"Name")));
        return names;
    }

    // The trigger program's preparation: built queries on "defect".
    void prepare(const std::vector<std::string>& associated) {
        // The first test compares the log with the order of these Puts. Whoever moves, adds or
        // drops one must change its props array and its event indexes too.
        dialog_.Put(u"HelpRoot", u"/opt/verdane");
        dialog_.Put(u"HtmlHelp", u"vd_tl_int\\associate_version.htm");
        dialog_.Put(u"EntityDefName", u"defect");
        // Two separate query objects of the same shape, one for each query property. Neither gets
        // a filter, so every defect is on offer.
        Late q1(oad_(u"BuildQuery", u"defect"));
        Late q2(oad_(u"BuildQuery", u"defect"));
        for (Late* q : {&q1, &q2})
            for (const char16_t* f : {u"id", u"headline"}) (*q)(u"BuildField", f);
        dialog_.Put(u"AssociateQueryDef", q1.GetInterfacePtr());
        dialog_.Put(u"QueryDef", q2.GetInterfacePtr());
        // With no associated records the two array properties are not put at all, which leaves six
        // property events in the log instead of eight.
        if (!associated.empty()) {
            dialog_.Put(u"AssociatedDefectArray", string_array(associated));
            // The two arrays run in parallel, one type name for each record: DEF0001 and DEF0003
            // go with "defect" and "defect".
            dialog_.Put(u"AssociatedEntDefNames", string_array(std::vector<std::string>(associated.size(), "defect")));
        }
        dialog_.Put(u"Title", u"Checkin /vobs/a/f.c");
    }

    Late app_, session_, oad_, dialog_;
};

}  // namespace

TEST_F(DialogTest, PropertiesAndStartAreLoggedAndTheChoiceComesBack) {
    prepare({"DEF0001"});
    write_script(R"({"button": "ok", "values": {"records": ["DEF0002", "DEF0003"]}})" "\n");
    EXPECT_EQ(0L, static_cast<long>(dialog_(u"StartDialog", true, false, true)));
    EXPECT_EQ((std::vector<std::string>{"DEF0002", "DEF0003"}), chosen());

    std::vector<LogEntry> ev = events();
    ASSERT_EQ(10u, ev.size());
    const char* props[] = {"HelpRoot", "HtmlHelp", "EntityDefName", "AssociateQueryDef", "QueryDef",
                           "AssociatedDefectArray", "AssociatedEntDefNames", "Title"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ("property", string_of(ev[i], "event"));
        EXPECT_EQ(props[i], string_of(ev[i], "property"));
    }
    EXPECT_EQ("/opt/verdane", string_of(ev[0], "value"));
    EXPECT_EQ("vd_tl_int\\associate_version.htm", string_of(ev[1], "value"));
    EXPECT_EQ("defect", string_of(ev[2], "value"));
    ASSERT_TRUE(ev[3].contains("value"));
    EXPECT_EQ("defect", string_of(ev[3].at("value"), "record_type"));
    EXPECT_EQ((std::vector<std::string>{"id", "headline"}), strings_of(ev[4].at("value").at("fields")));
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, strings_of(ev[5].at("value")));
    EXPECT_EQ(std::vector<std::string>{"defect"}, strings_of(ev[6].at("value")));
    EXPECT_EQ("Checkin /vobs/a/f.c", string_of(ev[7], "value"));
    EXPECT_EQ("StartDialog", string_of(ev[8], "event"));
    EXPECT_TRUE(ev[8].at("offerSeries").get<bool>());
    EXPECT_FALSE(ev[8].at("readOnly").get<bool>());
    EXPECT_TRUE(ev[8].at("allowEmpty").get<bool>());
    EXPECT_EQ("StartDialog result", string_of(ev[9], "event"));
    EXPECT_EQ(0, ev[9].at("result").get<int>());
    EXPECT_EQ((std::vector<std::string>{"DEF0002", "DEF0003"}), strings_of(ev[9].at("chosen")));

    // The window offered every request once (id, headline, owner), the
    // associated one chosen, and the series button.
    LogEntry d = dialog_line();
    ASSERT_TRUE(d.is_object());
    EXPECT_EQ("Checkin /vobs/a/f.c", string_of(d, "title"));
    LogEntry list = list_field(d);
    ASSERT_TRUE(list.is_object());
    std::vector<std::string> keys;
    for (const LogEntry& r : list.at("rows")) keys.push_back(string_of(r, "key"));
    EXPECT_EQ((std::vector<std::string>{"DEF0001", "DEF0002", "DEF0003"}), keys);
    EXPECT_EQ((std::vector<std::string>{"DEF0002", "Request 2", "bob"}), strings_of(list.at("rows").at(1).at("cells")));
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, strings_of(list.at("selected")));
    std::vector<std::string> buttons;
    for (const LogEntry& b : d.at("buttons")) buttons.push_back(string_of(b, "id"));
    EXPECT_EQ((std::vector<std::string>{"ok", "series", "cancel"}), buttons);

    // The chosen records are the tracker's.
    Late item(Late(dialog_.Get(u"AssociatedEntities")).Get(u"Item", {2L}));
    Late e(item.Get(u"OAdEntity"));
    EXPECT_EQ("DEF0003", str(e.Call(u"GetDisplayName")));
    EXPECT_EQ("defect", str(item.Get(u"EntityDefName")));

    // What was set reads back.
    EXPECT_EQ("Checkin /vobs/a/f.c", str(dialog_.Get(u"Title")));
    EXPECT_EQ(std::vector<std::string>{"DEF0001"}, strings(dialog_.Get(u"AssociatedDefectArray")));
    EXPECT_EQ("defect", str(Late(dialog_.Get(u"QueryDef")).Call(u"GetEntityDefName")));
}

TEST_F(DialogTest, AnswersGiveTheResultCodes) {
    prepare({"DEF0001", "DEF0003"});
    // An answer is a bare button name, or JSON where the choice changes as well. Result 0 is ok, 1
    // is cancel and 2 is series. A cancel leaves no chosen records, although two were associated
    // at the start.
    struct Case {
        const char* answer;
        bool offer_series;
        long result;
        std::vector<std::string> chosen;
    } cases[] = {
        {"ok", true, 0, {"DEF0001", "DEF0003"}},  // the associated records stay chosen
        {"cancel", true, 1, {}},
        {"series", true, 2, {"DEF0001", "DEF0003"}},
        {R"({"button": "series", "values": {"records": []}})", true, 2, {}},
        {"series", false, 1, {}},  // no such button without the series offer: an error, answered as cancel
    };
    for (const Case& c : cases) {
        write_script(std::string(c.answer) + "\n");
        // Drops the position file beside the script, so that the single line of this case is not
        // taken as already read by the case before it. If the file does not exist, remove just
        // returns false.
        std::filesystem::remove(script_ + ".pos");
        EXPECT_EQ(c.result, static_cast<long>(dialog_(u"StartDialog", c.offer_series, false, true))) << c.answer;
        // All cases share one dialog, so each start has to replace the earlier outcome. The third
        // case gets DEF0001 and DEF0003 back after the cancel of the second has emptied the list.
        EXPECT_EQ(c.chosen, chosen()) << c.answer;
    }
}

// A query with filters limits the records offered; associated records that
// it does not find are offered all the same.
TEST_F(DialogTest, FiltersLimitTheOffer) {
    Late q(oad_(u"BuildQuery", u"defect"));
    q(u"BuildField", u"id");
    Late(q(u"BuildFilterOperator", 1))(u"BuildFilter", u"owner", 1, u"alice");
    dialog_.Put(u"EntityDefName", u"defect");
    dialog_.Put(u"QueryDef", q.GetInterfacePtr());
    // An array of strings serves as well as one of variants.
    _variant_t names;
    names.vt = VT_ARRAY | VT_BSTR;
    names.parray = SafeArrayCreateVector(VT_BSTR, 1, 1);
    LONG at = 1;
    SafeArrayPutElement(names.parray, &at, _bstr_t("DEF0002").GetBSTR());
    dialog_.Put(u"AssociatedDefectArray", names);
    EXPECT_EQ(VT_ARRAY | VT_BSTR, dialog_.Get(u"AssociatedDefectArray").vt);
    write_script("ok\n");
    EXPECT_EQ(0L, static_cast<long>(dialog_(u"StartDialog", false, false, true)));
    LogEntry d = dialog_line();
    ASSERT_TRUE(d.is_object());
    LogEntry list = list_field(d);
    ASSERT_TRUE(list.is_object());
    std::vector<std::string> keys;
    for (const LogEntry& r : list.at("rows")) keys.push_back(string_of(r, "key"));
    EXPECT_EQ((std::vector<std::string>{"DEF0001", "DEF0003", "DEF0002"}), keys);
    EXPECT_EQ(std::vector<std::string>{"DEF0002"}, chosen());
}

// With an empty choice refused, an empty answer asks again.
TEST_F(DialogTest, EmptyChoiceRefusedAsksAgain) {
    prepare({});
    write_script("ok\nOK\n" R"({"values": {"records": ["DEF0002"]}})" "\n");
    EXPECT_EQ(0L, static_cast<long>(dialog_(u"StartDialog", false, false, false)));
    EXPECT_EQ(std::vector<std::string>{"DEF0002"}, chosen());
    EXPECT_EQ(2u, log_entries("dialog").size());
    EXPECT_EQ(1u, log_entries("message").size());
}

TEST_F(DialogTest, EarlyBoundAndErrors) {
    IApplication2Ptr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application2));
    ISessionPtr s = app->GetSession_();
    IAssociateDialogPtr dlg = s->CreateAssociateDialog_();
    dlg->PutHelpRoot(_bstr_t("root"));
    dlg->PutHtmlHelp(_bstr_t("help.htm"));
    dlg->PutEntityDefName(_bstr_t("defect"));
    dlg->PutTitle(_bstr_t("Checkout x"));
    IOAdQueryDefPtr q = s->GetOAdSession()->BuildQuery_(_bstr_t("defect"));
    dlg->PutQueryDef(q);
    // A null query is accepted and reads back as null further down.
    dlg->PutAssociateQueryDef(nullptr);
    dlg->PutAssociatedDefectArray(string_array({"DEF0003"}));
    dlg->PutAssociatedEntDefNames(string_array({"defect"}));
    EXPECT_EQ("root", str(dlg->GetHelpRoot()));
    EXPECT_EQ("help.htm", str(dlg->GetHtmlHelp()));
    EXPECT_EQ("defect", str(dlg->GetEntityDefName()));
    EXPECT_FALSE(dlg->GetAssociateQueryDef());
    EXPECT_TRUE(dlg->GetQueryDef());
    EXPECT_EQ(std::vector<std::string>{"defect"}, strings(dlg->GetAssociatedEntDefNames()));
    // Before the first start the collection already exists and is empty, so callers need no null
    // check.
    EXPECT_EQ(0, dlg->GetAssociatedEntities()->GetCount());

    write_script("ok\n");
    EXPECT_EQ(0, dlg->StartDialog_(VARIANT_FALSE, VARIANT_FALSE, VARIANT_TRUE));
    IAssociatedEntitiesPtr list = dlg->GetAssociatedEntities();
    ASSERT_EQ(1, list->GetCount());
    IAssociatedEntityPtr item = list->GetItem(1);
    EXPECT_EQ("DEF0003", str(item->GetName()));
    EXPECT_EQ("DEF0003", str(item->GetOAdEntity()->GetDisplayName_()));

    // For Each over the chosen records.
    IEnumVARIANTPtr en(list->Get_NewEnum());
    ASSERT_TRUE(en);
    _variant_t v;
    ULONG got = 0;
    EXPECT_EQ(S_OK, en->Next(1, v.GetAddress(), &got));
    EXPECT_EQ(1u, got);
    // The list has one item, so the second request delivers less than was asked for, which Next
    // reports as S_FALSE.
    EXPECT_EQ(S_FALSE, en->Next(1, v.GetAddress(), &got));

    IAssociatedEntity* none = nullptr;
    // With one record only index 1 is valid, so 0 and 2 lie just outside at either end. The raw
    // get_Item is used because it returns the HRESULT, where the wrapper would throw.
    for (LONG bad : {0L, 2L}) {
        EXPECT_EQ(E_INVALIDARG, list->get_Item(bad, &none));
        EXPECT_NE(std::string::npos, error_text().find("out of range"));
    }
    // A value that is no query definition, or no list of texts, is refused.
    EXPECT_EQ(E_INVALIDARG, dlg->put_QueryDef(static_cast<IDispatch*>(dlg.GetInterfacePtr())));
    EXPECT_NE(std::string::npos, error_text().find("QueryDef"));
    EXPECT_EQ(E_INVALIDARG, dlg->put_AssociatedDefectArray(_variant_t(static_cast<IDispatch*>(q.GetInterfacePtr()))));
    // After log-off the dialog cannot start.
    s->Logoff_();
    LONG r = 0;
    // dlg still refers to a living object, so the failure comes from the state of its session and
    // not from a bad pointer.
    EXPECT_EQ(E_UNEXPECTED, dlg->StartDialog(VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, &r));
    EXPECT_NE(std::string::npos, error_text().find("logged off"));
}
