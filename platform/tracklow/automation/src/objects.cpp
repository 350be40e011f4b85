// The session's automation objects over the store: the OAd session, records
// (entities) and their fields, query definitions, filter nodes, result sets,
// the workspace and the database descriptor.
#include "common.h"

#include <string>
#include <utility>

namespace tlauto {

namespace {

// The objects in this namespace carry no class id of their own, so member() gives run_member the
// application's class as the source for each of them, along with the interface of the object
// concerned.
const CLSID& kSource = CLSID_Application2;

// Base of every object here: error info for its interface, and the private
// interface answering no native object unless the class says otherwise.
template <class Self, class I, const IID* piid>
class ATL_NO_VTABLE Object : public CComObjectRootEx<CComSingleThreadModel>,
                             public ISupportErrorInfo,
                             public ITracklowNative,
                             public IDispatchImpl<I, piid, &LIBID_TracklowLib> {
public:
    // ATL takes the object's IUnknown from the first entry of the map, so that entry has to stay a
    // plain interface entry. IDispatch is answered through I, the dual interface that
    // IDispatchImpl implements.
    BEGIN_COM_MAP(Object)
        COM_INTERFACE_ENTRY_IID(*piid, I)
        COM_INTERFACE_ENTRY2(IDispatch, I)
        COM_INTERFACE_ENTRY(ISupportErrorInfo)
        COM_INTERFACE_ENTRY_IID(IID_ITracklowNative, ITracklowNative)
    END_COM_MAP()

    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID riid) override { return riid == *piid ? S_OK : S_FALSE; }
    // The pointer is untyped and carries no reference of its own. CEntity, CQueryDef and
    // COAdSession override this for their own kind; the other classes keep the null answer.
    void* STDMETHODCALLTYPE Native(NativeKind) override { return nullptr; }

protected:
    // The interface's own methods run their work as a lambda passed through here. The lambdas
    // capture the caller's arguments by reference, so a body must run before the method returns
    // and must not be stored. The name is the interface member's, written out by hand at each
    // call.
    template <class F>
    HRESULT member(const char* name, F&& body) {
        return run_member(kSource, *piid, name, std::forward<F>(body));
    }
};

template <class T>
void check_out(T* p) {
    // The callers write through the pointer on the very next line, so they rely on fail not
    // returning. That is why the check comes first in each body that has a result.
    if (!p) fail(E_POINTER, "The result pointer is missing.");
}

// The string handed out belongs to the COM caller, who frees it with SysFreeString.
BSTR text_result(const std::string& s) { return bstr(s); }

// ---- Database descriptor.
class ATL_NO_VTABLE CDatabaseDesc : public Object<CDatabaseDesc, IOAdDatabaseDesc, &IID_IOAdDatabaseDesc> {
public:
    STDMETHOD(GetDatabaseName)(BSTR* out) override {
        return member("OAdDatabaseDesc.GetDatabaseName", [&] {
            check_out(out);
            *out = text_result(name);
            return S_OK;
        });
    }
    // Set once by GetSessionDatabase. The descriptor holds neither the session nor the database,
    // so it stays readable after both are released.
    std::string name;
};

// ---- Field.
class ATL_NO_VTABLE CFieldInfo : public Object<CFieldInfo, IOAdFieldInfo, &IID_IOAdFieldInfo> {
public:
    STDMETHOD(GetName)(BSTR* out) override {
        return member("OAdFieldInfo.GetName", [&] {
            check_out(out);
            *out = text_result(value.name);
            return S_OK;
        });
    }
    // The store's kind is shifted up by one for the interface: a kind with value 0 is reported as
    // 1, and one with value 4 as 5. Reordering the store's enumeration would therefore change the
    // numbers callers see.
    STDMETHOD(GetType)(LONG* out) override {
        return member("OAdFieldInfo.GetType", [&] {
            check_out(out);
            *out = static_cast<LONG>(value.kind) + 1;
            return S_OK;
        });
    }
    STDMETHOD(GetValue)(BSTR* out) override {
        return member("OAdFieldInfo.GetValue", [&] {
            check_out(out);
            // This must come before value is looked at: for a list still unread, value holds no
            // entries yet, and the text would be built from an incomplete list.
            read_list();
            *out = text_result(value.is_list() ? value.list_text() : value.text);
            return S_OK;
        });
    }
    STDMETHOD(GetValueAsList)(VARIANT* out) override {
        return member("OAdFieldInfo.GetValueAsList", [&] {
            check_out(out);
            // A plain field also answers as a list. The text "alice" gives one entry, and an empty
            // text gives a list with no entries, not one with an empty entry.
            read_list();
            if (value.is_list()) list_variant(value.list, out);
            else if (value.text.empty()) list_variant({}, out);
            else list_variant({value.text}, out);
            return S_OK;
        });
    }
    // A committed record's list is read when its value is first asked for:
    // a caller that only checks the field reads no entries.
    void read_list() {
        if (!unread) return;
        value.list = unread->list_names(value.name);
        // Dropped only once the list has been stored, so a read that leaves by an exception can be
        // tried again. After that the record is no longer held, and later calls answer from the
        // stored list.
        unread.reset();
    }
    // Taken when the field object is made. Apart from a list still unread, a later call does not
    // go back to the record, so a caller wanting a newer value must ask the entity for the field
    // again.
    tlstore::FieldValue value;
    std::shared_ptr<tlstore::Entity> unread;  // the record whose list is not read yet
};

// ---- Entity.
class ATL_NO_VTABLE CEntity : public Object<CEntity, IOAdEntity, &IID_IOAdEntity> {
public:
    // The answer must be the CEntity pointer itself, because store_entity turns the untyped
    // pointer back into that class. With several base classes, a pointer to one of the bases could
    // be a different address.
    void* STDMETHODCALLTYPE Native(NativeKind k) override { return k == NativeKind::entity ? this : nullptr; }

