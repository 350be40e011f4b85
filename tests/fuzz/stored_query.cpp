// Stored queries: tlstore::QueryDef::parse over the input as the stored text,
// on a tracking database with a few requests. A query it accepts must write
// itself back as a text that parses to the same query, and must run.
#include "fuzz_support.h"
#include "tlstore/store.h"

#include <memory>
#include <string>

namespace {

using tlvd::fuzz::expect;

std::shared_ptr<tlstore::Database> database() {
    static const std::shared_ptr<tlstore::Database> db = [] {
        tlvd::fuzz::scratch();
        tlstore::create_database("fuzz");
        auto d = tlstore::Database::open("fuzz");
        auto s = d->admin_session();
        for (const char* id : {"DEF0001", "DEF0002", "DEF0003"}) {
            auto e = s->create_entity("defect");
            std::string why = e->set_field("id", id);
            if (why.empty()) why = e->set_field("headline", std::string("Request ") + id);
            if (why.empty()) why = e->commit();
            expect(why.empty(), "cannot make a request: " + why);
        }
        return d;
    }();
    return db;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto db = database();
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::shared_ptr<tlstore::QueryDef> q;
    try {
        q = tlstore::QueryDef::parse(db, text);
    } catch (const tlstore::Error&) {
        return 0;
    }
    expect(q != nullptr, "an accepted query is null");
    const std::string stored = q->serialize();
    std::shared_ptr<tlstore::QueryDef> again;
    try {
        again = tlstore::QueryDef::parse(db, stored);
    } catch (const tlstore::Error& e) {
        tlvd::fuzz::fail(std::string("a query's own text is refused: ") + e.what());
    }
    expect(again->serialize() == stored, "a query's own text parses to another query");
    try {
        auto rs = db->admin_session()->result_set(q);
        rs->execute();
        for (int i = 0; i < 16 && rs->move_next() == 1; ++i)
            for (int c = 1; c <= rs->column_count(); ++c) (void)rs->column_value(c);
    } catch (const tlstore::Error&) {
    }
    return 0;
}
