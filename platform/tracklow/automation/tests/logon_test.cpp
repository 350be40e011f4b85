// Logon rules of the application and the login library: the operating-system
// user without arguments, a named user only with the right password, no
// password in any text, and clear errors for bad arguments.
#include "test_support.h"

using namespace tlauto_test;

namespace {

class LogonTest : public AutomationTest {};

class UnmappedLogonTest : public AutomationTest {
protected:
    tracklow::testing::DatabaseSetup database_setup() const override {
        tracklow::testing::DatabaseSetup s;
        s.map_os_user = false;
        return s;
    }
};

const _variant_t kOmitted(DISP_E_PARAMNOTFOUND, VT_ERROR);

}  // namespace

// The login library by class id, every argument left out: the session of the
// operating-system user, which answers records.
TEST_F(LogonTest, LoginLibraryWithNoArgumentsLogsOnTheOperatingSystemUser) {
    ILoginPtr login;
    ASSERT_EQ(S_OK, login.CreateInstance(CLSID_Login));
    ILogonResultPtr r = login->Logon_(kOmitted, kOmitted, kOmitted, kOmitted, kOmitted, kOmitted, kOmitted, kOmitted);
    EXPECT_EQ("alice", str(r->GetUserName()));
    EXPECT_EQ("tracker", str(r->GetDatabaseName()));
    IOAdSessionPtr s = r->GetSession();
    EXPECT_EQ("DEF0001", str(s->GetEntity_(_bstr_t("defect"), _bstr_t("DEF0001"))->GetDisplayName_()));

    // Late bound, with the optional arguments simply not passed.
    Late late = Late::CreateObject(CLSID_Login);
    Late result(late.Call(u"Logon"));
    EXPECT_EQ("alice", str(Late(result.Get(u"Session")).Call(u"GetUserLoginName")));
}

TEST_F(LogonTest, NamedUserNeedsTheRightPassword) {
    Late app = Late::CreateObject(u"Tracklow.Application2");
    Late ok(app(u"Logon", u"TLQuery", u"bob", u"bob-pw"));
    EXPECT_EQ("bob", str(ok.Get(u"UserName")));
    EXPECT_EQ("bob", str(Late(ok.Get(u"Session")).Call(u"GetUserLoginName")));
    // The application's session is the one of its last logon.
    EXPECT_EQ("bob", str(Late(app.Call(u"GetSession")).Get(u"UserName")));

    struct Case {
        const char* user;
        const char* password;
    } refused[] = {{"bob", "wrong-secret-1"}, {"bob", ""}, {"carol", "wrong-secret-2"}, {"alice", "bob-pw"}};
    std::string texts;
    for (const Case& c : refused) {
        _com_error e = late_error([&] { app(u"Logon", u"TLQuery", c.user, c.password); });
        EXPECT_TRUE(FAILED(e.Error())) << c.user;
        std::string d = str(e.Description());
        EXPECT_FALSE(d.empty()) << c.user;
        texts += d + "\n";
    }
    // Unknown user and wrong password read the same, and name no secret.
    for (const char* secret : {"wrong-secret-1", "wrong-secret-2", "bob-pw", "alice-pw"})
        EXPECT_EQ(std::string::npos, texts.find(secret)) << secret;
    EXPECT_EQ(std::string::npos, log_text().find("secret"));
    EXPECT_EQ(std::string::npos, log_text().find("-pw"));
}

TEST_F(LogonTest, ArgumentsAreChecked) {
    IApplication2Ptr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application2));
    struct Case {
        const char* what;
        _variant_t user, password, database, reserved;
        HRESULT hr;
        const char* mentions;
    } cases[] = {
        {"password without a user", _variant_t(), _variant_t("bob-pw"), _variant_t(), _variant_t(), E_INVALIDARG, "user name"},
        {"reserved argument", _variant_t(), _variant_t(), _variant_t(), _variant_t("x"), E_INVALIDARG, "reserved"},
        {"user name not a text", _variant_t(static_cast<IDispatch*>(app.GetInterfacePtr())), _variant_t(), _variant_t(),
         _variant_t(), E_INVALIDARG, "user name"},
        {"unknown database", _variant_t(), _variant_t(), _variant_t("nosuchdb"), _variant_t(), DISP_E_EXCEPTION, "nosuchdb"},
    };
    for (const Case& c : cases) {
        ILogonResult* r = reinterpret_cast<ILogonResult*>(1);
        HRESULT hr = app->Logon(_variant_t("TLQuery"), c.user, c.password, c.database, c.reserved, kOmitted, kOmitted,
                                kOmitted, &r);
        EXPECT_EQ(c.hr, hr) << c.what;
        EXPECT_EQ(nullptr, r) << c.what;
        std::string d = error_text();
        EXPECT_NE(std::string::npos, d.find(c.mentions)) << c.what << ": " << d;
        EXPECT_EQ(std::string::npos, d.find("bob-pw")) << c.what;
    }
    // A named database is used; empty texts count as left out.
    ILogonResultPtr r = app->Logon_(_variant_t("TLQuery"), _variant_t(""), _variant_t(""), _variant_t("tracker"),
                                    _variant_t(""), kOmitted, kOmitted, kOmitted);
    EXPECT_EQ("alice", str(r->GetUserName()));
}

// The operating-system user that no tracker user maps to gets no session
// without a password: GetSession answers none, a logon fails with a reason.
TEST_F(UnmappedLogonTest, NoSessionWithoutAMappedUser) {
    IApplication2Ptr app;
    ASSERT_EQ(S_OK, app.CreateInstance(CLSID_Application2));
    ISession* s = reinterpret_cast<ISession*>(1);
    EXPECT_EQ(S_OK, app->GetSession(&s));
    EXPECT_EQ(nullptr, s);

    Late login = Late::CreateObject(CLSID_Login);
    _com_error e = late_error([&] { login.Call(u"Logon"); });
    EXPECT_EQ(DISP_E_EXCEPTION, e.Error());
    EXPECT_NE(std::string::npos, str(e.Description()).find(tracklow::testing::os_user()));

    // A named user still logs on with the password.
    Late ok(login(u"Logon", u"alice", u"alice-pw"));
    EXPECT_EQ("alice", str(ok.Get(u"UserName")));
}
