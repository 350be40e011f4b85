// The wizard's site: two VOBs configured as the configuration program does
// (vob1 with the checkin policy, vob2 with both), a history of checkins on
// the main line and on the branch "rel" whose associations the trigger
// programs made through the tracker's dialog, and the labels REL1 and REL2
// applied by `vd` to two configurations between them. The wizard runs in
// this process with the same ui script.
#pragma once

#include "QueryApp.h"
#include "resource.h"
#include "TracklowRecord.h"
#include "triggers/tests/support.h"  // the trigger programs' end-to-end fixture

#include "ntregy.h"
#include "win/registry.h"

#include <map>
#include <set>

inline void PrintTo(const CString& s, std::ostream* os) { *os << '"' << core::to_utf8(s.str()) << '"'; }

namespace query_test {

using namespace triggers_test;

// A record as the results show it.
struct Found {
    std::string type;
    long occurrences;
    long change_set;
    bool operator==(const Found& o) const {
        return type == o.type && occurrences == o.occurrences && change_set == o.change_set;
    }
};
inline std::ostream& operator<<(std::ostream& os, const Found& f) {
    return os << "{" << f.type << " x" << f.occurrences << " cs " << f.change_set << "}";
}

inline std::string narrow(const CString& s) { return core::to_utf8(s.str()); }
inline CString wide(const std::string& s) { return CString(core::to_utf16(s)); }

class WizardSite : public TriggerTest {
protected:
    void SetUp() override {
        TriggerTest::SetUp();
        if (HasFatalFailure()) return;
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script_.c_str(), 1);
        setenv("TLVD_UI_LOG", log_.c_str(), 1);
        ASSERT_TRUE(AfxOleInit());
        ResetTrackerSession();
        InitVobStorage();
        ASSERT_NE(g_vobArea, nullptr);
    }
    void TearDown() override {
        theApp.m_pMainWnd = nullptr;
        ReleaseTrackerSession();
        FreeVobStorage();
        AfxOleTerm();
        TriggerTest::TearDown();
    }

    // A committed request with the id and headline.
    void add_request(const std::string& id, const std::string& headline) {
        auto db = tlstore::Database::open("tracker");
        auto e = db->admin_session()->create_entity("defect");
        ASSERT_EQ("", e->set_field("id", id));
        ASSERT_EQ("", e->set_field("headline", headline));
        ASSERT_EQ("", e->commit());
    }

    void vd_ok(const std::vector<std::string>& args) {
        Outcome r = vdx(args);
        ASSERT_EQ(0, r.rc) << args.front() << ": " << r.out;
    }
    std::string in_view(const std::string& vob, const std::string& rel) const {
        return (view_root_ / vob / rel).string();
    }
    // A checkout and a checkin, the dialogs choosing the requests (at
    // checkout only where the VOB has the checkout policy).
    void change(const std::string& pname, const std::vector<std::string>& ids,
                const std::vector<std::string>& checkout_ids = {}, const std::string& branch = "") {
        std::vector<std::string> co = {"checkout", "-nc"};
        if (!branch.empty()) co.insert(co.end(), {"-branch", branch});
        co.push_back(pname);
        answers({choose(checkout_ids)});
        vd_ok(co);
        std::ofstream(pname, std::ios::app) << "change for " << (ids.empty() ? "nothing" : ids.front()) << "\n";
        answers({choose(ids)});
        vd_ok({"checkin", "-nc", pname});
    }

