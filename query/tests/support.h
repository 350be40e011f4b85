// A site with a tracking database (the automation server registered unless
// the test says otherwise), OLE started, the ui host in script mode with its
// own answers and log, and the wizard's session reset before and released
// after each test.
#pragma once

#include "TracklowRecord.h"
#include "core/faultplan.h"
#include "core/utf.h"
#include "tracklow_testing.h"
#include "ui/testing/ui_log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace tlquery_test {

inline CString u(const std::string& s) { return CString(core::to_utf16(s)); }
inline std::string str(const CString& s) { return core::to_utf8(s.str()); }

class QueryTest : public tlvd::testing::SiteTest {
protected:
    virtual bool registered() const { return true; }
    virtual tracklow::testing::DatabaseSetup database_setup() const { return {}; }

    void SetUp() override {
        ASSERT_TRUE(AfxOleInit());
        if (registered()) {
            ASSERT_EQ(S_OK, tracklow::testing::call_module());
        }
        ASSERT_NO_THROW(requests_ = tracklow::testing::make_database(database_setup()));
        script_ = (site() / "answers.txt").string();
        log_ = (site() / "ui.log").string();
        {
            std::ofstream answers(script_);
            for (int i = 0; i < 20; ++i) answers << "OK\n";
        }
        setenv("TLVD_UI", "script", 1);
        setenv("TLVD_UI_SCRIPT", script_.c_str(), 1);
        setenv("TLVD_UI_LOG", log_.c_str(), 1);
        ASSERT_EQ(0, tlvd_fault_reset());
        ResetTrackerSession();
    }
    void TearDown() override {
        ReleaseTrackerSession();
        AfxOleTerm();
    }

    // The texts of the message boxes shown so far.
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : ui::testing::read_log(log_, "message")) out.push_back(ui::testing::string_of(e, "text"));
        return out;
    }

    std::shared_ptr<tlstore::Session> admin() {
        if (!db_) db_ = tlstore::Database::open("tracker");
        return db_->admin_session();
    }

    // A request with the id and headline, committed.
    void add_request(const std::string& id, const std::string& headline) {
        auto e = admin()->create_entity("defect");
        ASSERT_EQ("", e->set_field("id", id));
        ASSERT_EQ("", e->set_field("headline", headline));
        ASSERT_EQ("", e->commit());
    }

    // Gives the request a change set listing `versions` new version records.
    void give_change_set(const std::string& request, int versions) {
        auto s = admin();
        auto cs = s->create_entity("vd_change_set");
        for (int i = 0; i < versions; ++i) {
            auto v = s->create_entity("vd_vob_object");
            ASSERT_EQ("", v->set_field("vob_family_uuid", "uuid-" + request));
            ASSERT_EQ("", v->set_field("object_oid", "oid-" + std::to_string(i)));
            ASSERT_EQ("", v->commit());
            ASSERT_EQ("", cs->add_to_list("objects", v->display_name()));
        }
        ASSERT_EQ("", cs->commit());
        auto r = s->get_entity("defect", request);
        s->edit_entity(*r, "modify");
        ASSERT_EQ("", r->set_field("vd_change_set", cs->display_name()));
        ASSERT_EQ("", r->commit());
    }

    const std::vector<std::string>& requests() const { return requests_; }
    std::string log_, script_;

private:
    std::vector<std::string> requests_;
    std::shared_ptr<tlstore::Database> db_;
};

}  // namespace tlquery_test
