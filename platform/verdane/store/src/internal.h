// Shared helpers of the store (not installed).
#pragma once

#include "db.h"
#include "vdstore/store.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vdstore {

// Counts a call of the fault plan's name; throws vdstore::Error with the
// planned code when a fault fires.
void fault_point(const char* name);

// An element path without empty and "." parts, "/"-separated; ".." throws
// (ids.cpp).
std::string norm_path(const std::string& p);

// Opens (creating) the tag registry for writing (registry.cpp).
void open_registry(db::Db& d);
std::string default_region(const std::string& r);
// Records a region in the registry unless it is known; inside the caller's transaction.
void add_region(db::Db& d, const std::string& region);

// One open VOB file. Each member is defined with the object kind it reads or
// writes: objects and types in vob.cpp, elements and versions in element.cpp,
// hyperlinks in hyperlink.cpp, events in event.cpp.
struct Vob::Impl {
    db::Db db;
    VobTag tag;
    Oid self;

    int64_t new_object(int mtype, const Oid& oid = Oid::make());
    void set_mtype(int64_t dbid, int mtype);
    void delete_object(int64_t dbid);

    TypeRec type_row(db::Stmt& s);
    std::optional<TypeRec> find_type(int mtype, const std::string& name);
    std::optional<TypeRec> type_by_id(int64_t dbid);
    TypeRec need_type(int mtype, const std::string& name);
    TypeRec insert_type(int mtype, const std::string& name, const std::string& comment, bool shared);
    TriggerType read_trigger(const TypeRec& t);

    ElementRec element_row(db::Stmt& s);
    VersionRec version_row(db::Stmt& s);
    std::optional<VersionRec> one_version(const std::string& where, int64_t a, const std::string* b = nullptr);

    void delete_hyperlinks_of(int64_t object);
    Hyperlink hyperlink_row(db::Stmt& s);
    std::vector<Hyperlink> hyperlinks(const char* where, int64_t object, const std::string& type);

    void event(int64_t object, const std::string& kind, const std::string& comment);
};

}  // namespace vdstore
