// The sample server through the real registry and module loading:
// registration, late and early binding, errors, aggregation, module locks
// and enumeration.
#include "atl/atlbase.h"
#include "atl/comdef.h"
#include "sample.h"
#include "test_support.h"
#include "core/process.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using atltest::ComTest;
using atltest::RegisteredTest;

namespace {

// Exercises the sample server from registration to unloading. The registration tool runs as a
// child process through regsvr, while activation, member calls and lock counts are checked in the
// test's own process. Tests on ComTest begin without the server and register it themselves where
// they need it; tests on RegisteredTest find it registered by SetUp. Where a try block expects a
// _com_error, the ADD_FAILURE after the call reports a call that returned normally.
const std::u16string kClsidKey = u"CLSID\\" + guid_to_string16(CLSID_SampleServer);
const std::u16string kTypeLibKey = u"TypeLib\\" + guid_to_string16(LIBID_SampleLib);

// The output is captured so that a failed assertion can show what the tool printed, and so that
// the usage text can be searched.
core::ProcessResult regsvr(std::vector<std::string> args) {
    core::ProcessOptions spec(TLVDREGSVR, std::move(args));
    spec.capture_output = true;
    return core::run_process(spec);
}

std::u16string str(const _bstr_t& b) { return b.wstr(); }

}  // namespace

TEST_F(ComTest, RegistrationToolWritesAndRemovesTheScriptsKeys) {
    // Keys of others under the NoRemove key survive unregistration.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000AA}", u"", u"other"));

    auto r = regsvr({SAMPLE_MODULE});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_EQ(core::to_utf16(SAMPLE_MODULE), win::reg_get_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\InprocServer32", u""));
    EXPECT_EQ(u"Sample Server", win::reg_get_string(HKEY_CLASSES_ROOT, kClsidKey, u""));
    EXPECT_EQ(u"Sample Server 1.0", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.SampleServer.1", u""));
    EXPECT_EQ(u"Tlvd.SampleServer.1", win::reg_get_string(HKEY_CLASSES_ROOT, u"Tlvd.SampleServer\\CurVer", u""));
    EXPECT_EQ(7u, win::reg_get_dword(HKEY_CLASSES_ROOT, kClsidKey, u"Flags"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\Programmable"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, kTypeLibKey + u"\\1.0"));

    // Registering again replaces the ForceRemove key's whole tree.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\Stray", u"", u"x"));
    // Planted for the unregistration below: this value is what keeps the ProgID key alive when
    // CurVer under it goes.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, u"Tlvd.SampleServer", u"Kept", u"x"));
    ASSERT_EQ(0, regsvr({SAMPLE_MODULE}).exit_code);
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\Stray"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey + u"\\InprocServer32"));

    r = regsvr({"-u", SAMPLE_MODULE});
    ASSERT_EQ(0, r.exit_code) << r.output;
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kClsidKey));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.SampleServer.1"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kTypeLibKey + u"\\1.0"));
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"CLSID\\{00000000-0000-0000-0000-0000000000AA}"));
    // A key that still holds a value of someone else stays, without the script's subkeys.
    EXPECT_TRUE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.SampleServer"));
    EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, u"Tlvd.SampleServer\\CurVer"));

    CLSID clsid;
    // The ProgID is looked up by its key, which is gone, so the answer is about the class string
    // and not about a missing class.
    EXPECT_EQ(CO_E_CLASSSTRING, CLSIDFromProgID(u"Tlvd.SampleServer.1", &clsid));
}

