// Late-bound calls through ITypeInfo::Invoke and the generated glue.
#include "counter.h"
#include "shapes.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the client wrappers throw here (the client library is not linked).
struct IssuedError {
    HRESULT hr;
    // Stored as a plain pointer with no reference taken here; the test only compares it with the
    // object it called.
    IUnknown* source;
    IID iid;
};
// Stands outside the unnamed namespace so that the generated wrappers can link to it. Throwing
// turns a failing HRESULT into something a test can catch, with the code, object and interface it
// was reported for.
void _com_issue_errorex(HRESULT hr, IUnknown* source, REFIID iid) { throw IssuedError{hr, source, iid}; }

namespace {

// Takes the length from the BSTR itself, not from a terminator, so embedded nulls survive. A null
// BSTR reads as an empty string.
std::u16string str(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Loaded once for the suite and released at its end. It must be set before a Point or ShapeObj is
// built, because their constructors fetch type information through it.
ITypeLib* g_lib = nullptr;

// The reference it returns belongs to the caller; Point and ShapeObj keep it in ti_ and release it
// in their destructors.
ITypeInfo* type_info(REFIID iid) {
    ITypeInfo* ti = nullptr;
    EXPECT_EQ(S_OK, g_lib->GetTypeInfoOfGuid(iid, &ti));
    return ti;
}

// Counts live test objects, so a test sees that nothing leaked a reference.
int g_live = 0;

// Holds the reference count for the test objects that are created with new. The count starts at 1,
// so whoever creates the object owns that first reference and must release it or hand it on. The
// destructor is virtual and lowers g_live, which lets TearDown check that each object was really
// destroyed.
template <class Self>
struct Counted {
    ULONG refs = 1;
    Counted() { ++g_live; }
    virtual ~Counted() { --g_live; }
};

// A small dispatch object around one number. It passes name lookup and Invoke on to the type
// information, which in turn calls get_X or put_X on this same object.
class Point : public IPoint, public Counted<Point> {
public:
    explicit Point(LONG x) : x_(x), ti_(type_info(IID_IPoint)) {}
    ~Point() override { ti_->Release(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IPoint) {
            *ppv = static_cast<IPoint*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        // The new count is copied to a local first, because refs is gone once the object has
        // deleted itself.
        ULONG n = --refs;
        if (!n) delete this;
        return n;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        ti_->AddRef();
        *pp = ti_;
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
        return ti_->GetIDsOfNames(names, n, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* e, UINT* a) override {
        // The type information calls through the vtable of the interface it describes, so it must
        // be given the IPoint pointer and not the address of some other base.
        return ti_->Invoke(static_cast<IPoint*>(this), id, flags, dp, r, e, a);
    }
    STDMETHODIMP get_X(LONG* v) override {
        *v = x_;
        return S_OK;
    }
    STDMETHODIMP put_X(LONG v) override {
        x_ = v;
        return S_OK;
    }

private:
    LONG x_;
    ITypeInfo* ti_;
};

// An object that answers IUnknown only.
class Plain : public IUnknown, public Counted<Plain> {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown) {
            *ppv = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs;
        if (!n) delete this;
        return n;
    }
};

// Hands out a fixed list of numbers as VT_I4 variants, with pos_ as the place of the next item.
// ShapeObj returns one from get__NewEnum.
class Enumerator : public IEnumVARIANT, public Counted<Enumerator> {
public:
    explicit Enumerator(std::vector<LONG> items) : items_(std::move(items)) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IEnumVARIANT) {
            *ppv = static_cast<IEnumVARIANT*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs;
        if (!n) delete this;
        return n;
    }
    // Fills at most n slots and reports the number filled through got, which may be null. Asking
    // for 4 of 3 items sets got to 3 and returns S_FALSE, leaving the fourth slot untouched.
    STDMETHODIMP Next(ULONG n, VARIANT* out, ULONG* got) override {
        ULONG k = 0;
        for (; k < n && pos_ < items_.size(); ++k, ++pos_) {
            VariantInit(&out[k]);
            out[k].vt = VT_I4;
            out[k].lVal = items_[pos_];
        }
        if (got) *got = k;
        return k == n ? S_OK : S_FALSE;
    }
    STDMETHODIMP Skip(ULONG n) override {
        // This can move pos_ past the end. Next compares with less-than, so it then yields nothing
        // until Reset.
        pos_ += n;
        return pos_ <= items_.size() ? S_OK : S_FALSE;
    }
    STDMETHODIMP Reset() override {
        pos_ = 0;
        return S_OK;
    }
    STDMETHODIMP Clone(IEnumVARIANT**) override { return E_NOTIMPL; }

private:
    std::vector<LONG> items_;
    size_t pos_ = 0;
};

// The object most tests call. Its members have simple, predictable results, so that a test can
// tell from the answer which arguments arrived and in what form. It holds one reference to its
// type information and, when set, one to its owner.
class ShapeObj : public IShape2, public ISupportErrorInfo, public Counted<ShapeObj> {
public:
    ShapeObj() : ti_(type_info(IID_IShape2)) {}
    ~ShapeObj() override {
        if (owner_) owner_->Release();
        ti_->Release();
    }

    // A test switches this off to get a member's own failure code back from Invoke instead of
    // DISP_E_EXCEPTION.
    bool supports_error_info = true;
    HRESULT attached_null = S_OK;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IShape || riid == IID_IShape2) {
            *ppv = static_cast<IShape2*>(this);
        } else if (riid == IID_ISupportErrorInfo) {
            *ppv = static_cast<ISupportErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --refs;
        if (!n) delete this;
        return n;
    }
    STDMETHODIMP InterfaceSupportsErrorInfo(REFIID riid) override {
        return supports_error_info && (riid == IID_IShape || riid == IID_IShape2) ? S_OK : S_FALSE;
    }
    STDMETHODIMP GetTypeInfoCount(UINT* n) override {
        *n = 1;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** pp) override {
        ti_->AddRef();
        *pp = ti_;
        return S_OK;
    }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR* names, UINT n, LCID, DISPID* ids) override {
        return ti_->GetIDsOfNames(names, n, ids);
    }
    STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* dp, VARIANT* r, EXCEPINFO* e, UINT* a) override {
        return ti_->Invoke(static_cast<IShape2*>(this), id, flags, dp, r, e, a);
    }

    STDMETHODIMP get_Name(BSTR* v) override {
        *v = SysAllocString(u"square");
        return S_OK;
    }
    STDMETHODIMP get_Corner(LONG index, SHORT axis, LONG* v) override {
        *v = index * 10 + axis;
        return S_OK;
    }
    // Makes an argument visible as text: a dash for one marked as not found, a question mark for
    // one that cannot become a string, and otherwise its string form.
    static std::u16string describe(const VARIANT& v) {
        if (v.vt == VT_ERROR && v.scode == DISP_E_PARAMNOTFOUND) return u"-";
        VARIANT t;
        VariantInit(&t);
        if (FAILED(VariantChangeType(&t, &v, 0, VT_BSTR))) return u"?";
        std::u16string s = str(t.bstrVal);
        // The converted copy owns its own string, so it is freed here; the argument itself stays
        // with the caller.
        VariantClear(&t);
        return s;
    }
    // Joins the three arguments with bars, so a call with 5, a missing dy and the label x gives
    // "5|-|x".
    STDMETHODIMP Move(LONG dx, VARIANT dy, VARIANT label, BSTR* v) override {
        std::u16string s = core::to_utf16(std::to_string(dx)) + u"|" + describe(dy) + u"|" + describe(label);
        *v = SysAllocString(s.c_str());
        return S_OK;
    }
    STDMETHODIMP Attach(IPoint* point, VARIANT_BOOL* v) override {
        // Lets a test see that an empty object argument reached the member as a null pointer.
        if (!point) return E_POINTER;
        LONG x = 0;
        point->get_X(&x);
        *v = x > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    STDMETHODIMP Split(BSTR text, BSTR* head, LONG* count) override {
        std::u16string t = str(text);
        // Without a comma, find returns npos and substr then takes the whole text.
        size_t comma = t.find(u',');
        *head = SysAllocString(t.substr(0, comma).c_str());
        *count += 1;
        return S_OK;
    }
    STDMETHODIMP get_Owner(IDispatch** v) override {
        *v = owner_;
        if (owner_) owner_->AddRef();
        return S_OK;
    }
    STDMETHODIMP putref_Owner(IDispatch* owner) override {
        // The new owner is referenced before the old one is released. If both are the same object
        // and this is its last reference, the other order would destroy it before it is stored.
        if (owner) owner->AddRef();
        if (owner_) owner_->Release();
        owner_ = owner;
        return S_OK;
    }
    // Leaves an error object with the description on the calling thread and then returns the given
    // code, so a test chooses both what Invoke sees and what it can report.
    STDMETHODIMP Fail(LONG code, BSTR description) override {
        ICreateErrorInfo* cei = nullptr;
        if (SUCCEEDED(CreateErrorInfo(&cei))) {
            cei->SetDescription(description);
            cei->SetSource(const_cast<LPOLESTR>(u"Shapes.Shape"));
            IErrorInfo* ei = nullptr;
            cei->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&ei));
            // SetErrorInfo takes its own reference, so both local ones are released afterwards.
            SetErrorInfo(0, ei);
            ei->Release();
            cei->Release();
        }
        return static_cast<HRESULT>(code);
    }
    STDMETHODIMP get_Count(LONG* v) override {
        *v = 3;
        return S_OK;
    }
    STDMETHODIMP get__NewEnum(IUnknown** v) override {
        *v = new Enumerator({7, 8, 9});
        return S_OK;
    }
    // Adds up an array of variants, converting each element to a double. Elements 1, "2.5" and 3
    // give 6.5; one that cannot be converted ends the sum with a type mismatch and leaves the
    // result unset.
    STDMETHODIMP Sum(SAFEARRAY* values, DOUBLE* v) override {
        if (!values) return E_INVALIDARG;
        // These starting bounds describe an empty range, so the loop does not run if the bounds
        // cannot be read.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(values, 1, &lo);
        SafeArrayGetUBound(values, 1, &hi);
        double total = 0;
        for (LONG i = lo; i <= hi; ++i) {
            VARIANT e, d;
            VariantInit(&e);
            VariantInit(&d);
            // Fetching an element makes a copy that may own a string, so it is cleared on both
            // ways out of the loop body. The converted value is a plain double and needs no
            // clearing.
            SafeArrayGetElement(values, &i, &e);
            if (FAILED(VariantChangeType(&d, &e, 0, VT_R8))) {
                VariantClear(&e);
                return DISP_E_TYPEMISMATCH;
            }
            total += d.dblVal;
            VariantClear(&e);
        }
        *v = total;
        return S_OK;
    }
    // Returns the old factor through previous and stores the new one. A first call with 2 gives
    // back 1.0 and a new Point whose x is 2, with its one reference passed to the caller.
    STDMETHODIMP Scale(DOUBLE factor, VARIANT* previous, IPoint** origin) override {
        // Frees what the variant held before it is overwritten, so the caller must pass an
        // initialised one.
        VariantClear(previous);
        previous->vt = VT_R8;
        previous->dblVal = scale_;
        scale_ = factor;
        *origin = new Point(static_cast<LONG>(factor));
        return S_OK;
    }

