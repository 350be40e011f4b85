// The module: the creatable classes Application and TriggerContext, the
// object map and the entry points.
#include "frame.h"

#include "tbs.h"
#include "vdstore/trigger_env.h"
#include "core/utf.h"

#include <cstdlib>
#include <vector>

// The two ids name registry script resources that must be linked into this module:
// UpdateRegistryFromResource finds them by number when the classes are registered or unregistered.
#define IDR_APPLICATION 101
#define IDR_TRIGGER_CONTEXT 102

// ATL's own headers refer to this object by exactly this name. It holds the object map and the
// lock count behind the entry points at the end of the file, and is usable only after Init in
// DllMain.
CComModule _Module;

namespace vdauto {
namespace {

// The three strings of a version identity, from a one-dimensional array of
// strings or of variants holding strings.
bool identity_strings(SAFEARRAY* sa, VARTYPE elem, std::vector<std::string>* out) {
    // Any false from here on sends get_Version to its bad-selector error. A false can leave
    // strings already in out, so the result counts only on true.
    if (!sa || SafeArrayGetDim(sa) != 1) return false;
    LONG lo = 0, hi = -1;
    if (FAILED(SafeArrayGetLBound(sa, 1, &lo)) || FAILED(SafeArrayGetUBound(sa, 1, &hi))) return false;
    // The bounds are counted, not assumed to start at 0: an array from 1 to 3 gives 3 - 1 + 1 = 3
    // and passes, one from 0 to 1 gives 2 and is refused. The caller indexes id[0] to id[2] on the
    // strength of this check.
    if (hi - lo + 1 != 3) return false;
    for (LONG i = lo; i <= hi; ++i) {
        // elem must match what the array really holds, because SafeArrayGetElement writes either a
        // string pointer or a whole VARIANT to the address it is given.
        if (elem == VT_BSTR) {
            BSTR s = nullptr;
            if (FAILED(SafeArrayGetElement(sa, &i, &s))) return false;
            out->push_back(core::to_utf8(s));
            // SafeArrayGetElement hands out a copy of the string, which belongs to this function.
            SysFreeString(s);
        } else {
            CComVariant v;
            if (FAILED(SafeArrayGetElement(sa, &i, &v))) return false;
            // Variants are not converted: one holding the number 12 makes the whole identity
            // invalid instead of becoming "12".
            if (v.vt != VT_BSTR) return false;
            out->push_back(core::to_utf8(v.bstrVal));
        }
    }
    return true;
}

}  // namespace
}  // namespace vdauto

using namespace vdauto;

