// The objects the application hands out: versions, VOBs, hyperlink types,
// hyperlinks and the two collections. Each refers to its VOB object by id
// and reads the VOB afresh in every member, so it sees what other processes
// changed and fails with an automation error once its object is gone.
#include "frame.h"

#include "vdstore/metatype.h"
#include "core/utf.h"

#include <optional>
#include <vector>

namespace vdauto {

namespace {

// Implements the COM objects for versions, VOBs, hyperlink types, hyperlinks and the two
// collections. The interface members run their bodies inside run, so a body signals failure by
// throwing, through fail, check or a Failure of its own. A version leads to its VOB and its
// hyperlinks, a VOB to its hyperlink types, and a type's Apply joins versions by a new hyperlink.
// Objects made along this way share one Vob through a shared_ptr, and the make functions fill an
// object before the caller receives it.
const char16_t* const kSource = VDAUTO_PROGID_APPLICATION;

// The one interface id serves the dispatch implementation, the error info and the Member handed to
// run, so it must be that of I. The single-thread model counts references without interlocking,
// which ties an object to the thread of its apartment.
template <class T, class I, const IID* piid>
class ATL_NO_VTABLE Object : public CComObjectRootEx<CComSingleThreadModel>,
                             public ISupportErrorInfo,
                             public IDispatchImpl<I, piid, &LIBID_VerdaneAutomation> {
public:
    // Automation clients ask this before they use the thread's error info; S_FALSE would make them
    // ignore the description.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }

protected:
    static Member at(const char* name) { return Member{name, *piid, kSource}; }
};

// Declared ahead because identity needs it, while CVersion, which it looks into, is defined near
// the end.
std::optional<std::pair<std::string, std::string>> own_identity(IVDVersion* v);

// ATL answers IUnknown from the first entry of the map, so the object's own interface stands
// first.
#define VDAUTO_MAP(T, I)                  \
    BEGIN_COM_MAP(T)                      \
    COM_INTERFACE_ENTRY(I)                \
    COM_INTERFACE_ENTRY(IDispatch)        \
    COM_INTERFACE_ENTRY(ISupportErrorInfo) \
    END_COM_MAP()

// The identity of a version object: family UUID and object id. Read
// directly from a version of this module (so that its members' counters and
// faults see only the callers' calls), through the interface from others.
std::pair<std::string, std::string> identity(IVDVersion* v) {
    if (auto own = own_identity(v)) return *own;
    BSTR family = nullptr, oid = nullptr;
    check(v->get_FamilyUUID(&family));
    HRESULT hr = v->get_OID(&oid);
    std::string f = core::to_utf8(family), o = core::to_utf8(oid);
    SysFreeString(family);
    SysFreeString(oid);
    // Checked only after both strings are freed, since check throws and would leak them.
    check(hr);
    return {f, o};
}

// The record of a version given by an object, which must be of vob.
vdstore::VersionRec version_of(vdstore::Vob& vob, IVDVersion* v) {
    if (!v) fail(E_INVALIDARG, IDS_NEED_VERSION);
    auto [family, oid] = identity(v);
    auto f = vdstore::Uuid::parse(family);
    auto o = vdstore::Oid::parse(oid);
    if (!f || !o) fail(E_INVALIDARG, IDS_NEED_VERSION);
    // Compared before the lookup, so that a version of another VOB is reported as such and not as
    // a version that does not exist.
    if (!(*f == vob.family())) {
        // Looked up for the message alone: it names the other VOB by its tag, or by its family
        // UUID when none is registered.
        auto other = vdstore::Registry::vob_by_family(*f);
        fail(VDAUTO_E_OTHER_VOB, IDS_OTHER_VOB, {oid, other ? other->tag : family, vob.tag()});
    }
    // The identity is no proof that the version still exists; one removed since the object was
    // made ends here.
    auto rec = vob.version_by_oid(*o);
    if (!rec) fail(VDAUTO_E_NO_VERSION, IDS_NO_VERSION, {vob.tag(), oid});
    return *rec;
}

// ---- Hyperlink

class ATL_NO_VTABLE CHyperlink : public Object<CHyperlink, IVDHyperlink, &IID_IVDHyperlink> {
public:
    VDAUTO_MAP(CHyperlink, IVDHyperlink)

    std::shared_ptr<vdstore::Vob> m_vob;
    // The record as it was when the object was made. Name and TypeName are answered from it even
    // after the hyperlink is gone, while the two texts are read afresh through current().
    vdstore::Hyperlink m_rec;