    STDMETHOD(GetDisplayName)(BSTR* out) override {
        return member("OAdEntity.GetDisplayName", [&] {
            check_out(out);
            *out = text_result(entity->display_name());
            return S_OK;
        });
    }
    STDMETHOD(GetEntityDefName)(BSTR* out) override {
        return member("OAdEntity.GetEntityDefName", [&] {
            check_out(out);
            *out = text_result(entity->record_type());
            return S_OK;
        });
    }
    STDMETHOD(GetSession)(IOAdSession** out) override {
        return member("OAdEntity.GetSession", [&] {
            check_out(out);
            // CopyTo adds a reference for the caller, who has to release it; the entity keeps its
            // own.
            return session.CopyTo(out);
        });
    }
    STDMETHOD(GetDbId)(LONG* out) override {
        return member("OAdEntity.GetDbId", [&] {
            check_out(out);
            *out = static_cast<LONG>(entity->dbid());
            return S_OK;
        });
    }
    // The text that set_field returns is handed on with S_OK and is not examined here. A caller
    // must therefore look at the returned text as well as the HRESULT. The same holds for
    // AddFieldValue, DeleteFieldValue, Validate and Commit.
    STDMETHOD(SetFieldValue)(BSTR field, VARIANT value, BSTR* out) override {
        return member("OAdEntity.SetFieldValue", [&] {
            check_out(out);
            *out = text_result(entity->set_field(utf8(field), variant_text(value, "field value")));
            return S_OK;
        });
    }
    STDMETHOD(AddFieldValue)(BSTR field, VARIANT value, BSTR* out) override {
        return member("OAdEntity.AddFieldValue", [&] {
            check_out(out);
            *out = text_result(entity->add_to_list(utf8(field), variant_text(value, "field value")));
            return S_OK;
        });
    }
    STDMETHOD(DeleteFieldValue)(BSTR field, VARIANT value, BSTR* out) override {
        return member("OAdEntity.DeleteFieldValue", [&] {
            check_out(out);
            *out = text_result(entity->delete_from_list(utf8(field), variant_text(value, "field value")));
            return S_OK;
        });
    }
    STDMETHOD(Validate)(BSTR* out) override {
        return member("OAdEntity.Validate", [&] {
            check_out(out);
            *out = text_result(entity->validate());
            return S_OK;
        });
    }
    STDMETHOD(Commit)(BSTR* out) override {
        return member("OAdEntity.Commit", [&] {
            check_out(out);
            *out = text_result(entity->commit());
            return S_OK;
        });
    }
    STDMETHOD(Revert)() override {
        return member("OAdEntity.Revert", [&] {
            entity->revert();
            return S_OK;
        });
    }
    STDMETHOD(IsEditable)(VARIANT_BOOL* out) override {
        return member("OAdEntity.IsEditable", [&] {
            // Automation's true is -1, so the flag is mapped explicitly; a C++ true stored
            // directly would become 1 and fail a comparison with VARIANT_TRUE.
            check_out(out);
            *out = entity->editing() ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        });
    }
    STDMETHOD(GetFieldNames)(VARIANT* out) override {
        return member("OAdEntity.GetFieldNames", [&] {
            check_out(out);
            list_variant(entity->field_names(), out);
            return S_OK;
        });
    }
    STDMETHOD(GetFieldValue)(BSTR field, IOAdFieldInfo** out) override {
        return member("OAdEntity.GetFieldValue", [&] {
            check_out(out);
            *out = nullptr;
            // While the record is being edited, the value is taken whole, list included, so the
            // field object keeps it as it stood at this call. Otherwise the list is left out, and
            // a list field gets the record to read it from later.
            const bool later = !entity->editing();
            tlstore::FieldValue v = later ? entity->field_without_list(utf8(field)) : entity->field(utf8(field));
            return make_object<CFieldInfo>(out, [&](CFieldInfo& f) {
                // is_list has to be asked before the next line moves v away. Only list fields get
                // the record; for others unread stays null and read_list does nothing.
                if (later && v.is_list()) f.unread = entity;
                f.value = std::move(v);
            });
        });
    }

