// The wizard's tracker session and request records against a real tracking
// database through the tracker's automation server: change-set sizes, the
// headline, and what happens without a session.
#include "support.h"

using namespace tlquery_test;

namespace {

const char* const kNoTracklow = "Can't create Tracklow session; CreateDispatch failed.";
const char* const kNoSession = "Can't establish Tracklow session.";

class RecordsTest : public QueryTest {};

// The tracker is installed, but its automation server is not registered.
class UnregisteredTest : public QueryTest {
protected:
    bool registered() const override { return false; }
};

// The operating-system user is no tracker user: the logon is refused.
class UnmappedUserTest : public QueryTest {
protected:
    tracklow::testing::DatabaseSetup database_setup() const override {
        tracklow::testing::DatabaseSetup s;
        s.map_os_user = false;
        return s;
    }
};

// A database without the integration's record types and fields.
class NoIntegrationTest : public QueryTest {
protected:
    tracklow::testing::DatabaseSetup database_setup() const override {
        tracklow::testing::DatabaseSetup s;
        s.integration = false;
        return s;
    }
};

}  // namespace

TEST_F(RecordsTest, ChangeSetSizesAndHeadlines) {
    // DEF0001 has no change set, DEF0002 one of three versions, DEF0003 an
    // empty one; NOSUCH is no record of the database.
    give_change_set(requests()[1], 3);
    give_change_set(requests()[2], 0);
    struct Case {
        std::string id;
        LONG size;
        std::string headline;
    } cases[] = {
        {requests()[0], 0, "Request 1"},
        {requests()[1], 3, "Request 2"},
        {requests()[2], 0, "Request 3"},
        {"NOSUCH", -1, ""},
        {"def0002", -1, ""},  // ids are matched as they are
    };
    for (const Case& c : cases) {
        CTracklowRecord r(u"defect", u(c.id));
        EXPECT_EQ(u"defect", r.GetRecordType()) << c.id;
        EXPECT_EQ(u(c.id), r.GetRecordId()) << c.id;
        EXPECT_EQ(1, r.m_nOccurrences) << c.id;
        EXPECT_EQ(c.size, r.m_nChangeSetSize) << c.id;
        EXPECT_EQ(c.headline, str(r.GetFieldValue(u"headline"))) << c.id;
        EXPECT_EQ(u"", r.GetFieldValue(u"no_such_field")) << c.id;
    }
    // A record type the database lacks: unknown, no headline.
    CTracklowRecord other(u"enhancement", u(requests()[1]));
    EXPECT_EQ(-1, other.m_nChangeSetSize);
    EXPECT_EQ(u"", other.GetFieldValue(u"headline"));

    // A change set that grows is counted again on request.
    CTracklowRecord r(u"defect", u(requests()[0]));
    give_change_set(requests()[0], 2);
    EXPECT_EQ(0, r.m_nChangeSetSize);
    r.CountChangeSetVersions();
    EXPECT_EQ(2, r.m_nChangeSetSize);

    // One session served them all, logged on once, and nothing was shown.
    EXPECT_EQ(1, tlvd_fault_calls("tracklow.Application2.Logon"));
    EXPECT_TRUE(messages().empty());
}

TEST_F(RecordsTest, SessionIsOpenedOnceAndReleased) {
    COleDispatchDriver* s = GetTrackerSession();
    ASSERT_NE(nullptr, s);
    ASSERT_NE(nullptr, s->m_lpDispatch);
    EXPECT_EQ(s, GetTrackerSession());
    EXPECT_EQ(1, tlvd_fault_calls("tracklow.Application2.Logon"));
    // The session is the operating-system user's.
    BSTR user = nullptr;
    s->InvokeHelper(1, DISPATCH_METHOD, VT_BSTR, &user, nullptr);
    EXPECT_EQ(u"alice", std::u16string(user));
    SysFreeString(user);

    ReleaseTrackerSession();
    ReleaseTrackerSession();  // nothing held: nothing done
    CTracklowRecord r(u"defect", u(requests()[0]));
    EXPECT_EQ(0, r.m_nChangeSetSize);
    EXPECT_EQ(2, tlvd_fault_calls("tracklow.Application2.Logon"));
}

