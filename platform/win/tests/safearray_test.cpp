/*
 * Checks the SAFEARRAY functions from creation through element access, locking, resizing and
 * copying to destruction. Ownership is the common thread: putting an element stores the array's
 * own copy or reference, and getting one hands the caller another that it must free or release.
 * Destroying or shrinking the array clears the elements it gives up. Reference counts on stack
 * objects and edits to one of two strings make these copies visible.
 */
#include "win/oleauto.h"

#include "counting_object.h"

#include <gtest/gtest.h>

#include <string>

using win_test::CountingObject;

namespace {

// Takes the length from the BSTR itself, so embedded NULs are kept, and a null BSTR reads as an
// empty string.
std::u16string text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

TEST(SafeArray, ElementTypesRecordSizeFeaturesAndVartype) {
    // The feature is the flag expected besides FADF_HAVEVARTYPE; it is 0 for plain values, which
    // need no freeing or releasing.
    struct Case {
        VARTYPE vt;
        UINT size;
        USHORT feature;
    } cases[] = {
        {VT_I2, 2, 0},
        {VT_I4, 4, 0},
        {VT_UI1, 1, 0},
        {VT_BOOL, 2, 0},
        {VT_R8, 8, 0},
        {VT_BSTR, sizeof(BSTR), FADF_BSTR},
        {VT_VARIANT, sizeof(VARIANT), FADF_VARIANT},
        {VT_UNKNOWN, sizeof(void*), FADF_UNKNOWN},
        {VT_DISPATCH, sizeof(void*), FADF_DISPATCH},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.vt);
        SAFEARRAY* psa = SafeArrayCreateVector(c.vt, 0, 3);
        ASSERT_NE(psa, nullptr);
        EXPECT_EQ(SafeArrayGetElemsize(psa), c.size);
        EXPECT_EQ(psa->fFeatures, USHORT(FADF_HAVEVARTYPE | c.feature));
        VARTYPE vt = VT_EMPTY;
        ASSERT_EQ(SafeArrayGetVartype(psa, &vt), S_OK);
        EXPECT_EQ(vt, c.vt);
        EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    }
    // One element from index 0 is a valid bound, so each call below fails for its single bad
    // argument: the type, the dimension count or the null bounds.
    SAFEARRAYBOUND b{1, 0};
    EXPECT_EQ(SafeArrayCreate(VT_EMPTY, 1, &b), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 0, &b), nullptr);
    EXPECT_EQ(SafeArrayCreate(VT_I4, 1, nullptr), nullptr);
}

