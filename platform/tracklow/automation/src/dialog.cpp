// The association dialog: offers the records its queries find (id, headline,
// owner), starts with the records associated already chosen, and hands out
// the records chosen. Every property set and every StartDialog call is
// written to the ui log.
#include "common.h"

#include "ui/ui.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tlauto {

namespace {

const CLSID& kSource = CLSID_AssociateDialog;

using Json = nlohmann::ordered_json;

// Writes the event as a single line. Bytes that are not valid UTF-8 are replaced instead of making
// dump throw, so odd text in a property cannot fail a member that has already stored it.
void log_line(const Json& members) {
    ui::log_event("tracklow_dialog", members.dump(-1, ' ', false, Json::error_handler_t::replace));
}

Json property_line(const char* property, Json value) {
    return Json{{"event", "property"}, {"property", property}, {"value", std::move(value)}};
}

// Gives null for no query, a "foreign" mark for an object with no store query behind it, and
// otherwise the record type and fields.
Json query_json(IDispatch* disp) {
    if (!disp) return nullptr;
    std::shared_ptr<tlstore::QueryDef> q = store_query(disp);
    if (!q) return Json{{"foreign", true}};
    return Json{{"record_type", q->record_type()}, {"fields", q->fields()}};
}

// ---- One chosen record.
class ATL_NO_VTABLE CAssociatedEntity : public CComObjectRootEx<CComSingleThreadModel>,
                                        public ISupportErrorInfo,
                                        public IDispatchImpl<IAssociatedEntity, &IID_IAssociatedEntity, &LIBID_TracklowLib> {
public:
    BEGIN_COM_MAP(CAssociatedEntity)
        COM_INTERFACE_ENTRY(IAssociatedEntity)
        COM_INTERFACE_ENTRY2(IDispatch, IAssociatedEntity)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == IID_IAssociatedEntity ? S_OK : S_FALSE; }

    STDMETHOD(get_Name)(BSTR* out) override {
        return run_member(kSource, IID_IAssociatedEntity, "AssociatedEntity.Name", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = bstr(name);
            return S_OK;
        });
    }
    STDMETHOD(get_EntityDefName)(BSTR* out) override {
        return run_member(kSource, IID_IAssociatedEntity, "AssociatedEntity.EntityDefName", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = bstr(type);
            return S_OK;
        });
    }
    // The record as it is now, read anew at every call.
    STDMETHOD(get_OAdEntity)(IOAdEntity** out) override {
        // The record is looked up by type and name only now. StartDialog also offers names it
        // could not fetch, so this lookup can fail for a chosen record; run_member then turns the
        // store's error into error info.
        return run_member(kSource, IID_IAssociatedEntity, "AssociatedEntity.OAdEntity", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = nullptr;
            return make_entity(oad, store_session(oad)->get_entity(type, name), out);
        });
    }

    // Set by make_chosen before the object is handed out. The reference keeps the session alive
    // for later lookups, even when the dialog is gone.
    CComPtr<IOAdSession> oad;
    std::string type, name;
};

// ---- The chosen records.
class ATL_NO_VTABLE CAssociatedEntities
    : public CComObjectRootEx<CComSingleThreadModel>,
      public ISupportErrorInfo,
      public IDispatchImpl<IAssociatedEntities, &IID_IAssociatedEntities, &LIBID_TracklowLib> {
public:
    BEGIN_COM_MAP(CAssociatedEntities)
        COM_INTERFACE_ENTRY(IAssociatedEntities)
        COM_INTERFACE_ENTRY2(IDispatch, IAssociatedEntities)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override {
        return riid == IID_IAssociatedEntities ? S_OK : S_FALSE;
    }

    STDMETHOD(get_Item)(LONG index, IAssociatedEntity** out) override {
        return run_member(kSource, IID_IAssociatedEntities, "AssociatedEntities.Item", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = nullptr;
            // Indexes count from 1: with three items, 3 reads items[2] and both 0 and 4 are
            // refused. An empty list refuses every index.
            if (index < 1 || index > static_cast<LONG>(items.size()))
                fail(E_INVALIDARG, "The index " + std::to_string(index) + " is out of range (1 to " +
                                       std::to_string(items.size()) + ").");
            return items[static_cast<size_t>(index - 1)].CopyTo(out);
        });
    }
    STDMETHOD(get_Count)(LONG* out) override {
        return run_member(kSource, IID_IAssociatedEntities, "AssociatedEntities.Count", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = static_cast<LONG>(items.size());
            return S_OK;
        });
    }
    STDMETHOD(get__NewEnum)(IUnknown** out) override {
        // The enumerator works on a snapshot. vars holds a reference to each item, and raw is a
        // plain bitwise copy of those variants, because Init wants a contiguous VARIANT range.
        // AtlFlagCopy makes the enumerator copy every element, so vars may release its references
        // on return.
        return run_member(kSource, IID_IAssociatedEntities, "AssociatedEntities._NewEnum", [&]() -> HRESULT {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = nullptr;
            std::vector<CComVariant> vars;
            for (auto& i : items) vars.emplace_back(static_cast<IDispatch*>(i.p));
            std::vector<VARIANT> raw(vars.begin(), vars.end());
            CComEnumVariant* e = nullptr;
            HRESULT hr = CComEnumVariant::CreateInstance(&e);
            if (FAILED(hr)) return hr;
            hr = e->Init(raw.data(), raw.data() + raw.size(), nullptr, AtlFlagCopy);
            if (SUCCEEDED(hr)) hr = e->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(out));
            // CreateInstance leaves the reference count at zero, so until QueryInterface succeeds
            // nobody owns the object and it is deleted directly.
            if (FAILED(hr)) delete e;
            return hr;
        });
    }

    std::vector<CComPtr<IAssociatedEntity>> items;
};

