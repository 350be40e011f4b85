// Stand-ins of outside objects for cases the real servers cannot produce: a
// version whose hyperlink enumeration yields given elements, and a tracker
// whose records and query rows a test chooses.
#pragma once

#include "atl/comdef.h"
#include "tracklow.h"
#include "vdauto.h"

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tlvdint_test {

// Hands out copies of its items, one at a time or in batches.
class Enum : public IEnumVARIANT {
public:
    // Copies the items, so the enumerator does not depend on the lifetime of the object that made
    // it.
    explicit Enum(const std::vector<_variant_t>& items) : items_(items) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** pp) override {
        if (iid == IID_IUnknown || iid == IID_IEnumVARIANT) {
            *pp = this;
            AddRef();
            return S_OK;
        }
        *pp = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        // The count is kept in a local because the member is gone after delete this.
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    STDMETHOD(Next)(ULONG celt, VARIANT* out, ULONG* fetched) override {
        ULONG n = 0;
        // Continues where the last call stopped. With three items and celt 2, the first call gives
        // two and S_OK, the second gives one and S_FALSE, and the third gives none and S_FALSE.
        for (; n < celt && next_ < items_.size(); ++n, ++next_) {
            // VariantCopy clears its target first, so the caller's uninitialised memory must be
            // made a valid empty variant before the copy.
            VariantInit(&out[n]);
            VariantCopy(&out[n], &items_[next_]);
        }
        // Callers that ask for a single element may pass null for the count.
        if (fetched) *fetched = n;
        return n == celt ? S_OK : S_FALSE;
    }
    STDMETHOD(Skip)(ULONG) override { return E_NOTIMPL; }
    STDMETHOD(Reset)() override { return E_NOTIMPL; }
    STDMETHOD(Clone)(IEnumVARIANT**) override { return E_NOTIMPL; }

private:
    // A private destructor keeps the object off the stack and leaves deletion to Release.
    virtual ~Enum() = default;
    std::vector<_variant_t> items_;
    size_t next_ = 0;
    // The creator owns the first reference, so get__NewEnum can pass a new enumerator out without
    // AddRef.
    ULONG refs_ = 1;
};

// A version whose request hyperlinks enumerate the given elements.
class FakeVersion : public IVDVersion, public IVDHyperlinks {
public:
    explicit FakeVersion(std::vector<_variant_t> items) : items_(std::move(items)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** pp) override {
        // Both bases contain IUnknown, so a cast has to choose one. IUnknown is answered through
        // IVDVersion each time, which keeps the object's COM identity the same whichever interface
        // is asked.
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IVDVersion) *pp = static_cast<IVDVersion*>(this);
        else if (iid == IID_IVDHyperlinks) *pp = static_cast<IVDHyperlinks*>(this);
        else {
            *pp = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }  // lives on the test's stack
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }
    STDMETHOD(get_ExtendedPath)(BSTR* out) override {
        *out = SysAllocString(u"/fake@@/main/1");
        return S_OK;
    }
    STDMETHOD(get_OID)(BSTR* out) override {
        *out = SysAllocString(u"fake-oid");
        return S_OK;
    }
    STDMETHOD(get_FamilyUUID)(BSTR* out) override {
        *out = SysAllocString(u"fake-uuid");
        return S_OK;
    }
    // A VOB whose request hyperlink type applies nothing.
    STDMETHOD(get_VOB)(IVDVOB** out) override;
    // The version is its own hyperlink collection and ignores the requested type. References to
    // the collection therefore count on the version too, and a leaked one shows in refs().
    STDMETHOD(get_Hyperlinks)(VARIANT, IVDHyperlinks** out) override {
        *out = this;
        AddRef();
        return S_OK;
    }
    STDMETHOD(get_ViewTag)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(get_IsCheckedOut)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(get_Item)(LONG, IVDHyperlink**) override { return E_NOTIMPL; }
    STDMETHOD(get_Count)(LONG* out) override {
        *out = static_cast<LONG>(items_.size());
        return S_OK;
    }
    // Each call gives a fresh enumerator that starts at the first item; its initial reference goes
    // to the caller.
    STDMETHOD(get__NewEnum)(IUnknown** out) override {
        *out = new Enum(items_);
        return S_OK;
    }
    // Counts outstanding references only. It starts at 0 because the test owns the object itself,
    // so a test can expect 0 again once its smart pointers are gone.
    ULONG refs() const { return refs_; }

private:
    std::vector<_variant_t> items_;
    ULONG refs_ = 0;
};