private:
    ITypeInfo* ti_;
    IDispatch* owner_ = nullptr;
    double scale_ = 1.0;
};

// Variants for the argument lists of the tests.
VARIANT v_long(LONG v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I4;
    r.lVal = v;
    return r;
}
VARIANT v_short(SHORT v) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_I2;
    r.iVal = v;
    return r;
}
VARIANT v_str(const char16_t* s) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_BSTR;
    r.bstrVal = SysAllocString(s);
    return r;
}
// An omitted optional argument has this form; describe turns it into a dash.
VARIANT vMissing() {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_ERROR;
    r.scode = DISP_E_PARAMNOTFOUND;
    return r;
}
// Takes over a reference from the caller without adding one, as v_unk does. The Call that receives
// the variant releases it, so a test that wants to keep the object must call AddRef first.
VARIANT v_disp(IDispatch* d) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_DISPATCH;
    r.pdispVal = d;
    return r;
}
VARIANT v_unk(IUnknown* d) {
    VARIANT r;
    VariantInit(&r);
    r.vt = VT_UNKNOWN;
    r.punkVal = d;
    return r;
}

// One late-bound call: arguments in declared order (reversed here, as the
// caller of Invoke passes them), owned by the call and cleared afterwards.
struct Call {
    std::vector<VARIANT> args;
    std::vector<DISPID> named;
    VARIANT result;
    EXCEPINFO excep{};
    // Starts at a value no test expects, so an index of 0 found later was written by the call and
    // is not left over.
    UINT arg_err = 12345;
    HRESULT hr = S_OK;

