// The sample server: a creatable class with two dual interfaces, a collection
// of items with an enumerator, errors from its string table.
#include "atl/atlcom.h"
#include "sample.h"

#include <vector>

// Implements an in-process COM server with one creatable class, whose methods hand out text, sums
// and a collection of named items. The objects share one module, whose lock count tells whether
// the library may be unloaded. A client enters through the exported functions, which pass the
// request to the module; the module finds the class in the object map. Collections and items
// cannot be created from outside: the server builds a collection, fills it through its Add method
// and gives the caller the only outside reference.
#define IDR_SAMPLE 101
// Has to match an entry in the module's string table, from which the error text is loaded.
#define IDS_BADROW 201

CComModule _Module;

namespace {

class ATL_NO_VTABLE CSampleItem : public CComObjectRootEx<CComSingleThreadModel>,
                                  public IDispatchImpl<ISampleItem, &IID_ISampleItem, &LIBID_SampleLib> {
public:
    BEGIN_COM_MAP(CSampleItem)
        COM_INTERFACE_ENTRY(ISampleItem)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Name)(BSTR* pRetVal) override { return m_name.CopyTo(pRetVal); }
    // Written directly by the collection's Add right after the item is created.
    CComBSTR m_name;
};

class ATL_NO_VTABLE CSampleItems : public CComObjectRootEx<CComSingleThreadModel>,
                                   public IDispatchImpl<ISampleItems, &IID_ISampleItems, &LIBID_SampleLib> {
public:
    BEGIN_COM_MAP(CSampleItems)
        COM_INTERFACE_ENTRY(ISampleItems)
        COM_INTERFACE_ENTRY(IDispatch)
    END_COM_MAP()

    STDMETHOD(get_Item)(LONG index, IDispatch** pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = nullptr;
        // Indexes start at 1: with three items, 3 is the last valid one and reads slot 2, while 0
        // and 4 are refused.
        if (index < 1 || index > static_cast<LONG>(m_items.size())) return E_INVALIDARG;
        *pRetVal = m_items[static_cast<size_t>(index - 1)].pdispVal;
        (*pRetVal)->AddRef();
        return S_OK;
    }
    STDMETHOD(get_Count)(LONG* pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = static_cast<LONG>(m_items.size());
        return S_OK;
    }
    STDMETHOD(Add)(BSTR name) override {
        CComObject<CSampleItem>* item = nullptr;
        HRESULT hr = CComObject<CSampleItem>::CreateInstance(&item);
        if (FAILED(hr)) return hr;
        item->m_name = name;
        // A new object starts with no references. The variant takes the first one, so from here
        // the collection owns the item.
        m_items.emplace_back(static_cast<IDispatch*>(item));
        return S_OK;
    }
    STDMETHOD(get__NewEnum)(IUnknown** pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = nullptr;
        CComEnumVariant* e = nullptr;
        HRESULT hr = CComEnumVariant::CreateInstance(&e);
        if (FAILED(hr)) return hr;
        // These are plain bitwise copies that own no references. The copy flag makes the
        // enumerator take its own, so this vector can go away when the method returns.
        std::vector<VARIANT> items(m_items.begin(), m_items.end());
        hr = e->Init(items.data(), items.data() + items.size(), nullptr, AtlFlagCopy);
        // Gives the enumerator its first reference, which belongs to the caller.
        if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pRetVal));
        // On failure nobody holds a reference, so no Release would ever free the object and it is
        // deleted directly.
        if (FAILED(hr)) delete e;
        return hr;
    }

    // Each entry holds an object pointer and one reference, which get_Item relies on when it reads
    // pdispVal without checking the type.
    std::vector<CComVariant> m_items;
};

}  // namespace

