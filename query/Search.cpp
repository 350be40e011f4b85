// The search: for each listed element, the versions between the base and
// the final configuration through the command library, the record ids of
// their "CrmRequest" hyperlinks, counted per id.
#include "QueryApp.h"
#include "Search.h"
#include "TracklowRecord.h"
#include "resource.h"

#include "cmd.h"
#include "tbs.h"
#include "vdclient.h"
#include "vob.h"

#include <cstdio>
#include <cstring>

namespace {

// Converts the libraries' narrow text; null becomes an empty string.
CString Wide(const char* text) { return CString(CStringA(text ? text : "")); }

const char kEntityDef[] = "-entitydef";

// The record type an action's command text names: everything from one
// character after "-entitydef" to its end; empty when there is none.
CString RecordTypeOfAction(const char* command) {
    if (!command) return CString();
    const char* at = std::strstr(command, kEntityDef);
    if (!at) return CString();
    // sizeof counts the closing null, hence the - 1. For "-entitydef defect" rest first points at
    // the space, then at "defect"; for a bare "-entitydef" it stays on the null and the result is
    // empty.
    const char* rest = at + sizeof kEntityDef - 1;
    if (*rest) ++rest;  // the separator, when the text goes on
    return Wide(rest);
}

// The record type of the trigger type's first action; empty when the VOB has
// no such type or its action names none.
CString RecordTypeOfTrigger(vob_handle_t vob, const char* name, vob_dbid_t* types, char** names, int count) {
    for (int i = 0; i < count; ++i) {
        // The first type of that name decides: if its information cannot be read, the result is
        // empty and the loop does not look further.
        if (std::strcmp(names[i], name) != 0) continue;
        cmd_type_info_t* info = nullptr;
        if (cmd_utl_get_type_info(name, vob, types[i], 17, 1, g_vobArea, &info) != 0 || !info) return CString();
        return info->action_count > 0 ? RecordTypeOfAction(info->actions[0].text) : CString();
    }
    return CString();
}

}  // namespace

// Falls back to the default type from the resources when the VOB cannot be resolved, its types
// cannot be listed or neither trigger names a record type, so the caller gets no error.
CString GetRecordTypeForVob(LPCTSTR elementPath) {
    CString defaultType;
    defaultType.LoadString(IDS_DEFAULT_RECORD_TYPE);
    vob_handle_t vob = nullptr;
    if (vob_resolve_general(CStringA(elementPath), 4, nullptr, 0, &vob, nullptr, nullptr, nullptr, nullptr, nullptr,
                            nullptr) != 0)
        return defaultType;
    vob_dbid_t* types = nullptr;
    char** names = nullptr;
    int count = 0;
    if (cmd_utl_get_types(g_vobArea, vob, 17, 0, &types, &names, &count) != 0) return defaultType;
    // The checkin trigger's type first; a checkin action that names none (a
    // checkout-only setup) leaves it to the checkout trigger's.
    CString type = RecordTypeOfTrigger(vob, "tl_ci_trigger", types, names, count);
    if (type.IsEmpty()) type = RecordTypeOfTrigger(vob, "tl_co_trigger", types, names, count);
    return type.IsEmpty() ? defaultType : type;
}

// Needs no preparation, since RunFindFixes fills the LinkSearch before the search starts.
int FindFixesStartCallback(void*) { return 0; }

int CollectCrmRequestLinks(vob_handle_t vob, vob_dbid_t version, vob_dbid_t, void* data) {
    auto* search = static_cast<LinkSearch*>(data);
    // The VOB's "CrmRequest" type, resolved once per VOB of the search (null:
    // the VOB has none).
    auto known = search->types.find(vob);
    // A failed lookup is stored as well, as null, so that a VOB without the type is not asked
    // again for each of its versions.
    if (known == search->types.end()) {
        // The map keeps this address across callbacks, so the id lives in the storage area and not
        // on the stack.
        auto* slot = static_cast<vob_dbid_t*>(stg_alloc(g_vobArea, sizeof(vob_dbid_t)));
        if (slot && vob_resolve_general("CrmRequest", 10, vob, 1, nullptr, slot, nullptr, nullptr, nullptr, nullptr,
                                        nullptr) != 0)
            slot = nullptr;
        known = search->types.emplace(vob, slot).first;
    }
    const vob_dbid_t* type = known->second;
    if (!type) return 0;
    vob_hlink_info_s* records = nullptr;
    int count = 0;
    // A version whose links cannot be read counts as one without links, and the search goes on.
    if (cmd_utl_linkdump(vob, version, 0, 1, g_vobArea, &records, &count) != 0 || count < 1) return 0;
    // Ids are appended with their duplicates, because RunQuery counts occurrences from them. Links
    // of other types or without a text are passed over.
    for (int i = 0; i < count; ++i)
        if (records[i].from_hltype == *type && records[i].to_text) search->ids.push_back(Wide(records[i].to_text));
    return 0;
}

