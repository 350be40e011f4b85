// The registrar: value types, marks, replacement parameters, syntax errors
// and removal.
#include "atl/atlbase.h"
#include "test_support.h"
#include "core/site.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

// Runs registrar scripts against the test's registry and reads the result back through the
// registry helpers. The two short methods feed script text to one shared registrar object, which
// keeps its replacements and last error text between calls within a test. The tests go from what a
// valid script writes, through scripts that are refused before anything is written, to the
// modifiers that decide what registration and removal leave in place. The last two cover scripts
// held in a module's resources and a registry that fails halfway.
class RegistrarTest : public tlvd::testing::SiteTest {
protected:
    HRESULT reg(const std::u16string& script) { return ro.StringRegister(script.c_str()); }
    HRESULT unreg(const std::u16string& script) { return ro.StringUnregister(script.c_str()); }
    CRegObject ro;
};

// Returns a value's bytes without conversion, along with its type. A missing key or value gives an
// empty vector and does not fail the test by itself.
std::vector<BYTE> raw(const std::u16string& key, const std::u16string& name, DWORD* type) {
    HKEY h = nullptr;
    std::vector<BYTE> out;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return out;
    DWORD size = 0;
    // The first query passes no buffer and only learns the size; the second fills a vector of that
    // size.
    if (RegQueryValueExW(h, name.c_str(), nullptr, type, nullptr, &size) == ERROR_SUCCESS) {
        out.resize(size);
        RegQueryValueExW(h, name.c_str(), nullptr, type, out.data(), &size);
    }
    RegCloseKey(h);
    return out;
}

}  // namespace

TEST_F(RegistrarTest, ValueTypesNamesAndReplacements) {
    // Parameter names ignore case: %who% finds WHO and %NUM% finds Num. The apostrophe in this
    // text does not end the quoted string it is inserted into.
    ro.AddReplacement(u"WHO", u"it's me");
    ro.AddReplacement(u"Num", u"42");
    // Inside quotes a doubled percent sign stands for one and a doubled apostrophe for one, so
    // 100%% is stored as 100% and 'a''b' as a'b.
    ASSERT_EQ(S_OK, reg(uR"(HKCR {
        'Tlvd Test' = s 'Value of %who%, 100%%'
        {
            val Dw = d '%NUM%'
            val Hex = d '0x10'
            val Bin = b '00FF10'
            val Exp = e '%%HOME%%/x'
            val Multi = m 'one'
            val 'Quoted name' = s 'a''b'
            Sub
        }
    })"));
    EXPECT_EQ(u"Value of it's me, 100%", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd Test", u""));
    EXPECT_EQ(42u, win::reg_get_dword(HKEY_CLASSES_ROOT, u"Tlvd Test", u"Dw"));
    // A number with the 0x prefix is read as hexadecimal, so '0x10' is 16.
    EXPECT_EQ(16u, win::reg_get_dword(HKEY_CLASSES_ROOT, u"Tlvd Test", u"Hex"));
    // The value was written as "Quoted name"; finding it in another case shows that value names
    // ignore case.
    EXPECT_EQ(u"a'b", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd Test", u"quoted NAME"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd Test\\Sub"));
    DWORD type = 0;
    // Each pair of hex digits makes one byte, so 00FF10 gives three. An odd count such as ABC is a
    // syntax error in the next test.
    EXPECT_EQ((std::vector<BYTE>{0x00, 0xFF, 0x10}), raw(u"Tlvd Test", u"Bin", &type));
    EXPECT_EQ(DWORD(REG_BINARY), type);
    raw(u"Tlvd Test", u"Exp", &type);
    EXPECT_EQ(DWORD(REG_EXPAND_SZ), type);
    EXPECT_EQ((std::vector<std::u16string>{u"one"}), win::reg_get_multi_string(HKEY_CLASSES_ROOT, u"Tlvd Test", u"Multi"));
}

TEST_F(RegistrarTest, SyntaxErrorsWriteNothing) {
    struct Case {
        const char* what;
        std::u16string script;
    } cases[] = {
        {"unknown root", uR"(HKXX { A })"},
        {"missing close", uR"(HKCR { A { B })"},
        {"missing open", uR"(HKCR A)"},
        {"unknown type", uR"(HKCR { Tlvd.Good = s 'x' A = q 'x' })"},
        {"bad number", uR"(HKCR { Tlvd.Good = s 'x' A { val N = d 'ten' } })"},
        {"negative number", uR"(HKCR { A { val N = d '-1' } })"},
        {"odd hex", uR"(HKCR { A { val N = b 'ABC' } })"},
        {"unterminated quote", uR"(HKCR { Tlvd.Good = s 'x })"},
        {"unknown parameter", uR"(HKCR { Tlvd.Good = s '%NOPE%' })"},
        {"value outside a key", uR"(HKCR { val X = s 'y' })"},
        {"value without quotes", uR"(HKCR { A = s x })"},
        {"stray brace", uR"(HKCR { { } })"},
    };
    for (const Case& c : cases) {
        SetErrorInfo(0, nullptr);
        EXPECT_EQ(DISP_E_EXCEPTION, reg(c.script)) << c.what;
        EXPECT_NE(std::u16string::npos, ro.LastError().find(u"line 1")) << c.what;
        EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Good")) << c.what;
        IErrorInfo* info = nullptr;
        ASSERT_EQ(S_OK, GetErrorInfo(0, &info)) << c.what;
        BSTR d = nullptr;
        info->GetDescription(&d);
        EXPECT_EQ(ro.LastError(), std::u16string(d, SysStringLen(d)));
        SysFreeString(d);
        info->Release();
    }
    EXPECT_EQ(DISP_E_EXCEPTION, reg(u"HKCR\n{\n  A\n  {\n    val X = z 'y'\n  }\n}\n"));
    EXPECT_NE(std::u16string::npos, ro.LastError().find(u"line 5")) << core::to_utf8(ro.LastError());
}