    CComPtr<IOAdSession> session;  // kept alive by the entity
    // Shared, not copied: field objects may hold it for a late list read, and EditEntity reaches
    // the same record through store_entity. What is done to it there is what this object then
    // reports.
    std::shared_ptr<tlstore::Entity> entity;
};

// ---- Queries.
class ATL_NO_VTABLE CFilterNode : public Object<CFilterNode, IOAdQueryFilterNode, &IID_IOAdQueryFilterNode> {
public:
    STDMETHOD(BuildFilter)(BSTR field, LONG comparison, VARIANT value) override {
        return member("OAdQueryFilterNode.BuildFilter", [&] {
            // The filter is added by the query, with this node as its place in the tree, which is
            // why the object needs both. The value may supply several texts, all belonging to the
            // one comparison.
            query->add_filter(*node, utf8(field), static_cast<int>(comparison), variant_texts(value, "filter value"));
            return S_OK;
        });
    }
    STDMETHOD(BuildFilterOperator)(LONG op, IOAdQueryFilterNode** out) override {
        return member("OAdQueryFilterNode.BuildFilterOperator", [&] {
            check_out(out);
            *out = nullptr;
            // Checked before add_node, so an unknown operator such as 3 leaves the tree as it was.
            if (op != tlstore::kOpAnd && op != tlstore::kOpOr)
                fail(E_INVALIDARG, "The filter operator " + std::to_string(op) + " is unknown (1 all, 2 any).");
            std::shared_ptr<tlstore::FilterNode> child = node->add_node(static_cast<int>(op));
            return make_object<CFilterNode>(out, [&](CFilterNode& n) {
                n.query = query;
                n.node = child;
            });
        });
    }

    // Each nested node gets the same query as its parent. Owning a share of it lets a caller
    // release the query object and still go on building filters.
    std::shared_ptr<tlstore::QueryDef> query;
    std::shared_ptr<tlstore::FilterNode> node;
};

class ATL_NO_VTABLE CQueryDef : public Object<CQueryDef, IOAdQueryDef, &IID_IOAdQueryDef> {
public:
    void* STDMETHODCALLTYPE Native(NativeKind k) override { return k == NativeKind::query ? this : nullptr; }

