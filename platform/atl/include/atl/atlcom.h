// The server frame, object part: the object root and its interface map, plain,
// cached, aggregated and poly-aggregatable objects, creators, the class
// factory, the creatable-class base CComCoClass, dual interfaces dispatched
// through type information (IDispatchImpl), ISupportErrorInfoImpl, and the
// copying enumerator CComEnum.
#pragma once

#include "atl/atlbase.h"

#include <memory>
#include <new>
#include <type_traits>

// ---- Interface maps.
struct _ATL_INTMAP_ENTRY {
    // A null piid matches every interface id. InternalQueryInterface then asks func, and goes on
    // to the next entry unless the answer is S_OK.
    const IID* piid;
    // A plain entry: the interface of the object at pThis.
    void* (*cast)(void* pThis);
    // Any other entry: answers the interface itself (with a reference).
    HRESULT (*func)(void* pThis, REFIID riid, void** ppv);
};

// Opens the static table inside _GetEntries and leaves it unclosed, so entries and END_COM_MAP
// must follow directly. The first entry must be a plain one: _GetRawUnknown and the IUnknown query
// call its cast without checking for null.
#define BEGIN_COM_MAP(x)                                                                    \
public:                                                                                     \
    typedef x _ComMapClass;                                                                 \
    IUnknown* _GetRawUnknown() {                                                            \
        return static_cast<IUnknown*>(_GetEntries()[0].cast(static_cast<_ComMapClass*>(this))); \
    }                                                                                       \
    HRESULT _InternalQueryInterface(REFIID iid, void** ppvObject) {                         \
        return CComObjectRootBase::InternalQueryInterface(static_cast<_ComMapClass*>(this), _GetEntries(), iid, ppvObject); \
    }                                                                                       \
    static const _ATL_INTMAP_ENTRY* _GetEntries() {                                         \
        static const _ATL_INTMAP_ENTRY _entries[] = {
// The cast runs at run time from void*, so p must be exactly a _ComMapClass pointer. Going through
// the class type lets the compiler apply the offset of base x, which differs between bases under
// multiple inheritance.
#define COM_INTERFACE_ENTRY(x)                                                              \
    {&__uuidof(x),                                                                          \
     [](void* p) -> void* { return static_cast<x*>(static_cast<_ComMapClass*>(p)); }, nullptr},
#define COM_INTERFACE_ENTRY_IID(iid, x)                                                     \
    {&iid, [](void* p) -> void* { return static_cast<x*>(static_cast<_ComMapClass*>(p)); }, nullptr},
// x answered by the branch of x2 (for an interface that several bases have).
#define COM_INTERFACE_ENTRY2(x, x2)                                                         \
    {&__uuidof(x),                                                                          \
     [](void* p) -> void* { return static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(p))); }, nullptr},
// The step through x2 picks one branch. A direct cast to x would not compile where several bases
// contain it.
#define COM_INTERFACE_ENTRY2_IID(iid, x, x2)                                                \
    {&iid,                                                                                  \
     [](void* p) -> void* { return static_cast<x*>(static_cast<x2*>(static_cast<_ComMapClass*>(p))); }, nullptr},
// iid answered by the aggregated inner object punk (a member IUnknown*).
#define COM_INTERFACE_ENTRY_AGGREGATE(iid, punk)                                            \
    {&iid, nullptr, [](void* p, REFIID riid, void** ppv) -> HRESULT {                       \
         IUnknown* inner = static_cast<_ComMapClass*>(p)->punk;                            \
         return inner ? inner->QueryInterface(riid, ppv) : E_NOINTERFACE;                   \
     }},
// The all-null row stops the walk in InternalQueryInterface. The pure virtual declarations keep
// the class abstract, so an instance must be wrapped, for example in CComObject or
// CComContainedObject, which decide where the reference counting goes.
#define END_COM_MAP()                                                                       \
    {nullptr, nullptr, nullptr}};                                                           \
        return _entries;                                                                    \
    }                                                                                       \
    virtual ULONG STDMETHODCALLTYPE AddRef() = 0;                                           \
    virtual ULONG STDMETHODCALLTYPE Release() = 0;                                          \
    STDMETHOD(QueryInterface)(REFIID, void**) = 0;

// ---- Class-level declarations.
#define DECLARE_PROTECT_FINAL_CONSTRUCT()                    \
    void InternalFinalConstructAddRef() { this->InternalAddRef(); } \
    void InternalFinalConstructRelease() { this->InternalRelease(); }
// Registration reports success and changes nothing.
#define DECLARE_NO_REGISTRY() \
    static HRESULT WINAPI UpdateRegistry(BOOL) { return S_OK; }
#define DECLARE_REGISTRY_RESOURCEID(x)                     \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {  \
        return _Module.UpdateRegistryFromResource(x, bRegister); \
    }
