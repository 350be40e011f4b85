// The tracking database's SQLite file: the shared connection with the
// store's own failure texts.
#pragma once

#include "tlstore/store.h"
#include "core/sqlite.h"

#include <filesystem>
#include <string>

namespace tlstore::db {

class Db : public core::sqlite::Connection {
public:
    // Opens the file (create: makes it, mode 0600); what names it in messages.
    void open(const std::filesystem::path& file, bool create, const std::string& what);
    [[noreturn]] void fail(int rc) const override;

private:
    std::string what_;
};

using Stmt = core::sqlite::Stmt;
using Tx = core::sqlite::Tx;

}  // namespace tlstore::db