TEST_F(RegistrarTest, UpdateForceRemoveDeleteAndRemoval) {
    // Four ways to treat an existing key: a plain entry merges into it, ForceRemove empties it
    // first, Delete drops it with everything below, and NoRemove protects it when the script is
    // unregistered.
    const std::u16string script = uR"(HKCR {
        Tlvd.Plain = s 'new' { val V = s 'script' }
        ForceRemove Tlvd.Forced = s 'forced' { Inner }
        Delete Tlvd.Gone
        NoRemove Tlvd.Kept { Child = s 'c' }
    })";
    // What was there before: updated, replaced, deleted.
    win::reg_set_string(HKEY_CLASSES_ROOT, u"Tlvd.Plain", u"", u"old");
    // A value the script does not mention; it has to survive both registration and removal.
    win::reg_set_string(HKEY_CLASSES_ROOT, u"Tlvd.Plain", u"Other", u"theirs");
    win::reg_set_string(HKEY_CLASSES_ROOT, u"Tlvd.Forced\\Stale", u"", u"x");
    win::reg_set_string(HKEY_CLASSES_ROOT, u"Tlvd.Gone\\Deep", u"", u"x");
    win::reg_set_string(HKEY_CLASSES_ROOT, u"Tlvd.Kept\\Theirs", u"", u"x");
    ASSERT_EQ(S_OK, reg(script));
    EXPECT_EQ(u"new", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.Plain", u""));
    EXPECT_EQ(u"theirs", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.Plain", u"Other"));
    EXPECT_EQ(u"script", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.Plain", u"V"));
    // ForceRemove deleted the old subtree before writing, so Stale is gone while Inner from the
    // script is there.
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Forced\\Stale"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Forced\\Inner"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Gone"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Kept\\Child"));

    ASSERT_EQ(S_OK, unreg(script));
    // The script's value goes; a key that still holds someone else's value stays.
    EXPECT_EQ(std::nullopt, win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.Plain", u"V"));
    EXPECT_EQ(u"theirs", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.Plain", u"Other"));
    // The script's key held nothing foreign after registration, so it disappears together with
    // Inner.
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Forced"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Kept\\Child"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Kept\\Theirs"));
    // Child was the script's and went; the NoRemove key itself stays along with the foreign
    // subkey.
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.Kept"));
    // Removing what is not there is no error.
    EXPECT_EQ(S_OK, unreg(script));

    // Other roots.
    ASSERT_EQ(S_OK, reg(uR"(HKLM { Software { Tlvd { val On = d '1' } } } HKEY_CURRENT_USER { Software { Tlvd } })"));
    // One script may hold several roots, and a root can be given by its short or its long name.
    EXPECT_EQ(1u, win::reg_get_dword(HKEY_LOCAL_MACHINE, u"Software\\Tlvd", u"On"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CURRENT_USER, u"Software\\Tlvd"));
}

TEST_F(RegistrarTest, ModuleScriptNeedsItsResource) {
    // A resource the module does not have is the loader's error, not a crash.
    HMODULE m = LoadLibraryW(atltest::sample_path().c_str());
    ASSERT_NE(nullptr, m);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND), ro.ResourceRegister(m, MAKEINTRESOURCEW(999)));
    ro.AddReplacement(u"MODULE", u"/x/y.so");
    ro.AddReplacement(u"VERSION", u"9.9");
    ASSERT_EQ(S_OK, ro.ResourceRegister(m, MAKEINTRESOURCEW(101)));
    EXPECT_EQ(u"Sample Server 9.9", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.SampleServer.1", u""));
    FreeLibrary(m);
}

TEST_F(RegistrarTest, FailingStepStopsRegistrationAndItsCodeIsAnswered) {
    // A damaged machine hive: HKCR writes fail, the user hive still works.
    const std::filesystem::path hive = core::site_dir() / "registry" / "machine.db";
    std::filesystem::create_directories(hive.parent_path());
    const std::string damaged(4096, 'x');
    std::ofstream(hive, std::ios::binary) << damaged;

    const std::u16string script = uR"(HKCU { Tlvd.Before = s 'b' }
        HKCR { Tlvd.Machine = s 'm' }
        HKCU { Tlvd.After = s 'a' })";
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BADDB), reg(script));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CURRENT_USER, u"Tlvd.Before"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CURRENT_USER, u"Tlvd.After"));  // nothing after the failure

    // Unregistration goes on past a failure and answers the first one.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CURRENT_USER, u"Tlvd.After", u"", u"a"));
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_BADDB), unreg(script));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CURRENT_USER, u"Tlvd.Before"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CURRENT_USER, u"Tlvd.After"));

    std::ifstream in(hive, std::ios::binary);
    EXPECT_EQ(damaged, std::string(std::istreambuf_iterator<char>(in), {}));  // left as it was
}