    STDMETHOD(get_Name)(BSTR* pRetVal) override {
        return run(at("Hyperlink.Name"), [&] { out(pRetVal, m_rec.name); });
    }
    STDMETHOD(get_FromText)(BSTR* pRetVal) override {
        return run(at("Hyperlink.FromText"), [&] { out(pRetVal, current().from_text); });
    }
    STDMETHOD(get_ToText)(BSTR* pRetVal) override {
        return run(at("Hyperlink.ToText"), [&] { out(pRetVal, current().to_text); });
    }
    STDMETHOD(get_TypeName)(BSTR* pRetVal) override {
        return run(at("Hyperlink.TypeName"), [&] { out(pRetVal, m_rec.type_name); });
    }
    STDMETHOD(Remove)(BSTR comment) override {
        return run(at("Hyperlink.Remove"), [&] {
            // Called for its check alone: a removed hyperlink fails here, and a newer one that was
            // given the same database id is not removed in its place.
            current();
            m_vob->remove_hyperlink(m_rec.dbid, core::to_utf8(comment));
        });
    }

private:
    // The text is evaluated before this is entered, so a removed hyperlink is reported ahead of a
    // missing place for the result.
    static void out(BSTR* p, const std::string& s) {
        if (!p) throw Failure{E_POINTER, u"No place for the result was given.", false};
        put_string(p, s);
    }
    // The hyperlink as it is now; the same object id guards against a
    // database id given again to a newer hyperlink.
    vdstore::Hyperlink current() {
        auto h = m_vob->hyperlink(m_rec.dbid);
        if (!h || !(h->oid == m_rec.oid)) fail(VDAUTO_E_NO_HYPERLINK, IDS_NO_HYPERLINK, {m_rec.name});
        return *h;
    }
};

// vob comes by value and is moved into the object, so the caller's own pointer stays valid.
void make_hyperlink(IVDHyperlink** out, std::shared_ptr<vdstore::Vob> vob, const vdstore::Hyperlink& rec) {
    make<CHyperlink>(out, [&](CHyperlink& h) {
        h.m_vob = std::move(vob);
        h.m_rec = rec;
    });
}

// ---- collections

void need(void* p) {
    // Has to come before a member writes to its out-parameter, even to clear it. It throws, so it
    // may be called only inside a body given to run.
    if (!p) throw Failure{E_POINTER, u"No place for the result was given.", false};
}

// Items held as variants holding IDispatch, handed out by 1-based index and
// by a copying enumerator.
template <class T, class I, const IID* piid, class Item>
class ATL_NO_VTABLE Collection : public Object<T, I, piid> {
public:
    // Each variant holds a reference, so the items live at least as long as the collection. They
    // must be of type VT_DISPATCH, as item() reads pdispVal without asking.
    std::vector<CComVariant> m_items;

protected:
    void item(LONG index, Item** out) {
        need(out);
        *out = nullptr;
        // With three items the indexes 1 to 3 are valid and 3 reads m_items[2]; 0 and 4 fail. An
        // empty collection refuses every index.
        if (index < 1 || index > static_cast<LONG>(m_items.size()))
            fail(E_INVALIDARG, IDS_BAD_INDEX, {std::to_string(index), std::to_string(m_items.size())});
        // QueryInterface gives the caller a reference of its own, independent of the collection.
        check(m_items[static_cast<size_t>(index - 1)].pdispVal->QueryInterface(__uuidof(Item),
                                                                                reinterpret_cast<void**>(out)));
    }
    void count(LONG* out) {
        need(out);
        *out = static_cast<LONG>(m_items.size());
    }
    void new_enum(IUnknown** out) {
        need(out);
        *out = nullptr;
        CComEnumVariant* e = nullptr;
        // The new object has no reference yet. The QueryInterface below takes the first one, so a
        // failure before that must delete the object, not release it.
        check(CComEnumVariant::CreateInstance(&e));
        // Plain bitwise copies that add no reference and are not cleared. They only borrow from
        // m_items for the length of this call.
        std::vector<VARIANT> items(m_items.begin(), m_items.end());
        // AtlFlagCopy makes the enumerator copy the variants with their references, so it outlives
        // the local vector and does not see items added later.
        HRESULT hr = e->Init(items.data(), items.data() + items.size(), nullptr, AtlFlagCopy);
        if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
        if (FAILED(hr)) {
            delete e;
            throw Failure{hr, u"The enumerator cannot be made.", false};
        }
    }
};

class ATL_NO_VTABLE CHyperlinks
    : public Collection<CHyperlinks, IVDHyperlinks, &IID_IVDHyperlinks, IVDHyperlink> {
public:
    VDAUTO_MAP(CHyperlinks, IVDHyperlinks)

    STDMETHOD(get_Item)(LONG index, IVDHyperlink** pRetVal) override {
        return run(at("Hyperlinks.Item"), [&] { item(index, pRetVal); });
    }
    STDMETHOD(get_Count)(LONG* pRetVal) override {
        return run(at("Hyperlinks.Count"), [&] { count(pRetVal); });
    }
    STDMETHOD(get__NewEnum)(IUnknown** pRetVal) override {
        return run(at("Hyperlinks._NewEnum"), [&] { new_enum(pRetVal); });
    }
};

class ATL_NO_VTABLE CVersions : public Collection<CVersions, IVDVersions, &IID_IVDVersions, IVDVersion> {
public:
    VDAUTO_MAP(CVersions, IVDVersions)

