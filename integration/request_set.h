// CCrmRequestSet: one version and the change requests associated with it
// through "CrmRequest" hyperlinks and the tracker's change sets.
#pragma once

#include "TLVDInt.h"
#include "object.h"
#include "outside.h"

class ATL_NO_VTABLE CCrmRequestSet : public CComObjectRootEx<CComSingleThreadModel>,
                                     public CComCoClass<CCrmRequestSet, &CLSID_CrmRequestSet>,
                                     public ISupportErrorInfo,
                                     public IDispatchImpl<ICrmRequestSet, &IID_ICrmRequestSet, &LIBID_TLVDINT, 1, 0> {
public:
    static constexpr const char* kTraceName = "CCrmRequestSet";

    BEGIN_COM_MAP(CCrmRequestSet)
        COM_INTERFACE_ENTRY(ICrmRequestSet)
        COM_INTERFACE_ENTRY2(IDispatch, ICrmRequestSet)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new request set for the version; a failure to make it is thrown as
    // an outside error with the creation HRESULT.
    static ICrmRequestSetPtr CreateCrmRequestSet(IVDVersion* version);

    void Init(IVDVersion* version);

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;
    STDMETHOD(get_RequestList)(VARIANT session, VARIANT* pRetVal) override;
    STDMETHOD(AddRequest)(IDispatch* entity, BSTR pathName, BSTR viewTag) override;
    STDMETHOD(RemoveRequest)(IDispatch* entity, BSTR viewTag) override;

    bool IsAssociated(IOAdEntity* entity, IVDHyperlink* hyperlink);
    bool HasAssociation(IOAdEntity* entity);
    void AssociateRequest(IOAdEntity* entity);
    void RemoveAssociatedHlinks(IOAdEntity* entity);
    IOAdEntityPtr LookupRequestEntity(IVDHyperlink* hyperlink, IOAdSession* session);

private:
    // The version's request hyperlinks (outside failures raise message 111).
    IVDHyperlinksPtr RequestHyperlinks();

    IVDVersionPtr m_version;
};
