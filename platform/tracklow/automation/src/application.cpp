// The application, the login library, logon results and the application's
// session.
#include "application.h"

#include <cstring>
#include <string>
#include <strings.h>

namespace tlauto {

namespace {

// A password held only while the logon runs; wiped when it goes.
struct Secret {
    std::string text;
    Secret() = default;
    // Not copyable, so passing a Secret around cannot leave a second copy of the text behind.
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    ~Secret() {
        // explicit_bzero is used because the compiler may drop a plain memset on memory that is
        // about to be freed.
        if (!text.empty()) explicit_bzero(text.data(), text.size());
    }
};

// A password argument: a text, read without a temporary copy when it is a
// BSTR. Anything else is refused without showing the value.
void read_password(const VARIANT& v, Secret* out) {
    // An omitted or null argument leaves the text empty, so logon_with has to look at the variant
    // again to tell it from an empty password.
    const VARIANT& d = deref(v);
    if (omitted(d) || d.vt == VT_NULL) return;
    if (d.vt == VT_BSTR) {
        const OLECHAR* p = d.bstrVal ? d.bstrVal : u"";
        out->text = utf8(p);
        return;
    }
    // A reference whose pbstrVal is null falls through to the refusal below.
    if (d.vt == (VT_BYREF | VT_BSTR) && d.pbstrVal) {
        out->text = utf8(*d.pbstrVal ? *d.pbstrVal : u"");
        return;
    }
    fail(E_INVALIDARG, "The password is not a text.");
}

// Accepts a slot that is omitted or holds an empty text; a null BSTR has length 0 and passes too.
// Four named arguments come before the reserved ones, so index 0 is reported as argument 5 and
// index 3 as argument 8.
void check_reserved(const VARIANT* reserved, int n) {
    for (int i = 0; i < n; ++i) {
        if (omitted(reserved[i])) continue;
        const VARIANT& d = deref(reserved[i]);
        if (d.vt == VT_BSTR && SysStringLen(d.bstrVal) == 0) continue;
        fail(E_INVALIDARG, "Logon argument " + std::to_string(5 + i) + " is reserved and must be left out.");
    }
}

}  // namespace

// ---- Logon.
HRESULT logon_with(const CLSID& source, const IID& iid, const char* member, const VARIANT& app,
                   const VARIANT& user, const VARIANT& password, const VARIANT& database,
                   const VARIANT* reserved, ILogonResult** out) {
    // Application2.Logon and Login.Logon share this body. They pass their own class, interface and
    // member name, so run_member is told which of the two was called.
    return run_member(source, iid, member, [&]() -> HRESULT {
        if (!out) fail(E_POINTER, "The result pointer is missing.");
        *out = nullptr;
        check_reserved(reserved, 4);
        std::string application = variant_text(app, "application name");
        std::string login = variant_text(user, "user name");
        Secret secret;
        read_password(password, &secret);
        bool gave_password = !omitted(password) && deref(password).vt != VT_NULL;
        // An empty user name selects the logon without arguments below, which has no place for a
        // password. A non-empty one is therefore refused instead of being silently dropped, while
        // an empty text passes.
        if (login.empty() && gave_password && !secret.text.empty())
            fail(E_INVALIDARG, "A password was given without a user name.");
        std::string db = variant_text(database, "database name");
        if (db.empty()) db = tlstore::default_database();

        std::shared_ptr<tlstore::Database> d = tlstore::Database::open(db);
        std::shared_ptr<tlstore::Session> s = login.empty() ? d->logon() : d->logon(login, secret.text);
        CComPtr<IOAdSession> oad;
        HRESULT hr = make_session(s, &oad);
        if (FAILED(hr)) return hr;
        (void)application;  // accepted for the caller's records; the store keeps no application names
        // The user name comes from the session and not from the argument, so a logon without a
        // name still reports who was logged on.
        return make_logon_result(oad, s->user(), d->name(), out);
    });
}

// ---- Logon result.
class ATL_NO_VTABLE CLogonResult : public CComObjectRootEx<CComSingleThreadModel>,
                                   public ISupportErrorInfo,
                                   public IDispatchImpl<ILogonResult, &IID_ILogonResult, &LIBID_TracklowLib> {
public:
    // ATL takes the object's IUnknown from the first entry, so that must stay a plain interface
    // entry. IDispatch is answered through ILogonResult.
    BEGIN_COM_MAP(CLogonResult)
        COM_INTERFACE_ENTRY(ILogonResult)
        COM_INTERFACE_ENTRY2(IDispatch, ILogonResult)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == IID_ILogonResult ? S_OK : S_FALSE; }

    // Returns the name copied at logon, so it does not depend on the state of the session, unlike
    // Session.UserName, which asks the store's session at each call.
    STDMETHOD(get_UserName)(BSTR* out) override {
        return run_member(CLSID_Application2, IID_ILogonResult, "LogonResult.UserName", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = bstr(user);
            return S_OK;
        });
    }
    STDMETHOD(get_DatabaseName)(BSTR* out) override {
        return run_member(CLSID_Application2, IID_ILogonResult, "LogonResult.DatabaseName", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = bstr(database);
            return S_OK;
        });
    }
    STDMETHOD(get_Session)(IOAdSession** out) override {
        return run_member(CLSID_Application2, IID_ILogonResult, "LogonResult.Session", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            // CopyTo adds a reference for the caller, who must release it.
            return session.CopyTo(out);
        });
    }

    // A counted reference, so the session object lives at least as long as this result. The fields
    // are public because make_logon_result fills them in from outside.
    CComPtr<IOAdSession> session;
    std::string user, database;
};

