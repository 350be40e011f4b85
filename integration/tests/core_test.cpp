// Errors, tracing, the method frame and the variant arrays of the module,
// with the module's string table linked into this program.
#include "atl/atlbase.h"
#include "atl/comdef.h"
#include "errors.h"
#include "frame.h"
#include "imsg.h"
#include "safearray.h"
#include "site_fixture.h"
#include "trace.h"
#include "verid.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the module's support code by calling it directly, without creating its COM objects. Error
// tests throw inside raise or RunMethodWork and then read the thread's error info through taken,
// which empties it, so each failure has to be read before the next one is caused. The trace tests
// write switches to the registry and count sink calls; since the switches are read once per
// process and these tests expect different values, each needs a process of its own. The array
// tests fill a builder, take its array and read it back through SafeArrayReader.
CComModule _Module;

namespace {

// A copy of the error info that stays usable after the COM object is released. hasInfo tells a
// missing error object from one whose texts are empty; hr is the code handed to taken, not
// something read from the object.
struct Reported {
    HRESULT hr;
    std::u16string description;
    std::u16string source;
    bool hasInfo;
};

// The thread's error info after a call answered hr.
Reported taken(HRESULT hr) {
    Reported r{hr, {}, {}, false};
    IErrorInfo* info = nullptr;
    // GetErrorInfo hands over the object and clears the thread's slot, so a second call finds
    // nothing. An empty slot answers S_FALSE, which is a success code, hence the comparison with
    // S_OK.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        r.hasInfo = true;
        BSTR d = nullptr, s = nullptr;
        info->GetDescription(&d);
        info->GetSource(&s);
        // A null BSTR means an empty text, and a std::u16string must not be built from a null
        // pointer. Taking the length from SysStringLen keeps any embedded null characters.
        r.description = d ? std::u16string(d, SysStringLen(d)) : u"";
        r.source = s ? std::u16string(s, SysStringLen(s)) : u"";
        // The getters give their strings to the caller, so they are freed here; SysFreeString
        // accepts null.
        SysFreeString(d);
        SysFreeString(s);
        info->Release();
    }
    return r;
}

// Runs f and reads the error info inside the handler, before anything else can replace it. Only
// CExceptionMsg is caught; an exception of another type goes on to the test framework and fails
// the test there.
template <class F>
Reported raise(F&& f) {
    try {
        f();
    } catch (const CExceptionMsg& e) {
        return taken(e.GetHResult());
    }
    // ADD_FAILURE is used because the ASSERT macros return without a value and cannot stand in a
    // function that has a result. The empty result that follows has hr 0, which is S_OK.
    ADD_FAILURE() << "nothing was raised";
    return {};
}

// Sets the thread's error info as an outside server would.
void outsideError(const char16_t* description) {
    ICreateErrorInfo* c = nullptr;
    ASSERT_EQ(S_OK, CreateErrorInfo(&c));
    c->SetDescription(const_cast<LPOLESTR>(description));
    c->SetSource(const_cast<LPOLESTR>(u"Outside.Server"));
    IErrorInfo* info = nullptr;
    c->QueryInterface(IID_IErrorInfo, reinterpret_cast<void**>(&info));
    // SetErrorInfo keeps a reference of its own, so both references held here, one from creation
    // and one from QueryInterface, are released afterwards.
    SetErrorInfo(0, info);
    info->Release();
    c->Release();
}

// Compares the bytes after a round trip through UTF-16. A character cut in half has no UTF-16 form
// that could give the same bytes back.
bool validUtf8(const std::string& s) { return core::to_utf8(core::to_utf16(s)) == s; }

}  // namespace