// Holds no data of its own, so every call looks its argument up in the store again. Each interface
// method runs its body inside run, and the helpers report failures by throwing, which keeps the
// HRESULT and error details in one place.
class ATL_NO_VTABLE CApplication : public CComObjectRootEx<CComSingleThreadModel>,
                                   public CComCoClass<CApplication, &CLSID_Application>,
                                   public ISupportErrorInfo,
                                   public IDispatchImpl<IVDApplication, &IID_IVDApplication, &LIBID_VerdaneAutomation> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        return _Module.UpdateRegistryFromResource(IDR_APPLICATION, bRegister);
    }

    // The first entry also serves requests for IUnknown, so it has to stay a plain interface
    // entry.
    BEGIN_COM_MAP(CApplication)
        COM_INTERFACE_ENTRY(IVDApplication)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return riid == IID_IVDApplication ? S_OK : S_FALSE;
    }

    STDMETHOD(get_Version)(VARIANT pathOrId, IVDVersion** pRetVal) override {
        return run(at("Application.Version"), [&] {
            if (!pRetVal) throw Failure{E_POINTER, u"No place for the result was given.", false};
            *pRetVal = nullptr;
            CComVariant v;
            // Callers may pass the selector by reference. VariantCopyInd follows the reference and
            // copies the value, so a VT_BYREF string arrives below as plain VT_BSTR and only
            // by-value types need testing.
            check(VariantCopyInd(&v, &pathOrId));
            if (v.vt == VT_BSTR) {
                by_path(core::to_utf8(v.bstrVal), pRetVal);
                return;
            }
            std::vector<std::string> id;
            // Removing VT_ARRAY leaves the element type: VT_ARRAY | VT_VARIANT becomes VT_VARIANT.
            // The strings are, in order, family UUID, object id and view tag.
            if ((v.vt == (VT_ARRAY | VT_BSTR) || v.vt == (VT_ARRAY | VT_VARIANT)) &&
                identity_strings(v.parray, v.vt & ~VT_ARRAY, &id)) {
                by_identity(id[0], id[1], id[2], pRetVal);
                return;
            }
            // Reached by a number, an empty variant, or an array that is not three strings.
            fail(E_INVALIDARG, IDS_BAD_SELECTOR);
        });
    }
    STDMETHOD(NewVersions)(IVDVersions** pRetVal) override {
        return run(at("Application.NewVersions"), [&] {
            if (!pRetVal) throw Failure{E_POINTER, u"No place for the result was given.", false};
            make_versions(pRetVal);
        });
    }
    STDMETHOD(get_VOB)(BSTR id, IVDVOB** pRetVal) override {
        return run(at("Application.VOB"), [&] {
            if (!pRetVal) throw Failure{E_POINTER, u"No place for the result was given.", false};
            *pRetVal = nullptr;
            std::string text = core::to_utf8(id);
            if (text.empty()) fail(E_INVALIDARG, IDS_NEED_NAME);
            std::shared_ptr<vdstore::Vob> vob;
            // The UUID reading is tried first, so text that parses as a UUID is never looked up as
            // a tag. Both branches ask the registry before opening, which gives an unknown VOB its
            // own error code.
            if (auto family = vdstore::Uuid::parse(text)) {
                if (!vdstore::Registry::vob_by_family(*family)) fail(VDAUTO_E_NO_VOB, IDS_NO_VOB, {text});
                vob = vdstore::Vob::open_family(*family);
            } else {
                std::string tag;
                try {
                    tag = vdstore::normalize_tag(text);
                } catch (const vdstore::Error&) {
                    // A tag that cannot be normalized is reported like an unknown one, and the
                    // message shows the caller's spelling.
                    fail(VDAUTO_E_NO_VOB, IDS_NO_VOB_TAG, {text});
                }
                if (!vdstore::Registry::vob_tag(tag)) fail(VDAUTO_E_NO_VOB, IDS_NO_VOB_TAG, {text});
                vob = vdstore::Vob::open_tag(tag);
            }
            make_vob(pRetVal, std::move(vob));
        });
    }

private:
    // The interface and ProgID given here come back to the caller as the GUID and source of the
    // error information.
    static Member at(const char* name) { return Member{name, IID_IVDApplication, VDAUTO_PROGID_APPLICATION}; }

    // The version the view containing the path selects, or the one an
    // extended path names.
    static void by_path(const std::string& path, IVDVersion** out) {
        if (path.empty()) fail(E_INVALIDARG, IDS_BAD_SELECTOR);
        vdstore::Target t;
        try {
            t = vdstore::View::resolve_any(path, true);
        } catch (const vdstore::Error& e) {
            // Only these two store errors mean that the path leads to no version, and they keep
            // the store's message. Others, such as a damaged database, pass on unchanged.
            if (e.code() == TBS_ST_INVALID || e.code() == TBS_ST_NOT_FOUND)
                fail(VDAUTO_E_NOT_IN_VOB, IDS_PLAIN, {e.what()});
            throw;
        }
        if (!t.version || !t.element)
            fail(VDAUTO_E_NOT_IN_VOB, IDS_PLAIN, {"Pathname is not an element: \"" + path + "\""});
        // The reference keeps VOB, object id and view tag, not the path, so it still finds the
        // version after a checkin renames it. last_name records the name it has now.
        VersionRef ref{t.vob, t.version->oid, t.view_tag, {}};
        ref.last_name = vdstore::View::open(t.view_tag).extended_name(*t.vob, *t.element, *t.version);
        make_version(out, std::move(ref));
    }

    static void by_identity(const std::string& family, const std::string& oid, const std::string& view_tag,
                            IVDVersion** out) {
        // The checks run from syntax to lookup: family, object id, VOB, version, view. The first
        // to fail decides the error, so an unknown version in an unknown view is reported as a
        // missing version.
        auto f = vdstore::Uuid::parse(family);
        if (!f) fail(E_INVALIDARG, IDS_BAD_UUID, {family});
        auto o = vdstore::Oid::parse(oid);
        if (!o) fail(E_INVALIDARG, IDS_BAD_OID, {oid});
        if (!vdstore::Registry::vob_by_family(*f)) fail(VDAUTO_E_NO_VOB, IDS_NO_VOB, {family});
        std::shared_ptr<vdstore::Vob> vob = vdstore::Vob::open_family(*f);
        auto rec = vob->version_by_oid(*o);
        if (!rec) fail(VDAUTO_E_NO_VERSION, IDS_NO_VERSION, {vob->tag(), oid});
        if (!vdstore::Registry::view_tag(view_tag)) fail(VDAUTO_E_NO_VIEW, IDS_NO_VIEW, {view_tag});
        VersionRef ref{vob, *o, view_tag, {}};
        // The name is optional: without an element record the version is still handed out, with
        // last_name empty.
        if (auto element = vob->element(rec->element))
            ref.last_name = vdstore::View::open(view_tag).extended_name(*vob, *element, *rec);
        make_version(out, std::move(ref));
    }
};