    STDMETHOD(BuildField)(BSTR field) override {
        return member("OAdQueryDef.BuildField", [&] {
            query->build_field(utf8(field));
            return S_OK;
        });
    }
    STDMETHOD(BuildFilterOperator)(LONG op, IOAdQueryFilterNode** out) override {
        return member("OAdQueryDef.BuildFilterOperator", [&] {
            check_out(out);
            *out = nullptr;
            if (op != tlstore::kOpAnd && op != tlstore::kOpOr)
                fail(E_INVALIDARG, "The filter operator " + std::to_string(op) + " is unknown (1 all, 2 any).");
            // The root's wrapper is filled just like a nested one, so callers can use BuildFilter
            // and BuildFilterOperator alike at each level.
            std::shared_ptr<tlstore::FilterNode> root = query->build_filter_operator(static_cast<int>(op));
            return make_object<CFilterNode>(out, [&](CFilterNode& n) {
                n.query = query;
                n.node = root;
            });
        });
    }
    STDMETHOD(GetEntityDefName)(BSTR* out) override {
        return member("OAdQueryDef.GetEntityDefName", [&] {
            check_out(out);
            *out = text_result(query->record_type());
            return S_OK;
        });
    }
    STDMETHOD(GetFieldNames)(VARIANT* out) override {
        return member("OAdQueryDef.GetFieldNames", [&] {
            check_out(out);
            list_variant(query->fields(), out);
            return S_OK;
        });
    }

    CComPtr<IOAdSession> session;
    std::shared_ptr<tlstore::QueryDef> query;
};

class ATL_NO_VTABLE CResultSet : public Object<CResultSet, IOAdResultSet, &IID_IOAdResultSet> {
public:
    STDMETHOD(Execute)() override {
        return member("OAdResultSet.Execute", [&] {
            rows->execute();
            executed = true;
            // Execute stands before the first row, so a MoveNext must come before any
            // GetColumnValue. Running it again also clears the flag, and a row reached earlier no
            // longer counts.
            on_row = false;
            return S_OK;
        });
    }
    STDMETHOD(MoveNext)(LONG* out) override {
        return member("OAdResultSet.MoveNext", [&] {
            check_out(out);
            if (!executed) fail(E_UNEXPECTED, "The result set was not executed.");
            int status = rows->move_next();
            // Only status 1 means there is a row to read. Any other status goes to the caller
            // unchanged and makes GetColumnValue fail until a later MoveNext gives 1.
            on_row = status == 1;
            *out = status;
            return S_OK;
        });
    }
    STDMETHOD(GetColumnValue)(LONG column, VARIANT* out) override {
        return member("OAdResultSet.GetColumnValue", [&] {
            check_out(out);
            // The caller's variant may be uninitialised, so it is set to empty without freeing
            // anything; a caller reusing one must clear it first.
            VariantInit(out);
            check_column(column);
            if (!on_row) fail(E_UNEXPECTED, "The result set is not on a row.");
            // The type is set only after the string exists. If making the string fails, the
            // variant is still empty and not marked as holding a string.
            out->bstrVal = bstr(rows->column_value(static_cast<int>(column)));
            out->vt = VT_BSTR;
            return S_OK;
        });
    }
    STDMETHOD(GetNumberOfColumns)(LONG* out) override {
        return member("OAdResultSet.GetNumberOfColumns", [&] {
            check_out(out);
            *out = rows->column_count();
            return S_OK;
        });
    }
    STDMETHOD(GetColumnLabel)(LONG column, BSTR* out) override {
        return member("OAdResultSet.GetColumnLabel", [&] {
            check_out(out);
            check_column(column);
            *out = text_result(rows->column_label(static_cast<int>(column)));
            return S_OK;
        });
    }