    STDMETHOD(get_Item)(LONG index, IVDVersion** pRetVal) override {
        return run(at("Versions.Item"), [&] { item(index, pRetVal); });
    }
    STDMETHOD(get_Count)(LONG* pRetVal) override {
        return run(at("Versions.Count"), [&] { count(pRetVal); });
    }
    STDMETHOD(Add)(IVDVersion* version) override {
        return run(at("Versions.Add"), [&] {
            if (!version) fail(E_POINTER, IDS_NEED_VERSION);
            // The cast selects the variant constructor for VT_DISPATCH, which adds a reference.
            // Duplicates are not looked for: a version added twice counts as two items.
            m_items.emplace_back(static_cast<IDispatch*>(version));
        });
    }
    STDMETHOD(get__NewEnum)(IUnknown** pRetVal) override {
        return run(at("Versions._NewEnum"), [&] { new_enum(pRetVal); });
    }
};

// ---- VOB and hyperlink type

class ATL_NO_VTABLE CVob : public Object<CVob, IVDVOB, &IID_IVDVOB> {
public:
    VDAUTO_MAP(CVob, IVDVOB)

    std::shared_ptr<vdstore::Vob> m_vob;

    STDMETHOD(get_Name)(BSTR* pRetVal) override {
        return run(at("VOB.Name"), [&] {
            need(pRetVal);
            put_string(pRetVal, m_vob->name());
        });
    }
    STDMETHOD(get_FamilyUUID)(BSTR* pRetVal) override {
        return run(at("VOB.FamilyUUID"), [&] {
            need(pRetVal);
            put_string(pRetVal, m_vob->family().text());
        });
    }
    // Defined below CHyperlinkType, because it makes such an object and needs the complete class.
    STDMETHOD(get_HyperlinkType)(BSTR name, VARIANT flags, IVDHyperlinkType** pRetVal) override;
};

class ATL_NO_VTABLE CHyperlinkType : public Object<CHyperlinkType, IVDHyperlinkType, &IID_IVDHyperlinkType> {
public:
    VDAUTO_MAP(CHyperlinkType, IVDHyperlinkType)

    std::shared_ptr<vdstore::Vob> m_vob;
    // A copy taken when the type was looked up. Apply passes only its name to the store.
    vdstore::TypeRec m_type;

