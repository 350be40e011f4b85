// The creatable classes of the module: the application and the login library.
#pragma once

#include "common.h"

// UpdateRegistry of CApplication2 passes this id to pick the registry script in the module's
// resources, so the resource script must carry the same number.
#define IDR_APPLICATION2 101
#define IDR_LOGIN 102

namespace tlauto {

// Creatable through its CLSID and scriptable through IDispatchImpl. It holds the session pointer
// as state, so a client has to keep the same object to find that session again.
class ATL_NO_VTABLE CApplication2 : public CComObjectRootEx<CComSingleThreadModel>,
                                    public CComCoClass<CApplication2, &CLSID_Application2>,
                                    public ISupportErrorInfo,
                                    public IDispatchImpl<IApplication2, &IID_IApplication2, &LIBID_TracklowLib> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        // The pair replaces %VERSION% in the registry script with 1.0, and the null pair ends the
        // list, without which the registrar would read past the array.
        _ATL_REGMAP_ENTRY entries[] = {{u"VERSION", u"1.0"}, {nullptr, nullptr}};
        return _Module.UpdateRegistryFromResource(IDR_APPLICATION2, bRegister, entries);
    }
    // A request to create the object inside an outer object is refused with CLASS_E_NOAGGREGATION.
    DECLARE_NOT_AGGREGATABLE(CApplication2)

    BEGIN_COM_MAP(CApplication2)
        COM_INTERFACE_ENTRY(IApplication2)
        COM_INTERFACE_ENTRY2(IDispatch, IApplication2)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == IID_IApplication2 ? S_OK : S_FALSE; }

    STDMETHOD(GetSession)(ISession** out) override;
    // The application comes first here but fourth in CLogin::Logon. All are VARIANTs, so the
    // compiler does not notice arguments passed in the other order.
    STDMETHOD(Logon)(VARIANT app, VARIANT user, VARIANT password, VARIANT database, VARIANT r1, VARIANT r2,
                     VARIANT r3, VARIANT r4, ILogonResult** out) override;

private:
    CComPtr<ISession> m_session;  // the application's session once there is one
};

// Unlike CApplication2 this class has no data members, so nothing is kept in the object between
// two calls of Logon.
class ATL_NO_VTABLE CLogin : public CComObjectRootEx<CComSingleThreadModel>,
                             public CComCoClass<CLogin, &CLSID_Login>,
                             public ISupportErrorInfo,
                             public IDispatchImpl<ILogin, &IID_ILogin, &LIBID_TracklowLib> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        // Same replacement as for the application, but each class has its own list, so a version
        // change has to be made in both.
        _ATL_REGMAP_ENTRY entries[] = {{u"VERSION", u"1.0"}, {nullptr, nullptr}};
        return _Module.UpdateRegistryFromResource(IDR_LOGIN, bRegister, entries);
    }
    DECLARE_NOT_AGGREGATABLE(CLogin)

    BEGIN_COM_MAP(CLogin)
        COM_INTERFACE_ENTRY(ILogin)
        COM_INTERFACE_ENTRY2(IDispatch, ILogin)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == IID_ILogin ? S_OK : S_FALSE; }

    STDMETHOD(Logon)(VARIANT user, VARIANT password, VARIANT database, VARIANT app, VARIANT r1, VARIANT r2,
                     VARIANT r3, VARIANT r4, ILogonResult** out) override;
};

// The association dialog: made by a session, not creatable on its own.
class CAssociateDialog;

}  // namespace tlauto