    // Columns count from 1 and the number is passed to the store unchanged. With three columns, 1
    // to 3 pass while 0 and 4 fail; with none, every number fails.
    void check_column(LONG column) {
        if (column < 1 || column > rows->column_count())
            fail(E_INVALIDARG, "The column " + std::to_string(column) + " is out of range (1 to " +
                                   std::to_string(rows->column_count()) + ").");
    }

    CComPtr<IOAdSession> session;
    std::shared_ptr<tlstore::ResultSet> rows;
    bool executed = false;
    bool on_row = false;
};

// ---- Workspace.
class ATL_NO_VTABLE CWorkSpace : public Object<CWorkSpace, IOAdWorkSpace, &IID_IOAdWorkSpace> {
public:
    STDMETHOD(GetQueryList)(LONG kind, VARIANT* out) override {
        return member("OAdWorkSpace.GetQueryList", [&] {
            check_out(out);
            // For kind 2 this empty variant is the whole answer, returned with S_OK, so a caller
            // must check the variant's type before reading it as a list.
            VariantInit(out);
            // 1: the public queries; 2: the user's own, which this tracker keeps none of.
            if (kind == 1) list_variant(store->query_list(), out);
            else if (kind != 2) fail(E_INVALIDARG, "The query list kind " + std::to_string(kind) + " is unknown (1 public, 2 personal).");
            return S_OK;
        });
    }
    STDMETHOD(GetQueryDef)(BSTR path, IOAdQueryDef** out) override {
        return member("OAdWorkSpace.GetQueryDef", [&] {
            check_out(out);
            *out = nullptr;
            return make_query(session, store->query_def(utf8(path)), out);
        });
    }

    CComPtr<IOAdSession> session;
    std::shared_ptr<tlstore::Session> store;
};

// ---- OAd session.
class ATL_NO_VTABLE COAdSession : public Object<COAdSession, IOAdSession, &IID_IOAdSession> {
public:
    void* STDMETHODCALLTYPE Native(NativeKind k) override { return k == NativeKind::session ? this : nullptr; }

    // Gives the interface pointer without adding a reference; the CComPtr it is assigned to in the
    // new object adds one.
    IOAdSession* self() { return static_cast<IOAdSession*>(this); }

