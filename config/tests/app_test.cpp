// The application shell and the schema page in script mode: the profile
// values, the record type kept on OK only, help, the page font, and the schema
// load against the real loader with the password on its standard input only.
#include "ConfigApp.h"
#include "TracklowPage.h"
#include "VerdanePage.h"
#include "resource.h"
#include "tracklow_testing.h"
#include "script_fixture.h"
#include "vdstore/cmd.h"
#include "win/fileapi.h"
#include "win/processthreadsapi.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

struct Started {
    std::u16string program, line, folder;
};
std::vector<Started>* started = nullptr;

}  // namespace

// Every program the page starts goes through here to the real one.
BOOL CreateProcessW(LPCWSTR program, LPWSTR line, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta,
                                 BOOL inherit, DWORD flags, LPVOID env, LPCWSTR folder, LPSTARTUPINFOW si,
                                 LPPROCESS_INFORMATION pi) {
    using Real = BOOL (*)(LPCWSTR, LPWSTR, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES, BOOL, DWORD, LPVOID, LPCWSTR,
                          LPSTARTUPINFOW, LPPROCESS_INFORMATION);
    static Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "_Z14CreateProcessWPKDsPDsP19SECURITY_ATTRIBUTESS3_"
                                                                  "ijPvS0_P12STARTUPINFOWP19PROCESS_INFORMATION"));
    if (started) started->push_back({program ? program : u"", line ? line : u"", folder ? folder : u""});
    return real(program, line, pa, ta, inherit, flags, env, folder, si, pi);
}

namespace {

const char kPassword[] = "Load-S3cret";
const char16_t kAppPaths[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
const char16_t kProfile[] =
    u"Software\\Norva\\Verdane\\CurrentVersion\\Tracklow Integration\\config_app_test\\Tracklow Schema";

class Page : public CTracklowPage {
public:
    void Open() {
        ASSERT_TRUE(CreateFromTemplate(nullptr));
        OnInitDialog();
    }
    using CTracklowPage::OnKillActive;
    using CTracklowPage::OnSetActive;
};

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class AppTest : public config_test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        theApp.m_pszAppName = u"config_app_test";  // as the program entry names it
        theApp.SetRegistryKey(_T("Norva\\Verdane\\CurrentVersion\\Tracklow Integration"));
        started = &started_;
    }
    void TearDown() override { started = nullptr; }

    static int vdx_lstype(const char* type) {
        return vdstore::run_command({"lstype", std::string("trtype:") + type + "@\\vob1"});
    }

    std::string HelpLog() { return read(site() / "vdbase" / std::to_string(::geteuid()) / "help.log"); }

    std::vector<Started> started_;
};

TEST_F(AppTest, RecordTypeIsWrittenOnOkOnly) {
    win::reg_set_string(HKEY_CURRENT_USER, kProfile, u"Record Type", u"bug");
    Answers("cancel\n");
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.m_recordType, CString(u"bug"));
    // Pick the VOB and a policy (Help keeps the sheet open), then a record
    // type; OK applies them and writes the record type.
    Answers(R"({"button": "help", "values": {"1015": ["\\vob1"]}})" "\n"
            R"({"button": "help", "values": {"1014": true}})" "\n"
            R"({"button": "ok", "values": {"1012": "newtype"}})" "\n");
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(Log("sheet").back().at("result"), "ok");
    EXPECT_EQ(win::reg_get_string(HKEY_CURRENT_USER, kProfile, u"Record Type"), u"newtype");

    win::reg_delete_tree(HKEY_CURRENT_USER, kProfile);
    Answers("cancel\n");
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.m_recordType, CString(u"defect"));  // text 103
    EXPECT_FALSE(win::reg_get_string(HKEY_CURRENT_USER, kProfile, u"Record Type"));
}