// Builds a new collection from pairs of record type and name without reading the store.
// Collections handed out earlier keep their own items when the choice changes later.
HRESULT make_chosen(IOAdSession* oad, const std::vector<std::pair<std::string, std::string>>& chosen,
                    IAssociatedEntities** out) {
    CComObject<CAssociatedEntities>* list = nullptr;
    HRESULT hr = CComObject<CAssociatedEntities>::CreateInstance(&list);
    if (FAILED(hr)) return hr;
    // Takes the first reference, so an early return below releases the list together with the
    // items already in it.
    CComPtr<IAssociatedEntities> hold(list);
    for (const auto& entry : chosen) {
        CComPtr<IAssociatedEntity> item;
        // make_object stores an owned reference straight into item, which must still be empty at
        // this point or its old reference would be lost.
        hr = make_object<CAssociatedEntity>(&item.p, [&](CAssociatedEntity& e) {
            e.oad = oad;
            e.type = entry.first;
            e.name = entry.second;
        });
        if (FAILED(hr)) return hr;
        list->items.push_back(item);
    }
    *out = hold.Detach();
    return S_OK;
}

}  // namespace

// ---- The dialog.
class ATL_NO_VTABLE CAssociateDialog : public CComObjectRootEx<CComSingleThreadModel>,
                                       public ISupportErrorInfo,
                                       public IDispatchImpl<IAssociateDialog, &IID_IAssociateDialog, &LIBID_TracklowLib> {
public:
    BEGIN_COM_MAP(CAssociateDialog)
        COM_INTERFACE_ENTRY(IAssociateDialog)
        COM_INTERFACE_ENTRY2(IDispatch, IAssociateDialog)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == IID_IAssociateDialog ? S_OK : S_FALSE; }

    template <class F>
    HRESULT member(const char* name, F&& body) {
        return run_member(kSource, IID_IAssociateDialog, name, std::forward<F>(body));
    }

    HRESULT get_text(const char* name, const std::string& v, BSTR* out) {
        return member(name, [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = bstr(v);
            return S_OK;
        });
    }
    HRESULT put_text(const char* name, const char* property, std::string* target, BSTR value) {
        // A null string is stored as "". The log shows the converted text, after it has been
        // stored.
        return member(name, [&] {
            *target = utf8(value);
            log_line(property_line(property, *target));
            return S_OK;
        });
    }
    HRESULT get_query(const char* name, const CComPtr<IDispatch>& q, IDispatch** out) {
        return member(name, [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            return q.CopyTo(out);
        });
    }
    HRESULT put_query(const char* name, const char* property, CComPtr<IDispatch>& target, IDispatch* value) {
        return member(name, [&] {
            // Null is accepted and clears the query. Anything else must have a store query behind
            // it, because StartDialog dereferences the result of store_query without testing it
            // again.
            if (value && !store_query(value)) fail(E_INVALIDARG, std::string("The ") + property + " is not a query definition of this tracker.");
            target = value;
            log_line(property_line(property, query_json(value)));
            return S_OK;
        });
    }
    HRESULT get_array(const char* name, const CComVariant& v, VARIANT* out) {
        return member(name, [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            // The caller gets its own copy of the array, so changing it does not alter the
            // property.
            VariantInit(out);
            return VariantCopy(out, &v);
        });
    }
    // Keeps a value in two forms: the variant for the getter and the list of texts for
    // StartDialog. A single text "A1" is therefore read back as a text, not an array, while the
    // list holds one entry.
    HRESULT put_array(const char* name, const char* property, CComVariant* held, std::vector<std::string>* target,
                      const VARIANT& value) {
        return member(name, [&]() -> HRESULT {
            // Both steps that can fail come before either member is changed, so a refused value
            // leaves the old variant and the old list in agreement.
            std::vector<std::string> texts = variant_texts(value, property);
            CComVariant copy;
            // Resolves references, so the held value does not point into the caller's variables,
            // which may be gone by the time of the next get.
            HRESULT hr = VariantCopyInd(&copy, &value);
            if (FAILED(hr)) return hr;
            *target = std::move(texts);
            // Attach moves the contents out of copy, whose destructor then has nothing to free.
            held->Attach(&copy);
            log_line(property_line(property, *target));
            return S_OK;
        });
    }

    STDMETHOD(get_HelpRoot)(BSTR* out) override { return get_text("AssociateDialog.get_HelpRoot", help_root, out); }
    STDMETHOD(put_HelpRoot)(BSTR v) override { return put_text("AssociateDialog.put_HelpRoot", "HelpRoot", &help_root, v); }
    STDMETHOD(get_HtmlHelp)(BSTR* out) override { return get_text("AssociateDialog.get_HtmlHelp", html_help, out); }
    STDMETHOD(put_HtmlHelp)(BSTR v) override { return put_text("AssociateDialog.put_HtmlHelp", "HtmlHelp", &html_help, v); }
    STDMETHOD(get_EntityDefName)(BSTR* out) override {
        return get_text("AssociateDialog.get_EntityDefName", entity_def, out);
    }
    STDMETHOD(put_EntityDefName)(BSTR v) override {
        return put_text("AssociateDialog.put_EntityDefName", "EntityDefName", &entity_def, v);
    }
    STDMETHOD(get_Title)(BSTR* out) override { return get_text("AssociateDialog.get_Title", title, out); }
    STDMETHOD(put_Title)(BSTR v) override { return put_text("AssociateDialog.put_Title", "Title", &title, v); }
    STDMETHOD(get_AssociateQueryDef)(IDispatch** out) override {
        return get_query("AssociateDialog.get_AssociateQueryDef", associate_query, out);
    }
    STDMETHOD(put_AssociateQueryDef)(IDispatch* v) override {
        return put_query("AssociateDialog.put_AssociateQueryDef", "AssociateQueryDef", associate_query, v);
    }
    STDMETHOD(get_QueryDef)(IDispatch** out) override { return get_query("AssociateDialog.get_QueryDef", query, out); }
    STDMETHOD(put_QueryDef)(IDispatch* v) override { return put_query("AssociateDialog.put_QueryDef", "QueryDef", query, v); }
    STDMETHOD(get_AssociatedDefectArray)(VARIANT* out) override {
        return get_array("AssociateDialog.get_AssociatedDefectArray", defects_var, out);
    }
    STDMETHOD(put_AssociatedDefectArray)(VARIANT v) override {
        return put_array("AssociateDialog.put_AssociatedDefectArray", "AssociatedDefectArray", &defects_var, &defects, v);
    }
    STDMETHOD(get_AssociatedEntDefNames)(VARIANT* out) override {
        return get_array("AssociateDialog.get_AssociatedEntDefNames", types_var, out);
    }
    STDMETHOD(put_AssociatedEntDefNames)(VARIANT v) override {
        return put_array("AssociateDialog.put_AssociatedEntDefNames", "AssociatedEntDefNames", &types_var, &types, v);
    }

    STDMETHOD(StartDialog)(VARIANT_BOOL offer_series, VARIANT_BOOL read_only, VARIANT_BOOL allow_empty,
                           LONG* out) override;
    STDMETHOD(get_AssociatedEntities)(IAssociatedEntities** out) override {
        return member("AssociateDialog.AssociatedEntities", [&] {
            if (!out) fail(E_POINTER, "The result pointer is missing.");
            *out = nullptr;
            // Empty until a StartDialog call ends with OK, and empty again after one that is
            // cancelled.
            return make_chosen(oad, chosen, out);
        });
    }

    CComPtr<IOAdSession> oad;
    std::string help_root, html_help, entity_def, title;
    CComPtr<IDispatch> associate_query, query;
    // The getters return these as they were set; the lists below hold the same values as texts.
    // Only put_array changes them, always both together.
    CComVariant defects_var, types_var;
    // Matched by position: types[i] is the record type of defects[i]. The lists may differ in
    // length, and StartDialog fills the gaps with entity_def.
    std::vector<std::string> defects, types;
    std::vector<std::pair<std::string, std::string>> chosen;  // record type, display name

