// The search's pieces: the record type of an element's VOB and the version
// search of the command library with its callbacks.
#pragma once

#include <afxwin.h>

#include "vob.h"

#include <map>
#include <vector>

// What the per-version callback collects into: the record ids, and the
// "CrmRequest" type of each VOB met (null when the VOB has none).
struct LinkSearch {
    std::vector<CString>& ids;
    std::map<vob_handle_t, vob_dbid_t*> types;
};

// The record type that the VOB's trigger types name ("defect" when none).
CString GetRecordTypeForVob(LPCTSTR elementPath);

int FindFixesStartCallback(void* data);
// Appends the record id of each "CrmRequest" hyperlink of the version to the
// LinkSearch that data points to; answers 0 so that the search goes on.
int CollectCrmRequestLinks(vob_handle_t vob, vob_dbid_t version, vob_dbid_t element, void* data);

// cmd_findfixes over the paths; answers its status.
int RunFindFixes(const std::vector<CStringA>& paths, int wholeVob, const CStringA& baseSelector,
                 const CStringA& finalSelector, std::vector<CString>& ids);
int RunFindFixesForPath(const CStringA& path, int wholeVob, const CStringA& baseSelector,
                        const CStringA& finalSelector, std::vector<CString>& ids);