// The rows are raised while the array is being initialised. Initialisers in braces run in order,
// so each row takes its own error info before the next row throws. Constructors called without an
// HRESULT are expected to report DISP_E_EXCEPTION.
TEST(ExceptionMsg, TextsSourcesAndCodes) {
    struct Case {
        Reported got;
        HRESULT hr;
        std::u16string description;
    } cases[] = {
        {raise([] { throw CExceptionMsg(121); }), DISP_E_EXCEPTION, u"Unexpected error getting a RequestSet."},
        {raise([] { throw CExceptionMsg(E_FAIL, 113); }), E_FAIL,
         u"An unexpected error occurred.  A more recent version of Verdane or the Verdane-Tracklow Integration may be needed."},
        {raise([] { throw CExceptionMsg(E_OUTOFMEMORY, 111, u"CrmRequest", u"/v/a.c@@/main/1", u"gone"); }),
         E_OUTOFMEMORY, u"Error trying to enumerate hyperlinks of type CrmRequest on /v/a.c@@/main/1.\r\n\r\ngone"},
        // A message without text.
        {raise([] { throw CExceptionMsg(106, u"x"); }), DISP_E_EXCEPTION, u"No message available."},
        // A refused field change: the tracker's text and an empty third part.
        {raise([] { throw CExceptionMsg(105, u"DEF0001", u"Field is read-only", u""); }), DISP_E_EXCEPTION,
         u"Error trying to edit the entity DEF0001.  You may not have the necessary privileges to edit this entity, "
         u"or another user may be modifying it.\r\n\r\nField is read-only\r\n"},
        // Arguments are text, never formats; missing ones are empty, extra ones ignored.
        {raise([] { throw CExceptionMsg(119, u"%s%n%ws%%"); }), DISP_E_EXCEPTION,
         u"The change set for %s%n%ws%% cannot be accessed.\r\n\r\n"},
        {raise([] { throw CExceptionMsg(117, u"ignored"); }), DISP_E_EXCEPTION,
         u"Error trying to logon to the Tracklow database."},
        {raise([] { throw CExceptionMsg(127, static_cast<const OLECHAR*>(nullptr), u"d"); }), DISP_E_EXCEPTION,
         u"Error trying to update the last known name to .\r\n\r\nd."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.hr, c.got.hr) << core::to_utf8(c.description);
        EXPECT_TRUE(c.got.hasInfo);
        EXPECT_EQ(c.description, c.got.description);
        EXPECT_EQ(u"TLVDINT_PROGID", c.got.source);
    }
}

TEST(ExceptionMsg, StringTableHoldsExactlyTheModulesTexts) {
    for (UINT id = 100; id <= 127; ++id) {
        // Of the 28 ids from 100 to 127 these three have no text, which leaves 25 messages. Id 106
        // is the one thrown above to get the "No message available." reply.
        bool absent = id == 106 || id == 108 || id == 116;
        EXPECT_EQ(absent, LoadMessageText(id).empty()) << id;
    }
    EXPECT_EQ("TLVDInt", LoadMessageText(100));
    EXPECT_EQ("Index is out of range for the collection.", LoadMessageText(115));
    EXPECT_EQ("Unexpected error getting the change sets on a version.", LoadMessageText(123));
}

TEST(ExceptionMsg, OverlongDescriptionIsCutAtACharacter) {
    // Two-byte and four-byte characters, so that the limit falls inside one.
    std::u16string big;
    // 700 characters of two UTF-8 bytes make 1400 bytes; the 400 emoji below make 1600 bytes,
    // though they are 800 UTF-16 units.
    for (int i = 0; i < 700; ++i) big += u"\u00e9";
    std::u16string emoji;
    for (int i = 0; i < 400; ++i) emoji += u"\U0001F600";
    for (const std::u16string& arg : {big, emoji, std::u16string(5000, u'x')}) {
        Reported r = raise([&] { throw CExceptionMsg(114, u"DEF0001", arg); });
        std::string narrow = core::to_utf8(r.description);
        // The limit counts UTF-8 bytes, not UTF-16 units, so the description is converted before
        // it is measured.
        EXPECT_LE(narrow.size(), kMessageBufferSize - 1);
        // Backing out of a split four-byte character drops at most three bytes, so the length lies
        // between kMessageBufferSize - 4 and kMessageBufferSize - 1. Anything shorter would have
        // lost a whole character that still fitted.
        EXPECT_GT(narrow.size(), kMessageBufferSize - 5);
        EXPECT_TRUE(validUtf8(narrow));
        // rfind with position 0 matches only at the start, so this checks that the fixed text and
        // the first argument survive the cut.
        EXPECT_EQ(0u, r.description.rfind(u"Error trying to read the change set associated with entity DEF0001.\r\n\r\n", 0));
    }
    // The first argument too long already: the rest of the text is dropped.
    Reported r = raise([&] { throw CExceptionMsg(110, big + big, u"tail"); });
    EXPECT_EQ(std::u16string::npos, r.description.find(u"tail"));
    EXPECT_TRUE(validUtf8(core::to_utf8(r.description)));
}

