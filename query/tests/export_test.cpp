// The SQL export: the one-line statement, the refusal of a record type that
// is no table name, the file with its failures, and the exported file run by
// the sqlite3 tool against the tracking database.
#include "SqlExport.h"
#include "core/process.h"
#include "support.h"

#include <algorithm>
#include <memory>
#include <sstream>

#include <signal.h>
#include <sys/resource.h>

using namespace tlquery_test;

namespace {

// Checks the SQL export step by step: the identifier and literal helpers, the statement built from
// a list of records, the file written from it, and finally the rows that the file's text selects
// from the tracking database. The fixture keeps records and lists alive until the test ends, as
// the lists hold bare pointers. Tests compare messages() with the exact texts expected, so an
// extra message fails them just as a missing one does.
class ExportTest : public QueryTest {
protected:
    // Records as the search makes them, in the order found.
    const CObList& found(const std::vector<std::pair<std::string, std::string>>& type_and_id) {
        // A later call may make the vector grow, but that moves only the unique_ptrs; references
        // to lists returned earlier stay valid.
        lists_.push_back(std::make_unique<CObList>());
        for (const auto& [type, id] : type_and_id) {
            owned_.push_back(std::make_unique<CTracklowRecord>(u(type), u(id)));
            // CObList does not delete its elements, so owned_ has to keep the record.
            lists_.back()->AddTail(owned_.back().get());
        }
        return *lists_.back();
    }

    // Binary mode leaves line ends as they are in the file. A file that cannot be opened reads as
    // empty text.
    std::string read(const std::filesystem::path& p) {
        std::ifstream f(p, std::ios::binary);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

private:
    // Declared before lists_ and so destroyed after it: no list outlives its records.
    std::vector<std::unique_ptr<CTracklowRecord>> owned_;
    std::vector<std::unique_ptr<CObList>> lists_;
};

}  // namespace

TEST(SqlTextTest, IdentifiersAndLiterals) {
    struct Ident {
        const char16_t* name;
        bool ok;
    } idents[] = {
        {u"defect", true},   {u"vd_change_set", true}, {u"_x1", true},       {u"Defect2", true},
        {u"", false},        {u"1defect", false},      {u"de-fect", false},  {u"de.fect", false},
        {u"de fect", false}, {u"defect;drop", false},  {u"déf", false},      {u"\"defect\"", false},
    };
    // The table accepts letters, digits and underscores with no digit in front. "déf" shows that
    // the letters must be ASCII, and a name already in quotes is refused too.
    for (const Ident& c : idents) EXPECT_EQ(c.ok, IsSqlIdentifier(c.name)) << str(c.name);

    EXPECT_EQ(u"'DEF0001'", SqlStringLiteral(u"DEF0001"));
    EXPECT_EQ(u"'O''Brien'", SqlStringLiteral(u"O'Brien"));
    // Each of the two quotes is doubled, which makes four, and the enclosing pair makes six.
    EXPECT_EQ(u"''''''", SqlStringLiteral(u"''"));
    EXPECT_EQ(u"''", SqlStringLiteral(u""));
}

TEST_F(ExportTest, StatementIsOneLineInTheOrderFound) {
    // The conditions follow the list and are not sorted, so B stays before A. A second record type
    // does not change the table: E1 is looked up in defect as well.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> records;
        const char* statement;
    } cases[] = {
        {"one record", {{"defect", "A"}}, "select T1.dbid,T1.id from defect T1 where (T1.id = 'A')"},
        {"found B then A", {{"defect", "B"}, {"defect", "A"}},
         "select T1.dbid,T1.id from defect T1 where (T1.id = 'B' or T1.id = 'A')"},
        {"two record types: the first names the table", {{"defect", "A"}, {"enhancement", "E1"}, {"defect", "C"}},
         "select T1.dbid,T1.id from defect T1 where (T1.id = 'A' or T1.id = 'E1' or T1.id = 'C')"},
        {"quotes doubled", {{"defect", "it's"}, {"defect", "'"}},
         "select T1.dbid,T1.id from defect T1 where (T1.id = 'it''s' or T1.id = '''')"},
    };
    for (const Case& c : cases) {
        // The preset text shows that the statement replaces the old content and is not appended to
        // it.
        CString sql = u"unchanged";
        ASSERT_TRUE(BuildSqlStatement(found(c.records), &sql)) << c.what;
        EXPECT_EQ(c.statement, str(sql)) << c.what;
    }
    EXPECT_TRUE(messages().empty());
}

TEST_F(ExportTest, RecordTypeThatIsNoTableNameIsRefused) {
    std::vector<std::string> shown;
    for (const char* type : {"de-fect", "defect T1 where 1=1 or", "1x"}) {
        // The bad type comes first because the first record names the table; the valid second one
        // must not rescue the statement. On refusal the output keeps its preset text.
        CString sql = u"unchanged";
        EXPECT_FALSE(BuildSqlStatement(found({{type, "A"}, {"defect", "B"}}), &sql)) << type;
        EXPECT_EQ(u"unchanged", sql) << type;
        shown.push_back(std::string("The record type is not a table name that SQL accepts:\n") + type);
    }
    CString sql;
    // An empty list is refused silently: the final comparison allows only the three messages from
    // the loop.
    EXPECT_FALSE(BuildSqlStatement(CObList(), &sql));  // nothing to export
    EXPECT_EQ(shown, messages());
}

