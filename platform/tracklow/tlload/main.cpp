// tlload: loads a package of record types into a tracking database.
//
//   tlload importintegration <user> <database> <record type> <package> <version>
//          <package file> verdaneonly <form>
//
// The password of <user> is read from standard input, never from the line.
// Exit 0 on success, 1 when the load fails, 2 on a usage error.
#include "tlstore/secret.h"
#include "tlstore/store.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// Checks the command line, then runs one load in a fixed order: read the password, open the
// database, log on, check for administrator rights, read and parse the package file, compare it
// with the arguments, import. A step that fails ends the run, so import_package is reached only
// after the earlier checks have passed. Failures found here go through fail, and exceptions from
// the store end in main's handlers, which also answer 1.
const char* const kUsage =
    "usage: tlload importintegration <user> <database> <record type> <package> <version>\n"
    "              <package file> verdaneonly <form>\n"
    "\n"
    "Loads the package described in <package file> into the tracking database\n"
    "<database>: its record types, and its request fields on <record type>, shown\n"
    "on <form>. <package> and <version> must match the file's package line.\n"
    "<user> must be an administrator of the database; the password is read from\n"
    "standard input (one line). A package can be loaded once per database.\n"
    "Exit status: 0 loaded, 1 failed, 2 usage error.\n";

int usage_error(const char* why) {
    std::fprintf(stderr, "tlload: %s\n%s", why, kUsage);
    return 2;
}

int fail(const std::string& why) {
    std::fprintf(stderr, "tlload: %s\n", why.c_str());
    return 1;
}

// Looks at every argument, so help wins over usage errors: "tlload foo -h" prints the usage and
// exits 0.
bool wants_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (wants_help(argc, argv)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usage_error("no subcommand given.");
    if (std::strcmp(argv[1], "importintegration") != 0) return usage_error("the only subcommand is importintegration.");
    // argc also counts the program name and the subcommand, hence 2 + 8 = 10. The reads of argv[2]
    // to argv[9] below rely on this test.
    if (argc != 10) return usage_error("importintegration takes eight arguments.");
    const std::string user = argv[2], database = argv[3], record_type = argv[4], package = argv[5], version = argv[6],
                      file = argv[7], mode = argv[8], form = argv[9];
    if (mode != "verdaneonly") return usage_error("the load mode must be verdaneonly.");

    std::string password;
    // A failed read drops whatever had arrived, so a partial line is never used as the password.
    if (!tlstore::read_secret_line(0, "Password: ", password)) password.clear();
    try {
        auto db = tlstore::Database::open(database);
        try {
            db->logon(user, password);
        } catch (...) {
            // Wiping here covers exceptions of every type, including ones the handlers at the end
            // of main don't catch.
            tlstore::wipe(password);
            throw;
        }
        tlstore::wipe(password);
        if (!db->is_admin(user))
            return fail("The user '" + user + "' may not change the schema of the tracking database '" + database + "'.");
        std::ifstream in(file, std::ios::binary);
        if (!in) return fail("Can't read the package file '" + file + "'.");
        std::ostringstream text;
        text << in.rdbuf();
        tlstore::Package p;
        try {
            // Parse errors are caught here so that the message can name the file; the outer
            // handler has only the error's own text.
            p = tlstore::parse_package(text.str());
        } catch (const tlstore::Error& e) {
            return fail("The package file '" + file + "' is not valid. " + e.what());
        }
        // Compared as plain text, so "1.0" and "1.00" are different versions.
        if (p.name != package || p.version != version)
            return fail("The package file '" + file + "' holds the package " + p.name + " " + p.version + ", not " + package +
                        " " + version + ".");
        db->import_package(p, record_type, form);
        std::printf("tlload: The package %s %s was loaded into the tracking database '%s' for the record type '%s'.\n",
                    package.c_str(), version.c_str(), database.c_str(), record_type.c_str());
        return 0;
    } catch (const tlstore::Error& e) {
        // Needed when Database::open throws, because the inner handler surrounds only the logon.
        tlstore::wipe(password);
        return fail(e.what());
    } catch (const std::exception& e) {
        tlstore::wipe(password);
        return fail(std::string("The load failed: ") + e.what());
    }
}