TEST(MethodFrame, OutsideFailures) {
    struct Case {
        HRESULT outside;
        HRESULT answered;
        std::u16string description;
    } cases[] = {
        {E_OUTOFMEMORY, E_OUTOFMEMORY, u"outside text"},
        {DISP_E_EXCEPTION, DISP_E_EXCEPTION, u"outside text"},
        {E_FAIL, E_UNEXPECTED, u"Unexpected error associating a request with a version."},
        {E_NOINTERFACE, E_UNEXPECTED, u"Unexpected error associating a request with a version."},
    };
    for (const Case& c : cases) {
        // The id passed here names the fallback message. Out of memory and DISP_E_EXCEPTION keep
        // the outside code and text; the other two codes become E_UNEXPECTED with the text of that
        // id.
        HRESULT hr = RunMethodWork(IDS_GENERIC_ADD, [&] {
            outsideError(u"outside text");
            // The client wrappers take the thread's error info with the failure.
            _com_raise_error(c.outside);
        });
        Reported r = taken(hr);
        EXPECT_EQ(c.answered, r.hr);
        EXPECT_TRUE(r.hasInfo);
        EXPECT_EQ(c.description, r.description);
    }
    // The module's own failures keep their code; memory exhaustion is E_OUTOFMEMORY.
    EXPECT_EQ(E_FAIL, RunMethodWork(IDS_GENERIC_ADD, [] { throw CExceptionMsg(E_FAIL, 113); }));
    // Nothing has taken the error info of the E_FAIL case above, so the slot must be emptied here
    // for the check after the memory failure to find none.
    BeginMethod();
    EXPECT_EQ(E_OUTOFMEMORY, RunMethodWork(IDS_GENERIC_ADD, [] { Stored(false); }));
    EXPECT_FALSE(taken(S_OK).hasInfo);
    EXPECT_EQ(S_OK, RunMethodWork(IDS_GENERIC_ADD, [] { Stored(true); }));
}

class TraceSwitches : public tlvd::testing::SiteTest {
protected:
    const std::u16string key = u"Software\\Norva\\Verdane\\CurrentVersion\\Tracing\\TLVDInt";
};

TEST_F(TraceSwitches, DwordValuesOnlyAndReadOncePerProcess) {
    // The value 7 shows that a nonzero DWORD is reported as 1, not passed through as it is.
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_dword(HKEY_LOCAL_MACHINE, key, u"RefCount", 7));
    // A string value does not count as a switch, even when its text is "1".
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_string(HKEY_LOCAL_MACHINE, key, u"MethodEntry", u"1"));
    ASSERT_EQ(ERROR_SUCCESS, win::reg_set_dword(HKEY_LOCAL_MACHINE, key, u"MethodExit", 0));
    EXPECT_EQ(1, GetTraceFlag(TRACE_REFCOUNT));
    EXPECT_EQ(0, GetTraceFlag(TRACE_METHOD_ENTRY));
    EXPECT_EQ(0, GetTraceFlag(TRACE_METHOD_EXIT));
    // Later changes take effect only in another process.
    win::reg_set_dword(HKEY_LOCAL_MACHINE, key, u"RefCount", 0);
    win::reg_set_dword(HKEY_LOCAL_MACHINE, key, u"MethodEntry", 1);
    win::reg_set_dword(HKEY_LOCAL_MACHINE, key, u"MethodExit", 1);
    EXPECT_EQ(1, GetTraceFlag(TRACE_REFCOUNT));
    EXPECT_EQ(0, GetTraceFlag(TRACE_METHOD_ENTRY));
    EXPECT_EQ(0, GetTraceFlag(TRACE_METHOD_EXIT));
}