    // The history; the requests DEF0001 to DEF0003 exist, the others are
    // added here.
    void build_history() {
        for (const char* id : {"DEF0004", "DEF0005", "DEF0006", "def0001", "DEF0007"})
            add_request(id, std::string("Request ") + id);
        ASSERT_NO_FATAL_FAILURE(configure(Config{1, false, "defect", ""}, "vob1"));
        vdstore::Vob::create("vob2");
        ASSERT_NO_FATAL_FAILURE(configure(Config{1, true, "defect", ""}, "vob2"));
        a_ = in_view("vob1", "a.c");
        src_ = in_view("vob1", "src");
        b_ = in_view("vob1", "src/b.c");
        c_ = in_view("vob2", "c.c");
        std::ofstream(a_) << "a\n";
        vd_ok({"mkelem", "-nc", a_});
        vd_ok({"mkelem", "-nc", "-eltype", "directory", src_});
        std::ofstream(b_) << "b\n";
        vd_ok({"mkelem", "-nc", b_});
        std::ofstream(c_) << "c\n";
        vd_ok({"mkelem", "-nc", c_});

        change(a_, {"DEF0001"});
        change(b_, {"DEF0002"});
        for (const char* vob : {"vob1", "vob2"}) {
            vd_ok({"mklbtype", "-nc", std::string("REL1@") + vob});
            vd_ok({"mklbtype", "-nc", std::string("REL2@") + vob});
            vd_ok({"mkbrtype", "-nc", std::string("rel@") + vob});
        }
        vd_ok({"mklabel", "-nc", "REL1", a_, src_, b_, c_, in_view("vob1", ".")});
        change(a_, {"DEF0003"});
        change(a_, {"DEF0003", "DEF0004"});
        change(b_, {"def0001", "DEF0001"});
        change(c_, {"DEF0002"}, {"DEF0007"});
        change(a_, {"DEF0005"}, {}, "rel");
        vd_ok({"mklabel", "-nc", "REL2", a_, src_, b_, c_, in_view("vob1", ".")});
        change(b_, {"DEF0006"});
        clear_log();
    }

    // The wizard's sheet as the program makes it, the main window.
    std::unique_ptr<CWizPropSheet> make_sheet() {
        auto sheet = std::make_unique<CWizPropSheet>(IDS_SHEET_CAPTION);
        sheet->SetWizardMode();
        theApp.m_pMainWnd = sheet.get();
        return sheet;
    }

    // Runs the wizard with the answers; answers the records of the last
    // search by id (in the order found into order).
    std::map<std::string, Found> run(const std::vector<std::string>& steps, std::vector<std::string>* order = nullptr,
                                     std::unique_ptr<CWizPropSheet>* keep = nullptr) {
        answers(steps);
        auto sheet = make_sheet();
        sheet->DoModal();
        std::map<std::string, Found> out;
        for (POSITION pos = sheet->m_records.GetHeadPosition(); pos;) {
            auto* r = static_cast<CTracklowRecord*>(sheet->m_records.GetNext(pos));
            out[narrow(r->GetRecordId())] = {narrow(r->GetRecordType()), r->m_nOccurrences, r->m_nChangeSetSize};
            if (order) order->push_back(narrow(r->GetRecordId()));
        }
        if (keep) *keep = std::move(sheet);
        return out;
    }

    // The requests whose change sets, as the trigger programs recorded
    // them, list a version of the element among the versions named.
    std::set<std::string> recorded(const std::vector<std::string>& ids, const std::vector<std::string>& versions) {
        std::set<std::string> out;
        for (const std::string& id : ids)
            for (const std::string& n : change_set_names(id))
                for (const std::string& v : versions)
                    if (n == v) out.insert(id);
        return out;
    }

    // The row keys of a list field in the last step of the page whose title
    // holds the text.
    std::vector<std::string> rows(const std::string& page, const std::string& field) const {
        std::vector<std::string> out;
        for (const LogEntry& e : log("dialog")) {
            if (string_of(e, "title").find(page) == std::string::npos) continue;
            out.clear();
            for (const auto& f : e.at("fields"))
                if (f.value("id", "") == field)
                    for (const auto& r : f.at("rows")) out.push_back(r.at("key").get<std::string>());
        }
        return out;
    }

    static std::set<std::string> keys(const std::map<std::string, Found>& m) {
        std::set<std::string> out;
        for (auto& [k, v] : m) out.insert(k);
        return out;
    }

    std::vector<std::string> message_texts() const {
        std::vector<std::string> out;
        for (const LogEntry& e : log("message")) out.push_back(string_of(e, "text"));
        return out;
    }

    std::string a_, src_, b_, c_;
};

// Script answers of the wizard's steps.
inline std::string step(const std::string& button, const std::string& values = "") {
    return "{\"button\": \"" + button + "\"" + (values.empty() ? "" : ", \"values\": {" + values + "}") + "}";
}

}  // namespace query_test
