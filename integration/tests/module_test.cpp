// The module frame through the real registry and module loading:
// registration, unregistration, the type library beside the module, class
// objects, unloading, late binding and argument errors.
#include "TLVDInt.h"
#include "atl/comdef.h"
#include "imsg.h"
#include "site_fixture.h"
#include "win/module.h"
#include "win/objbase.h"
#include "win/registry.h"
#include "core/process.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Loads the built module as a client would, calls its exported entry points by name and checks the
// registry, the class objects and the thread's error info afterwards. The fixtures stack up:
// ModuleTest initializes COM around the test body, and RegisteredModule also registers the module,
// so that its tests can create objects from the ProgID. Registration is driven in process through
// call and, in one test, in a separate process through regsvr. The unloading test must drop its
// interface pointers before it frees the library, because their release runs code inside the
// module.
const char16_t kProgId[] = u"TLVDIntegration.TLVDIntegration";
// Relative to HKEY_CLASSES_ROOT. The tests append subkeys to it, as in kClsidKey +
// \InprocServer32.
const std::u16string kClsidKey = u"CLSID\\" + guid_to_string16(CLSID_TLVDIntegration);
const std::u16string kTypeLibKey = u"TypeLib\\" + guid_to_string16(LIBID_TLVDINT);

std::u16string modulePath() { return core::to_utf16(TLVDINT_MODULE); }

// Null when the module exports no such name, so callers test the result before calling it. Fn has
// to match the exported signature, as nothing checks the cast.
template <class Fn>
Fn entry(HMODULE m, const char* name) {
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

// Calls one exported entry point of the module at path.
HRESULT call(const std::u16string& path, const char* name) {
    // The helper takes and gives back its own library reference in each call. A load failure
    // returns E_HANDLE and a missing export E_NOTIMPL, which keeps both apart from S_OK when a
    // test checks the result.
    HMODULE m = LoadLibraryW(path.c_str());
    if (!m) return E_HANDLE;
    // DllRegisterServer and DllUnregisterServer both take no arguments and return an HRESULT, so
    // one function type serves for either name.
    auto fn = entry<LPFNREGISTERSERVER>(m, name);
    HRESULT hr = fn ? fn() : E_NOTIMPL;
    FreeLibrary(m);
    return hr;
}

// GetErrorInfo hands the error object to the caller and clears it from the thread. Asking is
// therefore destructive: a second call in a row gives false.
bool hasErrorInfo() {
    IErrorInfo* info = nullptr;
    HRESULT hr = GetErrorInfo(0, &info);
    if (info) info->Release();
    return hr == S_OK;
}

// Puts an error object on the thread as if an earlier call had failed. A later call that neither
// clears nor replaces it is then caught by hasErrorInfo. SetErrorInfo keeps its own reference, so
// both local ones are released here.
void setStaleErrorInfo() {
    ICreateErrorInfo* c = nullptr;
    CreateErrorInfo(&c);
    c->SetDescription(const_cast<LPOLESTR>(u"an earlier call's text"));
    IErrorInfo* info = nullptr;
    c->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    SetErrorInfo(0, info);
    info->Release();
    c->Release();
}

class ModuleTest : public tlvd::testing::SiteTest {
protected:
    // S_FALSE would mean that COM was already initialized on this thread, so the exact S_OK also
    // shows that the previous test balanced its initialization.
    void SetUp() override { ASSERT_EQ(S_OK, CoInitialize(nullptr)); }
    // Runs after the test body has returned, when smart pointers in its locals have already
    // released their objects.
    void TearDown() override { CoUninitialize(); }
};

// Runs tlvdregsvr with the arguments. In a sanitizer build its exit code
// includes the leak check at exit, after the module was unloaded.
core::ProcessResult regsvr(std::vector<std::string> args) {
    core::ProcessOptions spec(TLVDREGSVR, std::move(args));
    const char* inherited = std::getenv("ASAN_OPTIONS");
    // Appended after the inherited options so that they stay in force: "a=1" becomes
    // "a=1:detect_leaks=1", and an unset variable gives ":detect_leaks=1".
    spec.env.emplace_back("ASAN_OPTIONS", std::string(inherited ? inherited : "") + ":detect_leaks=1");
    // Captured so that callers can print the tool's output when its exit code is not 0.
    spec.capture_output = true;
    return core::run_process(spec);
}

// Registers the module for tests that create objects by ProgID. The base setup runs first, so COM
// is initialized before the entry point is called.
class RegisteredModule : public ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        ASSERT_EQ(S_OK, call(modulePath(), "DllRegisterServer"));
    }
};

}  // namespace

