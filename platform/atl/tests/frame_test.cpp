// The frame inside one program: object lifetime and module locks, error
// reports, checked-call errors and the client holders.
#include "atl/atlcom.h"
#include "atl/comdef.h"
#include "site_fixture.h"
#include "win/module.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

// Exercises the object framework and the client-side holders in one program, with this global
// module as the lock counter for the objects created here. Two small classes stand in for a
// server: one whose construction result and error-info support are switched through static
// members, and one that can live alone or inside an outer object. The fixture initialises the
// module, resets those switches and empties the thread's error slot before each test, as this
// state outlives a single test. Errors travel through that slot: a report or a helper fills it,
// and reading it empties it.
CComModule _Module;

namespace {

// Both test classes share this id. It has no ProgID until the error-report test writes one, which
// is what lets that test see both forms of the source name.
const CLSID kClsid = {0x1C0FFEE0, 0x2222, 0x4333, {0x84, 0x44, 0x55, 0x55, 0x66, 0x66, 0x77, 0x77}};

// An object whose error-info support is chosen per test.
class ATL_NO_VTABLE CThing : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CThing, &kClsid>,
                             public ISupportErrorInfo,
                             public IEnumVARIANT {
public:
    // IEnumVARIANT comes first, and the first entry also answers requests for IUnknown.
    BEGIN_COM_MAP(CThing)
        COM_INTERFACE_ENTRY(IEnumVARIANT)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    DECLARE_PROTECT_FINAL_CONSTRUCT()

    HRESULT FinalConstruct() { return s_construct; }
    // The switch applies to IEnumVARIANT alone. Any other interface gets S_FALSE, so a query for
    // IDispatch is refused even while s_supports is S_OK.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == IID_IEnumVARIANT ? s_supports : S_FALSE; }
    // The four enumerator methods exist so that the class can be instantiated; no test enumerates
    // anything.
    STDMETHOD(Next)(ULONG, VARIANT*, ULONG*) override { return E_NOTIMPL; }
    STDMETHOD(Skip)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(Reset)() override { return E_NOTIMPL; }
    STDMETHOD(Clone)(IEnumVARIANT**) override { return E_NOTIMPL; }

    // Static because FinalConstruct reads it while the object is being created, before a test has
    // an instance to configure.
    static inline HRESULT s_construct = S_OK;
    // Read at the time of the query, so a test can change the answer of an object that already
    // exists.
    static inline HRESULT s_supports = S_OK;
};

// A class that makes itself aggregatable or not as asked.
class ATL_NO_VTABLE CPoly : public CComObjectRootEx<CComSingleThreadModel>,
                            public CComCoClass<CPoly, &kClsid>,
                            public ISupportErrorInfo {
public:
    // One creator class serves both uses: with a null outer pointer the object stands alone,
    // otherwise it becomes the inner part of the outer object.
    DECLARE_POLY_AGGREGATABLE(CPoly)
    BEGIN_COM_MAP(CPoly)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID) override { return S_OK; }
};

class FrameTest : public tlvd::testing::SiteTest {
protected:
    void SetUp() override {
        // No object map is passed, as the tests create their objects directly and not through a
        // class factory lookup.
        _Module.Init(nullptr, nullptr);
        CThing::s_construct = S_OK;
        CThing::s_supports = S_OK;
        // The error slot belongs to the thread, so a leftover from an earlier test would otherwise
        // be read as this test's error.
        SetErrorInfo(0, nullptr);
    }
    void TearDown() override { _Module.Term(); }
};

void set_thread_error(const char16_t* text) {
    ICreateErrorInfo* cei = nullptr;
    ASSERT_EQ(S_OK, CreateErrorInfo(&cei));
    std::u16string t = text;
    cei->SetDescription(t.data());
    IErrorInfoPtr ei(cei);
    SetErrorInfo(0, ei);
    cei->Release();
}

std::u16string thread_error_text() {
    IErrorInfo* ei = nullptr;
    if (GetErrorInfo(0, &ei) != S_OK) return u"(none)";
    BSTR d = nullptr;
    ei->GetDescription(&d);
    std::u16string out(d, SysStringLen(d));
    SysFreeString(d);
    ei->Release();
    return out;
}

}  // namespace