    Call() { VariantInit(&result); }
    ~Call() {
        // Copying a VARIANT copies only its pointers, so the list assigned to args becomes the
        // owner. The tables of cases in the tests must therefore not clear their variants as well.
        for (auto& a : args) VariantClear(&a);
        VariantClear(&result);
        SysFreeString(excep.bstrSource);
        SysFreeString(excep.bstrDescription);
        SysFreeString(excep.bstrHelpFile);
    }

    // Keeps the status in hr as well as returning it. With with_excep false, Invoke gets a null
    // EXCEPINFO, which changes how a member's failure is reported.
    HRESULT run(IDispatch* d, DISPID id, WORD flags, bool with_excep = true) {
        // These are shallow copies for the length of the call, and args stays the owner. Reversing
        // also puts the last declared argument first, where the first entry of named applies to
        // it.
        std::vector<VARIANT> rev(args.rbegin(), args.rend());
        DISPPARAMS dp{rev.empty() ? nullptr : rev.data(), named.empty() ? nullptr : named.data(),
                      static_cast<UINT>(rev.size()), static_cast<UINT>(named.size())};
        hr = d->Invoke(id, GUID_NULL, 0, flags, &dp, &result, with_excep ? &excep : nullptr, &arg_err);
        return hr;
    }
};