private:
    // The rows of the list with their record types: types[i] belongs to rows[i], so both must grow
    // together. keys holds the names already offered. Selections are row indexes, so rows must not
    // be reordered or removed once an index has been taken.
    struct Offer {
        std::vector<ui::Row> rows;
        std::vector<std::string> types;
        std::set<std::string> keys;
    };
    void offer_record(Offer& offer, const std::string& type, const std::shared_ptr<tlstore::Entity>& e,
                      const std::string& name);
    void offer_query(Offer& offer, tlstore::Session& s, const tlstore::QueryDef& q);
};

namespace {

std::string field_text(tlstore::Entity& e, const char* field) {
    try {
        return e.field(field).text;
    } catch (const tlstore::Error&) {
        return {};  // the record type has no such field
    }
}

// Rebuilds the filter tree under a node that already has the right operator, first its own filters
// and then each child node by recursion. For "A and (B or C)" the caller makes the "and" node;
// this adds A, then an "or" node, then B and C under it.
void copy_filters(tlstore::QueryDef& to_query, const tlstore::FilterNode& from, tlstore::FilterNode& to) {
    for (const tlstore::Filter& f : from.filters()) to_query.add_filter(to, f.field, f.comparison, f.values);
    for (const auto& n : from.nodes()) copy_filters(to_query, *n, *to.add_node(n->op()));
}

}  // namespace

