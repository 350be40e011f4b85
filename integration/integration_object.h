// CTLVDIntegration: the creatable integration object.
#pragma once

#include "TLVDInt.h"
#include "atl/atlcom.h"
#include "object.h"

// Exposes two dual interfaces from one creatable object, with ISupportErrorInfo telling clients
// that both report error info. Both derive from IDispatch, so the COM map has to pick one:
// late-bound callers asking for IDispatch get ITLVDIntegration, and ITLVDChangeSetProvider must be
// queried for by its own id.
class ATL_NO_VTABLE CTLVDIntegration : public CComObjectRootEx<CComSingleThreadModel>,
                                       public CComCoClass<CTLVDIntegration, &CLSID_TLVDIntegration>,
                                       public ISupportErrorInfo,
                                       public IDispatchImpl<ITLVDChangeSetProvider, &IID_ITLVDChangeSetProvider,
                                                            &LIBID_TLVDINT, 1, 0>,
                                       public IDispatchImpl<ITLVDIntegration, &IID_ITLVDIntegration,
                                                            &LIBID_TLVDINT, 1, 0> {
public:
    // CIntObject reads this by name for its reference-count trace lines.
    static constexpr const char* kTraceName = "CTLVDIntegration";
    // Takes the place of ATL's default creator, so that a standalone object is a CIntObject with
    // traced counts; an aggregated one is a plain CComAggObject.
    typedef CComCreator2<CComCreator<CIntObject<CTLVDIntegration>>, CComCreator<CComAggObject<CTLVDIntegration>>>
        _CreatorClass;

    static HRESULT WINAPI UpdateRegistry(BOOL bRegister);

    BEGIN_COM_MAP(CTLVDIntegration)
        COM_INTERFACE_ENTRY(ITLVDIntegration)
        COM_INTERFACE_ENTRY2(IDispatch, ITLVDIntegration)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(ITLVDChangeSetProvider)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;

    // ITLVDIntegration
    STDMETHOD(get_RequestSet)(IDispatch* version, ICrmRequestSet** pRetVal) override;
    STDMETHOD(get_ChangeSet)(IDispatch* entity, BSTR viewTag, ITLVDChangeSet** pRetVal) override;
    // ITLVDChangeSetProvider
    STDMETHOD(get_ChangeSets)(IDispatch* version, BSTR viewTag, ITLVDChangeSets** pRetVal) override;
};