TEST_F(ExportTest, FileHoldsTheStatementWithoutLineEnd) {
    const auto path = site() / "found.sql";
    // The stream is a temporary, closed at the end of this statement, so the old content is on
    // disk before WriteSqlFile opens the file.
    std::ofstream(path) << "an older, longer content that must go\n";
    const CString sql = u"select T1.dbid,T1.id from defect T1 where (T1.id = 'Défaut ü')";
    ASSERT_TRUE(WriteSqlFile(u(path.string()), sql));
    // Compares the whole file, so an added line end or leftover old text would fail here.
    EXPECT_EQ(str(sql), read(path));
    EXPECT_TRUE(messages().empty());

    // A folder that does not exist: message 125, no file.
    const auto missing = site() / "no-such-folder" / "found.sql";
    EXPECT_FALSE(WriteSqlFile(u(missing.string()), sql));
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_EQ(std::vector<std::string>{"Can't open file"}, messages());
}

// A write that fails (here past the process's file-size limit) is reported,
// never left as a silently truncated file.
TEST_F(ExportTest, FailedWriteIsReported) {
    const auto path = site() / "big.sql";
    CString sql = u"select T1.dbid,T1.id from defect T1 where (";
    // Each condition has at least 14 characters, so 2000 of them come to more than 28,000 bytes,
    // well past the limit of 8192 set below.
    for (int i = 0; i < 2000; ++i) sql += CString(i ? u" or " : u"") + u"T1.id = 'DEF" + u(std::to_string(i)) + u"'";
    sql += u")";
    rlimit old{};
    ASSERT_EQ(0, getrlimit(RLIMIT_FSIZE, &old));
    // By default SIGXFSZ ends the process; once it is ignored, the write returns an error that
    // WriteSqlFile can report.
    signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // Only the soft limit is lowered. The hard limit stays, so the old value can be set again
    // without privileges.
    small.rlim_cur = 8192;  // room for the ui log's line, not for the statement
    ASSERT_EQ(0, setrlimit(RLIMIT_FSIZE, &small));
    const bool ok = WriteSqlFile(u(path.string()), sql);
    // Restored before the expectations, so that neither their output nor later tests run under the
    // small limit.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_DFL);
    EXPECT_FALSE(ok);
    EXPECT_EQ(std::vector<std::string>{"Can't write file\n" + path.string()}, messages());
}

// The exported file, run by the sqlite3 tool against the tracking database,
// selects exactly the found requests, whatever their ids hold.
TEST_F(ExportTest, ExportedFileSelectsTheFoundRequests) {
    // The ids cover a quote, a blank, letters outside ASCII, and quotes that are already doubled
    // and must come back doubled.
    const std::vector<std::string> odd = {"DEF'0007", "DEF 0008", "Défaut-ü9", "O''Neil 'x'"};
    for (size_t i = 0; i < odd.size(); ++i) add_request(odd[i], "Odd " + std::to_string(i));
    // Must come before found(): the size of 3 is expected of a record that has only been
    // constructed.
    give_change_set(odd[0], 3);
    // Found: the odd ones, one plain request, and an id the database lacks;
    // DEF0001 and DEF0003 were not found.
    std::vector<std::pair<std::string, std::string>> records;
    for (const std::string& id : odd) records.push_back({"defect", id});
    records.push_back({"defect", requests()[1]});
    // Adds a sixth condition that matches no row, so five rows are expected.
    records.push_back({"defect", "NOT-IN-DB"});
    const CObList& list = found(records);
    EXPECT_EQ(3, static_cast<CTracklowRecord*>(const_cast<CObList&>(list).GetHead())->m_nChangeSetSize);

    CString sql;
    ASSERT_TRUE(BuildSqlStatement(list, &sql));
    const auto path = site() / "export.sql";
    ASSERT_TRUE(WriteSqlFile(u(path.string()), sql));
    const std::string text = read(path);
    EXPECT_EQ(std::string::npos, text.find('\n'));

    // The text read back from the file is passed as a single argument, so the tool runs what was
    // written and not the string in memory.
    core::ProcessOptions o(SQLITE3_TOOL, {(tlstore::databases_dir() / "tracker.tldb").string(), text});
    o.capture_output = true;
    // Error text lands in the output too, where it shows in the assertion's message.
    o.merge_error = true;
    const core::ProcessResult r = core::run_process(o);
    ASSERT_EQ(0, r.exit_code) << r.output;
    std::vector<std::string> rows;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) rows.push_back(line);

    std::vector<std::string> expected;
    auto s = admin();
    // The tool separates columns with "|" by default, so a row reads as the dbid, a bar and the
    // id.
    for (const std::string& id : odd) expected.push_back(std::to_string(s->get_entity("defect", id)->dbid()) + "|" + id);
    expected.push_back(std::to_string(s->get_entity("defect", requests()[1])->dbid()) + "|" + requests()[1]);
    // The statement has no "order by", so the order of rows is open; both sides are sorted as text
    // before they are compared.
    std::sort(rows.begin(), rows.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(expected, rows);
    EXPECT_TRUE(messages().empty());
}