TEST_F(TraceSwitches, MissingKeyLeavesEverySwitchOff) {
    for (int i = 0; i < 3; ++i) EXPECT_EQ(0, GetTraceFlag(i));
    // The counter runs on through the whole process, so only differences between two readings mean
    // anything.
    long before = TraceSinkCalls();
    { CTraceFunction t("CCrmRequestSet::AddRequest", this); }
    TraceRefCount(true, "CCrmRequestSet", this, 1);
    EXPECT_EQ(before, TraceSinkCalls());
}

TEST_F(TraceSwitches, AllOnTracesButWritesNothing) {
    for (const char16_t* n : {u"RefCount", u"MethodEntry", u"MethodExit"})
        ASSERT_EQ(ERROR_SUCCESS, win::reg_set_dword(HKEY_LOCAL_MACHINE, key, n, 1));
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    long before = TraceSinkCalls();
    {
        // The inner block makes both destructors run, and so trace their exits, before the pieces
        // are counted.
        CTraceFunction withObject("CTLVDIntegration::get_RequestSet", this);
        CTraceFunction classLevel("CCrmRequestSet::CreateCrmRequestSet", nullptr);
    }
    TraceRefCount(true, "CChangeSet", this, 2);
    TraceRefCount(false, "CChangeSet", this, 1);
    try {
        throw CExceptionMsg(121);
    } catch (const CExceptionMsg&) {
    }
    long pieces = TraceSinkCalls() - before;
    EXPECT_EQ("", testing::internal::GetCapturedStdout());
    EXPECT_EQ("", testing::internal::GetCapturedStderr());
    // Entry and exit of a scope with an object (5 pieces each) and of one
    // without (4 each), two count lines of 3, and the exception's two scopes.
    EXPECT_EQ(10 + 8 + 3 + 3 + 10 + 10, pieces);
}

TEST(VariantArrays, BuilderGrowsAndDetachesItsCount) {
    VariantArrayBuilder b(50, 0);
    ASSERT_TRUE(b.HasArray());
    EXPECT_EQ(50u, b.Capacity());
    // The first 50 values fill the array; the 51st, with i = 50, makes it grow to 100.
    for (int i = 0; i < 51; ++i) {
        _variant_t v(static_cast<long>(i));
        ASSERT_TRUE(b.Append(v));
    }
    EXPECT_EQ(100u, b.Capacity());
    SAFEARRAY* a = b.Detach();
    ASSERT_NE(nullptr, a);
    EXPECT_FALSE(b.HasArray());
    // Detach has to give up the builder's lock, because SafeArrayDestroy refuses an array that is
    // still locked.
    EXPECT_EQ(0u, a->cLocks);
    {
        SafeArrayReader r(a);
        // The detached array is trimmed to the 51 values stored and does not show the 100 slots of
        // capacity.
        ASSERT_EQ(51u, r.Count());
        EXPECT_EQ(0, r.LowerBound());
        for (ULONG i = 0; i < r.Count(); ++i) EXPECT_EQ(LONG(i), r.At<VARIANT>(i).lVal);
    }
    EXPECT_EQ(S_OK, SafeArrayDestroy(a));
}