HRESULT make_logon_result(IOAdSession* session, const std::string& user, const std::string& db, ILogonResult** out) {
    return make_object<CLogonResult>(out, [&](CLogonResult& r) {
        r.session = session;
        r.user = user;
        r.database = db;
    });
}

// ---- The application's session.
class ATL_NO_VTABLE CSession : public CComObjectRootEx<CComSingleThreadModel>,
                               public ISupportErrorInfo,
                               public IDispatchImpl<ISession, &IID_ISession, &LIBID_TracklowLib> {
public:
    BEGIN_COM_MAP(CSession)
        COM_INTERFACE_ENTRY(ISession)
        COM_INTERFACE_ENTRY2(IDispatch, ISession)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == IID_ISession ? S_OK : S_FALSE; }

    STDMETHOD(get_OAdSession)(IOAdSession** out) override {
        return run_member(CLSID_Application2, IID_ISession, "Session.OAdSession", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            return oad.CopyTo(out);
        });
    }
    STDMETHOD(CreateAssociateDialog)(IAssociateDialog** out) override {
        return run_member(CLSID_Application2, IID_ISession, "Session.CreateAssociateDialog", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = nullptr;
            // Checked at each call, since the same store session can be logged off through another
            // object that holds it.
            if (!store_session(oad)->logged_on()) fail(E_UNEXPECTED, "The session is logged off.");
            return make_dialog(oad, out);
        });
    }
    // Logs off the underlying store session, not just this wrapper. This object stays usable as a
    // COM object, but CreateAssociateDialog then fails and GetSession makes a new session.
    STDMETHOD(Logoff)() override {
        return run_member(CLSID_Application2, IID_ISession, "Session.Logoff", [&] {
            store_session(oad)->logoff();
            return S_OK;
        });
    }
    STDMETHOD(get_UserName)(BSTR* out) override {
        return run_member(CLSID_Application2, IID_ISession, "Session.UserName", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = bstr(store_session(oad)->user());
            return S_OK;
        });
    }

    CComPtr<IOAdSession> oad;
};

HRESULT make_app_session(IOAdSession* session, ISession** out) {
    return make_object<CSession>(out, [&](CSession& s) { s.oad = session; });
}

// ---- Application.
STDMETHODIMP CApplication2::GetSession(ISession** out) {
    return run_member(CLSID_Application2, IID_IApplication2, "Application2.GetSession", [&]() -> HRESULT {
        if (!out) fail(E_POINTER, "The result pointer is missing.");
        *out = nullptr;
        // The cached session is reused only while it is still logged on. Otherwise it is released,
        // which also sets m_session to null before it is filled again through its address below.
        if (m_session) {
            CComPtr<IOAdSession> oad;
            HRESULT hr = m_session.p->get_OAdSession(&oad);
            if (SUCCEEDED(hr) && store_session(oad)->logged_on()) return m_session.CopyTo(out);
            m_session.Release();
        }
        std::shared_ptr<tlstore::Session> s;
        // Only a logon refusal becomes S_OK with a null result, so callers must test the pointer
        // as well as the HRESULT. Other store errors are rethrown to run_member.
        try {
            s = tlstore::Database::open(tlstore::default_database())->logon();
        } catch (const tlstore::Error& e) {
            // The operating-system user has no tracker user: no session.
            if (e.code() == tlstore::kLogon) return S_OK;
            throw;
        }
        CComPtr<IOAdSession> oad;
        HRESULT hr = make_session(s, &oad);
        // The cache is filled only after the inner session was made.
        if (SUCCEEDED(hr)) hr = make_app_session(oad, &m_session);
        if (FAILED(hr)) return hr;
        return m_session.CopyTo(out);
    });
}

STDMETHODIMP CApplication2::Logon(VARIANT app, VARIANT user, VARIANT password, VARIANT database, VARIANT r1,
                                  VARIANT r2, VARIANT r3, VARIANT r4, ILogonResult** out) {
    VARIANT reserved[4] = {r1, r2, r3, r4};
    HRESULT hr = logon_with(CLSID_Application2, IID_IApplication2, "Application2.Logon", app, user, password,
                            database, reserved, out);
    // A failed logon returns before m_session is touched, so the previous application session
    // stays in place.
    if (FAILED(hr)) return hr;
    // The application's session from now on.
    CComPtr<IOAdSession> oad;
    // *out can be used here because logon_with has refused a null out and succeeded.
    if (SUCCEEDED((*out)->get_Session(&oad))) {
        // The old session must be released first: taking the address of a CComPtr that still holds
        // a pointer would let it be overwritten without a release.
        m_session.Release();
        make_app_session(oad, &m_session);
    }
    return hr;
}

// ---- Login library.
STDMETHODIMP CLogin::Logon(VARIANT user, VARIANT password, VARIANT database, VARIANT app, VARIANT r1, VARIANT r2,
                           VARIANT r3, VARIANT r4, ILogonResult** out) {
    // The argument order differs from Application2.Logon, with the application name fourth instead
    // of first, so the values are reordered for logon_with. Four named arguments still precede the
    // reserved ones, which keeps the reported numbers right. This path does not change the
    // application's session.
    VARIANT reserved[4] = {r1, r2, r3, r4};
    return logon_with(CLSID_Login, IID_ILogin, "Login.Logon", app, user, password, database, reserved, out);
}

}  // namespace tlauto
