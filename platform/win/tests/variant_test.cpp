/*
 * Exercises clearing, copying and converting VARIANTs, watching who owns the strings, arrays and
 * interface references inside. Small makers build tagged values, and same compares two of them by
 * tag and content. Conversions run from a table whose rows create their values on demand, while
 * separate tests cover references, in-place calls and objects. Ownership is checked through the
 * reference count of a CountingObject and by comparing string and array pointers. Strings and
 * arrays held by value must be cleared by the test, whereas variants marked VT_BYREF merely borrow
 * their target.
 */
#include "win/oleauto.h"

#include "counting_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using win_test::CountingObject;

namespace {

// Sets the tag but no value. For a type that owns something, the caller has to fill the matching
// union member before the variant is cleared or copied.
VARIANT make(VARTYPE vt) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    return v;
}
VARIANT i4(LONG x) { VARIANT v = make(VT_I4); v.lVal = x; return v; }
VARIANT i2(SHORT x) { VARIANT v = make(VT_I2); v.iVal = x; return v; }
VARIANT ui1(BYTE x) { VARIANT v = make(VT_UI1); v.bVal = x; return v; }
VARIANT ui2(USHORT x) { VARIANT v = make(VT_UI2); v.uiVal = x; return v; }
VARIANT ui4(ULONG x) { VARIANT v = make(VT_UI4); v.ulVal = x; return v; }
VARIANT i8(LONGLONG x) { VARIANT v = make(VT_I8); v.llVal = x; return v; }
VARIANT r8(double x) { VARIANT v = make(VT_R8); v.dblVal = x; return v; }
// VARIANT_TRUE is -1 in a 16-bit field, not 1, which explains the -1 that the table expects when a
// true value becomes a number or plain text.
VARIANT boolean(bool x) { VARIANT v = make(VT_BOOL); v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT err(SCODE x) { VARIANT v = make(VT_ERROR); v.scode = x; return v; }
// Allocates a string that the variant then owns, so a result of this maker needs VariantClear,
// unlike those of the numeric makers.
VARIANT str(const char16_t* s) { VARIANT v = make(VT_BSTR); v.bstrVal = SysAllocString(s); return v; }

// Reads the string member without looking at the tag, so it may be called only on a variant known
// to be VT_BSTR.
std::u16string text(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

// Equality of two by-value variants of the simple types.
::testing::AssertionResult same(const VARIANT& a, const VARIANT& b) {
    // The tags have to agree first, because the union member to read depends on them.
    if (a.vt != b.vt) return ::testing::AssertionFailure() << "vt " << a.vt << " != " << b.vt;
    bool eq = true;
    switch (a.vt) {
        case VT_EMPTY: case VT_NULL: break;
        // Types of equal width share a comparison: the signed member reads the same 16 bits for
        // all three, and equal bits mean equal values.
        case VT_I2: case VT_BOOL: case VT_UI2: eq = a.iVal == b.iVal; break;
        case VT_UI1: eq = a.bVal == b.bVal; break;
        case VT_I4: case VT_UI4: case VT_ERROR: eq = a.lVal == b.lVal; break;
        case VT_I8: eq = a.llVal == b.llVal; break;
        case VT_R8: eq = a.dblVal == b.dblVal; break;
        // A null BSTR and an allocated empty one have the same text but count as different here.
        // The row "empty to BSTR" therefore demands an allocated string, not a null pointer.
        case VT_BSTR: eq = text(a) == text(b) && (a.bstrVal != nullptr) == (b.bstrVal != nullptr); break;
        // An unlisted type fails the comparison, so a conversion to an unexpected type can't pass
        // unnoticed.
        default: return ::testing::AssertionFailure() << "cannot compare vt " << a.vt;
    }
    if (!eq) return ::testing::AssertionFailure() << "values differ (vt " << a.vt << ")";
    return ::testing::AssertionSuccess();
}

TEST(Variant, ClearReleasesWhatItOwnsAndNothingByReference) {
    CountingObject obj;
    VARIANT v = make(VT_DISPATCH);
    v.pdispVal = &obj;
    // The object starts with one reference, held by the test. This one belongs to the variant, so
    // the count must be back at 1 after the clear.
    obj.AddRef();
    ASSERT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
    EXPECT_EQ(obj.refs, 1u);

    VARIANT s = str(u"owned");
    ASSERT_EQ(VariantClear(&s), S_OK);  // the sanitizer build reports a leak otherwise
    EXPECT_EQ(s.vt, VT_EMPTY);

    BSTR kept = SysAllocString(u"kept");
    IUnknown* punk = &obj;
    // With VT_BYREF the variants hold addresses of the local variables kept and punk. Clearing
    // resets the tag but must leave the string and the reference count alone.
    VARIANT refs[2] = {make(VT_BSTR | VT_BYREF), make(VT_UNKNOWN | VT_BYREF)};
    refs[0].pbstrVal = &kept;
    refs[1].ppunkVal = &punk;
    for (VARIANT& r : refs) {
        ASSERT_EQ(VariantClear(&r), S_OK);
        EXPECT_EQ(r.vt, VT_EMPTY);
    }
    EXPECT_EQ(std::u16string(kept), u"kept");
    EXPECT_EQ(obj.refs, 1u);
    // The string still belongs to the test, so this is its one and only free.
    SysFreeString(kept);
}

TEST(Variant, ClearOfALockedArrayFreesNothing) {
    VARIANT v = make(VT_ARRAY | VT_BSTR);
    v.parray = SafeArrayCreateVector(VT_BSTR, 0, 2);
    // The vector starts at index 0, so index 1 is its second element and shows up as data[1]
    // below.
    LONG i = 1;
    BSTR x = SysAllocString(u"x");
    ASSERT_EQ(SafeArrayPutElement(v.parray, &i, x), S_OK);
    // SafeArrayPutElement stores a copy of the string, so the original has to be freed here.
    SysFreeString(x);
    ASSERT_EQ(SafeArrayLock(v.parray), S_OK);
    // The refusal must come before any element is freed. The tag stays as it was and the string in
    // the array can still be read, so a later clear can do the whole job.
    EXPECT_EQ(VariantClear(&v), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(v.vt, VT_ARRAY | VT_BSTR);
    BSTR* data = static_cast<BSTR*>(v.parray->pvData);
    EXPECT_EQ(std::u16string(data[1]), u"x");
    // With the lock gone the same clear succeeds and frees the array with its strings.
    ASSERT_EQ(SafeArrayUnlock(v.parray), S_OK);
    EXPECT_EQ(VariantClear(&v), S_OK);
    EXPECT_EQ(v.vt, VT_EMPTY);
}

TEST(Variant, CopyIsDeepForStringsAndArraysAndCountsInterfaces) {
    VARIANT src = str(u"abc");
    VARIANT dst = str(u"old");  // cleared by the copy
    ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
    // Different pointers show that the text was duplicated. Clearing the copy must then leave the
    // source readable.
    EXPECT_NE(dst.bstrVal, src.bstrVal);
    EXPECT_TRUE(same(dst, src));
    VariantClear(&dst);
    EXPECT_EQ(text(src), u"abc");

    VARIANT arr = make(VT_ARRAY | VT_I4);
    // The vector has lower bound 1 and three elements, so valid indexes are 1 to 3 and index 2 is
    // the middle one.
    arr.parray = SafeArrayCreateVector(VT_I4, 1, 3);
    LONG idx = 2, val = 7;
    SafeArrayPutElement(arr.parray, &idx, &val);
    VARIANT arr2 = make(VT_EMPTY);
    ASSERT_EQ(VariantCopy(&arr2, &arr), S_OK);
    ASSERT_NE(arr2.parray, arr.parray);
    // Writing 99 into the copy and still reading 7 from the source proves that the elements aren't
    // shared. The lower bound has to travel with the copy as well.
    val = 99;
    SafeArrayPutElement(arr2.parray, &idx, &val);
    LONG got = 0;
    SafeArrayGetElement(arr.parray, &idx, &got);
    EXPECT_EQ(got, 7);
    LONG lb = 0;
    SafeArrayGetLBound(arr2.parray, 1, &lb);
    EXPECT_EQ(lb, 1);

    CountingObject obj;
    VARIANT o = make(VT_UNKNOWN);
    o.punkVal = &obj;
    obj.AddRef();
    VARIANT o2 = make(VT_EMPTY);
    ASSERT_EQ(VariantCopy(&o2, &o), S_OK);
    // One reference belongs to the test, one to o and one to o2, since copying an interface adds a
    // reference and not an object.
    EXPECT_EQ(obj.refs, 3u);
    // Copying over a variant that holds the interface releases the old reference.
    ASSERT_EQ(VariantCopy(&o2, &arr), S_OK);
    // o2 now holds an array, so its reference is gone and the count falls from 3 to 2. Clearing o
    // below takes it to 1.
    EXPECT_EQ(obj.refs, 2u);
    for (VARIANT* p : {&src, &arr, &arr2, &o, &o2}) EXPECT_EQ(VariantClear(p), S_OK);
    EXPECT_EQ(obj.refs, 1u);
}

TEST(Variant, CopyIndDereferences) {
    LONG n = 5;
    BSTR s = SysAllocString(u"deep");
    VARIANT inner = str(u"inner");
    VARIANT byref_i4 = make(VT_I4 | VT_BYREF), byref_bstr = make(VT_BSTR | VT_BYREF),
            byref_var = make(VT_VARIANT | VT_BYREF);
    byref_i4.plVal = &n;
    byref_bstr.pbstrVal = &s;
    byref_var.pvarVal = &inner;
    VARIANT out = make(VT_EMPTY);
    // out is reused by the following calls, and each has to free what the one before left in it.
    ASSERT_EQ(VariantCopyInd(&out, &byref_i4), S_OK);
    EXPECT_TRUE(same(out, i4(5)));
    ASSERT_EQ(VariantCopyInd(&out, &byref_bstr), S_OK);
    EXPECT_EQ(out.vt, VT_BSTR);
    EXPECT_NE(out.bstrVal, s);
    EXPECT_EQ(text(out), u"deep");
    // The reference leads to a whole variant, whose own type, a string, becomes the type of the
    // result.
    ASSERT_EQ(VariantCopyInd(&out, &byref_var), S_OK);
    EXPECT_EQ(text(out), u"inner");
    EXPECT_NE(out.bstrVal, inner.bstrVal);
    // In place: the reference becomes an owned copy.
    ASSERT_EQ(VariantCopyInd(&byref_bstr, &byref_bstr), S_OK);
    // Source and destination are the same variant, which now owns a copy. The string s stays with
    // the test and is freed separately at the end.
    EXPECT_EQ(byref_bstr.vt, VT_BSTR);
    EXPECT_NE(byref_bstr.bstrVal, s);
    VariantClear(&out);
    VariantClear(&inner);
    VariantClear(&byref_bstr);
    SysFreeString(s);
}

// One row of the conversion table. The values are functions, so each row allocates its strings
// when it runs and the table itself owns nothing that would need freeing.
struct ChangeCase {
    const char* name;
    std::function<VARIANT()> src;
    USHORT flags;
    VARTYPE vt;
    HRESULT hr;
    std::function<VARIANT()> want;  // unused when hr fails
};

TEST(Variant, ChangeTypeTable) {
    auto none = [] { return make(VT_EMPTY); };
    // Range is checked on the numeric value: 255 fits UI1 and -1 doesn't. A true BOOL is the
    // exception and becomes 255. Reals round to the nearest integer and halves to the even one, so
    // 2.5 gives 2 and 3.5 gives 4. Text must be a number as a whole apart from blanks around it: "
    // -5 " passes, "12x" is a type mismatch, and a number too large for the target is an overflow.
    const std::vector<ChangeCase> cases = {
        {"empty to I4", none, 0, VT_I4, S_OK, [] { return i4(0); }},
        {"empty to BSTR", none, 0, VT_BSTR, S_OK, [] { return str(u""); }},
        {"empty to BOOL", none, 0, VT_BOOL, S_OK, [] { return boolean(false); }},
        {"empty to dispatch", none, 0, VT_DISPATCH, DISP_E_TYPEMISMATCH, none},
        {"null to I4", [] { return make(VT_NULL); }, 0, VT_I4, DISP_E_TYPEMISMATCH, none},
        {"null to BSTR", [] { return make(VT_NULL); }, 0, VT_BSTR, DISP_E_TYPEMISMATCH, none},
        {"I4 to BSTR", [] { return i4(-42); }, 0, VT_BSTR, S_OK, [] { return str(u"-42"); }},
        {"I4 to I2", [] { return i4(-7); }, 0, VT_I2, S_OK, [] { return i2(-7); }},
        {"I4 to I2 overflow", [] { return i4(40000); }, 0, VT_I2, DISP_E_OVERFLOW, none},
        {"I4 to UI1", [] { return i4(255); }, 0, VT_UI1, S_OK, [] { return ui1(255); }},
        {"I4 to UI1 overflow", [] { return i4(-1); }, 0, VT_UI1, DISP_E_OVERFLOW, none},
        {"I4 to UI4 overflow", [] { return i4(-1); }, 0, VT_UI4, DISP_E_OVERFLOW, none},
        {"UI2 to I2 overflow", [] { return ui2(65535); }, 0, VT_I2, DISP_E_OVERFLOW, none},
        {"UI4 to I4 overflow", [] { return ui4(0x80000000u); }, 0, VT_I4, DISP_E_OVERFLOW, none},
        {"I8 to I4 overflow", [] { return i8(1LL << 40); }, 0, VT_I4, DISP_E_OVERFLOW, none},
        {"I8 to BSTR", [] { return i8(-9223372036854775807LL - 1); }, 0, VT_BSTR, S_OK,
         [] { return str(u"-9223372036854775808"); }},
        {"UI1 to BSTR", [] { return ui1(200); }, 0, VT_BSTR, S_OK, [] { return str(u"200"); }},
        {"I4 to R8", [] { return i4(3); }, 0, VT_R8, S_OK, [] { return r8(3.0); }},
        {"I4 to BOOL", [] { return i4(2); }, 0, VT_BOOL, S_OK, [] { return boolean(true); }},
        {"R8 to I4 rounds half to even", [] { return r8(2.5); }, 0, VT_I4, S_OK, [] { return i4(2); }},
        {"R8 to I4 rounds half up to even", [] { return r8(3.5); }, 0, VT_I4, S_OK, [] { return i4(4); }},
        {"R8 to I4 overflow", [] { return r8(1e10); }, 0, VT_I4, DISP_E_OVERFLOW, none},
        {"R8 to BSTR", [] { return r8(0.1); }, 0, VT_BSTR, S_OK, [] { return str(u"0.1"); }},
        {"R8 to BSTR exponent", [] { return r8(1e20); }, 0, VT_BSTR, S_OK, [] { return str(u"1E+20"); }},
        {"BOOL to BSTR", [] { return boolean(true); }, 0, VT_BSTR, S_OK, [] { return str(u"-1"); }},
        {"BOOL to BSTR false", [] { return boolean(false); }, 0, VT_BSTR, S_OK, [] { return str(u"0"); }},
        {"BOOL to BSTR alpha", [] { return boolean(true); }, VARIANT_ALPHABOOL, VT_BSTR, S_OK,
         [] { return str(u"True"); }},
        {"BOOL to BSTR alpha false", [] { return boolean(false); }, VARIANT_ALPHABOOL, VT_BSTR, S_OK,
         [] { return str(u"False"); }},
        {"BOOL to I4", [] { return boolean(true); }, 0, VT_I4, S_OK, [] { return i4(-1); }},
        {"BOOL to UI1", [] { return boolean(true); }, 0, VT_UI1, S_OK, [] { return ui1(255); }},
        {"BSTR to I4", [] { return str(u"123"); }, 0, VT_I4, S_OK, [] { return i4(123); }},
        {"BSTR with blanks to I2", [] { return str(u" -5 "); }, 0, VT_I2, S_OK, [] { return i2(-5); }},
        {"BSTR to R8", [] { return str(u"1.5e2"); }, 0, VT_R8, S_OK, [] { return r8(150); }},
        {"BSTR real to I4", [] { return str(u"2.5"); }, 0, VT_I4, S_OK, [] { return i4(2); }},
        {"BSTR to UI4 at the top", [] { return str(u"4294967295"); }, 0, VT_UI4, S_OK,
         [] { return ui4(4294967295u); }},
        {"BSTR to I8 at the top", [] { return str(u"9223372036854775807"); }, 0, VT_I8, S_OK,
         [] { return i8(9223372036854775807LL); }},
        {"BSTR to I4 overflow", [] { return str(u"99999999999"); }, 0, VT_I4, DISP_E_OVERFLOW, none},
        {"BSTR to R8 overflow", [] { return str(u"1e400"); }, 0, VT_R8, DISP_E_OVERFLOW, none},
        {"BSTR word to I4", [] { return str(u"abc"); }, 0, VT_I4, DISP_E_TYPEMISMATCH, none},
        {"BSTR empty to I4", [] { return str(u""); }, 0, VT_I4, DISP_E_TYPEMISMATCH, none},
        {"BSTR nan to R8", [] { return str(u"nan"); }, 0, VT_R8, DISP_E_TYPEMISMATCH, none},
        {"BSTR trailing junk to I4", [] { return str(u"12x"); }, 0, VT_I4, DISP_E_TYPEMISMATCH, none},
        {"BSTR True to BOOL", [] { return str(u"True"); }, 0, VT_BOOL, S_OK, [] { return boolean(true); }},
        {"BSTR false to BOOL", [] { return str(u"false"); }, 0, VT_BOOL, S_OK, [] { return boolean(false); }},
        {"BSTR number to BOOL", [] { return str(u"7"); }, 0, VT_BOOL, S_OK, [] { return boolean(true); }},
        {"BSTR zero to BOOL", [] { return str(u"0"); }, 0, VT_BOOL, S_OK, [] { return boolean(false); }},
        {"BSTR word to BOOL", [] { return str(u"yes"); }, 0, VT_BOOL, DISP_E_TYPEMISMATCH, none},
        {"BSTR True to I4", [] { return str(u"True"); }, 0, VT_I4, DISP_E_TYPEMISMATCH, none},
        {"BSTR to unknown", [] { return str(u"x"); }, 0, VT_UNKNOWN, DISP_E_TYPEMISMATCH, none},
        {"I4 to dispatch", [] { return i4(1); }, 0, VT_DISPATCH, DISP_E_TYPEMISMATCH, none},
        {"error to BSTR", [] { return err(DISP_E_PARAMNOTFOUND); }, 0, VT_BSTR, DISP_E_TYPEMISMATCH, none},
        {"error to I4", [] { return err(DISP_E_PARAMNOTFOUND); }, 0, VT_I4, DISP_E_TYPEMISMATCH, none},
        {"error to error", [] { return err(DISP_E_PARAMNOTFOUND); }, 0, VT_ERROR, S_OK,
         [] { return err(DISP_E_PARAMNOTFOUND); }},
        {"anything to empty", [] { return str(u"x"); }, 0, VT_EMPTY, S_OK, none},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        VARIANT src = c.src();
        // The marker 12345 has a type and value that show any write to the destination when a
        // conversion fails.
        VARIANT dst = i4(12345);  // a failure must leave it as it is
        EXPECT_EQ(VariantChangeType(&dst, &src, c.flags, c.vt), c.hr);
        if (SUCCEEDED(c.hr)) {
            // The expected value may own a string of its own, so it is cleared apart from dst.
            VARIANT want = c.want();
            EXPECT_TRUE(same(dst, want));
            VariantClear(&want);
        } else {
            EXPECT_TRUE(same(dst, i4(12345)));
        }
        VariantClear(&src);
        VariantClear(&dst);
    }
}

TEST(Variant, ChangeTypeDereferencesAndWorksInPlace) {
    LONG n = 17;
    VARIANT ref = make(VT_I4 | VT_BYREF);
    ref.plVal = &n;
    VARIANT out = make(VT_EMPTY);
    // The referenced number is read through the pointer, and the result owns its text
    // independently of n.
    ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
    EXPECT_EQ(text(out), u"17");
    VariantClear(&out);

    BSTR s = SysAllocString(u"8");
    VARIANT inner = make(VT_BSTR | VT_BYREF);
    inner.pbstrVal = &s;
    // Two levels lie between outer and the text: outer refers to inner, and inner refers to s. The
    // conversion has to follow both before it can turn "8" into a number.
    VARIANT outer = make(VT_VARIANT | VT_BYREF);
    outer.pvarVal = &inner;
    ASSERT_EQ(VariantChangeType(&out, &outer, 0, VT_I2), S_OK);
    EXPECT_TRUE(same(out, i2(8)));
    EXPECT_EQ(std::u16string(s), u"8");  // the referenced string is untouched
    SysFreeString(s);

    // dest == src: the string is freed and replaced by the number.
    VARIANT v = str(u"31");
    // The old string must be freed, but not before its text has been parsed, since both arguments
    // are one variant.
    ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
    EXPECT_TRUE(same(v, i4(31)));
    // A failure in place leaves the source as it was.
    VARIANT w = str(u"x");
    // In place, a failed conversion must not have freed or replaced the string already; the text
    // is read again to show it.
    EXPECT_EQ(VariantChangeType(&w, &w, 0, VT_I4), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(text(w), u"x");
    VariantClear(&w);
}

TEST(Variant, ChangeTypeBetweenInterfaces) {
    CountingObject disp;
    // The variants built over local objects in this test borrow them without AddRef. They are
    // therefore never cleared, as a clear would release a reference they don't own.
    VARIANT u = make(VT_UNKNOWN);
    u.punkVal = &disp;
    VARIANT out = make(VT_EMPTY);
    ASSERT_EQ(VariantChangeType(&out, &u, 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(out.vt, VT_DISPATCH);
    EXPECT_EQ(out.pdispVal, static_cast<IDispatch*>(&disp));
    // The result holds a counted reference of its own, so the count goes from 1 to 2 and back to 1
    // with the clear.
    EXPECT_EQ(disp.refs, 2u);
    VariantClear(&out);
    EXPECT_EQ(disp.refs, 1u);

    CountingObject plain(false);  // answers IUnknown only
    VARIANT p = make(VT_UNKNOWN);
    p.punkVal = &plain;
    VARIANT keep = i4(1);
    // The object refuses IDispatch. The destination must keep its value, and the failed attempt
    // must not leave an extra reference behind.
    EXPECT_EQ(VariantChangeType(&keep, &p, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(same(keep, i4(1)));
    EXPECT_EQ(plain.refs, 1u);

    // An object converts to a value through its value property.
    disp.has_value = true;
    // From here on the object has a value to offer, and converting it to text takes two steps:
    // read the number 64, then format it as "64".
    disp.value = 64;
    VARIANT d = make(VT_DISPATCH);
    d.pdispVal = &disp;
    ASSERT_EQ(VariantChangeType(&out, &d, 0, VT_BSTR), S_OK);
    EXPECT_EQ(text(out), u"64");
    VariantClear(&out);
    // The flag forbids reading the value property, so nothing is left to convert and the result is
    // a type mismatch.
    EXPECT_EQ(VariantChangeType(&out, &d, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
    // A single read, from the conversion to text, shows that the call with the flag never asked
    // the object. The count below confirms that neither call kept a reference.
    EXPECT_EQ(disp.value_reads, 1);
    EXPECT_EQ(disp.refs, 1u);
}

}  // namespace
