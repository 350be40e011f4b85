// The dispatch driver over a registered server: creation by ProgID, calls by
// dispatch id with typed arguments and results, properties, the exceptions
// it throws, and who releases the object.
#include "afxdisp.h"
#include "test_support.h"

#include <functional>
#include <memory>
#include <thread>

namespace {

using atltest::RegisteredTest;

// Sample server members by dispatch id.
constexpr DISPID kGreeting = 1, kCell = 2, kFail = 3, kSum = 4, kItems = 5;
constexpr DISPID kItemsCount = 1, kItemsAdd = 2;

std::u16string take(BSTR b) {
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : std::u16string();
    SysFreeString(b);
    return s;
}

// Runs f, which must throw E*; answers the exception (deleted afterwards).
template <class E, class F>
std::unique_ptr<E> thrown(F&& f) {
    try {
        f();
    } catch (E* e) {
        return std::unique_ptr<E>(e);
    } catch (...) {
        ADD_FAILURE() << "another exception";
        return nullptr;
    }
    ADD_FAILURE() << "nothing thrown";
    return nullptr;
}

}  // namespace

TEST_F(RegisteredTest, CreateDispatchByProgIdOrClassId) {
    COleDispatchDriver d;
    COleException err;
    ASSERT_TRUE(d.CreateDispatch(u"Tlvd.SampleServer", &err));
    ASSERT_NE(nullptr, d.m_lpDispatch);
    EXPECT_TRUE(d.m_bAutoRelease);
    EXPECT_EQ(1, atltest::sample_locks());

    CLSID clsid{};
    ASSERT_EQ(S_OK, CLSIDFromProgID(u"Tlvd.SampleServer", &clsid));
    COleDispatchDriver by_class;
    EXPECT_TRUE(by_class.CreateDispatch(clsid));
    EXPECT_EQ(2, atltest::sample_locks());

    // A ProgID that is not registered: FALSE, the code, no object.
    COleDispatchDriver none;
    COleException why;
    EXPECT_FALSE(none.CreateDispatch(u"Tlvd.NoSuchServer", &why));
    EXPECT_TRUE(FAILED(why.m_sc));
    EXPECT_EQ(nullptr, none.m_lpDispatch);
    EXPECT_FALSE(none.CreateDispatch(u"Tlvd.NoSuchServer"));

    d.ReleaseDispatch();
    by_class.ReleaseDispatch();
    EXPECT_EQ(nullptr, d.m_lpDispatch);
    EXPECT_EQ(0, atltest::sample_locks());
}

TEST_F(RegisteredTest, CallsPassTypedArgumentsAndConvertResults) {
    COleDispatchDriver d;
    ASSERT_TRUE(d.CreateDispatch(u"Tlvd.SampleServer"));

    // A text property, set and read back (a blank, a quote and non-ASCII letters).
    d.SetProperty(kGreeting, VT_BSTR, u"Grüße, l'été");
    BSTR greeting = nullptr;
    d.GetProperty(kGreeting, VT_BSTR, &greeting);
    EXPECT_EQ(u"Grüße, l'été", take(greeting));

    // A property with arguments, as a text and as a variant.
    static BYTE cell_args[] = VTS_I4 VTS_BSTR;
    BSTR cell = nullptr;
    d.InvokeHelper(kCell, DISPATCH_PROPERTYGET, VT_BSTR, &cell, cell_args, 2, u"B");
    EXPECT_EQ(u"B2", take(cell));
    VARIANT v;
    VariantInit(&v);
    d.InvokeHelper(kCell, DISPATCH_PROPERTYGET, VT_VARIANT, &v, cell_args, 3, u"C");
    ASSERT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ(u"C3", std::u16string(v.bstrVal));
    VariantClear(&v);

    // Variant arguments stand as the caller made them; an empty one and a
    // null pointer both leave an optional argument out.
    static BYTE sum_args[] = VTS_I4 VTS_VARIANT;
    VARIANT five;
    VariantInit(&five);
    five.vt = VT_BSTR;
    five.bstrVal = SysAllocString(u"5");
    LONG sum = 0;
    d.InvokeHelper(kSum, DISPATCH_METHOD, VT_I4, &sum, sum_args, 2, &five);
    EXPECT_EQ(7, sum);
    EXPECT_EQ(u"5", std::u16string(five.bstrVal));  // still the caller's
    VariantClear(&five);
    VARIANT left_out;
    left_out.vt = VT_ERROR;
    left_out.scode = DISP_E_PARAMNOTFOUND;
    d.InvokeHelper(kSum, DISPATCH_METHOD, VT_I4, &sum, sum_args, 4, &left_out);
    EXPECT_EQ(4, sum);
    d.InvokeHelper(kSum, DISPATCH_METHOD, VT_I4, &sum, sum_args, 6, static_cast<const VARIANT*>(nullptr));
    EXPECT_EQ(6, sum);

    // A result of another type is converted: a number as a text, as a real.
    BSTR as_text = nullptr;
    d.InvokeHelper(kSum, DISPATCH_METHOD, VT_BSTR, &as_text, sum_args, 40, &left_out);
    EXPECT_EQ(u"40", take(as_text));
    DOUBLE as_real = 0;
    d.InvokeHelper(kSum, DISPATCH_METHOD, VT_R8, &as_real, sum_args, 3, &left_out);
    EXPECT_EQ(3.0, as_real);
}

