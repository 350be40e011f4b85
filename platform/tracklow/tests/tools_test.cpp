// tlload and tl: command lines, exit codes, messages, the password channel.
#include "tl_fixture.h"

using tltest::run;
using tltest::TlTest;

namespace {

// Drives the two command-line tools as child processes and checks exit code, output and the
// resulting database state. A password goes in only through standard input, and the tests check
// that it does not come back in the output. Exit code 1 stands for an operation that was refused
// or failed, 2 for a malformed command line. Error cases sit in tables of arguments, expected code
// and a piece of the message, each run in a loop.
const std::string kPassword = "s3cret-Admin";

std::string schema_file() {
    return (std::filesystem::path(std::getenv("TLVD_SOURCE_DIR")) / "platform/tracklow/tlload/tlschema.txt").string();
}

// Builds the subcommand and its eight arguments in the order tlload expects. The defaults describe
// an import that succeeds, so a failure case changes just the argument it is about.
std::vector<std::string> load_args(const std::string& user, const std::string& db, const std::string& type,
                                   const std::string& version = "1", const std::string& file = schema_file(),
                                   const std::string& form = "defect") {
    return {"importintegration", user, db, type, "verdane", version, file, "verdaneonly", form};
}

}  // namespace

TEST_F(TlTest, TlloadImportsOnceWithThePasswordFromStandardInput) {
    auto r = run("tlload", load_args("admin", "demo", "defect"), kPassword + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    // db was opened before the child ran, so this also checks that an open handle sees what
    // another process imported.
    EXPECT_TRUE(db->has_package("verdane"));
    EXPECT_TRUE(db->record_type("vd_vob_object"));
    // The same import again must be refused, not repeated or silently accepted.
    r = run("tlload", load_args("admin", "demo", "defect"), kPassword + "\n");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("already"), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find(kPassword), std::string::npos);
}