// ---- A tracker held in memory.

struct FakeTrackerData {
    // Field texts of records, by "type/name", and list fields by "type/name/field".
    std::map<std::u16string, std::map<std::u16string, std::u16string>> texts;
    // A key that is present marks the field as a list even when its vector is empty. Clearing the
    // vector, unlike erasing the key, leaves an empty list field, for example
    // "vd_change_set/CS/objects".
    std::map<std::u16string, std::vector<std::u16string>> lists;
    // Copied when a result set is built, so later changes do not reach a result set already handed
    // out.
    std::vector<std::u16string> rows;  // dbids the query answers
    std::vector<std::u16string> deleted;
    // GetEntity adds the key before it checks that the record exists, so failed lookups are listed
    // as well.
    std::vector<std::u16string> reads;  // records asked for
    int commits = 0;
    int edits = 0;
    // May stay empty. It runs inside EditEntity, after the edit is counted and before the call
    // returns, so the caller's next read sees what it changed.
    std::function<void()> on_edit;  // what another process does as an edit begins
};

// Reference counting and QueryInterface for a fake of one interface I. The late-binding methods
// answer E_NOTIMPL, so these fakes serve only callers that use the interface directly.
template <class I>
class FakeObject : public I {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** pp) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(I)) {
            *pp = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        *pp = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override {
        ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override { return E_NOTIMPL; }

protected:
    virtual ~FakeObject() = default;
    template <class T>
    static HRESULT hand(T* object, T** out) {
        *out = object;
        return S_OK;
    }
    // An empty text becomes a BSTR of length zero, not a null pointer.
    static HRESULT text(const std::u16string& s, BSTR* out) {
        *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
        return S_OK;
    }

private:
    ULONG refs_ = 1;
};

class FakeField : public FakeObject<IOAdFieldInfo> {
public:
    FakeField(std::u16string value, std::vector<std::u16string> list, bool isList)
        : value_(std::move(value)), list_(std::move(list)), isList_(isList) {}
    STDMETHOD(GetName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetType)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetValue)(BSTR* out) override { return text(value_, out); }
    STDMETHOD(GetValueAsList)(VARIANT* out) override {
        VariantInit(out);
        // An empty list answers S_OK with VT_EMPTY rather than an array of no elements, so callers
        // must check the type before they use parray.
        if (!isList_ || list_.empty()) return S_OK;
        SAFEARRAY* a = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(list_.size()));
        // The elements are written directly into the new array, which nobody else can see yet.
        // SafeArrayCreateVector zeroes them, so setting the type and the string completes each
        // one.
        auto* v = static_cast<VARIANT*>(a->pvData);
        for (size_t i = 0; i < list_.size(); ++i) {
            v[i].vt = VT_BSTR;
            v[i].bstrVal = SysAllocString(list_[i].c_str());
        }
        out->vt = VT_ARRAY | VT_VARIANT;
        // The array and its strings now belong to the caller's variant and are freed when that is
        // cleared.
        out->parray = a;
        return S_OK;
    }

private:
    std::u16string value_;
    std::vector<std::u16string> list_;
    bool isList_;
};

class FakeSession;