// OK after an apply that stopped keeps the sheet open, on the same page.
TEST_F(AppTest, OkStaysOpenWhenTheApplyStopped) {
    Answers(R"({"button": "help", "values": {"1015": ["\\vob1"]}})" "\n"
            R"({"button": "help", "values": {"1014": true}})" "\n"
            R"({"button": "ok", "values": {"1012": "two words"}})" "\n"
            "ok\n"
            "cancel\n");
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(Messages(), std::vector<std::string>{"The Tracklow record type may hold only letters, digits and "
                                                   "underscores and may not begin with a digit.\n\ntwo words"});
    EXPECT_EQ(Log("dialog").size(), 4u);
    EXPECT_EQ(Log("sheet").back().at("result"), "cancel");
    EXPECT_NE(vdx_lstype("tl_co_trigger"), 0);  // nothing was made
}

TEST_F(AppTest, HelpShowsTheActivePagesTopic) {
    Answers("help\ncancel\n");
    EXPECT_FALSE(theApp.InitInstance());
    CConfigPropSheet sheet(IDS_SHEET_CAPTION, nullptr, 1);
    CVerdanePage verdane;
    CTracklowPage tracklow;
    sheet.AddPage(&verdane);
    sheet.AddPage(&tracklow);
    theApp.m_pSheet = &sheet;
    Answers("help\ncancel\n");
    sheet.DoModal();
    theApp.m_pSheet = nullptr;
    theApp.WinHelp(0, HELP_FINDER);
    EXPECT_EQ(HelpLog(), "1 vdint_tl/config_vobs.htm\n1 vdint_tl/add_defs.htm\n11 -\n");
}

TEST_F(AppTest, PageFontIsLargerUnlessJapanese) {
    struct Case {
        const char* lang;
        LONG tenths;  // 0: the template's own font
    } cases[] = {{"en_US.UTF-8", 88}, {"ja_JP.UTF-8", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        setenv("LC_ALL", c.lang, 1);
        Page page;
        page.Open();
        CFont* font = page.GetFont();
        LOGFONT lf{};
        if (c.tenths) {
            ASSERT_NE(font, nullptr);
            font->GetLogFont(&lf);
            EXPECT_EQ(lf.lfHeight, c.tenths);
        } else if (font) {
            font->GetLogFont(&lf);
            EXPECT_NE(lf.lfHeight, 88);
        }
    }
    unsetenv("LC_ALL");
}

// The schema page's profile values: defaults, kept when left empty, the
// password never stored.
TEST_F(AppTest, SchemaPageProfileValues) {
    Page page;
    page.Open();
    page.OnSetActive();
    EXPECT_EQ(page.m_userName, CString(u"admin"));
    EXPECT_EQ(page.m_schemaName, CString(u"defaultapp"));
    EXPECT_EQ(page.m_formName, CString(u"defect"));
    EXPECT_EQ(page.m_recordType, CString(u"defect"));

    page.SetDlgItemText(IDC_USER_NAME, u"carol");
    page.SetDlgItemText(IDC_PASSWORD, core::to_utf16(kPassword).c_str());
    page.SetDlgItemText(IDC_SCHEMA_NAME, u"tracker");
    page.SetDlgItemText(IDC_TL_RECORD_TYPE, u"bug");
    page.SetDlgItemText(IDC_FORM_NAME, u"bugform");
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(theApp.m_recordType, CString(u"bug"));
    EXPECT_EQ(win::reg_get_string(HKEY_CURRENT_USER, kProfile, u"User Name"), u"carol");
    EXPECT_EQ(win::reg_get_string(HKEY_CURRENT_USER, kProfile, u"Schema Name"), u"tracker");
    EXPECT_EQ(win::reg_get_string(HKEY_CURRENT_USER, kProfile, u"Form Name"), u"bugform");

    // Leaving the page with an empty schema name keeps the earlier value.
    page.SetDlgItemText(IDC_SCHEMA_NAME, u"");
    page.SetDlgItemText(IDC_TL_RECORD_TYPE, u"");
    EXPECT_TRUE(page.OnKillActive());
    EXPECT_EQ(win::reg_get_string(HKEY_CURRENT_USER, kProfile, u"Schema Name"), u"tracker");
    EXPECT_EQ(theApp.m_recordType, CString(u"bug"));
    page.OnSetActive();
    EXPECT_EQ(page.m_userName, CString(u"carol"));
    EXPECT_EQ(page.m_schemaName, CString(u"tracker"));
    EXPECT_EQ(page.m_recordType, CString(u"bug"));

    for (const auto& e : fs::recursive_directory_iterator(site()))
        if (e.is_regular_file()) EXPECT_EQ(read(e.path()).find(kPassword), std::string::npos) << e.path();
}

// ---- The schema load ----------------------------------------------------------

class SchemaTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        tracklow::testing::DatabaseSetup setup;
        setup.name = "demo";
        setup.integration = false;
        ASSERT_NO_THROW(tracklow::testing::make_database(setup));
        auto db = tlstore::Database::open("demo");
        tlstore::UserSetup admin;
        admin.login = "admin";
        admin.password = std::string(kPassword);
        admin.admin = true;
        db->add_user(admin);
        loader_ = (tlvd::testing::build_dir() / "bin" / "tlload").string();
        SetLoader(core::to_utf16(loader_));
        page_.Open();
        page_.OnSetActive();
        page_.m_password = core::to_utf16(kPassword).c_str();
        page_.m_schemaName = u"demo";
        page_.UpdateData(FALSE);
    }

    void SetLoader(const std::u16string& path) {
        win::reg_set_string(HKEY_LOCAL_MACHINE, std::u16string(kAppPaths) + u"tlload.exe", u"", path);
    }

    fs::path Batch() {
        WCHAR temp[MAX_PATH + 1] = {};
        GetTempPathW(MAX_PATH, temp);
        return fs::path(core::to_utf8(temp)) / "tlitmp.bat";
    }

    bool Loaded() { return tlstore::Database::open("demo")->has_package("verdane"); }

    std::string loader_;
    Page page_;
};