    STDMETHOD(get_Name)(BSTR* pRetVal) override {
        return run(at("HyperlinkType.Name"), [&] {
            need(pRetVal);
            put_string(pRetVal, m_type.name);
        });
    }
    STDMETHOD(Apply)(IVDVersion* fromObject, BSTR fromText, VARIANT toObject, BSTR toText, LONG flags,
                     BSTR comment, IVDHyperlink** pRetVal) override {
        return run(at("HyperlinkType.Apply"), [&] {
            need(pRetVal);
            *pRetVal = nullptr;
            if (!fromObject) fail(E_INVALIDARG, IDS_NEED_VERSION);
            // The source must be a version of this type's VOB; version_of throws otherwise, before
            // anything is written.
            vdstore::VersionRec from = version_of(*m_vob, fromObject);
            // Stays 0 when the caller gives no target object; toText is passed to the store in
            // either case.
            int64_t to = 0;
            CComVariant v;
            // Scripts often pass variables by reference. VariantCopyInd resolves that, so the
            // tests below see the plain type, and v frees its copy on every way out.
            check(VariantCopyInd(&v, &toObject));
            // A target counts as missing if it is empty, null, an object variant with a null
            // pointer, or VT_ERROR, the form in which automation passes an omitted argument. A
            // number or a string is refused. Reading punkVal for VT_DISPATCH too is correct, as
            // IDispatch derives from IUnknown and both share the union.
            if ((v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) && v.punkVal) {
                CComPtr<IVDVersion> tv;
                if (FAILED(v.punkVal->QueryInterface(IID_IVDVersion, reinterpret_cast<void**>(&tv.p))))
                    fail(E_INVALIDARG, IDS_BAD_TO_OBJECT);
                // The target passes the same checks as the source, so a hyperlink made here does
                // not lead from one VOB to another.
                to = version_of(*m_vob, tv).dbid;
            } else if (!(v.vt == VT_EMPTY || v.vt == VT_NULL || v.vt == VT_ERROR || v.vt == VT_DISPATCH ||
                         v.vt == VT_UNKNOWN)) {
                fail(E_INVALIDARG, IDS_BAD_TO_OBJECT);
            }
            // The first step that changes the VOB; it comes after all checks of the arguments, so
            // a refused call leaves no hyperlink behind.
            vdstore::Hyperlink h = m_vob->apply_hyperlink(m_type.name, from.dbid, core::to_utf8(fromText), to,
                                                          core::to_utf8(toText), core::to_utf8(comment));
            make_hyperlink(pRetVal, m_vob, h);
        });
    }
    STDMETHOD(get_VOB)(IVDVOB** pRetVal) override {
        return run(at("HyperlinkType.VOB"), [&] {
            need(pRetVal);
            // Makes a new object at each call. Two answers for the same VOB are different COM
            // objects, so clients compare FamilyUUID and not pointers.
            make_vob(pRetVal, m_vob);
        });
    }
};

STDMETHODIMP CVob::get_HyperlinkType(BSTR name, VARIANT flags, IVDHyperlinkType** pRetVal) {
    return run(at("VOB.HyperlinkType"), [&] {
        need(pRetVal);
        *pRetVal = nullptr;
        std::string n = core::to_utf8(name);
        // An empty name is a wrong argument, told apart from a name that the VOB does not know,
        // which gives VDAUTO_E_NO_HLTYPE below.
        if (n.empty()) fail(E_INVALIDARG, IDS_NEED_NAME);
        auto t = m_vob->find_type(VDSTORE_MT_HYPERLINK_TYPE, n);
        if (!t) fail(VDAUTO_E_NO_HLTYPE, IDS_NO_HLTYPE, {m_vob->tag(), n});
        make<CHyperlinkType>(pRetVal, [&](CHyperlinkType& ht) {
            ht.m_vob = m_vob;
            ht.m_type = *t;
        });
    });
}

// ---- Version

class ATL_NO_VTABLE CVersion : public Object<CVersion, IVDVersion, &IID_IVDVersion> {
public:
    VDAUTO_MAP(CVersion, IVDVersion)

    VersionRef m_ref;