#define DECLARE_REGISTRY_RESOURCE(x)                       \
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {  \
        return _Module.UpdateRegistryFromResource(OLESTR(x), bRegister); \
    }
// The factory is wrapped in CComObjectCached, so a single reference kept on it does not hold a
// module lock.
#define DECLARE_CLASSFACTORY_EX(cf) typedef CComCreator<CComObjectCached<cf>> _ClassFactoryCreatorClass;
#define DECLARE_CLASSFACTORY() DECLARE_CLASSFACTORY_EX(CComClassFactory)
// CComCreator2 chooses by the outer pointer: null makes a CComObject, anything else a
// CComAggObject. A class that repeats one of these macros hides the typedef inherited from
// CComCoClass.
#define DECLARE_AGGREGATABLE(x) \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComCreator<CComAggObject<x>>> _CreatorClass;
// A non-null outer object gets CLASS_E_NOAGGREGATION and nothing is allocated.
#define DECLARE_NOT_AGGREGATABLE(x) \
    typedef CComCreator2<CComCreator<CComObject<x>>, CComFailCreator<CLASS_E_NOAGGREGATION>> _CreatorClass;
// A request without an outer object fails with E_FAIL.
#define DECLARE_ONLY_AGGREGATABLE(x) \
    typedef CComCreator2<CComFailCreator<E_FAIL>, CComCreator<CComAggObject<x>>> _CreatorClass;
// One wrapper type serves both cases, so CComCreator2 is not needed and only one set of wrapper
// code is instantiated per class.
#define DECLARE_POLY_AGGREGATABLE(x) typedef CComCreator<CComPolyObject<x>> _CreatorClass;

// ---- The object root.
class CComObjectRootBase {
public:
    // The count starts at 0, not 1. The first reference is taken by the creator's QueryInterface
    // or by the caller of a typed CreateInstance.
    CComObjectRootBase() : m_dwRef(0), m_pOuterUnknown(nullptr) {}
    // These hooks are not virtual. A derived class replaces them by hiding the name, and the
    // wrappers and creators reach the replacement through the static type they were instantiated
    // with.
    HRESULT FinalConstruct() { return S_OK; }
    void FinalRelease() {}
    // Empty by default, so the count stays 0 while FinalConstruct runs. If FinalConstruct hands
    // out its own pointer and gets it released, the count would go 0, 1, 0 and delete the object
    // in the middle of creation. DECLARE_PROTECT_FINAL_CONSTRUCT replaces the pair to hold the
    // count at 1 meanwhile.
    void InternalFinalConstructAddRef() {}
    void InternalFinalConstructRelease() {}
    static void WINAPI ObjectMain(bool) {}
    void SetVoid(void*) {}

    // Walks the interface map: IUnknown is the first entry's interface.
    static HRESULT WINAPI InternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* entries, REFIID iid,
                                                 void** ppvObject) {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        // IUnknown is answered from the first entry each time, so repeated queries give the same
        // pointer. COM clients compare that pointer to tell whether two interfaces belong to one
        // object.
        if (iid == IID_IUnknown) {
            auto* unk = static_cast<IUnknown*>(entries[0].cast(pThis));
            unk->AddRef();
            *ppvObject = unk;
            return S_OK;
        }
        // The walk ends at the row where both piid and func are null, so order matters: the first
        // entry that answers wins.
        for (const _ATL_INTMAP_ENTRY* e = entries; e->piid || e->func; ++e) {
            if (e->piid && *e->piid != iid) continue;
            if (e->cast) {
                // The void* holds a pointer to some COM interface. Treating it as IUnknown works
                // because each such interface begins with the three IUnknown methods.
                auto* unk = static_cast<IUnknown*>(e->cast(pThis));
                unk->AddRef();
                *ppvObject = unk;
                return S_OK;
            }
            HRESULT hr = e->func(pThis, iid, ppvObject);
            // An entry with its own piid is final even when it fails: an aggregate entry whose
            // inner pointer is still null ends the search with E_NOINTERFACE. Only a null-piid
            // entry lets the walk continue after a failure.
            if (hr == S_OK || e->piid) return hr;
        }
        return E_NOINTERFACE;
    }

    // The Outer calls need m_pOuterUnknown to be set. It stays null in a plain object and is
    // filled in by CComContainedObject.
    ULONG OuterAddRef() { return m_pOuterUnknown->AddRef(); }
    ULONG OuterRelease() { return m_pOuterUnknown->Release(); }
    HRESULT OuterQueryInterface(REFIID iid, void** ppvObject) { return m_pOuterUnknown->QueryInterface(iid, ppvObject); }

    // Counts references for the plain, cached and wrapper objects. A contained object leaves its
    // own count alone and sends its calls to the outer one.
    LONG m_dwRef;
    IUnknown* m_pOuterUnknown;
};