TEST_F(SchemaTest, LoadsThroughTheRealLoaderWithThePasswordOnStandardInput) {
    Answers("ok\nok\nok\nok\n");
    page_.OnUpdateSchema();
    auto messages = Messages();
    EXPECT_TRUE(Loaded()) << testing::PrintToString(messages);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("The schema loader ended with status 0:\n\ntlload: The package verdane 1 was loaded", 0), 0u)
        << messages[0];
    EXPECT_EQ(messages[1], "Schema update succeeded. Use the Tracklow Designer to upgrade user databases\nto the new "
                           "schema revision level and to further customize the schema if needed.");
    EXPECT_EQ(Log("message").back().at("icon"), "information");

    // One start, with every argument in order, in the program's folder.
    const std::string folder = (tlvd::testing::build_dir() / "bin").string();
    ASSERT_EQ(started_.size(), 1u);
    EXPECT_EQ(core::to_utf8(started_[0].program), loader_);
    EXPECT_EQ(core::to_utf8(started_[0].line),
              loader_ + " importintegration admin demo defect verdane 1 tlschema.txt verdaneonly defect");
    EXPECT_EQ(core::to_utf8(started_[0].folder), folder);

    // The batch file as the loader's reference, without the password.
    EXPECT_EQ(read(Batch()), "@\r\n@cd \"" + folder + "\"\r\n@\"" + loader_ +
                                 "\" importintegration admin demo defect verdane 1 tlschema.txt verdaneonly defect\r\n"
                                 "\r\n@if errorlevel 1 pause\r\n@if errorlevel 1 exit 1\r\n@exit 0\r\n");
    for (const auto& e : fs::recursive_directory_iterator(site()))
        if (e.is_regular_file()) EXPECT_EQ(read(e.path()).find(kPassword), std::string::npos) << e.path();

    // A second load fails in the loader: its output and text 131.
    fs::remove(log_);
    page_.OnUpdateSchema();
    messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].rfind("The schema loader ended with status 1:", 0), 0u) << messages[0];
    EXPECT_NE(messages[0].find("already"), std::string::npos) << messages[0];
    EXPECT_EQ(messages[1], "Schema update failed!");
}