class ATL_NO_VTABLE CSampleServer : public CComObjectRootEx<CComSingleThreadModel>,
                                    public CComCoClass<CSampleServer, &CLSID_SampleServer>,
                                    public ISupportErrorInfo,
                                    public IDispatchImpl<ISampleInfo, &IID_ISampleInfo, &LIBID_SampleLib>,
                                    public IDispatchImpl<ISampleServer, &IID_ISampleServer, &LIBID_SampleLib> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        // The list ends with a null pair. The version fills the VERSION parameter of the
        // registration script.
        _ATL_REGMAP_ENTRY entries[] = {{u"VERSION", u"1.0"}, {nullptr, nullptr}};
        return _Module.UpdateRegistryFromResource(IDR_SAMPLE, bRegister, entries);
    }

    // Two base classes bring in IDispatch, so the map has to name one. Late-bound clients
    // therefore reach the members of ISampleServer.
    BEGIN_COM_MAP(CSampleServer)
        COM_INTERFACE_ENTRY(ISampleServer)
        COM_INTERFACE_ENTRY2(IDispatch, ISampleServer)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY(ISampleInfo)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return riid == IID_ISampleServer || riid == IID_ISampleInfo ? S_OK : S_FALSE;
    }

    STDMETHOD(get_Greeting)(BSTR* pRetVal) override { return m_greeting.CopyTo(pRetVal); }
    STDMETHOD(put_Greeting)(BSTR value) override {
        m_greeting = value;
        return S_OK;
    }
    // Row 1 to 3, any column: "<column><row>".
    STDMETHOD(get_Cell)(LONG row, BSTR column, BSTR* pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = nullptr;
        // Sets a rich error with the text from the string table and returns the code. With row 2
        // and column "B" the method goes on and answers "B2".
        if (row < 1 || row > 3) return Error(IDS_BADROW, IID_ISampleServer, E_INVALIDARG);
        CComBSTR text(column);
        std::u16string n = AtlA2W(std::to_string(row).c_str());
        text.Append(n.c_str());
        *pRetVal = text.Detach();
        return S_OK;
    }
    STDMETHOD(Fail)(LONG messageId, LONG code) override {
        // Lets the caller choose both the message id and the code, so error reporting can be tried
        // from a client.
        return Error(static_cast<UINT>(messageId), IID_ISampleServer, static_cast<HRESULT>(code));
    }
    STDMETHOD(Sum)(LONG a, VARIANT b, LONG* pRetVal) override {
        if (!pRetVal) return E_POINTER;
        LONG add = 0;
        // An omitted optional argument arrives as an error variant with this code and counts as 0.
        // Anything else is converted to a number, so a text "4" adds 4, and a failed conversion is
        // returned as it is.
        if (!(b.vt == VT_ERROR && b.scode == DISP_E_PARAMNOTFOUND)) {
            CComVariant v;
            HRESULT hr = VariantChangeType(&v, &b, 0, VT_I4);
            if (FAILED(hr)) return hr;
            add = v.lVal;
        }
        *pRetVal = a + add;
        return S_OK;
    }
    STDMETHOD(get_Items)(LONG count, ISampleItems** pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = nullptr;
        if (count < 0) return E_INVALIDARG;
        CComObject<CSampleItems>* items = nullptr;
        HRESULT hr = CComObject<CSampleItems>::CreateInstance(&items);
        if (FAILED(hr)) return hr;
        // Holds the first reference, so an early return from the loop frees the collection and the
        // items added so far. Detach then hands that reference to the caller.
        CComPtr<ISampleItems> hold(items);
        // A count of 0 skips the loop and gives a valid empty collection; a count of 3 gives item1
        // to item3.
        for (LONG i = 1; i <= count; ++i) {
            CComBSTR name(u"item");
            std::u16string n = AtlA2W(std::to_string(i).c_str());
            name.Append(n.c_str());
            hr = items->Add(name);
            if (FAILED(hr)) return hr;
        }
        *pRetVal = hold.Detach();
        return S_OK;
    }
    STDMETHOD(get_Counter)(LONG* pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = ++m_counter;
        return S_OK;
    }
    STDMETHOD(get_Version)(BSTR* pRetVal) override {
        if (!pRetVal) return E_POINTER;
        *pRetVal = SysAllocString(u"1.0");
        return S_OK;
    }

private:
    CComBSTR m_greeting{u"Hello"};
    LONG m_counter = 0;
};

BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_SampleServer, CSampleServer)
END_OBJECT_MAP()

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // Has to run before the other exports are used, as they all work through the module and
        // its object map.
        _Module.Init(ObjectMap, instance, &LIBID_SampleLib);
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

// Agrees to unloading only when no locks are left, which is what CoFreeUnusedLibraries asks.
STDAPI DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _Module.DllGetClassObject(rclsid, riid, ppv); }
// TRUE includes the type library in the registration, and the unregistering call below takes it
// out again.
STDAPI DllRegisterServer() { return _Module.DllRegisterServer(TRUE); }
STDAPI DllUnregisterServer() { return _Module.DllUnregisterServer(TRUE); }

// How many locks the module holds, for the tests.
extern "C" __attribute__((visibility("default"))) LONG sample_lock_count() { return _Module.GetLockCount(); }
