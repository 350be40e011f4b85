// Activation through the registry: initialisation, class contexts, server
// paths, ProgIDs, unloading and the running-object table.
#include "sample.h"
#include "test_support.h"

#include <filesystem>

using atltest::ComTest;
using atltest::RegisteredTest;

// Drives class activation from outside through the COM calls and compares result codes, out
// pointers and the sample server's lock count. The first test does its own initialisation; the
// others start from a fixture in which the sample class can already be created. Out pointers are
// checked along with codes, because a failing call has to leave null behind. The lock count ties
// the later tests together: a live object, a LockServer call or a table entry keeps it above zero,
// and CoFreeUnusedLibraries may drop the module only after it is back at zero.
TEST(ActivationInit, CountedPerThreadAndRequiredForActivation) {
    tlvd::testing::ScopedSite site;
    // Starts as a non-null junk value, so the null check below proves that the failing call
    // cleared it.
    IUnknown* unk = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CO_E_NOTINITIALIZED, CoCreateInstance(CLSID_SampleServer, nullptr, CLSCTX_ALL, IID_IUnknown,
                                                    reinterpret_cast<void**>(&unk)));
    EXPECT_EQ(nullptr, unk);
    EXPECT_EQ(CO_E_NOTINITIALIZED, GetActiveObject(CLSID_SampleServer, nullptr, &unk));

    EXPECT_EQ(S_OK, CoInitialize(nullptr));
    EXPECT_EQ(S_FALSE, CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
    // A refused mode change adds nothing to the count. The count goes 1, 2, stays 2, and so
    // exactly two CoUninitialize calls bring it back to 0.
    EXPECT_EQ(RPC_E_CHANGED_MODE, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    CoUninitialize();
    EXPECT_EQ(MK_E_UNAVAILABLE, GetActiveObject(CLSID_SampleServer, nullptr, &unk));  // still initialised once
    CoUninitialize();
    EXPECT_EQ(CO_E_NOTINITIALIZED, GetActiveObject(CLSID_SampleServer, nullptr, &unk));
}

TEST_F(RegisteredTest, ClassContexts) {
    // What decides is the in-process server bit: the combined masks that contain it succeed, while
    // local, remote or handler alone find no class. An empty mask is a bad argument, not a missing
    // class.
    struct Case {
        DWORD ctx;
        HRESULT expected;
    } cases[] = {
        {CLSCTX_INPROC_SERVER, S_OK},
        {CLSCTX_INPROC, S_OK},
        {CLSCTX_SERVER, S_OK},
        {CLSCTX_ALL, S_OK},
        {CLSCTX_ALL | CLSCTX_NO_CODE_DOWNLOAD, S_OK},
        {CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {CLSCTX_REMOTE_SERVER, REGDB_E_CLASSNOTREG},
        {CLSCTX_INPROC_HANDLER, REGDB_E_CLASSNOTREG},
        {0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        IUnknown* unk = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_SampleServer, nullptr, c.ctx, IID_IUnknown, reinterpret_cast<void**>(&unk));
        EXPECT_EQ(c.expected, hr) << std::hex << c.ctx;
        EXPECT_EQ(SUCCEEDED(hr), unk != nullptr);
        if (unk) unk->Release();

        // Asking for the class object must answer the same code as creating an instance, so both
        // entry points are held to one table.
        IClassFactory* cf = nullptr;
        EXPECT_EQ(c.expected, CoGetClassObject(CLSID_SampleServer, c.ctx, nullptr, IID_IClassFactory,
                                               reinterpret_cast<void**>(&cf)));
        if (cf) cf->Release();
    }
}

TEST_F(RegisteredTest, ServerPathsAreTakenAsTheyStandAndNeverSearched) {
    namespace fs = std::filesystem;
    const GUID other = {0x5A1B2C3D, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
    const std::u16string key = u"CLSID\\" + guid_to_string16(other) + u"\\InprocServer32";
    fs::path module = SAMPLE_MODULE;
    fs::path tlb = fs::path(module).replace_extension(".tlb");
    // A relative path must not find the module even from its own directory.
    fs::current_path(module.parent_path());

    struct Case {
        const char* what;
        std::u16string path;
        HRESULT expected;
    } cases[] = {
        {"relative", core::to_utf16(module.filename().string()), CO_E_DLLNOTFOUND},
        {"relative with directory", u"./" + core::to_utf16(module.filename().string()), CO_E_DLLNOTFOUND},
        {"missing", u"/nonexistent/dir/server.so", CO_E_DLLNOTFOUND},
        {"empty", u"", CO_E_DLLNOTFOUND},
        {"not a module", core::to_utf16(tlb.string()), CO_E_ERRORINDLL},
        {"module of another class", core::to_utf16(module.string()), CLASS_E_CLASSNOTAVAILABLE},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, key, u"", c.path)) << c.what;
        IUnknown* unk = nullptr;
        EXPECT_EQ(c.expected, CoCreateInstance(other, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)))
            << c.what;
        EXPECT_EQ(nullptr, unk);
    }

    // A class key without a server, and a class never registered.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_delete_tree(HKEY_CLASSES_ROOT, key));
    IUnknown* unk = nullptr;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(other, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    const GUID never = {0x5A1B2C3E, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x67}};
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(never, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)));
}