// The script's keys are written before the type library is loaded, and a failure there does not
// take them back. So the tool exits with 1 while InprocServer32 already names the copy. The second
// case runs in the same site and must replace the path left by the first.
TEST_F(ComTest, MissingOrCorruptTypeLibraryFailsRegistrationAfterTheKeys) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        const char* tlb_contents;  // null: no file
    } cases[] = {{"missing", nullptr}, {"corrupt", "not a type library"}};
    for (const Case& c : cases) {
        fs::path dir = site() / c.what;
        fs::create_directories(dir);
        // Only the module is copied, so no type library lies beside it unless the case writes one
        // under the same base name.
        fs::path copy = dir / "sample_copy.so";
        fs::copy_file(SAMPLE_MODULE, copy);
        if (c.tlb_contents) std::ofstream(dir / "sample_copy.tlb") << c.tlb_contents;

        auto r = regsvr({copy.string()});
        EXPECT_EQ(1, r.exit_code) << c.what;
        EXPECT_EQ(core::to_utf16(copy.string()),
                  win::reg_get_string(HKEY_CLASSES_ROOT, kClsidKey + u"\\InprocServer32", u""))
            << c.what;
        EXPECT_FALSE(win::reg_key_exists(HKEY_CLASSES_ROOT, kTypeLibKey)) << c.what;

        // The object is made, but late binding has no type information.
        _com_dispatch_t server = _com_dispatch_t::CreateObject(u"Tlvd.SampleServer");
        try {
            server.Get(u"Greeting");
            ADD_FAILURE() << c.what;
        } catch (const _com_error& e) {
            EXPECT_EQ(TYPE_E_CANTLOADLIBRARY, e.Error()) << c.what;
        }
    }
}

// With a store that is no database, registering and unregistering must both fail, and neither may
// repair, replace or shorten the file: its bytes are compared after each run.
TEST_F(ComTest, DamagedRegistryStoreFailsRegistrationAndStaysAsItWas) {
    const std::filesystem::path hive = site() / "registry" / "machine.db";
    std::filesystem::create_directories(hive.parent_path());
    const std::string damaged = std::string(4096, 'x') + "no store";
    // The temporary stream closes at the end of this statement, so the bytes are in the file
    // before the tool starts.
    std::ofstream(hive, std::ios::binary) << damaged;
    for (std::vector<std::string> args : {std::vector<std::string>{SAMPLE_MODULE}, {"-u", SAMPLE_MODULE}}) {
        EXPECT_EQ(1, regsvr(args).exit_code) << args[0];
        std::ifstream in(hive, std::ios::binary);
        EXPECT_EQ(damaged, std::string(std::istreambuf_iterator<char>(in), {})) << args[0];
    }
}

// Exit code 2 stands for refused arguments, 3 for a module that cannot be loaded. The relative
// path gives 2 although no such module exists either, because the tool looks for the leading slash
// before it tries to load.
TEST_F(ComTest, RegistrationToolUsage) {
    struct Case {
        std::vector<std::string> args;
        int exit;
    } cases[] = {
        {{"--help"}, 0},
        {{}, 2},
        {{"relative/module.so"}, 2},
        {{"-x", SAMPLE_MODULE}, 2},
        {{"/nonexistent/module.so"}, 3},
        {{"-u", "/nonexistent/module.so"}, 3},
    };
    for (const Case& c : cases) {
        auto r = regsvr(c.args);
        EXPECT_EQ(c.exit, r.exit_code) << (c.args.empty() ? "" : c.args[0]);
    }
    EXPECT_NE(std::string::npos, regsvr({"--help"}).output.find("usage: tlvdregsvr"));
}

