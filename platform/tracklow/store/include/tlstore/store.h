// Tracking databases of the site: one SQLite file per named database under
// <site>/tracklow/databases/<name>.tldb, holding record types (fields,
// actions, forms), records, users, edit locks and stored queries.
//
// Objects are held by shared_ptr: an entity keeps its session alive, a
// session its database. Failures of calls that answer no text throw
// tlstore::Error; field changes, validation and commit answer a text, empty
// on success, else the reason.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tlstore {

class Database;
class Session;
class Entity;
class QueryDef;
class FilterNode;
class ResultSet;

// Error codes; a planned fault throws with its own code.
enum ErrorCode : int {
    kFailed = 1,     // the store could not do it (file, SQLite)
    kNotFound = 2,   // no such database, record type, field, record, query
    kInvalid = 3,    // bad argument (name, code, value)
    kLocked = 4,     // another user is modifying the record
    kLogon = 5,      // logon refused
    kExists = 6,     // already there (database, user, package)
    kState = 7,      // not allowed in this state (no edit open, ...)
};

// How long an edit waits by default for a record that a running process
// edits before it is refused with kLocked.
constexpr std::chrono::milliseconds kLockWait{20000};

class Error : public std::runtime_error {
public:
    Error(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

enum class FieldKind { ShortText, MultiLineText, Integer, Date, DbId, Reference, ReferenceList };

// "short_text", "multiline_text", "integer", "date", "dbid", "reference",
// "reference_list".
const char* kind_name(FieldKind k);
std::optional<FieldKind> kind_from_name(std::string_view s);

struct FieldDef {
    std::string name;
    FieldKind kind = FieldKind::ShortText;
    std::string ref_type;  // record type referenced (Reference, ReferenceList)
    bool required = false;
};

struct RecordTypeDef {
    std::string name;
    std::string display_field;  // the field whose text is the display name
    std::vector<FieldDef> fields;
    std::vector<std::string> actions;
    std::vector<std::string> forms;
    std::string refusal;  // non-empty: validation answers it
};

// A package of record types and fields added to an existing record type
// (the request type named at import).
struct Package {
    std::string name;
    std::string version;
    std::vector<RecordTypeDef> record_types;
    std::vector<FieldDef> request_fields;
};

// Parses a package file (the format of tlschema.txt). Throws kInvalid with
// the line number.
Package parse_package(const std::string& text);

// Names of databases, record types, fields, actions, users: 1 to 64
// characters of letters, digits, '_', '-', '.', not starting with '.' or '-'.
bool valid_name(std::string_view s);

std::filesystem::path databases_dir();
std::vector<std::string> list_databases();
// Makes a database with the users type and the request type "defect".
void create_database(const std::string& name);
// The database a logon without a name uses: the one set by
// set_default_database, else the only database of the site.
std::string default_database();
void set_default_database(const std::string& name);

// Identity of a running process: boot id and start time; empty when the
// process is gone or a zombie.
std::string process_identity(long pid);

struct LockInfo {
    int64_t dbid = 0;
    std::string record_type;
    std::string display_name;
    std::string user;
    long pid = 0;
    bool stale = false;
};

struct UserSetup {
    std::string login;
    std::string fullname;
    std::string os_user;                 // empty: no logon without a password
    std::optional<std::string> password; // hashed; never kept in clear
    bool admin = false;
};

class Database : public std::enable_shared_from_this<Database> {
public:
    static std::shared_ptr<Database> open(const std::string& name);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::string& name() const;

    std::vector<std::string> record_type_names();
    std::optional<RecordTypeDef> record_type(const std::string& name);
    bool has_package(const std::string& package);

    void add_user(const UserSetup& u);
    void set_password(const std::string& login, const std::string& password);
    void set_refusal(const std::string& record_type, const std::string& text);

    // Loads the package onto the request type with the form, in one
    // transaction. kExists when the package is already there.
    void import_package(const Package& p, const std::string& request_type, const std::string& form);

    std::vector<LockInfo> locks();
    // How long edits through this database wait for a record that another
    // running process edits (kLockWait until set); 0 refuses at once.
    void set_lock_wait(std::chrono::milliseconds wait);
    // Frees locks whose process is gone (and drops records created under
    // them). Answers how many.
    int clear_stale_locks();

    // Logon of the operating-system user that the database maps to a user.
    std::shared_ptr<Session> logon();
    // Logon by name with password; the same refusal text for an unknown
    // name and a wrong password.
    std::shared_ptr<Session> logon(const std::string& login, const std::string& password);
    // Whether a user is an administrator.
    bool is_admin(const std::string& login);
    // A session of the site administrator (the `tl` command): no tracker user.
    std::shared_ptr<Session> admin_session();

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    Database();
    std::unique_ptr<Impl> impl_;
};

class Session : public std::enable_shared_from_this<Session> {
public:
    ~Session();
    std::shared_ptr<Database> database() const;
    const std::string& user() const;  // login name, or "tl:<os user>" for the administrator
    bool logged_on() const;

    // The committed record of the type with the display name (kNotFound).
    std::shared_ptr<Entity> get_entity(const std::string& record_type, const std::string& display_name);
    std::shared_ptr<Entity> get_entity_by_dbid(const std::string& record_type, int64_t dbid);
    // Starts an edit of the record with an action of its record type; a
    // record that another running process edits is waited for (see
    // Database::set_lock_wait), then refused with kLocked.
    void edit_entity(Entity& e, const std::string& action);
    // A new record of the type, under edit from the start.
    std::shared_ptr<Entity> create_entity(const std::string& record_type);

    std::shared_ptr<QueryDef> build_query(const std::string& record_type);
    std::shared_ptr<ResultSet> result_set(const std::shared_ptr<QueryDef>& q);

    // Stored queries: paths such as "Public Queries/VD Integration".
    std::vector<std::string> query_list();
    std::shared_ptr<QueryDef> query_def(const std::string& path);
    void store_query(const std::string& path, const QueryDef& q);

    // Ends the session; later calls fail with kState.
    void logoff();

    struct Impl;
    Impl& impl() { return *impl_; }
    explicit Session(std::unique_ptr<Impl> impl);

private:
    std::unique_ptr<Impl> impl_;
};

// The display names of a list field's entries, in list order. It shares the
// names with the store's own copy of the list instead of copying them; what
// the store reads later does not change a list already handed out.
class NameList {
public:
    using value_type = std::string;
    using const_iterator = std::vector<std::string>::const_iterator;
    using iterator = const_iterator;

    NameList();
    explicit NameList(std::vector<std::string> names);
    explicit NameList(std::shared_ptr<const std::vector<std::string>> names);

    const std::vector<std::string>& names() const { return *names_; }
    operator const std::vector<std::string>&() const { return *names_; }
    const_iterator begin() const { return names_->begin(); }
    const_iterator end() const { return names_->end(); }
    size_t size() const { return names_->size(); }
    bool empty() const { return names_->empty(); }
    const std::string& operator[](size_t i) const { return (*names_)[i]; }
    friend bool operator==(const NameList& a, const std::vector<std::string>& b) { return *a.names_ == b; }

private:
    std::shared_ptr<const std::vector<std::string>> names_;
};

// A field read from a record: text (a reference reads as the referenced
// display name, or empty) and, for a list field, the listed display names
// (whose text is list_text(); `text` stays empty).
struct FieldValue {
    std::string name;
    FieldKind kind = FieldKind::ShortText;
    std::string text;
    NameList list;
    bool is_list() const { return kind == FieldKind::ReferenceList; }
    // The listed names, one per line.
    std::string list_text() const;
};

class Entity {
public:
    ~Entity();  // reverts an edit still open
    Entity(const Entity&) = delete;
    Entity& operator=(const Entity&) = delete;

    std::shared_ptr<Session> session() const;
    int64_t dbid() const;
    const std::string& record_type() const;
    std::string display_name();
    bool editing() const;
    std::vector<std::string> field_names();

    // The field as it is now (with the open edit's changes); kNotFound for a
    // field the record type lacks.
    FieldValue field(const std::string& name);
    // The same without a list's entries (`list` stays empty), for a caller
    // that reads them later with list_names() or not at all.
    FieldValue field_without_list(const std::string& name);
    // The entries of a list field as they are now (kNotFound for a field
    // the record type lacks, kInvalid for a field that is no list).
    NameList list_names(const std::string& name);

    std::string begin_edit(const std::string& action);  // throws; answers ""
    std::string set_field(const std::string& name, const std::string& value);
    std::string add_to_list(const std::string& name, const std::string& value);
    std::string delete_from_list(const std::string& name, const std::string& value);
    std::string validate();
    std::string commit();
    void revert();

    struct Impl;
    explicit Entity(std::unique_ptr<Impl> impl);
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

// Operator codes of filter nodes and comparison codes of filters.
enum : int { kOpAnd = 1, kOpOr = 2 };
enum : int { kCmpEq = 1, kCmpNe = 2, kCmpLt = 3, kCmpLe = 4, kCmpGt = 5, kCmpGe = 6, kCmpLike = 7, kCmpIsNull = 8, kCmpIsNotNull = 9 };

struct Filter {
    std::string field;
    int comparison = kCmpEq;
    std::vector<std::string> values;
};

// Filter nodes nest at most this many levels below the top node, so that
// every walk of a filter tree (writing, SQL, copying, freeing) is bounded.
constexpr int kMaxFilterDepth = 64;

class FilterNode {
public:
    explicit FilterNode(int op) : op_(op) {}
    int op() const { return op_; }
    const std::vector<Filter>& filters() const { return filters_; }
    const std::vector<std::shared_ptr<FilterNode>>& nodes() const { return nodes_; }

    void add_filter(Filter f) { filters_.push_back(std::move(f)); }
    // kInvalid for an unknown operator or a node kMaxFilterDepth levels deep.
    std::shared_ptr<FilterNode> add_node(int op);

private:
    int op_;
    int depth_ = 0;  // levels below the top node
    std::vector<Filter> filters_;
    std::vector<std::shared_ptr<FilterNode>> nodes_;
};

// A query on one record type: result fields and a filter tree. Names and
// codes are checked against the database's catalogue when added.
class QueryDef {
public:
    QueryDef(std::shared_ptr<Database> db, std::string record_type);
    const std::string& record_type() const { return record_type_; }
    const std::vector<std::string>& fields() const { return fields_; }
    const std::shared_ptr<FilterNode>& root() const { return root_; }

    // A field of the record type, or a path of reference fields ending in a
    // field of the last referenced type ("owner.login_name"); kNotFound for an
    // unknown name or a path through a field that is no reference. Filters
    // take the same names.
    void build_field(const std::string& name);
    // The top filter node (made on the first call with the operator code).
    std::shared_ptr<FilterNode> build_filter_operator(int op);
    // Adds a filter to a node of this query, checking field and code.
    void add_filter(FilterNode& node, const std::string& field, int comparison, std::vector<std::string> values);

    std::string serialize() const;
    static std::shared_ptr<QueryDef> parse(std::shared_ptr<Database> db, const std::string& text);

private:
    void check_field(const std::string& name) const;
    std::shared_ptr<Database> db_;
    std::string record_type_;
    std::vector<std::string> fields_;
    std::shared_ptr<FilterNode> root_;
};

class ResultSet {
public:
    ResultSet(std::shared_ptr<Session> s, std::shared_ptr<QueryDef> q);
    void execute();
    // 1 when a row was reached, 2 past the last row (0 before execute).
    int move_next();
    int column_count() const;
    std::string column_label(int column) const;  // from 1
    std::string column_value(int column) const;  // from 1, of the current row
    size_t row_count() const { return rows_.size(); }

private:
    std::shared_ptr<Session> session_;
    std::shared_ptr<QueryDef> query_;
    std::vector<std::vector<std::string>> rows_;
    bool executed_ = false;
    size_t next_ = 0;
    long current_ = -1;
};

}  // namespace tlstore