TEST_F(ModuleTest, RegistrationWritesTheKeysAndTheTypeLibrary) {
    ASSERT_EQ(S_OK, call(modulePath(), "DllRegisterServer"));
    // An empty name reads the key's default value. The result is optional, so a missing value
    // (nullopt) can be told from an empty string.
    auto get = [](const std::u16string& key, const char16_t* name = u"") {
        return win::reg_get_string(HKEY_CLASSES_ROOT, key, name);
    };
    const std::u16string clsid = guid_to_string16(CLSID_TLVDIntegration);
    EXPECT_EQ(u"Verdane/Tracklow Integration Version 1.0", get(u"TLVDIntegration.TLVDIntegration.1"));
    EXPECT_EQ(clsid, get(u"TLVDIntegration.TLVDIntegration.1\\CLSID"));
    EXPECT_EQ(u"TLVDIntegration Class", get(kProgId));
    EXPECT_EQ(u"TLVDIntegration.TLVDIntegration.1", get(u"TLVDIntegration.TLVDIntegration\\CurVer"));
    EXPECT_EQ(clsid, get(u"TLVDIntegration.TLVDIntegration\\CLSID"));
    EXPECT_EQ(u"TLVDIntegration Class", get(kClsidKey));
    EXPECT_EQ(u"TLVDIntegration.TLVDIntegration.1", get(kClsidKey + u"\\ProgID"));
    EXPECT_EQ(u"TLVDIntegration.TLVDIntegration", get(kClsidKey + u"\\VersionIndependentProgID"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\Programmable"));
    EXPECT_EQ(modulePath(), get(kClsidKey + u"\\InprocServer32"));
    // The value must be absent, not merely empty. COM treats an in-process class without a
    // ThreadingModel as one for the main single-threaded apartment.
    EXPECT_EQ(std::nullopt, get(kClsidKey + u"\\InprocServer32", u"ThreadingModel"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, kTypeLibKey + u"\\1.0"));

    // The class-id key is written afresh; the ProgID keys are updated.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\Stray", u"", u"x"));
    // A key two levels down shows that the old tree is deleted recursively: Programmable\Sub must
    // be gone while Programmable itself is created again.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\Programmable\\Sub", u"", u"x"));
    ASSERT_EQ(S_OK, call(modulePath(), "DllRegisterServer"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\Stray"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\Programmable\\Sub"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\Programmable"));

    CLSID found;
    // Resolves the ProgID through the keys just written, so they are tested in use as well as by
    // their text.
    ASSERT_EQ(S_OK, CLSIDFromProgID(kProgId, &found));
    EXPECT_EQ(CLSID_TLVDIntegration, found);
}

TEST_F(ModuleTest, UnregistrationKeepsTheClsidKeyAndAlwaysSucceeds) {
    // Never registered: still S_OK.
    EXPECT_EQ(S_OK, call(modulePath(), "DllUnregisterServer"));

    ASSERT_EQ(S_OK, call(modulePath(), "DllRegisterServer"));
    // A class that belongs to someone else, under the same parent key. It has to survive, which
    // shows that only the module's own class id is removed.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000AB}", u"", u"other"));
    EXPECT_EQ(S_OK, call(modulePath(), "DllUnregisterServer"));
    for (const std::u16string& k : {std::u16string(u"TLVDIntegration.TLVDIntegration.1"), std::u16string(kProgId), kClsidKey,
                                    kTypeLibKey + u"\\1.0"})
        EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, k)) << core::to_utf8(k);
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"CLSID"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000AB}"));
    // The keys are gone by now, so a repeated call takes the same path as one on a module that was
    // never registered.
    EXPECT_EQ(S_OK, call(modulePath(), "DllUnregisterServer"));
}

TEST_F(ModuleTest, RegistrationToolLoadsAndUnloadsTheModuleCleanly) {
    // As built, and a copy with a resource library beside it (loaded at
    // attach, freed at detach).
    fs::path dir = site() / "with-resources";
    fs::create_directories(dir);
    fs::copy_file(TLVDINT_MODULE, dir / "TLVDInt.so");
    // The type library is looked for beside the module, so the copy needs its own;
    // replace_extension changes only the ending of the source path.
    fs::copy_file(fs::path(TLVDINT_MODULE).replace_extension(".tlb"), dir / "TLVDInt.tlb");
    fs::copy_file(TLVDINT_MARKED_RES, dir / "TLVDInt.res");
    for (const std::string& module : {std::string(TLVDINT_MODULE), (dir / "TLVDInt.so").string()}) {
        SCOPED_TRACE(module);
        core::ProcessResult r = regsvr({module});
        ASSERT_EQ(0, r.exit_code) << r.output;
        // The registered path must be that of the module given to the tool. The second round
        // expects the copy's path, not the one from the first round.
        EXPECT_EQ(core::to_utf16(module), win::reg_get_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\InprocServer32", u""));
        EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, kTypeLibKey + u"\\1.0"));
        // Leaves no keys behind for the next round, so the copy's registration can't pass on what
        // the first module wrote.
        r = regsvr({"-u", module});
        ASSERT_EQ(0, r.exit_code) << r.output;
        EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey));
        EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kProgId));
    }
}