TEST_F(SchemaTest, AWrongPasswordFails) {
    Answers("ok\nok\n");
    page_.m_password = u"wrong";
    page_.UpdateData(FALSE);
    page_.OnUpdateSchema();
    EXPECT_FALSE(Loaded());
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_EQ(Messages()[1], "Schema update failed!");
}

// An old batch file that is a symbolic link is removed, never written through.
TEST_F(SchemaTest, AnOldBatchFileLinkIsReplaced) {
    Answers("ok\nok\n");
    const fs::path target = site() / "target.txt";
    std::ofstream(target) << "keep";
    fs::create_directories(Batch().parent_path());
    fs::create_symlink(target, Batch());
    page_.OnUpdateSchema();
    EXPECT_TRUE(Loaded());
    EXPECT_EQ(read(target), "keep");
    EXPECT_FALSE(fs::is_symlink(Batch()));
    EXPECT_EQ(read(Batch()).rfind("@\r\n@cd ", 0), 0u);
}

// Every failure before the loader is a message, and the loader never starts.
TEST_F(SchemaTest, FailuresBeforeTheLoaderStartNothing) {
    struct Case {
        const char* name;
        const char16_t* user;
        const char16_t* schema;
        const char16_t* record_type;
        const char16_t* form;
        const char16_t* loader;   // App Paths of tlload.exe
        const char16_t* tracker;  // App Paths of Tracklow.exe
        std::string message;
    } cases[] = {
        {"empty user name", u"", u"demo", u"defect", u"defect", nullptr, nullptr,
         "You must provide a Tracklow login user name."},
        {"empty schema", u"admin", u"", u"defect", u"defect", nullptr, nullptr, "You must provide a Tracklow schema name."},
        {"empty record type", u"admin", u"demo", u"", u"defect", nullptr, nullptr,
         "You must provide a Tracklow record type name."},
        {"empty form", u"admin", u"demo", u"defect", u"", nullptr, nullptr, "You must provide a Tracklow form name."},
        {"no installation", u"admin", u"demo", u"defect", u"defect", u"", u"",
         "Can't get Tracklow directory from registry.\nIs Tracklow installed?"},
        {"loader beside Tracklow", u"admin", u"demo", u"defect", u"defect", u"", u"D:\\Apps\\Tracklow\\Tracklow.exe",
         "Can't find 'D:\\Apps\\Tracklow\\tlload.exe'. \nIs Tracklow installed?"},
        {"missing loader", u"admin", u"demo", u"defect", u"defect", u"/nonexistent/tlload", nullptr,
         "Can't find '/nonexistent/tlload'. \nIs Tracklow installed?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers("ok\n");
        fs::remove(log_);
        SetLoader(c.loader ? c.loader : core::to_utf16(loader_));
        win::reg_set_string(HKEY_LOCAL_MACHINE, std::u16string(kAppPaths) + u"Tracklow.exe", u"",
                            c.tracker ? c.tracker : u"");
        page_.SetDlgItemText(IDC_USER_NAME, c.user);
        page_.SetDlgItemText(IDC_SCHEMA_NAME, c.schema);
        page_.SetDlgItemText(IDC_TL_RECORD_TYPE, c.record_type);
        page_.SetDlgItemText(IDC_FORM_NAME, c.form);
        page_.OnUpdateSchema();
        EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
        EXPECT_TRUE(started_.empty());
    }
    EXPECT_FALSE(Loaded());
}

}  // namespace