TEST_F(FrameTest, ObjectsHoldTheModuleLockAndFailedConstructionFreesIt) {
    IEnumVARIANT* e = nullptr;
    ASSERT_EQ(S_OK, CThing::CreateInstance(&e));
    EXPECT_EQ(1, _Module.GetLockCount());
    IEnumVARIANT* e2 = nullptr;
    ASSERT_EQ(S_OK, CThing::CreateInstance(&e2));
    EXPECT_EQ(2, _Module.GetLockCount());
    e2->Release();
    // CreateInstance handed over one reference, so AddRef answers 2 and Release goes back to 1.
    // Reference counts leave the module lock alone, which counts objects.
    EXPECT_EQ(2u, e->AddRef());
    EXPECT_EQ(1u, e->Release());
    e->Release();
    EXPECT_EQ(0, _Module.GetLockCount());

    CThing::s_construct = E_OUTOFMEMORY;
    // The code from FinalConstruct reaches the caller unchanged, and the half-built object has to
    // give its lock back.
    EXPECT_EQ(E_OUTOFMEMORY, CThing::CreateInstance(&e));
    // The pointer still held the address of the released object before this call, so null shows
    // that the failure cleared it.
    EXPECT_EQ(nullptr, e);
    EXPECT_EQ(0, _Module.GetLockCount());

    // An outer object may ask only for IUnknown.
    CThing::s_construct = S_OK;
    IUnknown* outer = e2;  // any pointer: refused before it is used
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CThing::CreateInstance(outer, &e));
}

TEST_F(FrameTest, PolyAggregatableObjects) {
    // Alone: its own controlling unknown.
    IUnknown* self = nullptr;
    ASSERT_EQ(S_OK, CPoly::CreateInstance(&self));
    // Constructing the holder queries for the interface. Querying back to IUnknown must give the
    // original pointer, which is how COM defines object identity.
    ISupportErrorInfoPtr sei(self);
    ASSERT_TRUE(sei);
    IUnknownPtr back(sei);
    EXPECT_EQ(self, back.GetInterfacePtr());
    EXPECT_EQ(1, _Module.GetLockCount());
    sei = nullptr;
    back = nullptr;
    self->Release();
    EXPECT_EQ(0, _Module.GetLockCount());

    // Inside an outer object: interface references count on the outer one.
    struct Outer : IUnknown {
        STDMETHOD(QueryInterface)(REFIID, void**) override { return E_NOINTERFACE; }
        STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
        // Counts without deleting, because this object lives on the stack.
        STDMETHOD_(ULONG, Release)() override { return --refs; }
        ULONG refs = 1;
    } outer;
    IUnknown* inner = nullptr;
    // Only IUnknown may be requested while aggregating, since the outer object needs the inner
    // one's own unknown to control its lifetime.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, CPoly::_CreatorClass::CreateInstance(&outer, IID_ISupportErrorInfo,
                                                                          reinterpret_cast<void**>(&inner)));
    ASSERT_EQ(S_OK, CPoly::_CreatorClass::CreateInstance(&outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    ISupportErrorInfo* p = nullptr;
    ASSERT_EQ(S_OK, inner->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&p)));
    // The interface pointer forwards AddRef to the outer object, taking it from 1 to 2; the
    // Release below takes it back.
    EXPECT_EQ(2u, outer.refs);
    p->Release();
    EXPECT_EQ(1u, outer.refs);
    // The inner unknown does not forward. Its own count falls to 0 here, which destroys the inner
    // object and frees the module lock.
    EXPECT_EQ(0u, inner->Release());
    EXPECT_EQ(0, _Module.GetLockCount());
}

TEST_F(FrameTest, CheckedCallsTakeErrorInfoOnlyWhenTheObjectSupportsIt) {
    IEnumVARIANTPtr e;
    ASSERT_EQ(S_OK, CThing::CreateInstance(&e));
    struct Case {
        HRESULT supports;
        IID iid;
        bool taken;
    } cases[] = {
        {S_OK, IID_IEnumVARIANT, true},
        {S_FALSE, IID_IEnumVARIANT, false},
        {S_OK, IID_IDispatch, false},
        {E_NOTIMPL, IID_IEnumVARIANT, false},
    };
    for (const Case& c : cases) {
        CThing::s_supports = c.supports;
        set_thread_error(u"from the object");
        try {
            _com_issue_errorex(E_INVALIDARG, e, c.iid);
        } catch (const _com_error& err) {
            EXPECT_EQ(E_INVALIDARG, err.Error());
            EXPECT_EQ(c.taken ? u"from the object" : u"", err.Description().wstr());
        }
        // Error info not taken stays with the thread.
        EXPECT_EQ(c.taken ? u"(none)" : u"from the object", thread_error_text());
    }
    try {
        _com_issue_errorex(E_FAIL, nullptr, IID_IUnknown);
    } catch (const _com_error& err) {
        EXPECT_EQ(E_FAIL, err.Error());
        EXPECT_FALSE(err.Description());
    }
}

