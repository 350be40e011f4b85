// Package files: tlstore::parse_package over the input as text; a package it
// accepts is imported into a new tracking database, as tlload does.
#include "fuzz_support.h"
#include "tlstore/store.h"

#include <string>

namespace {

using tlvd::fuzz::expect;

void remove_database(const std::string& name) {
    const auto file = tlstore::databases_dir() / (name + ".tldb");
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        std::error_code ec;
        std::filesystem::remove(file.string() + suffix, ec);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tlvd::fuzz::scratch();
    const std::string text(reinterpret_cast<const char*>(data), size);
    tlstore::Package p;
    try {
        p = tlstore::parse_package(text);
    } catch (const tlstore::Error& e) {
        expect(e.code() == tlstore::kInvalid, "a refused package answers a code other than kInvalid");
        return 0;
    }
    expect(!p.name.empty() && !p.version.empty(), "an accepted package has no name or version");
    for (const auto& t : p.record_types) {
        expect(tlstore::valid_name(t.name), "an accepted record type has an invalid name");
        for (const auto& f : t.fields) expect(tlstore::valid_name(f.name), "an accepted field has an invalid name");
    }
    for (const auto& f : p.request_fields) expect(tlstore::valid_name(f.name), "an accepted field has an invalid name");

    static const std::string name = "fuzz";
    remove_database(name);
    tlstore::create_database(name);
    try {
        tlstore::Database::open(name)->import_package(p, "defect", "defect");
    } catch (const tlstore::Error&) {
        // A package the store refuses (a reference to a missing type, a name
        // taken twice) changes nothing; no other exception may come.
    }
    remove_database(name);
    return 0;
}