class DispatchTest : public ::testing::Test {
protected:
    // The empty prefixed literal joins with SHAPES_TLB and makes the whole path a char16_t string,
    // so the macro must be a string literal.
    static void SetUpTestSuite() { ASSERT_EQ(S_OK, LoadTypeLib(u"" SHAPES_TLB, &g_lib)); }
    static void TearDownTestSuite() {
        if (g_lib) g_lib->Release();
        g_lib = nullptr;
    }
    void SetUp() override {
        // Reset before the shape is created, so that a leak in one test is not counted against the
        // next.
        g_live = 0;
        shape = new ShapeObj;
    }
    void TearDown() override {
        // Release must reach 0 here, so a test has to give back each reference it took on the
        // shape before it ends. The live count then shows whether the other objects are gone too.
        EXPECT_EQ(0u, shape->Release());
        EXPECT_EQ(0, g_live) << "a test object was leaked or over-released";
    }

    DISPID id(const char16_t* name) {
        LPOLESTR n = const_cast<LPOLESTR>(name);
        // Starts at a value that is no expected id, so a lookup that writes nothing does not pass
        // for a match.
        DISPID d = 999;
        EXPECT_EQ(S_OK, shape->GetIDsOfNames(GUID_NULL, &n, 1, 0, &d)) << core::to_utf8(name);
        return d;
    }

    ShapeObj* shape = nullptr;
};

TEST_F(DispatchTest, NamesAreFoundInAnyCaseIncludingInheritedAndParameterNames) {
    EXPECT_EQ(1, id(u"corner"));
    EXPECT_EQ(1, id(u"CORNER"));
    EXPECT_EQ(DISPID_NEWENUM, id(u"_newenum"));
    EXPECT_EQ(DISPID_VALUE, id(u"name"));
    EXPECT_EQ(20, id(u"scale"));  // own member of IShape2
    EXPECT_EQ(2, id(u"MOVE"));    // inherited from IShape

    // The first name is the member and the rest are its parameters, numbered from 0. LABEL is the
    // third parameter of Move and so gets 2, which happens to equal the id of Move. One unknown
    // name fails the lookup, but the others are still filled in.
    LPOLESTR names[3] = {const_cast<LPOLESTR>(u"move"), const_cast<LPOLESTR>(u"LABEL"), const_cast<LPOLESTR>(u"nope")};
    DISPID ids[3];
    EXPECT_EQ(DISP_E_UNKNOWNNAME, shape->GetIDsOfNames(GUID_NULL, names, 3, 0, ids));
    EXPECT_EQ(2, ids[0]);
    EXPECT_EQ(2, ids[1]);
    EXPECT_EQ(DISPID_UNKNOWN, ids[2]);

    LPOLESTR unknown = const_cast<LPOLESTR>(u"Resize");
    DISPID d = 0;
    EXPECT_EQ(DISP_E_UNKNOWNNAME, shape->GetIDsOfNames(GUID_NULL, &unknown, 1, 0, &d));
    EXPECT_EQ(DISPID_UNKNOWN, d);
}

TEST_F(DispatchTest, PropertyGetWithArgumentsCoercesEachArgument) {
    struct Case {
        const char* what;
        VARIANT index, axis;
        WORD flags;
        LONG want;
    };
    LONG byrefIndex = 4;
    VARIANT byref;
    VariantInit(&byref);
    byref.vt = VT_BYREF | VT_I4;
    byref.plVal = &byrefIndex;
    // Each wanted value is index times 10 plus axis after conversion: the text "12" with axis 0
    // gives 120, and the referenced 4 with axis 1 gives 41.
    Case cases[] = {
        {"exact types", v_long(2), v_short(1), DISPATCH_PROPERTYGET, 21},
        {"I2 for long, I4 for short", v_short(3), v_long(2), DISPATCH_PROPERTYGET, 32},
        {"BSTR \"12\" for long", v_str(u"12"), v_short(0), DISPATCH_PROPERTYGET, 120},
        {"method or get", v_long(1), v_str(u"5"), DISPATCH_METHOD | DISPATCH_PROPERTYGET, 15},
        {"byref in argument", byref, v_short(1), DISPATCH_PROPERTYGET, 41},
    };
    for (auto& c : cases) {
        Call call;
        call.args = {c.index, c.axis};
        ASSERT_EQ(S_OK, call.run(shape, 1, c.flags)) << c.what;
        EXPECT_EQ(VT_I4, call.result.vt) << c.what;
        EXPECT_EQ(c.want, call.result.lVal) << c.what;
        if (call.args[0].vt & VT_BYREF) call.args[0].vt = VT_EMPTY;  // not ours to clear
    }
}