TEST_F(RegisteredTest, LateBoundByProgIDAndByClsidInAnyCase) {
    // The unary plus turns each lambda into a plain function pointer. Without it the two would
    // have different types and could not share one list. Each round makes a new object, so the
    // greeting is Hello again after the first round changed it to Bonjour.
    for (auto make : {+[] { return _com_dispatch_t::CreateObject(u"Tlvd.SampleServer"); },
                      +[] { return _com_dispatch_t::CreateObject(CLSID_SampleServer); }}) {
        _com_dispatch_t server = make();
        for (const char16_t* name : {u"Greeting", u"greeting", u"GREETING", u"gReEtInG"})
            EXPECT_EQ(u"Hello", str(server.Get(name))) << core::to_utf8(name);
        server.Put(u"greeting", u"Bonjour");
        EXPECT_EQ(u"Bonjour", str(server.Get(u"Greeting")));

        // A property get with arguments, and optional arguments.
        EXPECT_EQ(u"B2", str(server.Get(u"cell", {2, u"B"})));
        // Without its second argument Sum answers the first, 3. In the next call the string "4" is
        // coerced to a number, so 3 and 4 give 7.
        EXPECT_EQ(3, static_cast<int>(server.Call(u"Sum", {3})));
        EXPECT_EQ(7, static_cast<int>(server(u"SUM", 3, u"4")));

        try {
            server.Get(u"NoSuchMember");
            ADD_FAILURE() << "no error";
        } catch (const _com_error& e) {
            EXPECT_EQ(DISP_E_UNKNOWNNAME, e.Error());
        }
        // Members of the other interface are not found through IDispatch.
        EXPECT_THROW(server.Get(u"Version"), _com_error);
    }
}

TEST_F(RegisteredTest, ErrorsReachTheLateBoundCaller) {
    _com_dispatch_t server = _com_dispatch_t::CreateObject(u"Tlvd.SampleServer");
    struct Case {
        // The list does not own its elements. The arrays behind it live as long as cases because
        // cases is initialised straight from the braces; a Case kept longer than that would point
        // at dead variants.
        std::initializer_list<_variant_t> args;
        const char16_t* member;
        HRESULT code;
        const char16_t* description;
    };
    // In the Fail rows the first number selects the description and the second is the code to fail
    // with. A second number of 0 has the code built from the first: 202 is 0xCA, which gives
    // 0x800400CA. For 999 there is no text, so the description arrives empty, while code and
    // source still come through.
    const Case cases[] = {
        {{9, u"A"}, u"Cell", E_INVALIDARG, u"The row is out of range."},
        {{202, static_cast<int>(E_FAIL)}, u"Fail", E_FAIL, u"The sample failed on purpose."},
        {{202, 0}, u"Fail", MAKE_HRESULT(3, FACILITY_ITF, 202), u"The sample failed on purpose."},
        {{999, static_cast<int>(E_UNEXPECTED)}, u"Fail", E_UNEXPECTED, u""},
    };
    for (const Case& c : cases) {
        try {
            server.Call(c.member, c.args);
            ADD_FAILURE() << "no error";
        } catch (const _com_error& e) {
            EXPECT_EQ(c.code, e.Error());
            EXPECT_EQ(c.description, str(e.Description()));
            EXPECT_EQ(u"Tlvd.SampleServer.1", str(e.Source()));
        }
    }
    // A coercion failure is the call's own error.
    try {
        server.Get(u"Cell", {u"not a number", u"A"});
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, e.Error());
    }
}