TEST(SafeArray, BoundsAndElementsOfAVectorWithNegativeLowerBound) {
    // Three elements from -2 are the indexes -2, -1 and 0, so the upper bound is -2 + 3 - 1 = 0.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_BSTR, -2, 3);
    ASSERT_NE(psa, nullptr);
    EXPECT_EQ(SafeArrayGetDim(psa), 1u);
    LONG lb = 0, ub = 0;
    ASSERT_EQ(SafeArrayGetLBound(psa, 1, &lb), S_OK);
    ASSERT_EQ(SafeArrayGetUBound(psa, 1, &ub), S_OK);
    EXPECT_EQ(lb, -2);
    EXPECT_EQ(ub, 0);
    // Dimensions are numbered from 1, so a vector has neither a dimension 0 nor a 2.
    EXPECT_EQ(SafeArrayGetLBound(psa, 0, &lb), DISP_E_BADINDEX);
    EXPECT_EQ(SafeArrayGetUBound(psa, 2, &ub), DISP_E_BADINDEX);

    BSTR s = SysAllocString(u"first");
    LONG i = -2;
    // A BSTR is passed as itself, not by its address as a LONG is. Getting an element always takes
    // the address of the receiving variable.
    ASSERT_EQ(SafeArrayPutElement(psa, &i, s), S_OK);
    s[0] = u'F';  // the array holds its own copy
    BSTR got = nullptr;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
    EXPECT_EQ(text(got), u"first");
    BSTR* slot = nullptr;
    // This answers the address of the slot inside the array, so *slot is the array's own string
    // and must not be freed here.
    ASSERT_EQ(SafeArrayPtrOfIndex(psa, &i, reinterpret_cast<void**>(&slot)), S_OK);
    EXPECT_NE(got, *slot);
    SysFreeString(got);
    SysFreeString(s);
    // Embedded NULs survive the copy; putting again frees "first".
    BSTR second = SysAllocStringLen(u"se\0nd", 5);
    ASSERT_EQ(SafeArrayPutElement(psa, &i, second), S_OK);
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
    EXPECT_EQ(text(got), std::u16string(u"se\0nd", 5));
    SysFreeString(got);

    // These are the nearest indexes outside -2..0 on either side.
    for (LONG bad : {-3, 1}) {
        EXPECT_EQ(SafeArrayPutElement(psa, &bad, second), DISP_E_BADINDEX);
        EXPECT_EQ(SafeArrayGetElement(psa, &bad, &got), DISP_E_BADINDEX);
    }
    SysFreeString(second);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, LockCountGuardsDestroyAndRedim) {
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 2);
    SAFEARRAYBOUND nb{4, 0};
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    void* data = nullptr;
    // Accessing the data takes a lock of its own on top of the one above, hence the count of 2 and
    // the need for two releases.
    ASSERT_EQ(SafeArrayAccessData(psa, &data), S_OK);
    EXPECT_EQ(data, psa->pvData);
    EXPECT_EQ(psa->cLocks, 2u);
    EXPECT_EQ(SafeArrayDestroy(psa), DISP_E_ARRAYISLOCKED);
    EXPECT_EQ(SafeArrayRedim(psa, &nb), DISP_E_ARRAYISLOCKED);
    ASSERT_EQ(SafeArrayUnaccessData(psa), S_OK);
    EXPECT_EQ(SafeArrayRedim(psa, &nb), DISP_E_ARRAYISLOCKED);  // still locked once
    ASSERT_EQ(SafeArrayUnlock(psa), S_OK);
    // With the count at 0 a further unlock is refused, so it cannot wrap below zero.
    EXPECT_EQ(SafeArrayUnlock(psa), E_UNEXPECTED);
    EXPECT_EQ(SafeArrayRedim(psa, &nb), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, RedimKeepsLowerBoundZeroFillsAndClearsDropped) {
    // Each object starts with one reference that belongs to the test, so a count of 2 means that
    // the array holds exactly one more.
    CountingObject a, b;
    SAFEARRAY* psa = SafeArrayCreateVector(VT_UNKNOWN, 5, 2);
    LONG i = 5;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, static_cast<IUnknown*>(&a)), S_OK);
    i = 6;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, static_cast<IUnknown*>(&b)), S_OK);
    EXPECT_EQ(a.refs, 2u);

    SAFEARRAYBOUND grow{4, 100};  // the lower bound stays 5
    ASSERT_EQ(SafeArrayRedim(psa, &grow), S_OK);
    LONG lb = 0, ub = 0;
    SafeArrayGetLBound(psa, 1, &lb);
    SafeArrayGetUBound(psa, 1, &ub);
    EXPECT_EQ(lb, 5);
    // Four elements from 5 end at 5 + 4 - 1 = 8; the 100 given as lower bound is ignored.
    EXPECT_EQ(ub, 8);
    // Starts non-null so that the null read from the new slot is seen to be written by the call.
    IUnknown* got = &a;
    i = 8;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
    EXPECT_EQ(got, nullptr);
    i = 6;
    ASSERT_EQ(SafeArrayGetElement(psa, &i, &got), S_OK);
    EXPECT_EQ(got, static_cast<IUnknown*>(&b));
    // One reference is the test's, one the array's and one belongs to got, which is released
    // below.
    EXPECT_EQ(b.refs, 3u);
    got->Release();

    // Only index 5 remains, so the array must release the object at 6 and keep the one at 5.
    SAFEARRAYBOUND shrink{1, 5};
    ASSERT_EQ(SafeArrayRedim(psa, &shrink), S_OK);
    EXPECT_EQ(b.refs, 1u);  // the dropped element was released
    EXPECT_EQ(a.refs, 2u);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(a.refs, 1u);  // destroy clears the elements
}