TEST_F(TlTest, TlloadFailuresExitNonZeroWithAMessage) {
    // carol has a valid password but not the admin flag, so her case gets past the logon and fails
    // on the right to change the schema.
    tlstore::UserSetup carol;
    carol.login = "carol";
    carol.password = "carol-Pass1";
    db->add_user(carol);
    // This path is never created, which makes it the unreadable package file.
    const auto missing = (site() / "none.txt").string();
    const auto other = site() / "other.txt";
    {
        // A readable package with another name: the refusal must come from comparing the file's
        // package with the requested one, not from reading it. The scope closes the file before
        // tlload runs.
        std::ofstream f(other);
        f << "package other 1\n";
    }
    // A wrong password, an empty input and an unknown user share one message, so the answer does
    // not tell which logins exist. The rows with code 2 supply no password, because the command
    // line is rejected on its form alone.
    const struct {
        std::vector<std::string> args;
        std::string input;
        int code;
        const char* says;
    } cases[] = {
        {load_args("admin", "demo", "defect"), "wrong-Pass\n", 1, "unknown user or wrong password"},
        {load_args("admin", "demo", "defect"), "", 1, "unknown user or wrong password"},
        {load_args("nobody", "demo", "defect"), kPassword + "\n", 1, "unknown user or wrong password"},
        {load_args("carol", "demo", "defect"), "carol-Pass1\n", 1, "may not change the schema"},
        {load_args("admin", "nodb", "defect"), kPassword + "\n", 1, "does not exist"},
        {load_args("admin", "demo", "nosuch"), kPassword + "\n", 1, "No record type 'nosuch'"},
        {load_args("admin", "demo", "defect", "1", schema_file(), "noform"), kPassword + "\n", 1, "no form 'noform'"},
        {load_args("admin", "demo", "defect", "1", missing), kPassword + "\n", 1, "Can't read the package file"},
        {load_args("admin", "demo", "defect", "2"), kPassword + "\n", 1, "not verdane 2"},
        {load_args("admin", "demo", "defect", "1", other.string()), kPassword + "\n", 1, "holds the package other 1"},
        {{"importintegration", "admin", "demo", "defect", "verdane", "1", schema_file(), "all", "defect"}, "", 2,
         "must be verdaneonly"},
        {{"importintegration", "admin", "demo"}, "", 2, "eight arguments"},
        {{"exportall"}, "", 2, "only subcommand"},
        {{}, "", 2, "no subcommand"},
    };
    for (const auto& c : cases) {
        const auto r = run("tlload", c.args, c.input);
        EXPECT_EQ(r.exit_code, c.code) << c.says << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
        // Both passwords are looked for in each case, whichever one was sent.
        EXPECT_EQ(r.output.find(kPassword), std::string::npos);
        EXPECT_EQ(r.output.find("carol-Pass1"), std::string::npos);
    }
    // Checked after the loop: none of the failed imports may have left the package registered.
    EXPECT_FALSE(db->has_package("verdane"));
    const auto help = run("tlload", {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_NE(help.output.find("usage: tlload importintegration"), std::string::npos);
}

// One continuous scenario, where later steps use the names printed by earlier ones. ASSERT guards
// the steps whose failure would make the rest meaningless.
TEST_F(TlTest, TlCommandsMakeShowAndQueryRecords) {
    auto r = run("tl", {"mkdb", "other", "--default"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(tlstore::default_database(), "other");
    EXPECT_EQ(run("tl", {"lsdb"}).output, "demo\nother\n");
    r = run("tl", {"adduser", "other", "dave", "--admin", "--fullname", "Dave D"}, "dave-Pass9\n");
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(r.output.find("dave-Pass9"), std::string::npos);
    // Logging on in this process proves that the line read by the child was stored as the
    // password, without its newline.
    EXPECT_EQ(tlstore::Database::open("other")->logon("dave", "dave-Pass9")->user(), "dave");
    // An empty standard input must be an error, not a user with an empty password.
    r = run("tl", {"adduser", "other", "erin"}, "");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("No password"), std::string::npos);

    // Brings in the vd_ record types and the defect field that the next steps fill.
    ASSERT_EQ(run("tlload", load_args("admin", "demo", "defect"), kPassword + "\n").exit_code, 0);
    const auto id = run("tl", {"add", "demo", "defect", "headline=Crash at start", "owner=alice"});
    ASSERT_EQ(id.exit_code, 0) << id.output;
    // add prints the display name and a newline; cutting at the newline gives the name later
    // commands accept.
    const std::string defect = id.output.substr(0, id.output.find('\n'));
    const auto v = run("tl", {"add", "demo", "vd_vob_object", "object_oid=oid-7", "vob_family_uuid=fam-1", "name=/vobs/x/a.c"});
    ASSERT_EQ(v.exit_code, 0) << v.output;
    const std::string version = v.output.substr(0, v.output.find('\n'));
    // objects is a list field, so it is filled with --add instead of a plain field=value argument.
    const auto cs = run("tl", {"add", "demo", "vd_change_set", "--add", "objects=" + version});
    ASSERT_EQ(cs.exit_code, 0) << cs.output;
    const std::string change_set = cs.output.substr(0, cs.output.find('\n'));
    r = run("tl", {"modify", "demo", "defect", defect, "modify", "vd_change_set=" + change_set});
    ASSERT_EQ(r.exit_code, 0) << r.output;

    // The expected lines come from three levels: the defect, the change set it refers to, and the
    // version in that set's list.
    r = run("tl", {"show", "demo", "defect", defect});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    for (const std::string& s : std::vector<std::string>{"headline: Crash at start", "owner: alice", "vd_change_set: " + change_set,
                                "objects: 1 entries", "object_oid: oid-7", "name: /vobs/x/a.c"})
        EXPECT_NE(r.output.find(s), std::string::npos) << s << "\n" << r.output;

    // Columns follow the order of the --field options. Comparing the dbid column with version also
    // shows that this record type uses its dbid as display name.
    r = run("tl", {"query", "demo", "vd_vob_object", "--field", "dbid", "--field", "name", "--filter", "object_oid=oid-7",
                   "--filter", "vob_family_uuid=fam-1"});
    EXPECT_EQ(r.output, version + "\t/vobs/x/a.c\n");
    r = run("tl", {"store-query", "demo", "Public Queries/VD Integration", "defect", "--field", "id", "--filter", "owner=alice"});
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(run("tl", {"queries", "demo"}).output, "Public Queries/VD Integration\n");

    // A validation refusal set with tl stops edits until cleared.
    EXPECT_EQ(run("tl", {"refuse", "demo", "defect", "Refused for the test."}).exit_code, 0);
    // The refusal must reach the caller as the command's own error text, with exit code 1.
    r = run("tl", {"modify", "demo", "defect", defect, "modify", "headline=other"});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.output.find("Refused for the test."), std::string::npos) << r.output;
    EXPECT_EQ(run("tl", {"refuse", "demo", "defect", "--clear"}).exit_code, 0);
    // The identical edit now succeeds, so the earlier failure came from the refusal alone and left
    // the record editable.
    EXPECT_EQ(run("tl", {"modify", "demo", "defect", defect, "modify", "headline=other"}).exit_code, 0);

    r = run("tl", {"schema", "demo", "vd_change_set"});
    EXPECT_NE(r.output.find("field objects reference_list vd_vob_object"), std::string::npos) << r.output;
    // No edit above may leave a lock behind, including the refused one. With nothing to free, the
    // count is 0 and the plural form is printed.
    EXPECT_EQ(run("tl", {"locks", "demo"}).output, "");
    EXPECT_EQ(run("tl", {"clear-locks", "demo"}).output, "Freed 0 stale locks.\n");
}

// Runs without importing the package, so the cases use just the users and defect types. The `add`
// case without fields expects the message to name headline, which a defect cannot be committed
// without.
TEST_F(TlTest, TlErrorsAndHelp) {
    const struct {
        std::vector<std::string> args;
        int code;
        const char* says;
    } cases[] = {
        {{}, 2, "usage: tl <command>"},
        {{"frobnicate"}, 2, "unknown command"},
        {{"mkdb"}, 2, "wrong number of arguments"},
        {{"mkdb", "bad/name"}, 1, "not a valid database name"},
        {{"mkdb", "demo"}, 1, "already exists"},
        {{"show", "nodb", "defect", "x"}, 1, "does not exist"},
        {{"show", "demo", "defect", "x"}, 1, "No defect record named 'x'"},
        {{"add", "demo", "defect", "headline"}, 2, "field=value"},
        {{"add", "demo", "defect"}, 1, "'headline'"},
        {{"add", "demo", "defect", "--bogus", "x"}, 2, "unknown option"},
        {{"query", "demo", "defect", "--field", "nosuch"}, 1, "no field 'nosuch'"},
        {{"refuse", "demo", "defect"}, 2, "give a text or --clear"},
        {{"modify", "demo", "users", "alice", "nosuch"}, 1, "not an action"},
    };
    for (const auto& c : cases) {
        const auto r = run("tl", c.args);
        EXPECT_EQ(r.exit_code, c.code) << c.says << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    }
    const auto list = run("tl", {"--help"});
    EXPECT_EQ(list.exit_code, 0);
    for (const char* cmd : {"mkdb", "lsdb", "default", "schema", "adduser", "passwd", "add", "modify", "show", "query",
                            "store-query", "queries", "refuse", "locks", "clear-locks"}) {
        const std::string line = std::string("  tl ") + cmd;
        // A space or newline must follow the name, or "tl add" would be found inside "tl adduser".
        // The newline covers commands without arguments, such as lsdb.
        EXPECT_TRUE(list.output.find(line + " ") != std::string::npos || list.output.find(line + "\n") != std::string::npos)
            << cmd;
        const auto r = run("tl", {cmd, "--help"});
        EXPECT_EQ(r.exit_code, 0) << cmd;
        // rfind with position 0 can match only at the start, so the help text must begin with this
        // usage line.
        EXPECT_EQ(r.output.rfind(std::string("usage: tl ") + cmd, 0), 0u) << r.output;
    }
}
