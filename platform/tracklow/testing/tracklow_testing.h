// Test support for code on the tracker stand-in: the shipped package file,
// the automation module registered in the test's site, and a tracking
// database with users and requests. Link the CMake target
// tlvd_tracklow_testing.
//
//   class MyTest : public tracklow::testing::TrackerTest {};
//   TEST_F(MyTest, X) { ... CoCreateInstance(CLSID_Application2, ...) ... }
//
// The database (default "tracker", the site's default database) holds the
// users "alice" (mapped to the operating-system user, so that a logon
// without arguments is hers; password "alice-pw") and "bob" (password
// "bob-pw", no operating-system user), and the requests DEF0001... with the
// headlines "Request 1"... owned by alice and bob in turn. With the
// integration package loaded, "defect" has the field "vd_change_set".
#pragma once

#include "module_entry.h"
#include "site_fixture.h"
#include "tlstore/store.h"
#include "win/objbase.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace tracklow::testing {

inline std::u16string module_path() { return core::to_utf16(TRACKLOW_AUTOMATION_MODULE); }

// Calls DllRegisterServer (or another entry point) of the module.
inline HRESULT call_module(const char* entry = "DllRegisterServer") {
    return tlvd::testing::call_module_entry(TRACKLOW_AUTOMATION_MODULE, entry);
}

inline std::string os_user() {
    const passwd* pw = getpwuid(geteuid());
    return pw ? pw->pw_name : std::to_string(geteuid());
}

inline std::string request_id(int n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "DEF%04d", n);
    return buf;
}

// The text of the package file the schema loader ships.
inline std::string schema_text() {
    std::ifstream in(TRACKLOW_SCHEMA_FILE, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The integration package as the schema loader ships it.
inline tlstore::Package integration_package() { return tlstore::parse_package(schema_text()); }

struct DatabaseSetup {
    std::string name = "tracker";
    int requests = 3;
    bool integration = true;
    bool map_os_user = true;  // alice is the operating-system user
};

// Makes the database of the setup in the current site and makes it the
// default. Answers the request ids.
inline std::vector<std::string> make_database(const DatabaseSetup& setup = {}) {
    tlstore::create_database(setup.name);
    tlstore::set_default_database(setup.name);
    auto db = tlstore::Database::open(setup.name);
    tlstore::UserSetup alice;
    alice.login = "alice";
    alice.fullname = "Alice Example";
    if (setup.map_os_user) alice.os_user = os_user();
    alice.password = std::string("alice-pw");
    db->add_user(alice);
    tlstore::UserSetup bob;
    bob.login = "bob";
    bob.fullname = "Bob Example";
    bob.password = std::string("bob-pw");
    db->add_user(bob);
    if (setup.integration) db->import_package(integration_package(), "defect", "defect");

    std::vector<std::string> ids;
    auto s = db->admin_session();
    for (int i = 1; i <= setup.requests; ++i) {
        auto e = s->create_entity("defect");
        std::string id = request_id(i);
        std::string why = e->set_field("id", id);
        if (why.empty()) why = e->set_field("headline", "Request " + std::to_string(i));
        if (why.empty()) why = e->set_field("owner", i % 2 ? "alice" : "bob");
        if (why.empty()) why = e->commit();
        if (!why.empty()) throw std::runtime_error("making " + id + ": " + why);
        ids.push_back(id);
    }
    return ids;
}

// A fresh site with COM initialised, the module registered and the
// database of database_setup() made.
class TrackerTest : public tlvd::testing::SiteTest {
protected:
    virtual DatabaseSetup database_setup() const { return {}; }

    void SetUp() override {
        ASSERT_EQ(S_OK, CoInitialize(nullptr));
        ASSERT_EQ(S_OK, call_module());
        ASSERT_NO_THROW(requests_ = make_database(database_setup()));
    }
    void TearDown() override { CoUninitialize(); }

    const std::vector<std::string>& requests() const { return requests_; }

private:
    std::vector<std::string> requests_;
};

// Lists count more "vd_vob_object" records, of the VOB family uuid and the
// object ids "<prefix>1"..., in the change set of the request (which must
// have one) of the default database; one commit of the change set.
inline void add_change_set_entries(const std::string& request, int count, const std::string& uuid,
                                   const std::string& prefix) {
    auto db = tlstore::Database::open("tracker");
    auto s = db->admin_session();
    auto req = s->get_entity("defect", request);
    auto cs = s->get_entity("vd_change_set", req->field("vd_change_set").text);
    std::vector<std::string> names;
    for (int i = 1; i <= count; ++i) {
        auto vo = s->create_entity("vd_vob_object");
        vo->set_field("vob_family_uuid", uuid);
        vo->set_field("object_oid", prefix + std::to_string(i));
        vo->set_field("name", "filler");
        vo->commit();
        names.push_back(vo->display_name());
    }
    cs->begin_edit("Add");
    for (const std::string& name : names) cs->add_to_list("objects", name);
    cs->commit();
}

}  // namespace tracklow::testing