TEST_F(RegisteredTest, EarlyBoundThroughTheDualInterface) {
    ISampleServerPtr server;
    ASSERT_EQ(S_OK, server.CreateInstance(u"Tlvd.SampleServer"));
    // The temporary _bstr_t owns the string until the full expression ends, which is just long
    // enough for the call. The pointer must not be kept beyond this statement.
    EXPECT_EQ(u"A1", str(server->GetCell(1, const_cast<BSTR>(static_cast<const OLECHAR*>(_bstr_t(u"A"))))));
    // Reading the counter advances it, so the order of these two lines matters and another read
    // between them would break the second.
    EXPECT_EQ(1, server->GetCounter());
    EXPECT_EQ(2, server->GetCounter());
    try {
        // The column is null as well, yet the error expected is the one about the row.
        server->GetCell(0, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(E_INVALIDARG, e.Error());
        EXPECT_EQ(u"The row is out of range.", str(e.Description()));
        EXPECT_EQ(IID_ISampleServer, e.Guid());
    }

    // The second dual interface, early and late.
    ISampleInfoPtr info(server);
    // Building one interface pointer from another queries for the interface and leaves the pointer
    // null when the object lacks it, so this is the check that ISampleInfo is supported.
    ASSERT_TRUE(info);
    EXPECT_EQ(u"1.0", str(info->GetVersion()));
    // The cast takes the IDispatch that belongs to ISampleInfo. Through it the name version is
    // found, whereas the IDispatch that CreateObject gives does not know it.
    _com_dispatch_t late(static_cast<IDispatch*>(info.GetInterfacePtr()));
    EXPECT_EQ(u"1.0", str(late.Get(u"version")));

    // The same object whichever way it is reached.
    IUnknownPtr a(server), b(info);
    // COM defines identity by the IUnknown pointer alone. Pointers to other interfaces of one
    // object may differ, so both are queried for IUnknown before they are compared.
    EXPECT_EQ(a.GetInterfacePtr(), b.GetInterfacePtr());
    ISupportErrorInfoPtr sei(server);
    ASSERT_TRUE(sei);
    EXPECT_EQ(S_OK, sei->InterfaceSupportsErrorInfo(IID_ISampleInfo));
    EXPECT_EQ(S_FALSE, sei->InterfaceSupportsErrorInfo(IID_IDispatch));
}

namespace {

// An outer object that aggregates the sample server.
class Outer : public IUnknown {
public:
    // Answers IUnknown itself, because the outer object is the identity of the whole, and passes
    // other requests to the inner object's own unknown. Pointers from there are already counted on
    // the outer object, so there is no AddRef on that path. Until inner is set, the answer is
    // E_NOINTERFACE.
    STDMETHOD(QueryInterface)(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    // Counts without deleting: the object lives on the test's stack, and the test reads refs after
    // the last Release.
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    // Begins at 1 for the test's own hold, so 1 means that no inner interface is referenced.
    ULONG refs = 1;
    // The one reference that does not count on the outer object. The test owns it and releases it
    // by hand.
    IUnknown* inner = nullptr;
};

}  // namespace

TEST_F(RegisteredTest, Aggregation) {
    Outer outer;
    // A non-null start value, so that the null check below proves that the failing call cleared
    // the pointer.
    void* p = reinterpret_cast<void*>(1);
    // An aggregating caller must ask for IUnknown, since it needs the inner object's own,
    // non-delegating unknown to control its life. A request for another interface is refused, here
    // and directly at the factory.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CoCreateInstance(CLSID_SampleServer, &outer, CLSCTX_ALL, IID_ISampleServer, &p));
    EXPECT_EQ(nullptr, p);
    IClassFactoryPtr cf;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_SampleServer, CLSCTX_ALL, nullptr, IID_IClassFactory,
                                     reinterpret_cast<void**>(&cf)));
    EXPECT_EQ(CLASS_E_NOAGGREGATION, cf->CreateInstance(&outer, IID_IDispatch, &p));

    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_SampleServer, &outer, CLSCTX_ALL, IID_IUnknown,
                                     reinterpret_cast<void**>(&outer.inner)));
    EXPECT_EQ(1u, outer.refs);  // the inner object's own unknown counts itself
    ISampleServer* s = nullptr;
    ASSERT_EQ(S_OK, outer.QueryInterface(IID_ISampleServer, reinterpret_cast<void**>(&s)));
    EXPECT_EQ(2u, outer.refs);  // references to inner interfaces count on the outer object
    IUnknown* controlling = nullptr;
    // The inner interface hands this query to the outer object, so a client cannot tell that two
    // objects are involved.
    ASSERT_EQ(S_OK, s->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&controlling)));
    EXPECT_EQ(static_cast<IUnknown*>(&outer), controlling);
    controlling->Release();
    EXPECT_EQ(u"A3", str(s->GetCell(3, const_cast<BSTR>(static_cast<const OLECHAR*>(_bstr_t(u"A"))))));
    s->Release();
    EXPECT_EQ(1u, outer.refs);
    EXPECT_EQ(2, atltest::sample_locks());  // the aggregated object and the factory held here
    // Releases the last reference to the inner object, which takes its lock along: the count falls
    // from 2 to 1. Letting go of the factory then brings it to 0.
    outer.inner->Release();
    outer.inner = nullptr;
    EXPECT_EQ(1, atltest::sample_locks());
    cf = nullptr;
    EXPECT_EQ(0, atltest::sample_locks());
}