TEST_F(ModuleTest, MissingTypeLibraryFailsAfterTheKeysWereWritten) {
    // A copy of the module in a folder without TLVDInt.tlb.
    fs::path dir = site() / "lonely";
    fs::create_directories(dir);
    fs::path copy = dir / "TLVDInt.so";
    fs::copy_file(TLVDINT_MODULE, copy);
    const std::u16string path = core::to_utf16(copy.string());

    HRESULT hr = call(path, "DllRegisterServer");
    // Only failure is required here, not a particular code.
    EXPECT_TRUE(FAILED(hr));
    // Nothing is rolled back: the class keys stay although the call failed, and only the type
    // library's key is missing.
    EXPECT_EQ(path, win::reg_get_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\InprocServer32", u""));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"TLVDIntegration.TLVDIntegration.1"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kTypeLibKey + u"\\1.0"));
    // Unregistration also cleans up after a registration that stopped halfway.
    EXPECT_EQ(S_OK, call(path, "DllUnregisterServer"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey));

    // With the file beside it the copy registers.
    fs::copy_file(fs::path(TLVDINT_MODULE).replace_extension(".tlb"), dir / "TLVDInt.tlb");
    EXPECT_EQ(S_OK, call(path, "DllRegisterServer"));
}

TEST_F(RegisteredModule, ClassObjectsInterfacesAndUnloading) {
    // This reference keeps the two function pointers valid until FreeLibrary at the end, whatever
    // the object pointers do in between.
    HMODULE m = LoadLibraryW(modulePath().c_str());
    ASSERT_NE(nullptr, m);
    auto getClassObject = entry<LPFNGETCLASSOBJECT>(m, "DllGetClassObject");
    auto canUnload = entry<LPFNCANUNLOADNOW>(m, "DllCanUnloadNow");
    ASSERT_TRUE(getClassObject && canUnload);
    IClassFactory* cf = nullptr;
    // The request set's class id is known to the headers but has no class object in the module.
    // The refused request must not count as a use, so the module can still be unloaded afterwards.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_CrmRequestSet, IID_IClassFactory, reinterpret_cast<void**>(&cf)));
    EXPECT_EQ(S_OK, canUnload());

    ITLVDIntegrationPtr integration;
    ASSERT_EQ(S_OK, integration.CreateInstance(kProgId, nullptr, CLSCTX_INPROC_SERVER));
    EXPECT_EQ(S_FALSE, canUnload());

    ISupportErrorInfoPtr sei(integration);
    ASSERT_TRUE(sei);
    EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_ITLVDIntegration));
    EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_ITLVDChangeSetProvider));
    // Request sets are separate objects, so this object doesn't vouch for their interface and
    // answers S_FALSE, which is a success code and not an error.
    EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_ICrmRequestSet));

    // Late binding: RequestSet on the default dispatch, ChangeSets on the provider.
    IDispatchPtr disp(integration);
    LPOLESTR names[] = {const_cast<LPOLESTR>(u"RequestSet"), const_cast<LPOLESTR>(u"ChangeSets")};
    DISPID id = 0;
    EXPECT_EQ(S_OK, disp->GetIDsOfNames(GUID_NULL, &names[0], 1, 0, &id));
    // The object has two dispatch interfaces, and the default one knows only the names of the
    // first. ChangeSets is found once the provider interface is asked for, as below.
    EXPECT_EQ(DISP_E_UNKNOWNNAME, disp->GetIDsOfNames(GUID_NULL, &names[1], 1, 0, &id));
    ITLVDChangeSetProviderPtr provider(integration);
    ASSERT_TRUE(provider);
    EXPECT_EQ(S_OK, provider->GetIDsOfNames(GUID_NULL, &names[1], 1, 0, &id));

    // All four pointers refer to the same object, so the module stays in use until the last one is
    // cleared. Left to their destructors, they would release the object after FreeLibrary.
    integration = nullptr;
    provider = nullptr;
    disp = nullptr;
    sei = nullptr;
    EXPECT_EQ(S_OK, canUnload());
    FreeLibrary(m);
}