void CAssociateDialog::offer_record(Offer& offer, const std::string& type, const std::shared_ptr<tlstore::Entity>& e,
                                    const std::string& name) {
    // The name alone decides. A record found by both queries gets one row, with the type and cells
    // of its first offer.
    if (!offer.keys.insert(name).second) return;
    ui::Row row;
    row.key = name;
    // A record that could not be fetched comes as null and is shown with its name and two empty
    // cells.
    row.cells = {name, e ? field_text(*e, "headline") : std::string(), e ? field_text(*e, "owner") : std::string()};
    offer.rows.push_back(std::move(row));
    offer.types.push_back(type);
}

// Runs the query's filters on its record type, offering every record found.
void CAssociateDialog::offer_query(Offer& offer, tlstore::Session& s, const tlstore::QueryDef& q) {
    std::optional<tlstore::RecordTypeDef> def = s.database()->record_type(q.record_type());
    if (!def) fail(DISP_E_EXCEPTION, "The record type \"" + q.record_type() + "\" does not exist.");
    // A record type without a display field is listed by its dbid instead, which also decides
    // below how each result is turned back into a record.
    bool by_dbid = def->display_field.empty();
    // A new query with one known column is built, so column 1 is the identifier whatever fields
    // the caller's query selects, and that query is not changed.
    std::shared_ptr<tlstore::QueryDef> copy = s.build_query(q.record_type());
    copy->build_field(by_dbid ? "dbid" : def->display_field);
    // Without a filter tree in the query, the copy stays unfiltered and finds all records of the
    // type.
    if (q.root()) copy_filters(*copy, *q.root(), *copy->build_filter_operator(q.root()->op()));
    std::shared_ptr<tlstore::ResultSet> rs = s.result_set(copy);
    rs->execute();
    while (rs->move_next() == 1) {
        std::string v = rs->column_value(1);
        std::shared_ptr<tlstore::Entity> e =
            by_dbid ? s.get_entity_by_dbid(q.record_type(), std::stoll(v)) : s.get_entity(q.record_type(), v);
        // The key is the record's display name even when the row was found by dbid, since the
        // associated names are matched against these keys.
        offer_record(offer, q.record_type(), e, e->display_name());
    }
}