TEST_F(RegisteredTest, ModuleLockedWhileAnObjectOrEnumeratorLives) {
    _com_dispatch_t server = _com_dispatch_t::CreateObject(u"Tlvd.SampleServer");
    EXPECT_EQ(S_FALSE, atltest::sample_can_unload());
    IEnumVARIANTPtr e;
    {
        // items and unk end with this block, which leaves e as the only holder of the enumerator.
        _com_dispatch_t items(server.Get(u"Items", {3}));
        _variant_t unk = items.Get(u"_NewEnum");
        e = IEnumVARIANTPtr(static_cast<const VARIANT&>(unk));
        ASSERT_TRUE(e);
    }
    server = _com_dispatch_t();
    EXPECT_EQ(4, atltest::sample_locks());  // the enumerator and the three items it holds
    EXPECT_EQ(S_FALSE, atltest::sample_can_unload());
    // Unloads just those modules whose DllCanUnloadNow agrees. If the module went now, e would
    // point into code that is no longer mapped.
    CoFreeUnusedLibraries();
    ASSERT_NE(nullptr, GetModuleHandleW(atltest::sample_path().c_str()));
    _variant_t v;
    // The count may be null here because a single item is asked for; the return code already tells
    // whether it came.
    EXPECT_EQ(S_OK, e->Next(1, &v, nullptr));
    EXPECT_EQ(u"item1", str(_com_dispatch_t(v).Get(u"Name")));
    e = nullptr;
    // v still holds item1, and that object locks the module by itself. Without this line the check
    // below would fail even though the enumerator is gone.
    v.Clear();
    EXPECT_EQ(S_OK, atltest::sample_can_unload());
    CoFreeUnusedLibraries();
    EXPECT_EQ(nullptr, GetModuleHandleW(atltest::sample_path().c_str()));
}