TEST_F(DispatchTest, ArgumentThatCannotBeCoercedNamesItsPositionInRgvarg) {
    struct Case {
        const char* what;
        VARIANT index, axis;
        UINT arg_err;  // index in rgvarg, which holds the arguments in reverse order
    };
    // With two arguments, the first declared one sits at index 1 of the reversed array and the
    // second at index 0.
    Case cases[] = {
        {"text for the first", v_str(u"abc"), v_short(1), 1},
        {"text for the second", v_long(1), v_str(u"x"), 0},
        {"object for a number", v_long(1), v_unk(new Plain), 0},
    };
    for (auto& c : cases) {
        Call call;
        call.args = {c.index, c.axis};
        EXPECT_EQ(DISP_E_TYPEMISMATCH, call.run(shape, 1, DISPATCH_PROPERTYGET)) << c.what;
        EXPECT_EQ(c.arg_err, call.arg_err) << c.what;
        EXPECT_EQ(VT_EMPTY, call.result.vt) << c.what;
    }
}

TEST_F(DispatchTest, OmittedOptionalArgumentsArriveAsParamNotFound) {
    struct Case {
        const char* what;
        std::vector<VARIANT> args;
        const char16_t* want;
    };
    // The first parameter is a number, so the text "6" is converted for it. The other two are
    // variants and arrive with the type they were given.
    Case cases[] = {
        {"both omitted", {v_long(5)}, u"5|-|-"},
        {"one given", {v_long(5), v_long(7)}, u"5|7|-"},
        {"first passed as missing", {v_long(5), vMissing(), v_str(u"x")}, u"5|-|x"},
        {"all given", {v_str(u"6"), v_short(2), v_str(u"y")}, u"6|2|y"},
    };
    for (auto& c : cases) {
        Call call;
        call.args = c.args;
        ASSERT_EQ(S_OK, call.run(shape, 2, DISPATCH_METHOD)) << c.what;
        ASSERT_EQ(VT_BSTR, call.result.vt) << c.what;
        EXPECT_EQ(std::u16string(c.want), str(call.result.bstrVal)) << c.what;
    }
}