int RunFindFixes(const std::vector<CStringA>& paths, int wholeVob, const CStringA& baseSelector,
                 const CStringA& finalSelector, std::vector<CString>& ids) {
    cmd_findfixes_args_t args;
    // Clears the fields not set below, and path_count, which the loop over the paths uses as its
    // running index.
    std::memset(&args, 0, sizeof args);
    if (g_vobArea == VDCL_HEAP_AREA) std::printf("*** Only a non-heap AREA may be passed to CMD_INIT_ARGS_PREFIX.\n");
    args.area = g_vobArea;
    // The extra element keeps the request above zero bytes when paths is empty.
    auto** names = static_cast<const char**>(stg_alloc(g_vobArea, sizeof(const char*) * (paths.size() + 1)));
    if (!names) return VDCL_ST_NO_MEMORY;
    // Only pointers are stored, so the strings in paths and both selectors must stay unchanged
    // during the search.
    for (const CStringA& path : paths) names[args.path_count++] = path.GetString();
    args.paths = names;
    args.whole_vob = wholeVob;
    args.recurse = 1;
    args.base_selector = baseSelector.GetString();
    // An empty final selector is passed as null, not as an empty text.
    args.final_selector = finalSelector.IsEmpty() ? nullptr : finalSelector.GetString();
    args.call_start = 1;
    args.start = FindFixesStartCallback;
    args.version = CollectCrmRequestLinks;
    // The type cache lasts for this one call, while ids refers to the caller's vector and so keeps
    // what was found, even when the search fails.
    LinkSearch search{ids, {}};
    args.data = &search;
    return cmd_findfixes(&args);
}

// Searches a single path, which lets RunQuery give each element its own whole-VOB flag and failure
// message.
int RunFindFixesForPath(const CStringA& path, int wholeVob, const CStringA& baseSelector,
                        const CStringA& finalSelector, std::vector<CString>& ids) {
    return RunFindFixes({path}, wholeVob, baseSelector, finalSelector, ids);
}

// Runs one search per element of page 2 and merges the ids into m_records, one record per id.
void CWizPropSheet::RunQuery() {
    CWaitCursor wait;
    // Old records go first, so a return without a view root leaves an empty list and not the
    // previous result.
    DeleteRecords();

    std::vector<CString> paths, tags;
    m_page2.GetElementPaths(paths);
    m_page2.GetElementVobTags(tags);
    CString viewRoot = m_page1.GetViewRoot();
    CString viewTag = m_page1.IsDynamicView() ? m_page1.m_strDynamicView : CString();
    const CString base = m_page3.GetBaseSelector();
    const CString final = m_page4.GetFinalSelector();
    // Without a final selector the final configuration is a view, so page 4's root and tag replace
    // those of page 1.
    if (final.IsEmpty()) {
        viewRoot = m_page4.GetViewRoot();
        viewTag = m_page4.GetViewTag();
    }
    if (viewRoot.IsEmpty()) {
        CString text;
        text.LoadString(IDS_NO_VIEW_ROOT);
        AfxMessageBox(text + u" " + viewTag + u".", MB_OK | MB_ICONEXCLAMATION);
        return;
    }

    // Starting with the first element's type keeps the first comparison from reporting a change.
    CString currentType = paths.empty() ? CString() : GetRecordTypeForVob(paths.front());
    for (size_t e = 0; e < paths.size(); ++e) {
        const CString type = GetRecordTypeForVob(paths[e]);
        // Compares with the element before, so each change is reported: types A, A, B, A give two
        // messages.
        if (type != currentType) {
            AfxMessageBox(IDS_MULTIPLE_RECORD_TYPES, MB_OK);
            currentType = type;
        }
        // An element whose path equals its own VOB tag is the VOB itself and is searched whole.
        // The size test covers a tag list shorter than the path list.
        const int wholeVob = e < tags.size() && tags[e] == paths[e] ? 1 : 0;
        std::vector<CString> ids;
        const int status =
            RunFindFixesForPath(CStringA(viewRoot + paths[e]), wholeVob, CStringA(base), CStringA(final), ids);
        // A failure is reported but stops neither this element's ids, as far as collected, nor the
        // remaining elements.
        if (status != 0) {
            CString text, failed;
            failed.LoadString(IDS_SEARCH_FAILED);
            text.Format(u"%s %s.\n%s", failed.GetString(), paths[e].GetString(),
                        Wide(tbs_strerror(status)).GetString());
            AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
        }
        // An id met before raises its record's count, across elements too: the id found three
        // times gives one record, raised twice.
        for (const CString& id : ids) {
            CTracklowRecord* found = nullptr;
            for (POSITION pos = m_records.GetHeadPosition(); pos && !found;) {
                auto* record = static_cast<CTracklowRecord*>(m_records.GetNext(pos));
                if (record->GetRecordId() == id) found = record;
            }
            if (found) ++found->m_nOccurrences;
            else m_records.AddTail(new CTracklowRecord(currentType, id));
        }
    }
    // Comes last, as the results page fills its rows from m_records when it is activated.
    SetActivePage(&m_page6);
}