TEST_F(RegisteredTest, EnumerationInBatches) {
    _com_dispatch_t server = _com_dispatch_t::CreateObject(u"Tlvd.SampleServer");
    _com_dispatch_t items(server.Get(u"Items", {5}));
    EXPECT_EQ(5, static_cast<int>(items.Get(u"count")));
    EXPECT_EQ(u"item2", str(_com_dispatch_t(items.Get(u"item", {2})).Get(u"name")));
    IEnumVARIANTPtr e(static_cast<const VARIANT&>(items.Get(u"_NewEnum")));
    ASSERT_TRUE(e);

    // Joins the names and clears each variant on the way, which leaves the slots empty for the
    // following call of Next. An item not cleared here would lose its reference when Next writes
    // over it.
    auto names = [](VARIANT* v, ULONG n) {
        std::u16string all;
        for (ULONG i = 0; i < n; ++i) {
            all += str(_com_dispatch_t(v[i]).Get(u"Name")) + u" ";
            VariantClear(&v[i]);
        }
        return all;
    };
    VARIANT batch[3];
    for (auto& v : batch) VariantInit(&v);
    // Starts at a value that no call below could return, so the check shows that Next really wrote
    // the count.
    ULONG fetched = 99;
    EXPECT_EQ(S_OK, e->Next(2, batch, &fetched));
    EXPECT_EQ(2u, fetched);
    EXPECT_EQ(u"item1 item2 ", names(batch, fetched));
    EXPECT_EQ(S_OK, e->Next(2, batch, &fetched));
    EXPECT_EQ(u"item3 item4 ", names(batch, fetched));
    // Four of the five items have been read. Asking for 3 brings the last one, and S_FALSE says
    // that the batch is short, not that it is empty.
    EXPECT_EQ(S_FALSE, e->Next(3, batch, &fetched));
    EXPECT_EQ(1u, fetched);
    EXPECT_EQ(u"item5 ", names(batch, fetched));
    EXPECT_EQ(S_FALSE, e->Next(1, batch, &fetched));
    EXPECT_EQ(0u, fetched);

    // Reset, Skip and a clone that shares the items and the position.
    EXPECT_EQ(S_OK, e->Reset());
    // Leaves e before item4, and the clone begins there too. From then on each moves by itself:
    // after c has read item4, e still reads item4.
    EXPECT_EQ(S_OK, e->Skip(3));
    IEnumVARIANTPtr c;
    ASSERT_EQ(S_OK, e->Clone(&c));
    EXPECT_EQ(S_OK, c->Next(1, batch, &fetched));
    EXPECT_EQ(u"item4 ", names(batch, fetched));
    EXPECT_EQ(S_OK, e->Next(1, batch, &fetched));
    EXPECT_EQ(u"item4 ", names(batch, fetched));
    // Only item5 is left, so a skip of 5 runs into the end and answers S_FALSE. It still moves e
    // to the end, which is why the next call fetches nothing.
    EXPECT_EQ(S_FALSE, e->Skip(5));
    EXPECT_EQ(S_FALSE, e->Next(1, batch, &fetched));

    // Items added later are not in an enumerator made before.
    items.Call(u"Add", {u"late"});
    EXPECT_EQ(6, static_cast<int>(items.Get(u"Count")));
    EXPECT_EQ(S_OK, c->Reset());
    // Count is 6 by now, but c still covers the first five items, so skipping 6 from the start
    // falls one short.
    EXPECT_EQ(S_FALSE, c->Skip(6));
}

// This wrapper returns each failure as an HRESULT instead of throwing, so the codes are compared
// directly and no try block is needed.
TEST_F(RegisteredTest, DispatchDriverAnswersHResults) {
    CComDispatchDriver d;
    ASSERT_EQ(S_OK, d.CoCreateInstance(u"Tlvd.SampleServer"));
    CComVariant v(u"Hi");
    EXPECT_EQ(S_OK, d.PutPropertyByName(u"greeting", &v));
    CComVariant got;
    EXPECT_EQ(S_OK, d.GetPropertyByName(u"Greeting", &got));
    EXPECT_TRUE(got == v);
    CComVariant row(2), col(u"C"), cell;
    // Row and column are passed in the order in which the member declares them, which makes the
    // cell C2.
    EXPECT_EQ(S_OK, d.Invoke2(u"Cell", &row, &col, &cell));
    EXPECT_TRUE(cell == CComVariant(u"C2"));
    CComVariant bad(7);
    cell.Clear();  // results are written over, not freed
    EXPECT_EQ(E_INVALIDARG, d.Invoke2(u"Cell", &bad, &col, &cell));  // no EXCEPINFO asked: the member's code
    EXPECT_EQ(DISP_E_UNKNOWNNAME, d.GetPropertyByName(u"Nothing", &got));
}

TEST_F(RegisteredTest, UnregisteredProgIDIsAClearError) {
    try {
        _com_dispatch_t::CreateObject(u"Tlvd.NotRegistered");
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(CO_E_CLASSSTRING, e.Error());
    }
    // Removes the keys through the module's own entry point, in this process. Afterwards the CLSID
    // fails with REGDB_E_CLASSNOTREG, while the ProgID fails one step earlier, when it is
    // translated into a CLSID.
    ASSERT_EQ(S_OK, atltest::call_sample("DllUnregisterServer"));
    ISampleServerPtr p;
    EXPECT_EQ(REGDB_E_CLASSNOTREG, p.CreateInstance(CLSID_SampleServer));
    EXPECT_EQ(CO_E_CLASSSTRING, p.CreateInstance(u"Tlvd.SampleServer"));
}