TEST_F(DispatchTest, WrongArgumentCountOrKindIsRefused) {
    struct Case {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        HRESULT want;
    };
    // Ids 1, 2, 5 and 6 are Corner, Move, Owner and Fail. Move needs one argument and accepts two
    // more, so none is too few and four are too many.
    Case cases[] = {
        {"required argument missing", 2, DISPATCH_METHOD, {}, DISP_E_BADPARAMCOUNT},
        {"too many arguments", 2, DISPATCH_METHOD, {v_long(1), v_long(2), v_long(3), v_long(4)}, DISP_E_BADPARAMCOUNT},
        {"get with one of two arguments", 1, DISPATCH_PROPERTYGET, {v_long(1)}, DISP_E_BADPARAMCOUNT},
        {"required argument passed as missing", 2, DISPATCH_METHOD, {vMissing()}, DISP_E_PARAMNOTOPTIONAL},
        {"method call of a property", 7, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
        {"put of a read-only property", 7, DISPATCH_PROPERTYPUT, {v_long(1)}, DISP_E_MEMBERNOTFOUND},
        {"get of a method", 6, DISPATCH_PROPERTYGET, {v_long(1), v_str(u"x")}, DISP_E_MEMBERNOTFOUND},
        {"put where only putref exists", 5, DISPATCH_PROPERTYPUT, {v_long(1)}, DISP_E_MEMBERNOTFOUND},
        {"unknown dispid", 77, DISPATCH_METHOD, {}, DISP_E_MEMBERNOTFOUND},
    };
    for (auto& c : cases) {
        Call call;
        call.args = c.args;
        EXPECT_EQ(c.want, call.run(shape, c.id, c.flags)) << c.what;
    }
}

TEST_F(DispatchTest, ByrefOutAndInOutArgumentsAreWrittenBack) {
    // Exact BYREF types: the member writes through the caller's pointers.
    BSTR head = SysAllocString(u"old");  // an out value is freed before the call
    LONG count = 41;
    {
        // The inner scope ends the call before head and count are checked, so the values read
        // below are the ones left in the caller's variables.
        Call call;
        VARIANT h, n;
        VariantInit(&h);
        VariantInit(&n);
        h.vt = VT_BYREF | VT_BSTR;
        h.pbstrVal = &head;
        n.vt = VT_BYREF | VT_I4;
        n.plVal = &count;
        call.args = {v_str(u"ab,cd"), h, n};
        ASSERT_EQ(S_OK, call.run(shape, 4, DISPATCH_METHOD));
        // These two variants only point at locals of the test, so they are emptied before the
        // destructor clears the argument list.
        call.args[1].vt = call.args[2].vt = VT_EMPTY;
    }
    EXPECT_EQ(u"ab", str(head));
    EXPECT_EQ(42, count);
    SysFreeString(head);

    // BYREF variants: converted in, written back with the parameter's type.
    VARIANT hv, nv;
    VariantInit(&hv);
    // Text on purpose: it is converted to 9 for the in-out count, raised to 10 by Split and
    // written back as a VT_I4. After that only hv still owns a string.
    nv = v_str(u"9");
    {
        Call call;
        VARIANT h, n;
        VariantInit(&h);
        VariantInit(&n);
        h.vt = n.vt = VT_BYREF | VT_VARIANT;
        h.pvarVal = &hv;
        n.pvarVal = &nv;
        call.args = {v_str(u"x,y"), h, n};
        ASSERT_EQ(S_OK, call.run(shape, 4, DISPATCH_METHOD));
        call.args[1].vt = call.args[2].vt = VT_EMPTY;
    }
    ASSERT_EQ(VT_BSTR, hv.vt);
    EXPECT_EQ(u"x", str(hv.bstrVal));
    ASSERT_EQ(VT_I4, nv.vt);
    EXPECT_EQ(10, nv.lVal);
    VariantClear(&hv);

    // An out argument that is not a reference of that type.
    SHORT wrong = 0;
    Call call;
    VARIANT h;
    VariantInit(&h);
    h.vt = VT_BYREF | VT_I2;
    h.piVal = &wrong;
    call.args = {v_str(u"a"), h, v_long(1)};
    EXPECT_EQ(DISP_E_TYPEMISMATCH, call.run(shape, 4, DISPATCH_METHOD));
    // The middle one of three arguments keeps index 1 in the reversed array.
    EXPECT_EQ(1u, call.arg_err);
    call.args[1].vt = VT_EMPTY;
}

TEST_F(DispatchTest, ObjectArgumentsMustAnswerTheDeclaredInterface) {
    auto* point = new Point(3);
    {
        Call call;
        // The test keeps the first reference and gives this second one to the Call, which releases
        // it at the end of the block.
        point->AddRef();
        call.args = {v_disp(point)};
        ASSERT_EQ(S_OK, call.run(shape, 3, DISPATCH_METHOD));
        EXPECT_EQ(VT_BOOL, call.result.vt);
        EXPECT_EQ(VARIANT_TRUE, call.result.boolVal);
    }
    {
        Call call;
        call.args = {v_unk(new Plain)};
        EXPECT_EQ(DISP_E_TYPEMISMATCH, call.run(shape, 3, DISPATCH_METHOD));
        EXPECT_EQ(0u, call.arg_err);
    }
    {
        // Nothing: the member gets a null pointer and answers E_POINTER.
        Call call;
        call.args = {v_disp(nullptr)};
        // With support off, the member's E_POINTER itself is returned.
        shape->supports_error_info = false;
        EXPECT_EQ(E_POINTER, call.run(shape, 3, DISPATCH_METHOD));
    }
    // Only the test's own reference may be left; a higher count would mean that the call kept one
    // it took on the argument.
    EXPECT_EQ(1u, point->refs);
    point->Release();
}

TEST_F(DispatchTest, PutrefTakesTheNamedPropertyPutArgument) {
    auto* point = new Point(1);
    {
        Call call;
        point->AddRef();
        call.args = {v_disp(point)};
        // A property put passes the new value as a named argument with this special id, not as a
        // positional one.
        call.named = {DISPID_PROPERTYPUT};
        ASSERT_EQ(S_OK, call.run(shape, 5, DISPATCH_PROPERTYPUTREF));
        EXPECT_EQ(VT_EMPTY, call.result.vt);
    }
    {
        Call call;
        ASSERT_EQ(S_OK, call.run(shape, 5, DISPATCH_PROPERTYGET));
        ASSERT_EQ(VT_DISPATCH, call.result.vt);
        EXPECT_EQ(static_cast<IDispatch*>(point), call.result.pdispVal);
    }
    {
        // A named argument that names no parameter.
        Call call;
        call.args = {v_long(1), v_str(u"x")};
        // The name applies to the first entry of the reversed array, here the text. Fail has
        // parameters 0 and 1, so 7 matches neither.
        call.named = {7};
        EXPECT_EQ(DISP_E_PARAMNOTFOUND, call.run(shape, 6, DISPATCH_METHOD));
    }
    // Drops the shape's reference to its owner, so that the Release below is the one that destroys
    // the point.
    shape->putref_Owner(nullptr);
    point->Release();
}

TEST_F(DispatchTest, FailureWithErrorInfoFillsExcepinfo) {
    // The high bit is set, so the code counts as a failure. It travels as a negative LONG and
    // comes back with the same bits.
    const HRESULT code = static_cast<HRESULT>(0x80040201u);
    {
        Call call;
        call.args = {v_long(code), v_str(u"It broke")};
        EXPECT_EQ(DISP_E_EXCEPTION, call.run(shape, 6, DISPATCH_METHOD));
        EXPECT_EQ(code, call.excep.scode);
        EXPECT_EQ(u"It broke", str(call.excep.bstrDescription));
        EXPECT_EQ(u"Shapes.Shape", str(call.excep.bstrSource));
        IErrorInfo* left = nullptr;
        // S_FALSE means that no error object is waiting on this thread.
        EXPECT_EQ(S_FALSE, GetErrorInfo(0, &left)) << "the error info was taken into EXCEPINFO";
    }
    {
        // Without EXCEPINFO: the member's code, the error info left for the caller.
        Call call;
        call.args = {v_long(code), v_str(u"No room")};
        EXPECT_EQ(code, call.run(shape, 6, DISPATCH_METHOD, false));
        IErrorInfo* left = nullptr;
        // GetErrorInfo hands over the object and its reference, so left must be released and the
        // thread is clean for the next block.
        ASSERT_EQ(S_OK, GetErrorInfo(0, &left));
        BSTR d = nullptr;
        left->GetDescription(&d);
        EXPECT_EQ(u"No room", str(d));
        SysFreeString(d);
        left->Release();
    }
    {
        // Without error-info support for the interface the member's code comes back.
        shape->supports_error_info = false;
        Call call;
        call.args = {v_long(code), v_str(u"It broke")};
        EXPECT_EQ(code, call.run(shape, 6, DISPATCH_METHOD));
        EXPECT_EQ(nullptr, call.excep.bstrDescription);
        // Nobody fetched the error object that Fail left on the thread, so it is removed here and
        // cannot turn up in a later test.
        SetErrorInfo(0, nullptr);
    }
}

TEST_F(DispatchTest, ResultsOfEveryKindReachTheCaller) {
    {
        Call call;
        ASSERT_EQ(S_OK, call.run(shape, DISPID_NEWENUM, DISPATCH_PROPERTYGET));
        ASSERT_EQ(VT_UNKNOWN, call.result.vt);
        IEnumVARIANT* e = nullptr;
        ASSERT_EQ(S_OK, call.result.punkVal->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&e)));
        VARIANT items[4];
        ULONG got = 0;
        // One more than the three items is asked for, which gives S_FALSE and a count of 3. The
        // items are plain numbers and need no clearing.
        EXPECT_EQ(S_FALSE, e->Next(4, items, &got));
        EXPECT_EQ(3u, got);
        EXPECT_EQ(7, items[0].lVal);
        e->Release();
    }
    {
        // A VARIANT array argument and a double result.
        SAFEARRAY* sa = SafeArrayCreateVector(VT_VARIANT, 0, 3);
        VARIANT elems[3] = {v_long(1), v_str(u"2.5"), v_short(3)};
        for (LONG i = 0; i < 3; ++i) {
            // The array stores its own copy of each element, so the originals are cleared at once.
            // The array itself then belongs to the argument list and is freed with it.
            SafeArrayPutElement(sa, &i, &elems[i]);
            VariantClear(&elems[i]);
        }
        Call call;
        VARIANT a;
        VariantInit(&a);
        a.vt = VT_ARRAY | VT_VARIANT;
        a.parray = sa;
        call.args = {a};
        ASSERT_EQ(S_OK, call.run(shape, 8, DISPATCH_METHOD));
        ASSERT_EQ(VT_R8, call.result.vt);
        EXPECT_DOUBLE_EQ(6.5, call.result.dblVal);

        Call not_array;
        not_array.args = {v_long(1)};
        EXPECT_EQ(DISP_E_TYPEMISMATCH, not_array.run(shape, 8, DISPATCH_METHOD));
    }
    {
        // A member of the derived interface: out VARIANT and an interface result.
        VARIANT prev;
        VariantInit(&prev);
        Call call;
        VARIANT p;
        VariantInit(&p);
        p.vt = VT_BYREF | VT_VARIANT;
        p.pvarVal = &prev;
        // The text "2" is converted to the factor 2.0. The variable prev then receives the
        // starting factor 1.0, and the returned point has x equal to 2.
        call.args = {v_str(u"2"), p};
        ASSERT_EQ(S_OK, call.run(shape, 20, DISPATCH_METHOD));
        call.args[1].vt = VT_EMPTY;
        ASSERT_EQ(VT_R8, prev.vt);
        EXPECT_DOUBLE_EQ(1.0, prev.dblVal);
        ASSERT_EQ(VT_DISPATCH, call.result.vt);
        IPoint* origin = nullptr;
        // QueryInterface adds a reference of its own, which is released below; the one in the
        // result is released by the Call.
        ASSERT_EQ(S_OK, call.result.pdispVal->QueryInterface(IID_IPoint, reinterpret_cast<void**>(&origin)));
        LONG x = 0;
        origin->get_X(&x);
        EXPECT_EQ(2, x);
        origin->Release();
    }
    {
        // No result wanted: the retval is freed, not leaked.
        DISPPARAMS dp{nullptr, nullptr, 0, 0};
        EXPECT_EQ(S_OK, shape->Invoke(DISPID_VALUE, GUID_NULL, 0, DISPATCH_PROPERTYGET, &dp, nullptr, nullptr, nullptr));
        // Scale needs a factor, so an empty argument list is refused even when the caller passes
        // no place for a result or error details.
        EXPECT_EQ(DISP_E_BADPARAMCOUNT, shape->Invoke(20, GUID_NULL, 0, DISPATCH_METHOD, &dp, nullptr, nullptr, nullptr));
    }
}