TEST(VariantArrays, InsertKeepsOrderAndDefaultsAndEmptyCases) {
    VariantArrayBuilder zero(0, 0);
    EXPECT_EQ(100u, zero.Capacity());
    // With nothing appended there is no array to hand over, so callers must expect null here.
    EXPECT_EQ(nullptr, zero.Detach());

    VariantArrayBuilder b(1, 3);
    _variant_t x(u"x"), y(u"y"), z(u"z");
    ASSERT_TRUE(b.Append(x));
    ASSERT_TRUE(b.Append(z));
    // The position counts from zero whatever the lower bound is: y goes to position 1 and z moves
    // from 1 to 2.
    ASSERT_TRUE(b.Insert(1, y));
    // Three elements are stored, so position 5 would leave a gap and is refused.
    EXPECT_FALSE(b.Insert(5, y));
    SAFEARRAY* a = b.Detach();
    ASSERT_NE(nullptr, a);
    {
        SafeArrayReader r(a);
        ASSERT_EQ(3u, r.Count());
        // The array's own indexes run from 3 to 5, while the reader's At takes 0 to 2.
        EXPECT_EQ(3, r.LowerBound());
        EXPECT_EQ(u"x", std::u16string(r.At<VARIANT>(0).bstrVal));
        EXPECT_EQ(u"y", std::u16string(r.At<VARIANT>(1).bstrVal));
        EXPECT_EQ(u"z", std::u16string(r.At<VARIANT>(2).bstrVal));
    }
    SafeArrayDestroy(a);

    SafeArrayReader none(nullptr);
    EXPECT_EQ(0u, none.Count());
}

TEST(VariantArrays, StringBuilderToVariant) {
    StringArrayBuilder b(100, 0);
    for (const char16_t* s : {u"family-uuid", u"oid", u"view_tag"}) {
        BSTR t = SysAllocString(s);
        ASSERT_TRUE(b.Append(t));
        // The source string is freed at once, yet the texts are compared below, so the builder
        // must hold its own copies.
        SysFreeString(t);
    }
    _variant_t v;
    ASSERT_TRUE(b.ToVariant(&v));
    ASSERT_EQ(VT_ARRAY | VT_BSTR, v.vt);
    SafeArrayReader r(v.parray);
    ASSERT_EQ(3u, r.Count());
    EXPECT_EQ(u"family-uuid", std::u16string(r.At<BSTR>(0)));
    EXPECT_EQ(u"oid", std::u16string(r.At<BSTR>(1)));
    EXPECT_EQ(u"view_tag", std::u16string(r.At<BSTR>(2)));

    StringArrayBuilder empty(0, 0);
    // Starting with a long shows that ToVariant really sets the variant to VT_EMPTY and does not
    // just leave it alone.
    _variant_t e(1L);
    ASSERT_TRUE(empty.ToVariant(&e));
    EXPECT_EQ(VT_EMPTY, e.vt);
}

TEST(VariantArrays, ABuilderThatCannotGrowRefusesAndTheMemberFails) {
    VariantArrayBuilder b(2, 0);
    _variant_t v(1L);
    ASSERT_TRUE(b.Append(v));
    ASSERT_TRUE(b.Append(v));
    // A second lock keeps the array from being redimensioned.
    ASSERT_EQ(S_OK, SafeArrayLock(b.Array()));
    EXPECT_FALSE(b.Append(v));
    EXPECT_EQ(2u, b.Count());
    EXPECT_EQ(E_OUTOFMEMORY, RunMethodWork(IDS_GENERIC_REQUEST_LIST, [&] { Stored(b.Append(v)); }));
    // The refused appends left the builder usable: once the extra lock is gone, the same append
    // grows the array and the count goes from 2 to 3.
    SafeArrayUnlock(b.Array());
    EXPECT_TRUE(b.Append(v));
    EXPECT_EQ(3u, b.Count());
}

namespace {
std::string g_printed;
int capture(void*, const char* text) {
    // Text is added rather than assigned, so a line that arrives in several calls is still
    // collected whole.
    g_printed += text;
    return 0;
}
}  // namespace

TEST(VersionStamp, ALongModuleNameIsPrintedWhole) {
    imsg_redirect_proc_t procs[1] = {capture};
    ASSERT_EQ(0, imsg_set_redirect_procs(procs, 1, nullptr));
    tlvdint_print_verid();
    const std::string name = "a_deliverable_with_a_very_long_module_name";
    ASSERT_EQ(0u, g_printed.rfind(name + " 1.0 (", 0)) << g_printed;
    EXPECT_EQ(")\n", g_printed.substr(g_printed.size() - 2));
}