TEST_F(RegisteredTest, ProgIDs) {
    auto set = [](const std::u16string& key, const std::u16string& value) {
        ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, key, u"", value));
    };
    set(u"Tlvd.OnlyCurVer\\CurVer", u"Tlvd.SampleServer.1");
    set(u"Tlvd.BadText\\CLSID", u"not a guid");
    set(u"Tlvd.LoopA\\CurVer", u"Tlvd.LoopB");
    set(u"Tlvd.LoopB\\CurVer", u"Tlvd.LoopA");
    set(u"Tlvd.Dangling\\CurVer", u"Tlvd.Nowhere");

    struct Case {
        const char16_t* progid;
        HRESULT expected;
    } cases[] = {
        {u"Tlvd.SampleServer.1", S_OK}, {u"Tlvd.SampleServer", S_OK},   {u"TLVD.sampleserver", S_OK},
        {u"Tlvd.OnlyCurVer", S_OK},     {u"Tlvd.NoSuch", CO_E_CLASSSTRING}, {u"", CO_E_CLASSSTRING},
        {u"Tlvd.BadText", CO_E_CLASSSTRING}, {u"Tlvd.LoopA", CO_E_CLASSSTRING}, {u"Tlvd.Dangling", CO_E_CLASSSTRING},
        {u"CLSID\\Tlvd", CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        CLSID clsid = CLSID_SampleServer;
        EXPECT_EQ(c.expected, CLSIDFromProgID(c.progid, &clsid)) << core::to_utf8(c.progid);
        EXPECT_EQ(c.expected == S_OK ? CLSID_SampleServer : GUID_NULL, clsid) << core::to_utf8(c.progid);
    }
    EXPECT_EQ(E_INVALIDARG, CLSIDFromProgID(nullptr, nullptr));

    LPOLESTR progid = nullptr;
    ASSERT_EQ(S_OK, ProgIDFromCLSID(CLSID_SampleServer, &progid));
    EXPECT_EQ(std::u16string(u"Tlvd.SampleServer.1"), progid);
    CoTaskMemFree(progid);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, ProgIDFromCLSID(IID_IUnknown, &progid));
    EXPECT_EQ(nullptr, progid);
}

TEST_F(RegisteredTest, UnusedServersAreUnloadedOnlyWhenTheyAgree) {
    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleServer, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    EXPECT_EQ(S_FALSE, atltest::sample_can_unload());
    CoFreeUnusedLibraries();
    ASSERT_NE(nullptr, GetModuleHandleW(atltest::sample_path().c_str()));
    unk->Release();
    EXPECT_EQ(S_OK, atltest::sample_can_unload());
    CoFreeUnusedLibraries();
    EXPECT_EQ(nullptr, GetModuleHandleW(atltest::sample_path().c_str()));

    // Loaded again on the next request.
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleServer, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    EXPECT_EQ(1, atltest::sample_locks());
    unk->Release();
}

TEST_F(RegisteredTest, ClassFactoryLockServerKeepsTheModule) {
    IClassFactory* cf = nullptr;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_SampleServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&cf)));
    EXPECT_EQ(S_FALSE, atltest::sample_can_unload());  // a factory held from outside
    ASSERT_EQ(S_OK, cf->LockServer(TRUE));
    cf->Release();
    EXPECT_EQ(1, atltest::sample_locks());
    CoFreeUnusedLibraries();
    ASSERT_NE(nullptr, GetModuleHandleW(atltest::sample_path().c_str()));
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_SampleServer, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&cf)));
    ASSERT_EQ(S_OK, cf->LockServer(FALSE));
    cf->Release();
    EXPECT_EQ(0, atltest::sample_locks());
}

TEST_F(RegisteredTest, RunningObjectTable) {
    IUnknown* found = nullptr;
    EXPECT_EQ(MK_E_UNAVAILABLE, GetActiveObject(CLSID_SampleServer, nullptr, &found));
    EXPECT_EQ(nullptr, found);

    IUnknown* unk = nullptr;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleServer, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&unk)));
    DWORD token = 0;
    ASSERT_EQ(S_OK, RegisterActiveObject(unk, CLSID_SampleServer, ACTIVEOBJECT_STRONG, &token));
    ASSERT_EQ(S_OK, GetActiveObject(CLSID_SampleServer, nullptr, &found));
    EXPECT_EQ(unk, found);
    found->Release();
    unk->Release();
    EXPECT_EQ(1, atltest::sample_locks());  // the table's reference keeps the object

    EXPECT_EQ(E_INVALIDARG, RevokeActiveObject(token + 1, nullptr));
    EXPECT_EQ(S_OK, RevokeActiveObject(token, nullptr));
    EXPECT_EQ(0, atltest::sample_locks());
    EXPECT_EQ(MK_E_UNAVAILABLE, GetActiveObject(CLSID_SampleServer, nullptr, &found));
}