TEST_F(FrameTest, ErrorReportsNameTheClassAndInterface) {
    // Source: the class's ProgID when registered, else the class id.
    EXPECT_EQ(DISP_E_EXCEPTION, CThing::Error(u"plain"));
    _com_error a(S_OK);
    {
        IErrorInfo* ei = nullptr;
        ASSERT_EQ(S_OK, GetErrorInfo(0, &ei));
        a = _com_error(DISP_E_EXCEPTION, ei);
    }
    EXPECT_EQ(u"plain", a.Description().wstr());
    EXPECT_EQ(guid_to_string16(kClsid), a.Source().wstr());
    EXPECT_EQ(GUID_NULL, a.Guid());

    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_CLASSES_ROOT, u"CLSID\\" + guid_to_string16(kClsid) + u"\\ProgID", u"", u"Tlvd.Thing.1"));
    EXPECT_EQ(E_POINTER, CThing::Error("narrow é", IID_IEnumVARIANT, E_POINTER));
    IErrorInfo* ei = nullptr;
    ASSERT_EQ(S_OK, GetErrorInfo(0, &ei));
    _com_error b(E_POINTER, ei);
    EXPECT_EQ(u"narrow é", b.Description().wstr());
    EXPECT_EQ(u"Tlvd.Thing.1", b.Source().wstr());
    EXPECT_EQ(IID_IEnumVARIANT, b.Guid());

    // Texts come from the resource instance, which a resource library may replace.
    HINSTANCE texts = LoadLibraryExW(core::to_utf16(TEXTS_DATAFILE).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(nullptr, texts);
    HINSTANCE previous = _Module.SetResourceInstance(texts);
    EXPECT_EQ(E_INVALIDARG, CThing::Error(115u, IID_IEnumVARIANT, E_INVALIDARG));
    EXPECT_EQ(u"Index is out of range for the collection.", thread_error_text());
    EXPECT_EQ(texts, _Module.SetResourceInstance(previous));
    FreeLibrary(texts);

    // A text id without a string table gives an empty text and an ITF code.
    EXPECT_EQ(MAKE_HRESULT(3, FACILITY_ITF, 7), CThing::Error(7u, IID_IEnumVARIANT));
    EXPECT_EQ(u"", thread_error_text());
}

TEST(ClientHolders, StringsAndVariants) {
    _bstr_t null, empty(u"");
    EXPECT_EQ(nullptr, null.GetBSTR());
    EXPECT_NE(nullptr, empty.GetBSTR());
    EXPECT_TRUE(null == empty);  // both of length 0
    _bstr_t a("héllo");
    _bstr_t b = a;  // shared
    EXPECT_EQ(a.GetBSTR(), b.GetBSTR());
    // Appending gives b a buffer of its own; a, which shared the old one, keeps its text.
    b += _bstr_t(u"!");
    EXPECT_EQ(u"héllo", a.wstr());
    EXPECT_EQ(std::string("héllo!"), static_cast<const char*>(b));
    // Detach passes ownership to the caller, hence the explicit SysFreeString.
    BSTR detached = b.Detach();
    EXPECT_EQ(u"héllo!", std::u16string(detached));
    SysFreeString(detached);

    _variant_t n(42);
    EXPECT_EQ(VT_I4, n.vt);
    EXPECT_EQ(u"42", static_cast<_bstr_t>(n).wstr());
    _variant_t s(u"17");
    EXPECT_EQ(17, static_cast<int>(s));
    // Text that is not a number makes the conversion throw, whereas "17" above converts.
    _variant_t word(u"seventeen");
    try {
        (void)static_cast<int>(word);
        ADD_FAILURE() << "no error";
    } catch (const _com_error& e) {
        EXPECT_EQ(DISP_E_TYPEMISMATCH, e.Error());
    }
    _variant_t copy = s;
    EXPECT_NE(copy.bstrVal, s.bstrVal);  // deep copy
    EXPECT_TRUE(copy == s);

    CComBSTR c(u"ab");
    c.Append("cd");
    EXPECT_TRUE(c == u"abcd");
    c.ToUpper();
    EXPECT_TRUE(c == u"ABCD");
    CComVariant v(c);
    EXPECT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ(DISP_E_TYPEMISMATCH, v.ChangeType(VT_BOOL));
    // A failed conversion in place leaves the variant with its old type.
    EXPECT_EQ(VT_BSTR, v.vt);
}

TEST(ClientHolders, ErrorMessagesNameTheCode) {
    // Interface-specific codes from 0x200 up are shown as a dispatch error number, so 0x205 gives
    // 5. 0x1FF lies just below that range and falls back to the whole code in hex.
    struct Case {
        HRESULT hr;
        std::u16string message;
    } cases[] = {
        {CO_E_CLASSSTRING, u"The class name is not registered or is not a valid class id."},
        {REGDB_E_CLASSNOTREG, u"The class is not registered."},
        {TYPE_E_CANTLOADLIBRARY, u"The type-library file is missing or cannot be read."},
        {MAKE_HRESULT(1, FACILITY_ITF, 0x205), u"IDispatch error #5"},
        {MAKE_HRESULT(1, FACILITY_ITF, 0x1FF), u"Unknown error 0x800401FF"},
    };
    // The message buffer belongs to the temporary exception, so it is copied into a string before
    // the statement ends.
    for (const Case& c : cases) EXPECT_EQ(c.message, std::u16string(_com_error(c.hr).ErrorMessage())) << std::hex << c.hr;
}