// Adds counting and locking to the root according to the thread model. The public typedefs let
// CComAggObject and CComPolyObject derive their own model from that of the class they contain.
template <class ThreadModel>
class CComObjectRootEx : public CComObjectRootBase {
public:
    typedef ThreadModel _ThreadModel;
    typedef typename ThreadModel::AutoCriticalSection _CritSec;

    ULONG InternalAddRef() { return ThreadModel::Increment(&m_dwRef); }
    // Reports the new count but never deletes. Destruction is left to the Release of the wrapper,
    // which knows the complete type, so FinalConstruct guards can drop back to 0 without harm.
    ULONG InternalRelease() { return ThreadModel::Decrement(&m_dwRef); }
    void Lock() { m_critsec.Lock(); }
    void Unlock() { m_critsec.Unlock(); }

private:
    _CritSec m_critsec;
};

typedef CComObjectRootEx<CComObjectThreadModel> CComObjectRoot;

// Scoped lock of an object.
template <class T>
class CComObjectLock {
public:
    // The pointer must not be null, and the object must outlive this guard because the destructor
    // unlocks through it.
    explicit CComObjectLock(T* p) : p_(p) { p_->Lock(); }
    ~CComObjectLock() { p_->Unlock(); }

private:
    T* p_;
};

// ---- Objects.
// A plain object: holds a module lock while it lives.
template <class Base>
class CComObject : public Base {
public:
    typedef Base _BaseClass;
    // The unnamed argument is ignored. It exists so that CComCreator can construct every wrapper
    // type with the same new T1(pv).
    explicit CComObject(void* = nullptr) { _Module.Lock(); }
    virtual ~CComObject() {
        // The count is 0 when Release deletes the object. Raising it to 1 lets FinalRelease take
        // and drop references to this object without reaching 0 again and starting a second
        // delete.
        this->m_dwRef = 1;
        this->FinalRelease();
        _Module.Unlock();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        // The result is kept in a local because members can no longer be read after delete this.
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
    template <class Q>
    HRESULT QueryInterface(Q** pp) {
        return QueryInterface(__uuidof(Q), reinterpret_cast<void**>(pp));
    }
    IUnknown* GetUnknown() { return this->_GetRawUnknown(); }

    // A new object with a count of 0 (FinalConstruct run); the caller takes
    // the first reference.
    static HRESULT WINAPI CreateInstance(CComObject<Base>** pp) {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComObject<Base>();
        if (!p) return E_OUTOFMEMORY;
        p->SetVoid(nullptr);
        // From here to the matching release a class with DECLARE_PROTECT_FINAL_CONSTRUCT has a
        // count of 1. The release brings it back to 0 without deleting.
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        if (FAILED(hr)) {
            // Nobody holds a reference yet, so a direct delete is right. The destructor still runs
            // FinalRelease, which must therefore cope with a FinalConstruct that stopped halfway.
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }
};

// A class factory kept by the object map: the module lock is held only while
// someone besides the map holds it.
template <class Base>
class CComObjectCached : public Base {
public:
    typedef Base _BaseClass;
    explicit CComObjectCached(void* = nullptr) {}
    virtual ~CComObjectCached() {
        this->m_dwRef = 1;
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override {
        ULONG l = this->InternalAddRef();
        // Reference 1 is the one kept by the map and takes no lock. A client raising the count
        // from 1 to 2 locks the module, and further references, 3 and up, add no more locks.
        if (l == 2) _Module.Lock();
        return l;
    }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        // The mirror of AddRef: falling from 2 to 1 means only the map's reference is left, so the
        // module lock is given back. Reaching 0 deletes without an unlock, since that lock went at
        // 1.
        if (l == 0) delete this;
        else if (l == 1) _Module.Unlock();
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// A plain object that holds no module lock (for objects inside another one).
template <class Base>
class CComObjectNoLock : public Base {
public:
    explicit CComObjectNoLock(void* = nullptr) {}
    virtual ~CComObjectNoLock() {
        // As in CComObject, the count of 1 protects against a second delete while FinalRelease
        // runs.
        this->m_dwRef = 1;
        this->FinalRelease();
    }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        return this->_InternalQueryInterface(iid, ppvObject);
    }
};

// The inner part of an aggregated object: every IUnknown call goes to the
// controlling outer object.
template <class Base>
class CComContainedObject : public Base {
public:
    typedef Base _BaseClass;
    // The outer pointer is stored without AddRef. The outer object already owns the inner one, and
    // a counted reference back would keep both alive forever. pv must have been converted from an
    // IUnknown*, since the cast from void* adjusts nothing.
    explicit CComContainedObject(void* pv) { this->m_pOuterUnknown = static_cast<IUnknown*>(pv); }
    STDMETHOD_(ULONG, AddRef)() override { return this->OuterAddRef(); }
    STDMETHOD_(ULONG, Release)() override { return this->OuterRelease(); }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        // A client holding an inner interface thus sees the outer object's set of interfaces and
        // its identity. The class's own map is reached through _InternalQueryInterface, which the
        // wrappers call.
        return this->OuterQueryInterface(iid, ppvObject);
    }
    IUnknown* GetControllingUnknown() { return this->m_pOuterUnknown; }
};

// The non-delegating IUnknown of an aggregated object.
template <class contained>
class CComAggObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    // The module lock belongs to this wrapper, as the contained part takes none.
    explicit CComAggObject(void* pv) : m_contained(pv) { _Module.Lock(); }
    virtual ~CComAggObject() {
        this->m_dwRef = 1;
        this->FinalRelease();
        _Module.Unlock();
    }
    HRESULT FinalConstruct() {
        // Holds the wrapper at 1 while the contained class builds itself, so a temporary reference
        // to the wrapper cannot delete it. This happens whether or not the class uses
        // DECLARE_PROTECT_FINAL_CONSTRUCT.
        this->InternalAddRef();
        HRESULT hr = m_contained.FinalConstruct();
        this->InternalRelease();
        return hr;
    }
    void FinalRelease() { m_contained.FinalRelease(); }
    void SetVoid(void* pv) { m_contained.SetVoid(pv); }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        // IUnknown must be answered here and counted on this object, because the outer object
        // controls the inner one's lifetime through this pointer. Handing the request to the
        // contained part would return an IUnknown that counts on the outer object.
        if (iid == IID_IUnknown) {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        // Other interfaces come from the contained class's map. Their AddRef goes to the outer
        // object, so the reference handed out here is counted there and not in this m_dwRef.
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }
    // Gives back the wrapper with a count of 0. The caller takes the first reference, and
    // pUnkOuter must be valid since the contained part delegates to it.
    static HRESULT WINAPI CreateInstance(LPUNKNOWN pUnkOuter, CComAggObject<contained>** pp) {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComAggObject<contained>(pUnkOuter);
        if (!p) return E_OUTOFMEMORY;
        p->SetVoid(nullptr);
        HRESULT hr = p->FinalConstruct();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

    // Lives inside the wrapper and is destroyed with it, after the destructor body has called
    // FinalRelease on it.
    CComContainedObject<contained> m_contained;
};

// Aggregatable or not, as the creator asks: without an outer object it is
// its own controlling unknown.
template <class contained>
class CComPolyObject : public IUnknown, public CComObjectRootEx<typename contained::_ThreadModel::ThreadModelNoCS> {
public:
    // Without an outer object the contained part gets the wrapper's own IUnknown, so its delegated
    // calls come back to this object's count. The pointer is only stored here, as the wrapper is
    // still under construction. The cast to IUnknown* must come before the conversion to void*, to
    // match the cast back in CComContainedObject.
    explicit CComPolyObject(void* pv) : m_contained(pv ? pv : static_cast<IUnknown*>(this)) { _Module.Lock(); }
    virtual ~CComPolyObject() {
        this->m_dwRef = 1;
        this->FinalRelease();
        _Module.Unlock();
    }
    HRESULT FinalConstruct() {
        // Matters most when there is no outer object: references taken by the contained class then
        // land on this count, and without the guard a balanced pair would end at 0 and delete the
        // object.
        this->InternalAddRef();
        HRESULT hr = m_contained.FinalConstruct();
        this->InternalRelease();
        return hr;
    }
    void FinalRelease() { m_contained.FinalRelease(); }
    void SetVoid(void* pv) { m_contained.SetVoid(pv); }
    STDMETHOD_(ULONG, AddRef)() override { return this->InternalAddRef(); }
    STDMETHOD_(ULONG, Release)() override {
        ULONG l = this->InternalRelease();
        if (l == 0) delete this;
        return l;
    }
    STDMETHOD(QueryInterface)(REFIID iid, void** ppvObject) override {
        if (!ppvObject) return E_POINTER;
        *ppvObject = nullptr;
        // Answers the non-delegating IUnknown in both cases. Standing alone, this is also the
        // object's identity, because a query on a contained interface is passed back to this
        // method.
        if (iid == IID_IUnknown) {
            *ppvObject = static_cast<IUnknown*>(this);
            AddRef();
            return S_OK;
        }
        return m_contained._InternalQueryInterface(iid, ppvObject);
    }
    static HRESULT WINAPI CreateInstance(LPUNKNOWN pUnkOuter, CComPolyObject<contained>** pp) {
        if (!pp) return E_POINTER;
        *pp = nullptr;
        auto* p = new (std::nothrow) CComPolyObject<contained>(pUnkOuter);
        if (!p) return E_OUTOFMEMORY;
        p->SetVoid(nullptr);
        HRESULT hr = p->FinalConstruct();
        if (FAILED(hr)) {
            delete p;
            return hr;
        }
        *pp = p;
        return S_OK;
    }

    CComContainedObject<contained> m_contained;
};

// ---- Creators.
template <class T1>
class CComCreator {
public:
    // pv: the outer object or null. An outer object may ask only for IUnknown.
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        // The test applies to any non-null pv, including the creator function that a class factory
        // receives this way. A factory given such a pointer must therefore be requested as
        // IUnknown.
        if (pv && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        auto* p = new (std::nothrow) T1(pv);
        if (!p) return E_OUTOFMEMORY;
        // Runs before FinalConstruct so that the passed value is already stored there. For a class
        // factory it is the function to create with, while the default SetVoid ignores it.
        p->SetVoid(pv);
        p->InternalFinalConstructAddRef();
        HRESULT hr = p->FinalConstruct();
        p->InternalFinalConstructRelease();
        // This query takes the first reference, moving the count from 0 to 1 on success.
        if (SUCCEEDED(hr)) hr = p->QueryInterface(riid, ppv);
        // Covers both a failed FinalConstruct and an interface the object does not have. In either
        // case no reference was handed out, so the object is deleted directly.
        if (FAILED(hr)) delete p;
        return hr;
    }
};

// Stands in for a creator where a way of creating is refused. It clears the out pointer and
// returns the fixed code.
template <HRESULT hr>
class CComFailCreator {
public:
    static HRESULT WINAPI CreateInstance(void*, REFIID, LPVOID* ppv) {
        if (ppv) *ppv = nullptr;
        return hr;
    }
};

template <class T1, class T2>
class CComCreator2 {
public:
    static HRESULT WINAPI CreateInstance(void* pv, REFIID riid, LPVOID* ppv) {
        // Only the chosen creator runs: T1 for a null pv, T2 otherwise.
        return pv == nullptr ? T1::CreateInstance(nullptr, riid, ppv) : T2::CreateInstance(pv, riid, ppv);
    }
};

// ---- The class factory.
class CComClassFactory : public IClassFactory, public CComObjectRootEx<CComGlobalsThreadModel> {
public:
    // No IUnknown entry is needed, since InternalQueryInterface answers IUnknown from the first
    // entry, here IClassFactory.
    BEGIN_COM_MAP(CComClassFactory)
        COM_INTERFACE_ENTRY(IClassFactory)
    END_COM_MAP()

    STDMETHOD(CreateInstance)(LPUNKNOWN pUnkOuter, REFIID riid, void** ppvObj) override {
        if (!ppvObj) return E_POINTER;
        *ppvObj = nullptr;
        // Refused before the creator is called: an aggregated object must first be requested
        // through its non-delegating IUnknown.
        if (pUnkOuter && riid != IID_IUnknown) return CLASS_E_NOAGGREGATION;
        // The function pointer is null until SetVoid has run, so a factory made without it reports
        // E_UNEXPECTED.
        if (!m_pfnCreateInstance) return E_UNEXPECTED;
        return m_pfnCreateInstance(pUnkOuter, riid, ppvObj);
    }
    STDMETHOD(LockServer)(BOOL fLock) override {
        // Uses the same module count as living objects. Each TRUE call must be matched by a FALSE
        // call, or the count stays raised.
        if (fLock) _Module.Lock();
        else _Module.Unlock();
        return S_OK;
    }
    // The function pointer travels as void* through CComCreator, so pv must be a function of
    // exactly the _ATL_CREATORFUNC type.
    void SetVoid(void* pv) { m_pfnCreateInstance = reinterpret_cast<_ATL_CREATORFUNC*>(pv); }

    _ATL_CREATORFUNC* m_pfnCreateInstance = nullptr;
};

// ---- A creatable class.
template <class T, const CLSID* pclsid = &CLSID_NULL>
class CComCoClass {
public:
    // These two are defaults. T can declare others, and its typedefs hide these.
    DECLARE_CLASSFACTORY()
    DECLARE_AGGREGATABLE(T)
    typedef T _CoClass;
    static const CLSID& WINAPI GetObjectCLSID() { return *pclsid; }
    static LPCOLESTR WINAPI GetObjectDescription() { return nullptr; }

    // Error reports with this class as the error's origin (see AtlReportError).
    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    static HRESULT WINAPI Error(LPCOLESTR lpszDesc, DWORD dwHelpID, LPCOLESTR lpszHelpFile,
                                const IID& iid = GUID_NULL, HRESULT hRes = 0) {
        return AtlReportError(GetObjectCLSID(), lpszDesc, dwHelpID, lpszHelpFile, iid, hRes);
    }
    static HRESULT WINAPI Error(LPCSTR lpszDesc, const IID& iid = GUID_NULL, HRESULT hRes = 0) {
        return AtlReportError(GetObjectCLSID(), lpszDesc, iid, hRes);
    }
    // Text nID of the module's resource instance.
    static HRESULT WINAPI Error(UINT nID, const IID& iid = GUID_NULL, HRESULT hRes = 0,
                                HINSTANCE hInst = _Module.GetResourceInstance()) {
        return AtlReportError(GetObjectCLSID(), nID, iid, hRes, hInst);
    }
    // The default hInst is evaluated at each call, so the text comes from the resource instance in
    // force at that moment.
    static HRESULT WINAPI Error(UINT nID, DWORD dwHelpID, LPCOLESTR lpszHelpFile, const IID& iid = GUID_NULL,
                                HRESULT hRes = 0, HINSTANCE hInst = _Module.GetResourceInstance()) {
        return AtlReportError(GetObjectCLSID(), nID, dwHelpID, lpszHelpFile, iid, hRes, hInst);
    }

    // A new object of the class handed out as Q.
    template <class Q>
    static HRESULT CreateInstance(IUnknown* punkOuter, Q** pp) {
        // Goes through T::_CreatorClass rather than the typedef in this base, so an aggregation
        // macro in T takes effect. With a non-null punkOuter, Q must be IUnknown or the creator
        // refuses.
        return T::_CreatorClass::CreateInstance(punkOuter, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
    template <class Q>
    static HRESULT CreateInstance(Q** pp) {
        return T::_CreatorClass::CreateInstance(nullptr, __uuidof(Q), reinterpret_cast<void**>(pp));
    }
};

// ---- Type information of a dual interface, loaded once per module.
class CComTypeInfoHolder {
public:
    // The class has no constructor so that IDispatchImpl can fill it with a brace list. The order
    // of these five fields must match that list.
    const GUID* m_pguid;
    const GUID* m_plibid;
    WORD m_wMajor;
    WORD m_wMinor;
    // Null until the first successful load. It is then shared by every object using the same
    // holder.
    ITypeInfo* m_pInfo;

    // Loads the library registered for the LIBID (LoadRegTypeLib), else the
    // module's own (its resources, or the .tlb beside it), then the type
    // information of the interface. Released at the module's Term.
    HRESULT GetTI(LCID lcid, ITypeInfo** ppInfo);
    HRESULT GetTI(LCID lcid);
    HRESULT GetTypeInfo(UINT itinfo, LCID lcid, ITypeInfo** pptinfo);
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) {
        // The riid argument of IDispatch is reserved and must be GUID_NULL.
        if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
        // lcid matters only for the call that loads. Later calls use the information already held,
        // whatever locale they pass.
        if (!m_pInfo) {
            HRESULT hr = GetTI(lcid);
            if (FAILED(hr)) return hr;
        }
        return m_pInfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
    }
    // p is the interface the type information describes.
    HRESULT Invoke(IDispatch* p, DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                   VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) {
        if (riid != GUID_NULL) return DISP_E_UNKNOWNINTERFACE;
        if (!m_pInfo) {
            HRESULT hr = GetTI(lcid);
            if (FAILED(hr)) return hr;
        }
        // The type information calls the method through the vtable of p, so p must point at the
        // described dual interface and not at some other IDispatch of the object.
        return m_pInfo->Invoke(p, dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
    }
    static void WINAPI Cleanup(DWORD_PTR dw);
};

template <class T, const IID* piid = &__uuidof(T), const GUID* plibid = nullptr, WORD wMajor = 1, WORD wMinor = 0,
          class tihclass = CComTypeInfoHolder>
class IDispatchImpl : public T {
public:
    typedef tihclass _tihclass;

    STDMETHOD(GetTypeInfoCount)(UINT* pctinfo) override {
        // The count is always 1, as a dual interface has one description.
        if (!pctinfo) return E_POINTER;
        *pctinfo = 1;
        return S_OK;
    }
    STDMETHOD(GetTypeInfo)(UINT itinfo, LCID lcid, ITypeInfo** pptinfo) override {
        return _tih.GetTypeInfo(itinfo, lcid, pptinfo);
    }
    STDMETHOD(GetIDsOfNames)(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid, DISPID* rgdispid) override {
        return _tih.GetIDsOfNames(riid, rgszNames, cNames, lcid, rgdispid);
    }
    STDMETHOD(Invoke)(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags, DISPPARAMS* pdispparams,
                      VARIANT* pvarResult, EXCEPINFO* pexcepinfo, UINT* puArgErr) override {
        // Once the type information is loaded a call goes straight to it.
        if (ITypeInfo* info = _tih.m_pInfo; info && riid == GUID_NULL) [[likely]]
            return info->Invoke(static_cast<T*>(this), dispidMember, wFlags, pdispparams, pvarResult, pexcepinfo,
                                puArgErr);
        // Also taken for a riid other than GUID_NULL, which the holder rejects with
        // DISP_E_UNKNOWNINTERFACE before loading anything.
        return _InvokeLoading(dispidMember, riid, lcid, wFlags, pdispparams, pvarResult, pexcepinfo, puArgErr);
    }

protected:
    // The first call (loads the type information) or a call for another riid.
    __attribute__((noinline)) HRESULT _InvokeLoading(DISPID dispidMember, REFIID riid, LCID lcid, WORD wFlags,
                                                     DISPPARAMS* pdispparams, VARIANT* pvarResult,
                                                     EXCEPINFO* pexcepinfo, UINT* puArgErr) {
        return _tih.Invoke(static_cast<T*>(this), dispidMember, riid, lcid, wFlags, pdispparams, pvarResult,
                           pexcepinfo, puArgErr);
    }

    // One holder exists per distinct set of template arguments, so classes that implement the same
    // interface with the same arguments share the loaded information.
    inline static tihclass _tih = {piid, plibid, wMajor, wMinor, nullptr};
};

// ---- ISupportErrorInfo for one interface.
template <const IID* piid>
class ISupportErrorInfoImpl : public ISupportErrorInfo {
public:
    // S_FALSE is a success code too, so a caller must compare with S_OK and not use SUCCEEDED.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
};

// ---- Enumerators.
enum CComEnumFlags {
    AtlFlagNoCopy = 0,          // the data stays the caller's (keep it alive: pass punkOwner)
    AtlFlagTakeOwnership = 2,   // the enumerator frees the array with delete[]
    // The values are compared whole, not tested as bits: 3 includes the bit of 2, yet Init handles
    // the two cases separately.
    AtlFlagCopy = 3,            // the enumerator copies the items
};

// The default item policy is plain assignment with nothing to free. An item type that owns memory
// or references needs a specialization, or the copies would share what the original owns.
template <class T>
class _Copy {
public:
    static HRESULT copy(T* p1, const T* p2) {
        *p1 = *p2;
        return S_OK;
    }
    static void init(T*) {}
    static void destroy(T*) {}
};

template <>
class _Copy<VARIANT> {
public:
    static HRESULT copy(VARIANT* p1, const VARIANT* p2) {
        // VariantCopy first clears its destination. The slots here may be raw memory from new or
        // from the caller, so they must be made empty first, or garbage would be freed.
        VariantInit(p1);
        return VariantCopy(p1, p2);
    }
    static void init(VARIANT* p) { VariantInit(p); }
    static void destroy(VARIANT* p) { VariantClear(p); }
};

// The items of an enumerator, shared with its clones.
template <class T, class Copy>
struct CComEnumData {
    // The items are the half-open range from begin to end. When owned, begin must come from new[]
    // and each item in the range must be initialized, because the destructor visits all of them.
    T* begin = nullptr;
    T* end = nullptr;
    bool owned = false;
    IUnknown* owner = nullptr;
    CComEnumData() = default;
    // A copy would free the same array and release the same owner twice. Clones share one instance
    // through shared_ptr instead.
    CComEnumData(const CComEnumData&) = delete;
    CComEnumData& operator=(const CComEnumData&) = delete;
    ~CComEnumData() {
        if (owned) {
            for (T* p = begin; p != end; ++p) Copy::destroy(p);
            delete[] begin;
        }
        // Released last, after any owned items are gone, so that the owner outlives them.
        if (owner) owner->Release();
    }
};

template <class Base, const IID* piid, class T, class Copy>
class CComEnumImpl : public Base {
public:
    // Items [begin, end). With AtlFlagCopy they are copied (each variant with
    // its own references); punkOwner, when given, is held while the
    // enumerator and its clones live.
    HRESULT Init(T* begin, T* end, IUnknown* pUnk, CComEnumFlags flags = AtlFlagNoCopy) {
        // Everything is built in a local and moved into m_data at the end. A failed Init leaves
        // the enumerator with its earlier items and position.
        auto data = std::make_shared<CComEnumData<T, Copy>>();
        if (flags == AtlFlagCopy) {
            size_t n = static_cast<size_t>(end - begin);
            // At least one element is allocated, so an empty range still gets an array of its own.
            T* items = new (std::nothrow) T[n ? n : 1];
            if (!items) return E_OUTOFMEMORY;
            data->begin = items;
            // The range starts empty because the new items are not initialized yet.
            data->end = items;
            data->owned = true;
            for (size_t i = 0; i < n; ++i) {
                HRESULT hr = Copy::copy(&items[i], &begin[i]);
                if (FAILED(hr)) {
                    // The failed slot is made empty and counted in, so that the destructor clears
                    // the finished items and this one but no raw slots. If item 2 of 5 fails, end
                    // becomes items + 3 and slots 3 and 4 are left untouched.
                    Copy::init(&items[i]);
                    data->end = items + i + 1;
                    return hr;
                }
            }
            data->end = items + n;
        } else {
            data->begin = begin;
            data->end = end;
            data->owned = flags == AtlFlagTakeOwnership;
        }
        if (pUnk) {
            pUnk->AddRef();
            data->owner = pUnk;
        }
        // The previous data is dropped here, and is freed only when no clone shares it any longer.
        m_data = std::move(data);
        m_iter = m_data->begin;
        return S_OK;
    }

    STDMETHOD(Next)(ULONG celt, T* rgelt, ULONG* pceltFetched) override {
        if (pceltFetched) *pceltFetched = 0;
        // A caller asking for several items needs the count to know how many arrived. For a single
        // item the return code tells enough, so pceltFetched may then be null.
        if (!rgelt || (celt > 1 && !pceltFetched)) return E_POINTER;
        if (!m_data) return E_FAIL;
        ULONG left = static_cast<ULONG>(m_data->end - m_iter);
        // With 5 items and the position at 3, a request for 4 gives left = 2 and n = 2, so two
        // items are copied and S_FALSE is returned. A request for 0 returns S_OK.
        ULONG n = celt < left ? celt : left;
        for (ULONG i = 0; i < n; ++i) {
            HRESULT hr = Copy::copy(&rgelt[i], m_iter);
            if (FAILED(hr)) {
                for (ULONG j = 0; j < i; ++j) Copy::destroy(&rgelt[j]);
                for (ULONG j = 0; j < n; ++j) Copy::init(&rgelt[j]);
                return hr;
            }
            ++m_iter;
        }
        if (pceltFetched) *pceltFetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG celt) override {
        if (!m_data) return E_FAIL;
        ULONG left = static_cast<ULONG>(m_data->end - m_iter);
        // With 2 items left, Skip(2) lands on the end and returns S_OK, while Skip(3) stops at the
        // end and returns S_FALSE. The position never passes the end.
        if (celt > left) {
            m_iter = m_data->end;
            return S_FALSE;
        }
        m_iter += celt;
        return S_OK;
    }
    STDMETHOD(Reset)() override {
        // Succeeds even before Init, unlike Next, Skip and Clone, which then return E_FAIL.
        if (m_data) m_iter = m_data->begin;
        return S_OK;
    }
    // A clone shares the items and starts at the same position.
    STDMETHOD(Clone)(Base** ppEnum) override;

    std::shared_ptr<CComEnumData<T, Copy>> m_data;
    // Points into the array held by m_data and belongs to this enumerator alone, so it must be set
    // again whenever m_data is replaced.
    T* m_iter = nullptr;
};

// Joins the enumeration with a reference count and an interface map. It is still abstract and
// becomes usable once wrapped, as in CComEnumVariant.
template <class Base, const IID* piid, class T, class Copy, class ThreadModel = CComObjectThreadModel>
class ATL_NO_VTABLE CComEnum : public CComEnumImpl<Base, piid, T, Copy>, public CComObjectRootEx<ThreadModel> {
public:
    typedef CComEnum<Base, piid, T, Copy, ThreadModel> _CComEnum;
    BEGIN_COM_MAP(_CComEnum)
        COM_INTERFACE_ENTRY_IID(*piid, Base)
    END_COM_MAP()
};

// Defined after CComEnum because the body needs that class complete in order to create one.
template <class Base, const IID* piid, class T, class Copy>
STDMETHODIMP CComEnumImpl<Base, piid, T, Copy>::Clone(Base** ppEnum) {
    if (!ppEnum) return E_POINTER;
    *ppEnum = nullptr;
    if (!m_data) return E_FAIL;
    // The enumerator objects are always CComObject<CComEnum<...>>.
    typedef CComObject<CComEnum<Base, piid, T, Copy>> Enum;
    Enum* p = nullptr;
    HRESULT hr = Enum::CreateInstance(&p);
    if (FAILED(hr)) return hr;
    // Init is bypassed: no item is copied, and the shared data stays alive until the last clone is
    // gone. A source at position 3 gives a clone at 3, after which the two move independently.
    p->m_data = m_data;
    p->m_iter = m_iter;
    // The new object has a count of 0 until this query takes the reference that the caller
    // receives.
    return p->QueryInterface(*piid, reinterpret_cast<void**>(ppEnum));
}

// The copying variant enumerator of collections' _NewEnum.
typedef CComObject<CComEnum<IEnumVARIANT, &IID_IEnumVARIANT, VARIANT, _Copy<VARIANT>>> CComEnumVariant;
