// Shared pieces of the module's end-to-end tests: a site with both
// stand-ins registered, a VOB with the request hyperlink type, a tracking
// database with the integration's record types, and the module registered.
#pragma once

#include "TLVDInt.h"
#include "atl/comdef.h"
#include "module_entry.h"
#include "tracklow.h"
#include "tracklow_testing.h"
#include "vdauto.h"
#include "verdane/automation_testing.h"
#include "win/module.h"
#include "win/objbase.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tlvdint_test {

// Prepares a complete environment and leaves three live objects for the test body: the
// integration, the Verdane application and a logged-on session. SetUp depends on its order, since
// the database and the registrations must exist before objects are created and the logon is made.
// The helpers read state back through those objects and return plain strings, so tests can compare
// it with literals. TearDown releases the objects before the base fixture takes the site down.
inline std::u16string module_path() { return core::to_utf16(TLVDINT_MODULE); }

inline HRESULT call_entry(const std::u16string& path, const char* name) {
    return tlvd::testing::call_module_entry(core::to_utf8(path), name);
}

// The thread's error info: description and source ("" without one).
struct Info {
    // Tells an error object with an empty description from no error object at all.
    bool present = false;
    std::u16string description, source;
};
// Reading removes the error info from the thread, so a second call gives present = false. Callers
// that need several fields keep the returned value.
inline Info take_info() {
    Info r;
    IErrorInfo* info = nullptr;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        r.present = true;
        BSTR d = nullptr, s = nullptr;
        info->GetDescription(&d);
        info->GetSource(&s);
        // A null BSTR becomes an empty string. The strings belong to the caller, hence the two
        // SysFreeString calls.
        r.description = d ? d : u"";
        r.source = s ? s : u"";
        SysFreeString(d);
        SysFreeString(s);
        info->Release();
    }
    return r;
}

inline std::string u8(const std::u16string& s) { return core::to_utf8(s); }

class IntegrationTest : public vdauto::testing::AutomationTest {
protected:
    // A derived fixture can override this to get a different database. SetUp calls it, not the
    // constructor, so the override takes effect.
    virtual tracklow::testing::DatabaseSetup database_setup() const { return {}; }

    void SetUp() override {
        AutomationTest::SetUp();
        // A failed ASSERT in the base returns only from the base's function, so the failure has to
        // be checked here to stop this one.
        if (HasFatalFailure()) return;
        ASSERT_EQ(S_OK, tracklow::testing::call_module());
        ASSERT_NO_THROW(requests_ = tracklow::testing::make_database(database_setup()));
        ASSERT_EQ(S_OK, call_entry(module_path(), "DllRegisterServer"));
        // Goes through the ProgID, which the registration above has just written.
        ASSERT_EQ(S_OK, integration.CreateInstance(u"TLVDIntegration.TLVDIntegration", nullptr, CLSCTX_INPROC_SERVER));
        ASSERT_EQ(S_OK, verdane.CreateInstance(CLSID_Application, nullptr, CLSCTX_INPROC_SERVER));
        ILoginPtr login;
        ASSERT_EQ(S_OK, login.CreateInstance(CLSID_Login, nullptr, CLSCTX_INPROC_SERVER));
        _variant_t m;
        // This is how automation marks an omitted optional argument; all eight logon arguments are
        // left out this way.
        m.vt = VT_ERROR;
        m.scode = DISP_E_PARAMNOTFOUND;
        ILogonResultPtr logon = login->Logon_(m, m, m, m, m, m, m, m);
        session = logon->GetSession();
        ASSERT_TRUE(session);
    }
    void TearDown() override {
        // The members would otherwise live until the fixture's destructor, which runs after the
        // base has been torn down.
        integration = nullptr;
        verdane = nullptr;
        session = nullptr;
        AutomationTest::TearDown();
    }

    IVDVersionPtr version_of(const std::string& p) { return verdane->GetVersion(_variant_t(core::to_utf16(p))); }
    IVDVersionPtr new_version(const std::string& rel) { return version_of(make_file(rel)); }
    IOAdEntityPtr request(int n) {
        return session->GetEntity_(_bstr_t(u"defect"), _bstr_t(tracklow::testing::request_id(n)));
    }
    ICrmRequestSetPtr request_set(IVDVersion* v) { return integration->GetRequestSet(v); }