// Failures on the way leave the size unknown and the headline empty, and
// the next read works again.
TEST_F(RecordsTest, AutomationErrorsLeaveTheSizeUnknown) {
    give_change_set(requests()[1], 3);
    struct Case {
        const char* member;
        const char* what;
    } cases[] = {
        {"tracklow.OAdSession.GetEntity", "the request"},
        {"tracklow.OAdEntity.GetFieldValue", "its change-set field"},
        {"tracklow.OAdFieldInfo.GetValue", "the change set's id"},
        {"tracklow.OAdFieldInfo.GetValueAsList", "the list of versions"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(0, tlvd_fault_set(c.member, static_cast<int>(E_FAIL), 1));
        CTracklowRecord r(u"defect", u(requests()[1]));
        EXPECT_EQ(1, tlvd_fault_fired(c.member)) << c.what;
        EXPECT_EQ(-1, r.m_nChangeSetSize) << c.what;
        EXPECT_EQ("Request 2", str(r.GetFieldValue(u"headline"))) << c.what;
        r.CountChangeSetVersions();
        EXPECT_EQ(3, r.m_nChangeSetSize) << c.what;
        ASSERT_EQ(0, tlvd_fault_reset());
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(NoIntegrationTest, RequestWithoutTheChangeSetFieldHasUnknownSize) {
    CTracklowRecord r(u"defect", u(requests()[0]));
    EXPECT_EQ(-1, r.m_nChangeSetSize);
    EXPECT_EQ("Request 1", str(r.GetFieldValue(u"headline")));
}

// No automation server: message 126 at each attempt, no session, and the
// records still answer (unknown size, empty headline).
TEST_F(UnregisteredTest, NoServerShowsMessage126AtEachAttempt) {
    EXPECT_EQ(nullptr, GetTrackerSession());
    CTracklowRecord r(u"defect", u(requests()[0]));
    EXPECT_EQ(-1, r.m_nChangeSetSize);
    EXPECT_EQ(u"", r.GetFieldValue(u"headline"));
    EXPECT_EQ(std::vector<std::string>(3, kNoTracklow), messages());
    for (const auto& e : ui::testing::read_log(log_, "message"))
        EXPECT_EQ((std::vector<std::string>{"OK"}), ui::testing::strings_of(e["buttons"])) << e.dump();
}

// A refused logon: message 127 at each attempt, no session.
TEST_F(UnmappedUserTest, RefusedLogonShowsMessage127AtEachAttempt) {
    EXPECT_EQ(nullptr, GetTrackerSession());
    CTracklowRecord r(u"defect", u(requests()[0]));
    EXPECT_EQ(-1, r.m_nChangeSetSize);
    EXPECT_EQ(u"", r.GetFieldValue(u"headline"));
    EXPECT_EQ(std::vector<std::string>(3, kNoSession), messages());
    EXPECT_EQ(3, tlvd_fault_calls("tracklow.Application2.Logon"));
}

// Only an empty value or a one-dimensional array of variants gives a size.
TEST(ChangeSetListSizeTest, OnlyAOneDimensionalArrayOfVariantsCounts) {
    auto array = [](VARTYPE vt, std::vector<SAFEARRAYBOUND> bounds) {
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_ARRAY | vt;
        v.parray = SafeArrayCreate(vt, static_cast<UINT>(bounds.size()), bounds.data());
        return v;
    };
    VARIANT text;
    VariantInit(&text);
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(u"3");
    VARIANT empty, null;
    VariantInit(&empty);
    VariantInit(&null);
    null.vt = VT_NULL;
    struct Case {
        const char* what;
        VARIANT value;
        LONG size;
    } cases[] = {
        {"empty", empty, 0},
        {"three variants", array(VT_VARIANT, {{3, 0}}), 3},
        {"two variants from 5", array(VT_VARIANT, {{2, 5}}), 2},
        {"no variants", array(VT_VARIANT, {{0, 0}}), 0},
        {"two dimensions", array(VT_VARIANT, {{2, 0}, {3, 0}}), -1},
        {"objects (13 has bits 4 and 8)", array(VT_UNKNOWN, {{3, 0}}), -1},
        {"texts", array(VT_BSTR, {{3, 0}}), -1},
        {"numbers", array(VT_I4, {{3, 0}}), -1},
        {"a text", text, -1},
        {"null", null, -1},
    };
    for (Case& c : cases) {
        EXPECT_EQ(c.size, ChangeSetListSize(c.value)) << c.what;
        VariantClear(&c.value);
    }
}