// The context of the running trigger, as the trigger mechanism passes it to
// the program it starts. Read afresh at every call.
class ATL_NO_VTABLE CTriggerContext
    : public CComObjectRootEx<CComSingleThreadModel>,
      public CComCoClass<CTriggerContext, &CLSID_TriggerContext>,
      public ISupportErrorInfo,
      public IDispatchImpl<IVDTriggerContext, &IID_IVDTriggerContext, &LIBID_VerdaneAutomation> {
public:
    static HRESULT WINAPI UpdateRegistry(BOOL bRegister) {
        return _Module.UpdateRegistryFromResource(IDR_TRIGGER_CONTEXT, bRegister);
    }

    BEGIN_COM_MAP(CTriggerContext)
        COM_INTERFACE_ENTRY(IVDTriggerContext)
        COM_INTERFACE_ENTRY(IDispatch)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return riid == IID_IVDTriggerContext ? S_OK : S_FALSE;
    }

    STDMETHOD(get_Pathname)(BSTR* pRetVal) override {
        return read("TriggerContext.Pathname", "Pathname", VDSTORE_ENV_PN, pRetVal);
    }
    STDMETHOD(get_ExtendedPathname)(BSTR* pRetVal) override {
        return read("TriggerContext.ExtendedPathname", "ExtendedPathname", VDSTORE_ENV_XPN, pRetVal);
    }
    STDMETHOD(get_ViewTag)(BSTR* pRetVal) override {
        return read("TriggerContext.ViewTag", "ViewTag", VDSTORE_ENV_VIEW_TAG, pRetVal);
    }
    STDMETHOD(get_OpKind)(BSTR* pRetVal) override {
        return read("TriggerContext.OpKind", "OpKind", VDSTORE_ENV_OP_KIND, pRetVal);
    }

private:
    // A value is there only inside a trigger: the operation kind and the
    // property's own variable are both set.
    static HRESULT read(const char* member, const char* property, const char* variable, BSTR* out) {
        return run(Member{member, IID_IVDTriggerContext, VDAUTO_PROGID_TRIGGER_CONTEXT}, [&] {
            if (!out) throw Failure{E_POINTER, u"No place for the result was given.", false};
            *out = nullptr;
            const char* op = std::getenv(VDSTORE_ENV_OP_KIND);
            const char* value = std::getenv(variable);
            // An empty operation kind counts as no trigger, but a property variable that is set
            // and empty is a valid value and is returned as an empty string.
            if (!op || !*op || !value) fail(VDAUTO_E_NOT_IN_TRIGGER, IDS_NOT_IN_TRIGGER, {property});
            put_string(out, value);
        });
    }
};

// Class creation and registration both work from this table, so a creatable class has to be listed
// here.
BEGIN_OBJECT_MAP(ObjectMap)
OBJECT_ENTRY(CLSID_Application, CApplication)
OBJECT_ENTRY(CLSID_TriggerContext, CTriggerContext)
END_OBJECT_MAP()

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        _Module.Init(ObjectMap, instance, &LIBID_VerdaneAutomation);
        // Thread notifications are switched off because DllMain acts only on process attach and
        // detach.
        DisableThreadLibraryCalls(instance);
    } else if (reason == DLL_PROCESS_DETACH) {
        _Module.Term();
    }
    return TRUE;
}

// Answers S_OK only when no object or server lock is left, so a leaked reference keeps the module
// loaded.
STDAPI DllCanUnloadNow() { return _Module.DllCanUnloadNow(); }
STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) { return _Module.DllGetClassObject(rclsid, riid, ppv); }
// TRUE includes the type library in the registration, and in its removal below.
STDAPI DllRegisterServer() { return _Module.DllRegisterServer(TRUE); }
STDAPI DllUnregisterServer() { return _Module.DllUnregisterServer(TRUE); }