    // Display names of the requests RequestList gives for the version.
    std::vector<std::string> listed(IVDVersion* v) {
        _variant_t s(static_cast<IDispatch*>(session.GetInterfacePtr()));
        _variant_t list = request_set(v)->GetRequestList(s);
        std::vector<std::string> out;
        // A version without associations gives an empty variant, which has no array to read.
        if (list.vt == VT_EMPTY) return out;
        EXPECT_EQ(VT_ARRAY | VT_VARIANT, list.vt);
        // If a bound can't be read, the range 0 to -1 is empty and the loop doesn't run.
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(list.parray, 1, &lo);
        SafeArrayGetUBound(list.parray, 1, &hi);
        EXPECT_EQ(0, lo);
        for (LONG i = lo; i <= hi; ++i) {
            _variant_t e;
            SafeArrayGetElement(list.parray, &i, static_cast<VARIANT*>(&e));
            IOAdEntityPtr entity(e);
            // An element that is no entity shows up as "?", so the number of results still matches
            // the array.
            out.push_back(entity ? std::string(_bstr_t(entity->GetDisplayName_())) : std::string("?"));
        }
        return out;
    }

    // The "CrmRequest" hyperlinks of the version as "from|to".
    std::vector<std::string> hyperlinks(IVDVersion* v) {
        IVDHyperlinksPtr links = v->GetHyperlinks(_variant_t(u"CrmRequest"));
        std::vector<std::string> out;
        // Hyperlink positions count from 1, unlike the arrays above.
        for (LONG i = 1; i <= links->GetCount(); ++i) {
            IVDHyperlinkPtr h = links->GetItem(i);
            out.push_back(std::string(_bstr_t(h->GetFromText())) + "|" + std::string(_bstr_t(h->GetToText())));
        }
        return out;
    }

    // The change-set record of request n (null without one), read afresh.
    IOAdEntityPtr change_set_of(int n) {
        // The request is fetched again through the session, so a change set assigned by the module
        // since the last read is seen.
        std::u16string cs = _bstr_t(request(n)->GetFieldValue_(_bstr_t(u"vd_change_set"))->GetValue_()).wstr();
        if (cs.empty()) return nullptr;
        return session->GetEntity_(_bstr_t(u"vd_change_set"), _bstr_t(cs));
    }
    // The listed versions of request n as "uuid|oid|name".
    std::vector<std::string> change_set(int n) {
        std::vector<std::string> out;
        IOAdEntityPtr cs = change_set_of(n);
        if (!cs) return out;
        _variant_t list = cs->GetFieldValue_(_bstr_t(u"objects"))->GetValueAsList_();
        if (list.vt == VT_EMPTY) return out;
        LONG lo = 0, hi = -1;
        SafeArrayGetLBound(list.parray, 1, &lo);
        SafeArrayGetUBound(list.parray, 1, &hi);
        for (LONG i = lo; i <= hi; ++i) {
            _variant_t e;
            SafeArrayGetElement(list.parray, &i, static_cast<VARIANT*>(&e));
            // The list holds only ids; the uuid, oid and name come from the record each id refers
            // to.
            IOAdEntityPtr vo = session->GetEntity_(_bstr_t(u"vd_vob_object"), _bstr_t(e.bstrVal));
            auto f = [&](const char16_t* name) {
                return std::string(_bstr_t(vo->GetFieldValue_(_bstr_t(name))->GetValue_()));
            };
            out.push_back(f(u"vob_family_uuid") + "|" + f(u"object_oid") + "|" + f(u"name"));
        }
        return out;
    }
    // Builds the same "uuid|oid|name" form as change_set, so that expected and actual entries
    // compare as plain strings.
    static std::string identity(IVDVersion* v, const std::string& name) {
        return std::string(_bstr_t(v->GetFamilyUUID())) + "|" + std::string(_bstr_t(v->GetOID())) + "|" + name;
    }

    ITLVDIntegrationPtr integration;
    IVDApplicationPtr verdane;
    IOAdSessionPtr session;
    std::vector<std::string> requests_;
};

}  // namespace tlvdint_test