class FakeEntity : public FakeObject<IOAdEntity> {
public:
    FakeEntity(FakeTrackerData* data, IOAdSession* session, std::u16string type, std::u16string name)
        : data_(data), session_(session), type_(std::move(type)), name_(std::move(name)) {}
    std::u16string key() const { return type_ + u"/" + name_; }
    STDMETHOD(GetDisplayName)(BSTR* out) override { return text(name_, out); }
    STDMETHOD(GetEntityDefName)(BSTR* out) override { return text(type_, out); }
    STDMETHOD(GetSession)(IOAdSession** out) override {
        // The entity keeps its own reference to the session, so the one given away has to be
        // added.
        session_->AddRef();
        return hand(session_.GetInterfacePtr(), out);
    }
    STDMETHOD(GetDbId)(LONG*) override { return E_NOTIMPL; }
    // The new text is visible at once; Commit only counts and Revert undoes nothing. A value that
    // is not a BSTR is stored as empty text. The empty reply means the change was accepted.
    STDMETHOD(SetFieldValue)(BSTR field, VARIANT value, BSTR* out) override {
        data_->texts[key()][field] = value.vt == VT_BSTR ? value.bstrVal : u"";
        return text(u"", out);
    }
    STDMETHOD(AddFieldValue)(BSTR field, VARIANT value, BSTR* out) override {
        data_->lists[key() + u"/" + field].push_back(value.bstrVal);
        return text(u"", out);
    }
    STDMETHOD(DeleteFieldValue)(BSTR field, VARIANT value, BSTR* out) override {
        // Indexing creates the list when it is absent, so even a refused deletion turns the field
        // into a list field for later reads.
        auto& list = data_->lists[key() + u"/" + field];
        auto it = std::find(list.begin(), list.end(), std::u16string(value.bstrVal));
        // A refusal is reported as message text with S_OK, so a caller that looks only at the
        // HRESULT would miss it.
        if (it == list.end()) return text(std::u16string(value.bstrVal) + u" is not in the list.", out);
        // Removes just the first match; if a value is listed twice, the second copy stays.
        list.erase(it);
        data_->deleted.push_back(value.bstrVal);
        return text(u"", out);
    }
    STDMETHOD(Validate)(BSTR* out) override { return text(u"", out); }
    STDMETHOD(Commit)(BSTR* out) override {
        ++data_->commits;
        return text(u"", out);
    }
    STDMETHOD(Revert)() override { return S_OK; }
    STDMETHOD(IsEditable)(VARIANT_BOOL*) override { return E_NOTIMPL; }
    STDMETHOD(GetFieldNames)(VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(GetFieldValue)(BSTR field, IOAdFieldInfo** out) override {
        std::u16string f(field);
        auto list = data_->lists.find(key() + u"/" + f);
        // Lists are looked up before texts, so a list hides a text field of the same name. The
        // field object holds a copy and does not follow later changes to the data.
        if (list != data_->lists.end()) return hand<IOAdFieldInfo>(new FakeField(u"", list->second, true), out);
        auto record = data_->texts.find(key());
        // An unknown record and an unknown field of a known record give the same failure.
        if (record == data_->texts.end() || !record->second.count(f)) return E_INVALIDARG;
        return hand<IOAdFieldInfo>(new FakeField(record->second[f], {}, false), out);
    }

private:
    // Not owned: the test's data must outlive every entity and session made from it.
    FakeTrackerData* data_;
    IOAdSessionPtr session_;
    std::u16string type_, name_;
};

class FakeNode : public FakeObject<IOAdQueryFilterNode> {
public:
    // Filters are accepted and ignored; what a query finds is decided by FakeTrackerData::rows
    // alone.
    STDMETHOD(BuildFilter)(BSTR, LONG, VARIANT) override { return S_OK; }
    STDMETHOD(BuildFilterOperator)(LONG, IOAdQueryFilterNode** out) override {
        return hand<IOAdQueryFilterNode>(new FakeNode(), out);
    }
};

class FakeQuery : public FakeObject<IOAdQueryDef> {
public:
    STDMETHOD(BuildField)(BSTR) override { return S_OK; }
    STDMETHOD(BuildFilterOperator)(LONG, IOAdQueryFilterNode** out) override {
        return hand<IOAdQueryFilterNode>(new FakeNode(), out);
    }
    STDMETHOD(GetEntityDefName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetFieldNames)(VARIANT*) override { return E_NOTIMPL; }
};

class FakeRows : public FakeObject<IOAdResultSet> {
public:
    explicit FakeRows(std::vector<std::u16string> rows) : rows_(std::move(rows)) {}
    STDMETHOD(Execute)() override { return S_OK; }
    // Steps first and then tests, since the cursor starts before the first row. It answers 1 on a
    // row and 2 past the end, so two rows give 1, 1, 2.
    STDMETHOD(MoveNext)(LONG* out) override {
        *out = ++at_ <= rows_.size() ? 1 : 2;
        return S_OK;
    }
    STDMETHOD(GetColumnValue)(LONG, VARIANT* out) override {
        out->vt = VT_BSTR;
        // Valid only after MoveNext has answered 1; before the first row or past the last, at()
        // throws std::out_of_range. The column number is ignored, so each column shows the same
        // dbid.
        out->bstrVal = SysAllocString(rows_.at(at_ - 1).c_str());
        return S_OK;
    }
    STDMETHOD(GetNumberOfColumns)(LONG*) override { return E_NOTIMPL; }
    STDMETHOD(GetColumnLabel)(LONG, BSTR*) override { return E_NOTIMPL; }

private:
    std::vector<std::u16string> rows_;
    size_t at_ = 0;
};

class FakeDatabase : public FakeObject<IOAdDatabaseDesc> {
public:
    STDMETHOD(GetDatabaseName)(BSTR* out) override { return text(u"fake", out); }
};

class FakeSession : public FakeObject<IOAdSession> {
public:
    explicit FakeSession(FakeTrackerData* data) : data_(data) {}
    STDMETHOD(GetUserLoginName)(BSTR*) override { return E_NOTIMPL; }
    STDMETHOD(GetSessionDatabase)(IOAdDatabaseDesc** out) override { return hand<IOAdDatabaseDesc>(new FakeDatabase(), out); }
    STDMETHOD(GetWorkSpace)(IOAdWorkSpace**) override { return E_NOTIMPL; }
    STDMETHOD(BuildQuery)(BSTR, IOAdQueryDef** out) override { return hand<IOAdQueryDef>(new FakeQuery(), out); }
    STDMETHOD(BuildResultSet)(IOAdQueryDef*, IOAdResultSet** out) override {
        return hand<IOAdResultSet>(new FakeRows(data_->rows), out);
    }
    STDMETHOD(EditEntity)(IOAdEntity*, BSTR) override {
        ++data_->edits;
        if (data_->on_edit) data_->on_edit();
        return S_OK;
    }
    STDMETHOD(BuildEntity)(BSTR, IOAdEntity**) override { return E_NOTIMPL; }
    STDMETHOD(GetEntityByDbId)(BSTR, LONG, IOAdEntity**) override { return E_NOTIMPL; }
    STDMETHOD(GetEntityDefNames)(VARIANT*) override { return E_NOTIMPL; }
    STDMETHOD(GetEntity)(BSTR type, BSTR name, IOAdEntity** out) override {
        std::u16string key = std::u16string(type) + u"/" + name;
        data_->reads.push_back(key);
        // A record exists if it has texts or an "objects" list. The change set CS in the tests has
        // only the list, so the second test is what makes it found.
        if (!data_->texts.count(key) && !data_->lists.count(key + u"/objects")) return E_INVALIDARG;
        return hand<IOAdEntity>(new FakeEntity(data_, this, type, name), out);
    }

private:
    FakeTrackerData* data_;
};

class FakeHyperlinkType : public FakeObject<IVDHyperlinkType> {
public:
    STDMETHOD(get_Name)(BSTR* out) override { return text(u"CrmRequest", out); }
    // Reports success but hands out no hyperlink, so callers get a null pointer along with S_OK.
    STDMETHOD(Apply)(IVDVersion*, BSTR, VARIANT, BSTR, LONG, BSTR, IVDHyperlink** out) override {
        *out = nullptr;
        return S_OK;
    }
    STDMETHOD(get_VOB)(IVDVOB**) override { return E_NOTIMPL; }
};

class FakeVob : public FakeObject<IVDVOB> {
public:
    STDMETHOD(get_Name)(BSTR* out) override { return text(u"fake_vob", out); }
    STDMETHOD(get_FamilyUUID)(BSTR* out) override { return text(u"fake-uuid", out); }
    STDMETHOD(get_HyperlinkType)(BSTR, VARIANT, IVDHyperlinkType** out) override {
        return hand<IVDHyperlinkType>(new FakeHyperlinkType(), out);
    }
};

// Defined here because it needs the complete FakeVob, which in turn depends on FakeObject. It is
// inline so that several sources can include this header. The new object's first reference goes to
// the caller.
inline HRESULT FakeVersion::get_VOB(IVDVOB** out) {
    *out = new FakeVob();
    return S_OK;
}

}  // namespace tlvdint_test
