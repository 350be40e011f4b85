// CChangeSet, the versions of one request's change set, and
// CTLVDChangeSets, a collection of change sets.
#pragma once

#include "TLVDInt.h"
#include "object.h"
#include "outside.h"

#include <string>
#include <vector>

// Keeps only the request and the view tag and caches no versions, so two reads of get_Versions can
// differ if the change set was altered in between.
class ATL_NO_VTABLE CChangeSet : public CComObjectRootEx<CComSingleThreadModel>,
                                 public CComCoClass<CChangeSet, &CLSID_TLVDChangeSet>,
                                 public ISupportErrorInfo,
                                 public IDispatchImpl<ITLVDChangeSet, &IID_ITLVDChangeSet, &LIBID_TLVDINT, 1, 0> {
public:
    static constexpr const char* kTraceName = "CChangeSet";

    BEGIN_COM_MAP(CChangeSet)
        COM_INTERFACE_ENTRY(ITLVDChangeSet)
        COM_INTERFACE_ENTRY2(IDispatch, ITLVDChangeSet)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // A new change set; a failure to make it is thrown as an outside error.
    static ITLVDChangeSetPtr CreateChangeSet(IOAdEntity* request, const std::u16string& viewTag);
    // Stores what get_Versions works from. The request has to be non-null by then, because the
    // session is fetched through it.
    void Init(IOAdEntity* request, const std::u16string& viewTag);

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;
    STDMETHOD(get_Versions)(IDispatch** pRetVal) override;

private:
    // A counted reference, so the request stays alive as long as this object does, whatever the
    // caller releases.
    IOAdEntityPtr m_request;
    std::u16string m_viewTag;
};

// Keeps items in the order they were added, duplicates included. Callers count from 1 while the
// vector counts from 0.
class ATL_NO_VTABLE CTLVDChangeSets
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CTLVDChangeSets, &CLSID_TLVDChangeSets>,
      public ISupportErrorInfo,
      public IDispatchImpl<ITLVDChangeSets, &IID_ITLVDChangeSets, &LIBID_TLVDINT, 1, 0> {
public:
    static constexpr const char* kTraceName = "CTLVDChangeSets";

    BEGIN_COM_MAP(CTLVDChangeSets)
        COM_INTERFACE_ENTRY(ITLVDChangeSets)
        COM_INTERFACE_ENTRY2(IDispatch, ITLVDChangeSets)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override;
    STDMETHOD(get_Item)(LONG index, IDispatch** pRetVal) override;
    STDMETHOD(Add)(IDispatch* changeSet) override;
    STDMETHOD(get_Count)(LONG* pRetVal) override;
    STDMETHOD(get__NewEnum)(IUnknown** pRetVal) override;

private:
    // Each element owns one reference to its object and gives it up when the collection is
    // destroyed.
    std::vector<_variant_t> m_items;
};