    STDMETHOD(GetUserLoginName)(BSTR* out) override {
        return member("OAdSession.GetUserLoginName", [&] {
            check_out(out);
            *out = text_result(store->user());
            return S_OK;
        });
    }
    STDMETHOD(GetSessionDatabase)(IOAdDatabaseDesc** out) override {
        return member("OAdSession.GetSessionDatabase", [&] {
            check_out(out);
            *out = nullptr;
            std::string name = store->database()->name();
            return make_object<CDatabaseDesc>(out, [&](CDatabaseDesc& d) { d.name = name; });
        });
    }
    STDMETHOD(GetWorkSpace)(IOAdWorkSpace** out) override {
        return member("OAdSession.GetWorkSpace", [&] {
            check_out(out);
            *out = nullptr;
            return make_object<CWorkSpace>(out, [&](CWorkSpace& w) {
                w.session = self();
                w.store = store;
            });
        });
    }
    STDMETHOD(BuildQuery)(BSTR type, IOAdQueryDef** out) override {
        return member("OAdSession.BuildQuery", [&] {
            check_out(out);
            *out = nullptr;
            return make_query(self(), store->build_query(utf8(type)), out);
        });
    }
    STDMETHOD(BuildResultSet)(IOAdQueryDef* query, IOAdResultSet** out) override {
        return member("OAdSession.BuildResultSet", [&] {
            check_out(out);
            *out = nullptr;
            if (!query) fail(E_POINTER, "No query definition was given.");
            // Only a CQueryDef can be unwrapped to the store's definition. Another implementation
            // of the interface gives null here and is refused as a bad argument, apart from the
            // missing pointer above.
            std::shared_ptr<tlstore::QueryDef> q = store_query(query);
            if (!q) fail(E_INVALIDARG, "The query definition is not one of this tracker's.");
            std::shared_ptr<tlstore::ResultSet> rs = store->result_set(q);
            return make_object<CResultSet>(out, [&](CResultSet& r) {
                r.session = self();
                r.rows = rs;
            });
        });
    }
    STDMETHOD(EditEntity)(IOAdEntity* entity, BSTR action) override {
        return member("OAdSession.EditEntity", [&] {
            if (!entity) fail(E_POINTER, "No record was given.");
            std::shared_ptr<tlstore::Entity> e = store_entity(entity);
            if (!e) fail(E_INVALIDARG, "The record is not one of this tracker's.");
            // Nothing is returned because the record changes in place: the entity object the
            // caller passed in shares it, and that same object is used for the field changes that
            // follow.
            store->edit_entity(*e, utf8(action));
            return S_OK;
        });
    }
    STDMETHOD(BuildEntity)(BSTR type, IOAdEntity** out) override {
        return member("OAdSession.BuildEntity", [&] {
            check_out(out);
            *out = nullptr;
            // The store call is an argument, so it finishes before any object is made. If it
            // throws, the caller is left with the null set above.
            return make_entity(self(), store->create_entity(utf8(type)), out);
        });
    }
    STDMETHOD(GetEntityByDbId)(BSTR type, LONG dbid, IOAdEntity** out) override {
        return member("OAdSession.GetEntityByDbId", [&] {
            check_out(out);
            *out = nullptr;
            return make_entity(self(), store->get_entity_by_dbid(utf8(type), dbid), out);
        });
    }
    STDMETHOD(GetEntityDefNames)(VARIANT* out) override {
        return member("OAdSession.GetEntityDefNames", [&] {
            check_out(out);
            list_variant(store->database()->record_type_names(), out);
            return S_OK;
        });
    }
    STDMETHOD(GetEntity)(BSTR type, BSTR name, IOAdEntity** out) override {
        return member("OAdSession.GetEntity", [&] {
            check_out(out);
            *out = nullptr;
            return make_entity(self(), store->get_entity(utf8(type), utf8(name)), out);
        });
    }

    // The session keeps no pointer to the objects it makes. Records, queries, result sets and the
    // workspace hold a reference to it, so a counted one back would form a cycle that is never
    // freed.
    std::shared_ptr<tlstore::Session> store;
};

}  // namespace

HRESULT make_session(std::shared_ptr<tlstore::Session> s, IOAdSession** out) {
    return make_object<COAdSession>(out, [&](COAdSession& o) { o.store = std::move(s); });
}

HRESULT make_entity(IOAdSession* session, std::shared_ptr<tlstore::Entity> e, IOAdEntity** out) {
    return make_object<CEntity>(out, [&](CEntity& o) {
        // The raw pointer is only borrowed from the caller; assigning it to the CComPtr takes the
        // entity's own reference.
        o.session = session;
        // The record is moved out of the parameter, so this initialiser can serve for one object
        // only.
        o.entity = std::move(e);
    });
}

HRESULT make_query(IOAdSession* session, std::shared_ptr<tlstore::QueryDef> q, IOAdQueryDef** out) {
    return make_object<CQueryDef>(out, [&](CQueryDef& o) {
        o.session = session;
        o.query = std::move(q);
    });
}

std::shared_ptr<tlstore::Session> store_session(IUnknown* oad) {
    // The class and the kind must name the same pair as in that class's Native, since the untyped
    // pointer is converted on the strength of the kind alone.
    auto* s = native_of<COAdSession>(oad, NativeKind::session);
    return s ? s->store : nullptr;
}

std::shared_ptr<tlstore::Entity> store_entity(IUnknown* entity) {
    auto* e = native_of<CEntity>(entity, NativeKind::entity);
    // The result is a share in the record, so it stays valid even if the COM object is released
    // meanwhile. Null means no CEntity was found behind the pointer, and callers must test for it.
    return e ? e->entity : nullptr;
}

std::shared_ptr<tlstore::QueryDef> store_query(IUnknown* query) {
    auto* q = native_of<CQueryDef>(query, NativeKind::query);
    return q ? q->query : nullptr;
}

}  // namespace tlauto
