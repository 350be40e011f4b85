/*
 * Exercises the error-info object and the per-thread slot behind SetErrorInfo and GetErrorInfo.
 * Objects are filled through ICreateErrorInfo and read back through IErrorInfo on the same object.
 * The slot tests follow ownership through the counts that AddRef and Release return, so each
 * reference must be given back exactly once. They also leave the slot empty for whatever runs next
 * on the thread.
 */
#include "win/oleauto.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

// Copies the text and frees the BSTR, so it must not be used afterwards. Null gives empty text.
std::u16string take(BSTR b) {
    std::u16string s(b ? b : u"", SysStringLen(b));
    SysFreeString(b);
    return s;
}

// Returns one reference, owned by the caller: the query adds it, and the creating interface is
// released before the return.
IErrorInfo* make_info(const char16_t* description) {
    ICreateErrorInfo* create = nullptr;
    EXPECT_EQ(CreateErrorInfo(&create), S_OK);
    create->SetDescription(const_cast<char16_t*>(description));
    IErrorInfo* info = nullptr;
    EXPECT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    create->Release();
    return info;
}

TEST(ErrorInfo, ObjectKeepsWhatWasSet) {
    ICreateErrorInfo* create = nullptr;
    ASSERT_EQ(CreateErrorInfo(&create), S_OK);
    const GUID iid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    create->SetGUID(iid);
    create->SetSource(const_cast<char16_t*>(u"Sample.Source"));
    create->SetDescription(const_cast<char16_t*>(u"Something failed"));
    create->SetHelpFile(const_cast<char16_t*>(u"help.txt"));
    create->SetHelpContext(77);

    IErrorInfo* info = nullptr;
    ASSERT_EQ(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info)), S_OK);
    IUnknown* u1 = nullptr;
    IUnknown* u2 = nullptr;
    create->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u1));
    info->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&u2));
    EXPECT_EQ(u1, u2);  // one identity
    u1->Release();
    u2->Release();
    // Starts as a non-null address, so the check below proves that a refused query clears the
    // pointer.
    void* other = &other;
    EXPECT_EQ(info->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    create->Release();

    GUID g{};
    BSTR b = nullptr;
    DWORD ctx = 0;
    ASSERT_EQ(info->GetGUID(&g), S_OK);
    EXPECT_EQ(g, iid);
    ASSERT_EQ(info->GetSource(&b), S_OK);
    EXPECT_EQ(take(b), u"Sample.Source");
    ASSERT_EQ(info->GetDescription(&b), S_OK);
    EXPECT_EQ(take(b), u"Something failed");
    ASSERT_EQ(info->GetHelpFile(&b), S_OK);
    EXPECT_EQ(take(b), u"help.txt");
    ASSERT_EQ(info->GetHelpContext(&ctx), S_OK);
    EXPECT_EQ(ctx, 77u);
    EXPECT_EQ(info->GetDescription(nullptr), E_INVALIDARG);
    EXPECT_EQ(info->Release(), 0u);
}

TEST(ErrorInfo, GetHandsOverAndEmptiesTheSlot) {
    IErrorInfo* none = make_info(u"unused");
    // Not null on purpose, to show that an empty slot overwrites it. This alias owns no reference.
    IErrorInfo* got = none;
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
    EXPECT_EQ(got, nullptr);

    IErrorInfo* info = none;
    ASSERT_EQ(SetErrorInfo(0, info), S_OK);
    EXPECT_EQ(info->AddRef(), 3u);  // ours and the slot's, plus this probe
    info->Release();
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    EXPECT_EQ(got, info);
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
    EXPECT_EQ(got, nullptr);
    info->Release();  // the reference handed over by Get
    // Setting null clears; replacing releases the previous one.
    SetErrorInfo(0, info);
    SetErrorInfo(0, nullptr);
    EXPECT_EQ(GetErrorInfo(0, &got), S_FALSE);
    // Setting raised the count to 2 and clearing brought it back to 1, so this release must be the
    // last.
    EXPECT_EQ(info->Release(), 0u);
}

TEST(ErrorInfo, EachThreadHasItsOwnSlot) {
    IErrorInfo* mine = make_info(u"main");
    SetErrorInfo(0, mine);
    // Created here, so the main thread keeps a reference with which to test what the worker's slot
    // did with its own.
    IErrorInfo* theirs = make_info(u"worker");
    std::u16string seen_by_worker;
    HRESULT worker_first = E_FAIL;
    std::thread t([&] {
        IErrorInfo* got = nullptr;
        worker_first = GetErrorInfo(0, &got);  // nothing: the main thread's slot is not shared
        SetErrorInfo(0, theirs);
        // Left in the slot: released when the thread ends.
    });
    // The worker writes variables captured by reference, and its slot is emptied as it ends. Both
    // must be over before the checks.
    t.join();
    EXPECT_EQ(worker_first, S_FALSE);
    EXPECT_EQ(theirs->Release(), 0u);  // the worker's slot gave its reference back at exit

    IErrorInfo* got = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &got), S_OK);
    BSTR d = nullptr;
    got->GetDescription(&d);
    EXPECT_EQ(take(d), u"main");
    got->Release();
    EXPECT_EQ(mine->Release(), 0u);
}

}  // namespace