TEST_F(DispatchTest, EarlyAndLateBoundCallsReachTheSameObject) {
    IShape* early = nullptr;
    ASSERT_EQ(S_OK, shape->QueryInterface(__uuidof(IShape), reinterpret_cast<void**>(&early)));
    LONG via_vtable = 0;
    // Both routes should give 6 times 10 plus 2, that is 62.
    EXPECT_EQ(S_OK, early->get_Corner(6, 2, &via_vtable));
    Call call;
    call.args = {v_long(6), v_long(2)};
    ASSERT_EQ(S_OK, call.run(early, 1, DISPATCH_PROPERTYGET));
    EXPECT_EQ(via_vtable, call.result.lVal);
    early->Release();
}

// Lives on the test's stack, so AddRef and Release return fixed numbers and never delete it. The
// dispatch methods answer E_NOTIMPL, since the wrappers tested here reach the property and method
// functions directly.
class Counter : public ICounter {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        *ppv = riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ICounter ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    STDMETHODIMP get_Value(LONG* v) override {
        *v = value_;
        return S_OK;
    }
    STDMETHODIMP put_Value(LONG v) override {
        // Refused before the value is stored, so a failed put leaves the counter as it was.
        if (v < 0) return E_INVALIDARG;
        value_ = v;
        return S_OK;
    }
    STDMETHODIMP Add(LONG step, LONG* v) override {
        // Checked before the addition is stored: at 0 a step of -1 fails and the value stays 0,
        // while 5 plus 3 stores and returns 8.
        if (value_ + step < 0) return DISP_E_OVERFLOW;
        *v = value_ += step;
        return S_OK;
    }
    STDMETHODIMP Reset() override {
        if (value_ == 0) return S_FALSE;  // success codes do not throw
        value_ = 0;
        return S_OK;
    }
    STDMETHODIMP get_Positive(VARIANT_BOOL* v) override {
        *v = value_ > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

private:
    LONG value_ = 0;
};

TEST(ClientWrappers, AnswerResultsAndThrowOnFailure) {
    Counter counter;
    ICounter* c = &counter;
    c->PutValue(5);
    EXPECT_EQ(5, c->GetValue());
    EXPECT_EQ(8, c->Add_(3));
    EXPECT_EQ(VARIANT_TRUE, c->GetPositive());
    c->Reset_();
    // The first reset changes 8 to 0. This one finds 0 already and gets S_FALSE, which must pass
    // without an exception.
    c->Reset_();
    EXPECT_EQ(0, c->GetValue());

    struct Case {
        const char* what;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*call)(ICounter*);
        HRESULT want;
    };
    Case cases[] = {
        {"put", [](ICounter* p) { p->PutValue(-1); }, E_INVALIDARG},
        {"method", [](ICounter* p) { p->Add_(-1); }, DISP_E_OVERFLOW},
    };
    for (auto& k : cases) {
        try {
            k.call(c);
            // Reached only if the wrapper returned normally, so a swallowed failure is recorded as
            // a test failure.
            ADD_FAILURE() << k.what << " did not throw";
        } catch (const IssuedError& e) {
            EXPECT_EQ(k.want, e.hr) << k.what;
            EXPECT_EQ(static_cast<IUnknown*>(c), e.source) << k.what;
            EXPECT_EQ(IID_ICounter, e.iid) << k.what;
        }
    }
    // Neither failing call may have changed the value left by the resets.
    EXPECT_EQ(0, c->GetValue());
}

}  // namespace