TEST_F(RegisteredModule, ArgumentErrorsSetNoErrorInfo) {
    ITLVDIntegrationPtr integration;
    ASSERT_EQ(S_OK, integration.CreateInstance(kProgId, nullptr, CLSCTX_INPROC_SERVER));
    ICrmRequestSet* set = nullptr;
    ITLVDChangeSet* cs = nullptr;
    ITLVDChangeSets* css = nullptr;
    // Any non-null object will do here: it gets a call past the null check so that the next
    // argument is the one at fault.
    IDispatchPtr some(integration);
    struct Case {
        const char* what;
        HRESULT expected;
        HRESULT got;
    };
    // Plants an old error before each call. An argument error must return the expected code and
    // also leave the thread without error info, so a call that merely sets none of its own still
    // fails here.
    auto run = [&](const char* what, HRESULT expected, auto fn) {
        setStaleErrorInfo();
        HRESULT hr = fn();
        EXPECT_EQ(expected, hr) << what;
        EXPECT_FALSE(hasErrorInfo()) << what;
    };
    run("RequestSet without version", E_POINTER, [&] { return integration->get_RequestSet(nullptr, &set); });
    run("RequestSet without out", E_POINTER, [&] { return integration->get_RequestSet(some, nullptr); });
    run("ChangeSet without entity", E_POINTER, [&] { return integration->get_ChangeSet(nullptr, nullptr, &cs); });
    _bstr_t tag(u"view");
    // Differs from the call above only in having an entity, and the answer changes from E_POINTER
    // to E_INVALIDARG. With both arguments null the entity is therefore the one reported.
    run("ChangeSet without view tag", E_INVALIDARG, [&] { return integration->get_ChangeSet(some, nullptr, &cs); });
    ITLVDChangeSetProviderPtr provider(integration);
    run("ChangeSets without version", E_POINTER, [&] { return provider->get_ChangeSets(nullptr, tag, &css); });
    run("ChangeSets without view tag", E_INVALIDARG, [&] { return provider->get_ChangeSets(some, nullptr, &css); });
}

namespace {
std::string g_printed;
// Appends instead of assigning, so the test doesn't depend on whether the text arrives in one
// piece or several.
int capture(void*, const char* text) {
    g_printed += text;
    return 0;
}
}  // namespace

TEST_F(ModuleTest, VersionStampIsExported) {
    HMODULE m = LoadLibraryW(modulePath().c_str());
    ASSERT_NE(nullptr, m);
    auto print = entry<void (*)()>(m, "tlvdint_print_verid");
    ASSERT_NE(nullptr, print);
    imsg_redirect_proc_t procs[1] = {capture};
    ASSERT_EQ(0, imsg_set_redirect_procs(procs, 1, nullptr));
    print();
    // The captured text is a copy in g_printed, so it can be checked after the module is gone.
    FreeLibrary(m);
    // Guards the substr calls below, which need at least 39 characters at the front and 2 at the
    // end.
    ASSERT_GT(g_printed.size(), 40u);
    // The name is padded to 33 columns: 7 letters and 26 blanks. The 6 characters of " 1.0 ("
    // follow, which makes the 39 compared here.
    EXPECT_EQ("tlvdint" + std::string(33 - 7, ' ') + " 1.0 (", g_printed.substr(0, 39));
    EXPECT_EQ(")\n", g_printed.substr(g_printed.size() - 2));
    EXPECT_EQ(std::string::npos, g_printed.find('"'));
}
