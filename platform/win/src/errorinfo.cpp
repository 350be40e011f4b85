// Error info objects and the per-thread error-info slot.
#include "win/oleauto.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

namespace {

// One object behind both interfaces: the creator fills it through ICreateErrorInfo and readers
// query it for IErrorInfo. Both share one reference count, and the mutex guards the fields because
// the object may be used from several threads.
class ErrorInfo final : public ICreateErrorInfo, public IErrorInfo {
public:
    // IUnknown (both bases share one identity: the ICreateErrorInfo base).
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_ICreateErrorInfo) {
            *ppv = static_cast<ICreateErrorInfo*>(this);
        } else if (riid == IID_IErrorInfo) {
            *ppv = static_cast<IErrorInfo*>(this);
        } else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs_; }
    STDMETHODIMP_(ULONG) Release() override {
        // Kept in a local, because no member may be read once the object has deleted itself.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }

    // ICreateErrorInfo
    STDMETHODIMP SetGUID(REFGUID rguid) override {
        std::lock_guard lock(mutex_);
        guid_ = rguid;
        return S_OK;
    }
    STDMETHODIMP SetSource(LPOLESTR s) override { return set(source_, s); }
    STDMETHODIMP SetDescription(LPOLESTR s) override { return set(description_, s); }
    STDMETHODIMP SetHelpFile(LPOLESTR s) override { return set(help_file_, s); }
    STDMETHODIMP SetHelpContext(DWORD ctx) override {
        std::lock_guard lock(mutex_);
        help_context_ = ctx;
        return S_OK;
    }

    // IErrorInfo
    STDMETHODIMP GetGUID(GUID* out) override {
        if (!out) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *out = guid_;
        return S_OK;
    }
    STDMETHODIMP GetSource(BSTR* out) override { return get(source_, out); }
    STDMETHODIMP GetDescription(BSTR* out) override { return get(description_, out); }
    STDMETHODIMP GetHelpFile(BSTR* out) override { return get(help_file_, out); }
    STDMETHODIMP GetHelpContext(DWORD* out) override {
        if (!out) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *out = help_context_;
        return S_OK;
    }

private:
    // Private, so the object can only live on the heap and end through Release.
    ~ErrorInfo() = default;

    HRESULT set(std::u16string& field, LPOLESTR s) {
        // A null string empties the field. The exception is turned into an HRESULT here because it
        // must not cross a COM interface.
        try {
            std::lock_guard lock(mutex_);
            field = s ? s : u"";
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }
    HRESULT get(const std::u16string& field, BSTR* out) {
        if (!out) return E_INVALIDARG;
        std::lock_guard lock(mutex_);
        *out = SysAllocStringLen(field.data(), UINT(field.size()));
        return *out ? S_OK : E_OUTOFMEMORY;
    }

    // Starts at 1: that reference belongs to whoever called CreateErrorInfo.
    std::atomic<ULONG> refs_{1};
    std::mutex mutex_;
    GUID guid_ = GUID_NULL;
    std::u16string source_, description_, help_file_;
    DWORD help_context_ = 0;
};

// The thread's slot; what it still holds is released when the thread ends.
struct Slot {
    // Holds one reference of its own. Being per thread, it needs no lock.
    IErrorInfo* info = nullptr;
    ~Slot() {
        if (info) info->Release();
    }
};
thread_local Slot slot;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = new (std::nothrow) ErrorInfo();
    return *pperrinfo ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG, IErrorInfo* perrinfo) {
    // Before the old reference is released, so that setting the object already in the slot cannot
    // destroy it. A null argument just empties the slot.
    if (perrinfo) perrinfo->AddRef();
    IErrorInfo* old = slot.info;
    slot.info = perrinfo;
    // The slot already holds the new value, so a destructor run by this Release sees a consistent
    // slot.
    if (old) old->Release();
    return S_OK;
}

HRESULT GetErrorInfo(ULONG, IErrorInfo** pperrinfo) {
    if (!pperrinfo) return E_INVALIDARG;
    *pperrinfo = slot.info;
    slot.info = nullptr;
    return *pperrinfo ? S_OK : S_FALSE;
}