TEST_F(RegisteredTest, ObjectResultsBelongToTheCaller) {
    COleDispatchDriver d;
    ASSERT_TRUE(d.CreateDispatch(u"Tlvd.SampleServer"));
    static BYTE count_arg[] = VTS_I4;
    LPDISPATCH items = nullptr;
    d.InvokeHelper(kItems, DISPATCH_PROPERTYGET, VT_DISPATCH, &items, count_arg, 2);
    ASSERT_NE(nullptr, items);
    {
        COleDispatchDriver list(items);  // released with the driver
        static BYTE name_arg[] = VTS_BSTR;
        list.InvokeHelper(kItemsAdd, DISPATCH_METHOD, VT_EMPTY, nullptr, name_arg, u"extra");
        LONG count = 0;
        list.GetProperty(kItemsCount, VT_I4, &count);
        EXPECT_EQ(3, count);

        // A copy holds a reference of its own; a detached object is the
        // caller's to release; a driver without auto-release leaves it alone.
        COleDispatchDriver copy(list);
        list.ReleaseDispatch();
        copy.GetProperty(kItemsCount, VT_I4, &count);
        EXPECT_EQ(3, count);
        LPDISPATCH raw = copy.DetachDispatch();
        EXPECT_EQ(nullptr, copy.m_lpDispatch);
        {
            COleDispatchDriver borrowed(raw, FALSE);
            borrowed.GetProperty(kItemsCount, VT_I4, &count);
        }
        COleDispatchDriver assigned;
        assigned = COleDispatchDriver(raw, FALSE);
        assigned.GetProperty(kItemsCount, VT_I4, &count);
        EXPECT_EQ(3, count);
        assigned.ReleaseDispatch();
        raw->Release();
    }
    d.ReleaseDispatch();
    EXPECT_EQ(0, atltest::sample_locks());
}

TEST_F(RegisteredTest, FailuresAreThrownAsOleExceptions) {
    COleDispatchDriver d;
    ASSERT_TRUE(d.CreateDispatch(u"Tlvd.SampleServer"));
    static BYTE fail_args[] = VTS_I4 VTS_I4;
    static BYTE cell_args[] = VTS_I4 VTS_BSTR;

    // The object's own failures, with its description and code.
    struct Case {
        LONG message;
        HRESULT code;
        SCODE expected;
        const char16_t* description;
    } cases[] = {
        {202, E_FAIL, E_FAIL, u"The sample failed on purpose."},
        {202, 0, MAKE_HRESULT(3, FACILITY_ITF, 202), u"The sample failed on purpose."},
        {999, E_UNEXPECTED, E_UNEXPECTED, u""},
    };
    for (const Case& c : cases) {
        auto e = thrown<COleDispatchException>(
            [&] { d.InvokeHelper(kFail, DISPATCH_METHOD, VT_EMPTY, nullptr, fail_args, c.message, c.code); });
        ASSERT_TRUE(e) << c.message;
        EXPECT_EQ(c.expected, e->m_scError) << c.message;
        EXPECT_EQ(c.description, e->m_strDescription) << c.message;
        EXPECT_EQ(u"Tlvd.SampleServer.1", e->m_strSource) << c.message;
    }
    auto row = thrown<COleDispatchException>(
        [&] { BSTR b = nullptr; d.InvokeHelper(kCell, DISPATCH_PROPERTYGET, VT_BSTR, &b, cell_args, 9, u"A"); });
    ASSERT_TRUE(row);
    EXPECT_EQ(E_INVALIDARG, row->m_scError);
    EXPECT_EQ(u"The row is out of range.", row->m_strDescription);

    // The call's own failures carry the code.
    struct CallCase {
        const char* what;
        std::function<void()> call;
        SCODE code;
    } calls[] = {
        {"unknown member", [&] { d.InvokeHelper(77, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr); }, DISP_E_MEMBERNOTFOUND},
        {"argument of the wrong type",
         [&] {
             static BYTE texts[] = VTS_BSTR VTS_BSTR;
             BSTR b = nullptr;
             d.InvokeHelper(kCell, DISPATCH_PROPERTYGET, VT_BSTR, &b, texts, u"row", u"A");
         },
         DISP_E_TYPEMISMATCH},
        {"result not convertible",
         [&] { LPDISPATCH p = nullptr; d.GetProperty(kGreeting, VT_DISPATCH, &p); }, DISP_E_TYPEMISMATCH},
        {"no object", [&] { COleDispatchDriver empty; LONG n; empty.GetProperty(1, VT_I4, &n); }, E_UNEXPECTED},
        {"argument type not supported",
         [&] { static BYTE bad[] = "\x40"; d.InvokeHelper(kSum, DISPATCH_METHOD, VT_EMPTY, nullptr, bad, 1); }, E_INVALIDARG},
    };
    for (const CallCase& c : calls) {
        auto e = thrown<COleException>(c.call);
        ASSERT_TRUE(e) << c.what;
        EXPECT_EQ(c.code, e->m_sc) << c.what;
    }
    d.ReleaseDispatch();
    EXPECT_EQ(0, atltest::sample_locks());
}

// OLE starts once per thread, and not on a thread that chose the other model.
TEST(AfxOleInitTest, StartsOleUnlessTheThreadUsesAnotherModel) {
    bool started = false, again = false, activated = false, refused = true;
    std::thread([&] {
        started = AfxOleInit();
        again = AfxOleInit();
        IUnknown* unk = nullptr;
        // Activation answers something other than "not initialised" now.
        activated = GetActiveObject(GUID_NULL, nullptr, &unk) != CO_E_NOTINITIALIZED;
        AfxOleTerm();
    }).join();
    std::thread([&] {
        ASSERT_EQ(S_OK, CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        refused = !AfxOleInit();
        CoUninitialize();
    }).join();
    EXPECT_TRUE(started);
    EXPECT_TRUE(again);
    EXPECT_TRUE(activated);
    EXPECT_TRUE(refused);
}