    STDMETHOD(get_ExtendedPath)(BSTR* pRetVal) override {
        return run(at("Version.ExtendedPath"), [&] {
            need(pRetVal);
            vdstore::VersionRec rec = current();
            auto element = m_ref.vob->element(rec.element);
            if (!element) fail(VDAUTO_E_NO_VERSION, IDS_NO_VERSION, {m_ref.vob->tag(), m_ref.last_name});
            // Optional, so that the view can be opened inside the try and used after it. The try
            // covers the opening alone; a store error from extended_name keeps its own code.
            std::optional<vdstore::View> view;
            try {
                view = vdstore::View::open(m_ref.view_tag);
            } catch (const vdstore::Error&) {
                fail(VDAUTO_E_NO_VIEW, IDS_NO_VIEW, {m_ref.view_tag});
            }
            // Kept for later messages: once the version is gone, current() can still name it by
            // this path.
            m_ref.last_name = view->extended_name(*m_ref.vob, *element, rec);
            put_string(pRetVal, m_ref.last_name);
        });
    }
    STDMETHOD(get_OID)(BSTR* pRetVal) override {
        return run(at("Version.OID"), [&] {
            need(pRetVal);
            // The id is already known from m_ref; the call is there so that a removed version
            // fails instead of answering.
            current();
            put_string(pRetVal, m_ref.oid.text());
        });
    }
    STDMETHOD(get_FamilyUUID)(BSTR* pRetVal) override {
        return run(at("Version.FamilyUUID"), [&] {
            need(pRetVal);
            current();
            put_string(pRetVal, m_ref.vob->family().text());
        });
    }
    STDMETHOD(get_VOB)(IVDVOB** pRetVal) override {
        return run(at("Version.VOB"), [&] {
            need(pRetVal);
            *pRetVal = nullptr;
            // Makes sure that the version still exists before its VOB is handed out.
            current();
            make_vob(pRetVal, m_ref.vob);
        });
    }
    STDMETHOD(get_Hyperlinks)(VARIANT type, IVDHyperlinks** pRetVal) override {
        return run(at("Version.Hyperlinks"), [&] {
            need(pRetVal);
            *pRetVal = nullptr;
            std::string name;
            CComVariant t;
            // Resolves a variant passed by reference, as in Apply. An omitted type leaves name
            // empty, and the check of the type is then skipped.
            check(VariantCopyInd(&t, &type));
            if (t.vt == VT_BSTR) {
                name = core::to_utf8(t.bstrVal);
            } else if (!(t.vt == VT_EMPTY || t.vt == VT_NULL || t.vt == VT_ERROR)) {
                fail(E_INVALIDARG, IDS_BAD_TYPE_NAME);
            }
            vdstore::VersionRec rec = current();
            // A type name that the VOB does not know is an error, so a misspelt name does not look
            // like a version without hyperlinks.
            if (!name.empty() && !m_ref.vob->find_type(VDSTORE_MT_HYPERLINK_TYPE, name))
                fail(VDAUTO_E_NO_HLTYPE, IDS_NO_HLTYPE, {m_ref.vob->tag(), name});
            // A snapshot: the hyperlinks as they are now, each its own object.
            std::vector<vdstore::Hyperlink> links = m_ref.vob->hyperlinks_from(rec.dbid, name);
            // make hands out the collection only after this has filled it. If one item fails, the
            // part already built is released and the caller's pointer stays null.
            make<CHyperlinks>(pRetVal, [&](CHyperlinks& c) {
                for (const auto& h : links) {
                    CComPtr<IVDHyperlink> item;
                    make_hyperlink(&item.p, m_ref.vob, h);
                    // The variant adds its own reference before item gives up its one at the end
                    // of the round.
                    c.m_items.emplace_back(static_cast<IDispatch*>(item.p));
                }
            });
        });
    }
    STDMETHOD(get_ViewTag)(BSTR* pRetVal) override {
        return run(at("Version.ViewTag"), [&] {
            need(pRetVal);
            // Answered from m_ref without a look into the VOB, so it works for a removed version
            // as well.
            put_string(pRetVal, m_ref.view_tag);
        });
    }
    STDMETHOD(get_IsCheckedOut)(VARIANT_BOOL* pRetVal) override {
        return run(at("Version.IsCheckedOut"), [&] {
            need(pRetVal);
            *pRetVal = current().checked_out ? VARIANT_TRUE : VARIANT_FALSE;
        });
    }

private:
    // Looks the version up by its object id at each call, so a value such as checked_out is the
    // present one. The failure names the last known path, or the object id if no path was
    // recorded.
    vdstore::VersionRec current() {
        auto rec = m_ref.vob->version_by_oid(m_ref.oid);
        if (!rec)
            fail(VDAUTO_E_NO_VERSION, IDS_NO_VERSION,
                 {m_ref.vob->tag(), m_ref.last_name.empty() ? m_ref.oid.text() : m_ref.last_name});
        return *rec;
    }
};

std::optional<std::pair<std::string, std::string>> own_identity(IVDVersion* v) {
    // Gives null for a version object that is not a CVersion of this module; identity then asks
    // through the interface. Whether the version still exists is not checked here.
    auto* own = dynamic_cast<CVersion*>(v);
    if (!own) return std::nullopt;
    return std::make_pair(own->m_ref.vob->family().text(), own->m_ref.oid.text());
}

}  // namespace

void make_version(IVDVersion** out, VersionRef ref) {
    make<CVersion>(out, [&](CVersion& v) { v.m_ref = std::move(ref); });
}

void make_vob(IVDVOB** out, std::shared_ptr<vdstore::Vob> vob) {
    make<CVob>(out, [&](CVob& v) { v.m_vob = std::move(vob); });
}

// The collection starts empty and is filled by its user through Add.
void make_versions(IVDVersions** out) {
    make<CVersions>(out, [](CVersions&) {});
}

}  // namespace vdauto