// Collects the rows, marks those already associated, shows the dialog and stores the choice.
// Answers 0 for OK, 2 for "OK for All" and 1 when the dialog is cancelled or the ui reports an
// error. An exception while collecting leaves the previous choice in place.
STDMETHODIMP CAssociateDialog::StartDialog(VARIANT_BOOL offer_series, VARIANT_BOOL read_only, VARIANT_BOOL allow_empty,
                                           LONG* out) {
    return member("AssociateDialog.StartDialog", [&]() -> HRESULT {
        if (!out) fail(E_POINTER, "The result pointer is missing.");
        *out = 1;
        log_line(Json{{"event", "StartDialog"},
                      {"offerSeries", offer_series != VARIANT_FALSE},
                      {"readOnly", read_only != VARIANT_FALSE},
                      {"allowEmpty", allow_empty != VARIANT_FALSE}});
        std::shared_ptr<tlstore::Session> s = store_session(oad);
        if (!s->logged_on()) fail(E_UNEXPECTED, "The session is logged off.");

        Offer offer;
        bool any_query = false;
        // The order matters: rows of the associate query come first, and its version wins when
        // both queries find the same name.
        for (IDispatch* d : {associate_query.p, query.p}) {
            if (!d) continue;
            any_query = true;
            offer_query(offer, *s, *store_query(d));
        }
        // With no query set, an unfiltered one on entity_def offers its records. If that is empty
        // too, only the records associated already are listed.
        if (!any_query && !entity_def.empty()) offer_query(offer, *s, *s->build_query(entity_def));

        // The records associated already, chosen from the start.
        std::vector<std::size_t> initial;
        for (std::size_t i = 0; i < defects.size(); ++i) {
            const std::string& name = defects[i];
            // With defects "A", "B" and types "X", A is looked up as X and B as entity_def; an
            // empty entry in types falls back the same way.
            std::string type = i < types.size() && !types[i].empty() ? types[i] : entity_def;
            if (!offer.keys.count(name)) {
                std::shared_ptr<tlstore::Entity> e;
                try {
                    e = s->get_entity(type, name);
                } catch (const tlstore::Error&) {
                    // Offered all the same, so that the caller's list is kept.
                }
                offer_record(offer, type, e, name);
            }
            // Turns the name into its row index, which exists by now in any case. A name given
            // twice is selected once: for rows P, Q and defects Q, Q, initial is just 1.
            for (std::size_t r = 0; r < offer.rows.size(); ++r)
                if (offer.rows[r].key == name && std::find(initial.begin(), initial.end(), r) == initial.end())
                    initial.push_back(r);
        }

        ui::Dialog d;
        d.name = "tracklow-associate";
        d.title = title.empty() ? "Associate Records" : title;
        d.fields.push_back(ui::Field::make_label("Choose the " + (entity_def.empty() ? std::string("records") : entity_def + " records") +
                                                 " to associate."));
        d.fields.push_back(ui::Field::make_list("records", "Records", {"Id", "Headline", "Owner"}, offer.rows, true, initial));
        // A root "docs" and a page "a.htm" read "Help: docs/a.htm"; without a root the page stands
        // alone, with no slash before it.
        if (!help_root.empty() || !html_help.empty())
            d.fields.push_back(ui::Field::make_label("Help: " + help_root + (help_root.empty() ? "" : "/") + html_help));
        d.buttons.push_back({"ok", "OK", true, false});
        if (offer_series != VARIANT_FALSE) d.buttons.push_back({"series", "OK for All", false, false});
        d.buttons.push_back({"cancel", "Cancel", false, true});

        LONG result = 1;
        std::vector<std::size_t> picked;
        for (;;) {
            ui::DialogResult r = ui::show(d);
            // A ui error ends the loop like Cancel; going on would show a failing dialog again and
            // again.
            if (r.button == "cancel" || !r.error.empty()) break;
            // When read-only, the selection that comes back is ignored and OK confirms the records
            // associated from the start.
            picked = read_only != VARIANT_FALSE ? initial : r.selected("records");
            if (picked.empty() && allow_empty == VARIANT_FALSE) {
                ui::Message m;
                m.caption = d.title;
                m.text = "Choose at least one record.";
                m.icon = ui::Icon::warning;
                ui::show(m);
                // Back to the same dialog after the warning; an empty choice is accepted only with
                // allow_empty.
                continue;
            }
            result = r.button == "series" ? 2 : 0;
            break;
        }

        // The old choice is dropped on Cancel as well, so get_AssociatedEntities reflects the last
        // dialog and not an earlier one.
        chosen.clear();
        std::vector<std::string> names;
        if (result != 1)
            for (std::size_t i : picked) {
                // The same index serves both lists, as offer has not changed since its rows were
                // given to the dialog.
                chosen.emplace_back(offer.types[i], offer.rows[i].key);
                names.push_back(offer.rows[i].key);
            }
        // Cancel is logged too, with result 1 and an empty list of names.
        log_line(Json{{"event", "StartDialog result"}, {"result", static_cast<int>(result)}, {"chosen", names}});
        *out = result;
        return S_OK;
    });
}

HRESULT make_dialog(IOAdSession* session, IAssociateDialog** out) {
    // The session is set before the caller gets the dialog, because StartDialog uses it without
    // checking for null.
    return make_object<CAssociateDialog>(out, [&](CAssociateDialog& d) { d.oad = session; });
}

}  // namespace tlauto