TEST(SafeArray, TwoDimensionsIndexLeftmostFirstAndRedimTheLast) {
    SAFEARRAYBOUND bounds[2] = {{3, 1}, {2, 0}};  // [1..3][0..1]
    SAFEARRAY* psa = SafeArrayCreate(VT_I4, 2, bounds);
    ASSERT_NE(psa, nullptr);
    LONG lb = 0, ub = 0;
    SafeArrayGetLBound(psa, 1, &lb);
    SafeArrayGetUBound(psa, 2, &ub);
    EXPECT_EQ(lb, 1);
    EXPECT_EQ(ub, 1);
    LONG idx[2] = {3, 1};
    LONG v = 42;
    ASSERT_EQ(SafeArrayPutElement(psa, idx, &v), S_OK);
    void* p = nullptr;
    ASSERT_EQ(SafeArrayPtrOfIndex(psa, idx, &p), S_OK);
    EXPECT_EQ(static_cast<LONG*>(p) - static_cast<LONG*>(psa->pvData), 5);  // (3-1) + 1*3
    LONG bad[2] = {0, 1};
    EXPECT_EQ(SafeArrayPtrOfIndex(psa, bad, &p), DISP_E_BADINDEX);

    // Only the last dimension changes, giving [1..3][0..3]. The leftmost index varies fastest, so
    // old elements keep their offsets: {3, 1} stays at 5, while {3, 3} is new at 2 + 3*3 = 11.
    SAFEARRAYBOUND nb{4, 0};
    ASSERT_EQ(SafeArrayRedim(psa, &nb), S_OK);
    SafeArrayGetUBound(psa, 2, &ub);
    EXPECT_EQ(ub, 3);
    LONG got = 0;
    ASSERT_EQ(SafeArrayGetElement(psa, idx, &got), S_OK);
    EXPECT_EQ(got, 42);
    LONG fresh[2] = {3, 3};
    ASSERT_EQ(SafeArrayGetElement(psa, fresh, &got), S_OK);
    EXPECT_EQ(got, 0);

    SAFEARRAY* copy = nullptr;
    // A locked array can still be copied, and the copy does not inherit the lock. The source must
    // be unlocked again before it can be destroyed.
    ASSERT_EQ(SafeArrayLock(psa), S_OK);
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    EXPECT_EQ(copy->cLocks, 0u);
    EXPECT_EQ(SafeArrayGetDim(copy), 2u);
    ASSERT_EQ(SafeArrayGetElement(copy, idx, &got), S_OK);
    EXPECT_EQ(got, 42);
    SafeArrayUnlock(psa);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

TEST(SafeArray, CopyOfVariantsIsDeepAndIndependent) {
    CountingObject obj;
    SAFEARRAY* psa = SafeArrayCreateVector(VT_VARIANT, 0, 2);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(u"text");
    LONG i = 0;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);
    // Frees only the test's string, as the array has already made its own copy.
    VariantClear(&v);
    v.vt = VT_DISPATCH;
    // The pointer is stored without AddRef, so v must not be cleared afterwards: VariantClear
    // would release a reference that v never took.
    v.pdispVal = &obj;
    i = 1;
    ASSERT_EQ(SafeArrayPutElement(psa, &i, &v), S_OK);  // v keeps no reference of its own
    EXPECT_EQ(obj.refs, 2u);

    SAFEARRAY* copy = nullptr;
    ASSERT_EQ(SafeArrayCopy(psa, &copy), S_OK);
    // The test, the source array and the copy hold one reference each.
    EXPECT_EQ(obj.refs, 3u);
    auto* src = static_cast<VARIANT*>(psa->pvData);
    auto* dst = static_cast<VARIANT*>(copy->pvData);
    EXPECT_NE(src[0].bstrVal, dst[0].bstrVal);
    // Edits the copy's string in place; a shared string would change the source as well.
    dst[0].bstrVal[0] = u'T';
    EXPECT_EQ(text(src[0].bstrVal), u"text");

    VARIANT out;
    VariantInit(&out);
    i = 0;
    ASSERT_EQ(SafeArrayGetElement(copy, &i, &out), S_OK);
    EXPECT_EQ(text(out.bstrVal), u"Text");
    VariantClear(&out);
    EXPECT_EQ(SafeArrayDestroy(copy), S_OK);
    EXPECT_EQ(obj.refs, 2u);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
    EXPECT_EQ(obj.refs, 1u);
}

TEST(SafeArray, NullArgumentsAreRefused) {
    // A valid array lets most calls below fail for one null argument alone.
    SAFEARRAY* psa = SafeArrayCreateVector(VT_I4, 0, 1);
    LONG i = 0, out = 0;
    void* p = nullptr;
    VARTYPE vt;
    SAFEARRAYBOUND b{1, 0};
    EXPECT_EQ(SafeArrayLock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayUnlock(nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayAccessData(psa, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayRedim(nullptr, &b), E_INVALIDARG);
    EXPECT_EQ(SafeArrayRedim(psa, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetLBound(psa, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(psa, nullptr, &out), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetElement(psa, &i, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPutElement(psa, &i, nullptr), E_INVALIDARG);
    EXPECT_EQ(SafeArrayPtrOfIndex(nullptr, &i, &p), E_INVALIDARG);
    EXPECT_EQ(SafeArrayGetVartype(nullptr, &vt), E_INVALIDARG);
    EXPECT_EQ(SafeArrayCopy(nullptr, nullptr), E_INVALIDARG);
    // The refused SafeArrayAccessData must not leave a lock behind, or the destroy below would
    // fail.
    EXPECT_EQ(psa->cLocks, 0u);
    EXPECT_EQ(SafeArrayDestroy(psa), S_OK);
}

}  // namespace
