// Query definitions, their stored form and result sets.
#include "internal.h"

#include <algorithm>
#include <charconv>
#include <sstream>
#include <stdexcept>
#include <variant>

namespace tlstore {

std::shared_ptr<FilterNode> FilterNode::add_node(int op) {
    if (op != kOpAnd && op != kOpOr) throw Error(kInvalid, "The filter operator code " + std::to_string(op) + " is not known.");
    if (depth_ >= kMaxFilterDepth)
        throw Error(kInvalid, "Filter nodes nest at most " + std::to_string(kMaxFilterDepth) + " levels deep.");
    auto node = std::make_shared<FilterNode>(op);
    node->depth_ = depth_ + 1;
    nodes_.push_back(node);
    return node;
}

QueryDef::QueryDef(std::shared_ptr<Database> db, std::string record_type)
    : db_(std::move(db)), record_type_(std::move(record_type)) {}

namespace {

// The fields along a name of a result field or filter: a field of the record
// type, or reference fields each followed by a field of the record type it
// refers to ("owner.login_name"). A name that is itself a field of the type
// reached is taken whole. kNotFound for a broken path.
std::vector<FieldInfo> resolve_path(Database::Impl& d, const TypeInfo& t, const std::string& path) {
    const auto broken = [&](const std::string& why) {
        return Error(kNotFound, "The record type '" + t.name + "' has no field '" + path + "'" + why + ".");
    };
    std::vector<FieldInfo> out;
    int64_t type_id = t.id;
    std::string type_name = t.name;
    size_t start = 0;
    for (;;) {
        const std::string rest = path.substr(start);
        // The whole remainder is tried before it is split, so a field whose own name holds dots
        // wins over a path. For 'a.b.c' the lookups are 'a.b.c', then 'a' as a reference, then
        // 'b.c' on the type that 'a' refers to.
        if (auto whole = d.find_field(type_id, rest)) {
            out.push_back(*whole);
            return out;
        }
        const auto dot = rest.find('.');
        const std::string name = rest.substr(0, dot);
        auto f = dot == std::string::npos ? std::nullopt : d.find_field(type_id, name);
        if (!f) throw broken(out.empty() ? "" : " (the record type '" + type_name + "' has no field '" + rest + "')");
        if (f->kind != FieldKind::Reference || f->ref_type_id == 0)
            throw broken(" (the field '" + name + "' of '" + type_name + "' refers to no record)");
        out.push_back(*f);
        type_id = f->ref_type_id;
        type_name = f->ref_type;
        // The dot's position is relative to rest, hence the addition: with 'a.b.c', start goes
        // from 0 to 2 and then to 4.
        start += dot + 1;
    }
}

// The value of the path's last field on the record the path leads to from
// the record `id`; empty where a reference on the way is empty.
std::string path_text(Database::Impl& d, int64_t id, const std::vector<FieldInfo>& path) {
    // resolve_path lets only reference fields stand before the last one, so the integer stored in
    // each is the id of the next record to read.
    for (size_t i = 0; i + 1 < path.size(); ++i) {
        const Stored v = read_stored(d, id, path[i]);
        if (v.null || !v.is_int) return {};
        id = v.i;
    }
    const FieldInfo& f = path.back();
    // A list has no single stored value: its text is the display names of its targets, one to a
    // line, in the order of the entry ids.
    if (f.kind != FieldKind::ReferenceList) return stored_text(d, id, f, read_stored(d, id, f));
    std::string text;
    db::Stmt s(d.db,
               "SELECT t.display_name FROM list_entries e JOIN records t ON t.id = e.target_id"
               " WHERE e.record_id = ?1 AND e.field_id = ?2 ORDER BY e.id");
    s.bind(1, id).bind(2, f.id);
    while (s.step()) text += (text.empty() ? "" : "\n") + s.text(0);
    return text;
}

}  // namespace

void QueryDef::check_field(const std::string& name) const {
    auto& d = db_->impl();
    ReadScope scope(d);
    resolve_path(d, d.type(record_type_), name);
}

void QueryDef::build_field(const std::string& name) {
    check_field(name);
    fields_.push_back(name);
}

std::shared_ptr<FilterNode> QueryDef::build_filter_operator(int op) {
    if (op != kOpAnd && op != kOpOr) throw Error(kInvalid, "The filter operator code " + std::to_string(op) + " is not known.");
    // The root is made once. A later call gets the same node with the operator it was first given.
    if (!root_) root_ = std::make_shared<FilterNode>(op);
    return root_;
}

void QueryDef::add_filter(FilterNode& node, const std::string& field, int comparison, std::vector<std::string> values) {
    check_field(field);
    if (comparison < kCmpEq || comparison > kCmpIsNotNull)
        throw Error(kInvalid, "The comparison code " + std::to_string(comparison) + " is not known.");
    // Null tests drop their values, equality and inequality take one or more, and the other
    // comparisons exactly one. SqlBuilder::filter relies on this when it reads values[0] for a
    // LIKE.
    const bool nullary = comparison == kCmpIsNull || comparison == kCmpIsNotNull;
    if (nullary && !values.empty()) values.clear();
    if (!nullary && values.empty()) throw Error(kInvalid, "The filter on '" + field + "' has no value.");
    if (!nullary && comparison != kCmpEq && comparison != kCmpNe && values.size() != 1)
        throw Error(kInvalid, "The filter on '" + field + "' takes one value.");
    node.add_filter({field, comparison, std::move(values)});
}

// ---- stored form: one line per item, tab-separated, escaped.

namespace {

std::string escape(const std::string& s) {
    std::string o;
    for (char c : s) {
        // The backslash is escaped too, so a text that already holds a backslash and a 't' does
        // not come back as a tab. After this, a raw tab or newline in the stored form can only be
        // a separator.
        if (c == '\\') o += "\\\\";
        else if (c == '\t') o += "\\t";
        else if (c == '\n') o += "\\n";
        else if (c == '\r') o += "\\r";
        else o += c;
    }
    return o;
}

std::string unescape(const std::string& s) {
    std::string o;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the end of the text has nothing to escape and is kept as it is.
        if (s[i] != '\\' || i + 1 == s.size()) {
            o += s[i];
            continue;
        }
        const char c = s[++i];
        o += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return o;
}

std::vector<std::string> split_tabs(const std::string& line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        const auto p = line.find('\t', start);
        // Splitting comes before unescaping, so a tab inside a value is restored without being
        // taken for a separator. Empty pieces are kept, which preserves empty filter values, and
        // even an empty line gives one piece.
        out.push_back(unescape(line.substr(start, p == std::string::npos ? std::string::npos : p - start)));
        if (p == std::string::npos) break;
        start = p + 1;
    }
    return out;
}

// Writes a node before its filters and children, because parse attaches each line to a node it has
// already built. A root with one filter and a child with one filter gives node 0, filter 0, node
// 1, filter 1, the number being the depth.
void write_node(std::ostringstream& o, const FilterNode& n, int depth) {
    o << "node\t" << depth << "\t" << n.op() << "\n";
    for (const auto& f : n.filters()) {
        o << "filter\t" << depth << "\t" << escape(f.field) << "\t" << f.comparison;
        for (const auto& v : f.values) o << "\t" << escape(v);
        o << "\n";
    }
    for (const auto& c : n.nodes()) write_node(o, *c, depth + 1);
}

}  // namespace

std::string QueryDef::serialize() const {
    std::ostringstream o;
    // The type line has to come first: parse refuses other lines until it has one. The field lines
    // keep their order, which is the column order of the results.
    o << "type\t" << escape(record_type_) << "\n";
    for (const auto& f : fields_) o << "field\t" << escape(f) << "\n";
    if (root_) write_node(o, *root_, 0);
    return o.str();
}

std::shared_ptr<QueryDef> QueryDef::parse(std::shared_ptr<Database> db, const std::string& text) {
    std::istringstream in(text);
    std::string line;
    std::shared_ptr<QueryDef> q;
    std::vector<std::shared_ptr<FilterNode>> stack;
    const auto bad = [] { return Error(kFailed, "A stored query is damaged."); };
    // A whole decimal number, as serialize writes it.
    const auto number = [&](const std::string& s) {
        int n = 0;
        const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
        if (ec != std::errc() || end != s.data() + s.size()) throw bad();
        return n;
    };
    try {
        while (std::getline(in, line)) {
            if (line.empty()) continue;
            const auto p = split_tabs(line);
            if (p[0] == "type" && p.size() == 2 && !q) {
                db->impl().type(p[1]);
                q = std::make_shared<QueryDef>(db, p[1]);
                continue;
            }
            if (!q) throw bad();
            if (p[0] == "field" && p.size() == 2) {
                q->build_field(p[1]);
            } else if (p[0] == "node" && p.size() == 3) {
                const int depth = number(p[1]);
                const int op = number(p[2]);
                if (depth == 0 && !q->root_) {
                    stack = {q->build_filter_operator(op)};
                } else {
                    if (depth < 1 || depth > kMaxFilterDepth || size_t(depth) > stack.size()) throw bad();
                    stack.resize(size_t(depth));
                    stack.push_back(stack.back()->add_node(op));
                }
            } else if (p[0] == "filter" && p.size() >= 4) {
                const int depth = number(p[1]);
                if (depth < 0 || size_t(depth) >= stack.size()) throw bad();
                q->add_filter(*stack[size_t(depth)], p[2], number(p[3]), std::vector<std::string>(p.begin() + 4, p.end()));
            } else {
                throw bad();
            }
        }
    } catch (const Error& e) {
        // An operator or comparison code the store does not know, or a
        // filter without its values: the text is damaged.
        if (e.code() == kInvalid) throw bad();
        throw;
    }
    if (!q) throw bad();
    return q;
}

// ---- execution

namespace {

using Param = std::variant<int64_t, std::string>;

// Rows of an indexed equality that are counted to choose the filter that
// leads a query; more than this many count as this many.
constexpr int kEstimateCap = 64;

struct SqlBuilder {
    Database::Impl& d;
    const TypeInfo& type;
    std::vector<Param> params;
    // The filter whose indexed rows lead the query: the other filters are
    // then checked on those rows alone, not read out in full.
    const Filter* lead = nullptr;

    // The field of an equality with non-empty texts on the record's own text
    // field, which the value index answers; null otherwise.
    std::optional<FieldInfo> indexed_eq(const Filter& f) {
        if (f.comparison != kCmpEq || f.values.empty()) return std::nullopt;
        if (std::any_of(f.values.begin(), f.values.end(), [](const std::string& v) { return v.empty(); }))
            return std::nullopt;
        auto path = resolve_path(d, type, f.field);
        if (path.size() != 1) return std::nullopt;
        const FieldInfo& fi = path.front();
        if (fi.kind == FieldKind::Integer || fi.kind == FieldKind::DbId || fi.kind == FieldKind::ReferenceList ||
            (fi.kind == FieldKind::Reference && fi.ref_type_id == 0))
            return std::nullopt;
        return fi;
    }

    // The values of an indexed equality as the value index holds them: the
    // texts, or for a reference the ids of the referenced type's records of
    // those names. `first` is the number of the first value's parameter.
    static std::string indexed_values(const FieldInfo& fi, size_t count, int first, std::string type_param) {
        std::string in;
        for (size_t i = 0; i < count; ++i) in += (i ? ", ?" : "?") + std::to_string(first + int(i));
        if (fi.kind != FieldKind::Reference) return in;
        return "SELECT t.id FROM records t WHERE t.type_id = " + type_param + " AND t.display_name IN (" + in + ")";
    }

    static std::string text_value(const FieldInfo& fi, const std::string& v) {
        // Completes a date without a time to midnight: 'yyyy-mm-dd' has 10 characters and becomes
        // 'yyyy-mm-dd 00:00:00'. The estimate and the final filter both go through here, so they
        // look for the same text.
        if (fi.kind == FieldKind::Date && v.size() == 10) return v + " 00:00:00";
        return v;
    }

    // Among the indexed equalities that every row must meet (those of a top
    // node that joins with AND), the one with the fewest rows leads.
    void choose_lead(const FilterNode& root) {
        if (root.op() != kOpAnd) return;
        int best = kEstimateCap + 1;
        for (const auto& f : root.filters()) {
            const auto fi = indexed_eq(f);
            if (!fi) continue;
            const int type_param = int(f.values.size()) + 2;
            std::string sql = "SELECT count(*) FROM (SELECT 1 FROM field_values WHERE field_id = ?1 AND value IN (" +
                              indexed_values(*fi, f.values.size(), 2, "?" + std::to_string(type_param)) + ") LIMIT " +
                              std::to_string(kEstimateCap) + ")";
            db::Stmt s(d.db, sql);
            s.bind(1, fi->id);
            for (size_t i = 0; i < f.values.size(); ++i) s.bind(int(i + 2), text_value(*fi, f.values[i]));
            if (fi->kind == FieldKind::Reference) s.bind(type_param, fi->ref_type_id);
            s.step();
            const int n = int(s.i64(0));
            if (n < best) {
                best = n;
                lead = &f;
            }
        }
    }

    std::string param(Param p) {
        params.push_back(std::move(p));
        return "?" + std::to_string(params.size());
    }

    std::string like_pattern(const std::string& v) {
        std::string o = "%";
        for (char c : v) {
            // Escapes the wildcards and the escape character itself, so the value is searched for
            // literally anywhere in the text: '50%' becomes '%50\%%'. It works only together with
            // the ESCAPE clause in filter.
            if (c == '%' || c == '_' || c == '\\') o += '\\';
            o += c;
        }
        return o + "%";
    }

    std::string filter(const Filter& f) {
        const auto path = resolve_path(d, type, f.field);
        // The record the path leads to: NULL where a reference on the way is empty.
        std::string rec = "r.id";
        for (size_t i = 0; i + 1 < path.size(); ++i) {
            const std::string a = "p" + std::to_string(i);
            rec = "(SELECT " + a + ".value FROM field_values " + a + " WHERE " + a + ".record_id = " + rec + " AND " + a +
                  ".field_id = " + param(path[i].id) + ")";
        }
        const FieldInfo* fi = &path.back();
        const std::string fid = param(fi->id);
        const int c = f.comparison;
        if (fi->kind == FieldKind::ReferenceList) {
            const std::string any = "EXISTS(SELECT 1 FROM list_entries e WHERE e.record_id = " + rec + " AND e.field_id = " + fid + ")";
            if (c == kCmpIsNull) return "NOT " + any;
            if (c == kCmpIsNotNull) return any;
            if (c != kCmpEq && c != kCmpNe) throw Error(kInvalid, "A list field is compared by equality only.");
            std::string in;
            for (const auto& v : f.values) in += (in.empty() ? "" : ", ") + param(v);
            // Entries name records of the referenced type only: the names are
            // looked up in its name index and the entries in the list's target
            // index, whatever the list's length.
            const std::string has =
                fi->ref_type_id != 0
                    ? "EXISTS(SELECT 1 FROM list_entries e WHERE e.record_id = " + rec + " AND e.field_id = " + fid +
                          " AND e.target_id IN (SELECT t.id FROM records t WHERE t.type_id = " + param(fi->ref_type_id) +
                          " AND t.display_name IN (" + in + ")))"
                    : "EXISTS(SELECT 1 FROM list_entries e JOIN records t ON t.id = e.target_id"
                      " WHERE e.record_id = " + rec + " AND e.field_id = " + fid + " AND t.display_name IN (" + in + "))";
            return c == kCmpEq ? has : "NOT " + has;
        }
        const bool numeric = fi->kind == FieldKind::Integer || fi->kind == FieldKind::DbId;
        std::string expr;
        if (fi->kind == FieldKind::DbId) {
            params.pop_back();
            expr = rec;
        } else if (fi->kind == FieldKind::Reference) {
            // Equality with names: through the value index and the names of
            // the referenced type, as a lead or checked per row.
            if (c == kCmpEq && path.size() == 1 && fi->ref_type_id != 0 && !f.values.empty() &&
                std::none_of(f.values.begin(), f.values.end(), [](const std::string& v) { return v.empty(); })) {
                std::string in;
                for (const auto& v : f.values) in += (in.empty() ? "" : ", ") + param(v);
                const std::string ids =
                    "SELECT t.id FROM records t WHERE t.type_id = " + param(fi->ref_type_id) + " AND t.display_name IN (" + in + ")";
                if (lead && lead != &f)
                    return "EXISTS(SELECT 1 FROM field_values v WHERE v.record_id = r.id AND v.field_id = " + fid +
                           " AND v.value IN (" + ids + "))";
                return "r.id IN (SELECT v.record_id FROM field_values v WHERE v.field_id = " + fid + " AND v.value IN (" + ids + "))";
            }
            expr = "COALESCE((SELECT t.display_name FROM field_values v JOIN records t ON t.id = v.value"
                   " WHERE v.record_id = " + rec + " AND v.field_id = " + fid + "), '')";
        } else if (numeric) {
            expr = "(SELECT v.value FROM field_values v WHERE v.record_id = " + rec + " AND v.field_id = " + fid + ")";
        } else {
            expr = "COALESCE((SELECT v.value FROM field_values v WHERE v.record_id = " + rec + " AND v.field_id = " + fid + "), '')";
        }
        if (c == kCmpIsNull) return numeric ? expr + " IS NULL" : expr + " = ''";
        if (c == kCmpIsNotNull) return numeric ? expr + " IS NOT NULL" : expr + " <> ''";
        const auto value = [&](const std::string& v) -> std::string {
            if (!numeric) {
                    return param(text_value(*fi, v));
            }
            int64_t n = 0;
            bool whole = false;
            try {
                size_t used = 0;
                n = std::stoll(v, &used);
                whole = used == v.size();
            } catch (const std::logic_error&) {
                // not a number, or out of range
            }
            if (!whole) throw Error(kInvalid, "'" + v + "' is not an integer (filter on '" + f.field + "').");
            return param(n);
        };
        // Equality with texts on the record's own field: the rows come from
        // the value index (field_values_value). Once another filter leads,
        // each row is checked through its own key instead.
        if (c == kCmpEq && path.size() == 1 && !numeric && fi->kind != FieldKind::Reference && !f.values.empty() &&
            std::none_of(f.values.begin(), f.values.end(), [](const std::string& v) { return v.empty(); })) {
            std::string in;
            for (const auto& v : f.values) in += (in.empty() ? "" : ", ") + value(v);
            if (lead && lead != &f)
                return "EXISTS(SELECT 1 FROM field_values v WHERE v.record_id = r.id AND v.field_id = " + fid +
                       " AND v.value IN (" + in + "))";
            return "r.id IN (SELECT v.record_id FROM field_values v WHERE v.field_id = " + fid + " AND v.value IN (" + in + "))";
        }
        static const char* const ops[] = {"", "=", "<>", "<", "<=", ">", ">="};
        if (c == kCmpLike) return expr + " LIKE " + param(like_pattern(f.values[0])) + " ESCAPE '\\'";
        std::string out;
        for (const auto& v : f.values) {
            if (!out.empty()) out += c == kCmpEq ? " OR " : " AND ";
            out += expr + " " + ops[c] + " " + value(v);
        }
        return "(" + out + ")";
    }

    std::string node(const FilterNode& n) {
        std::vector<std::string> parts;
        for (const auto& f : n.filters()) parts.push_back(filter(f));
        for (const auto& c : n.nodes()) parts.push_back(node(*c));
        // A node without filters and children sets no condition; '1' keeps the SQL valid where a
        // condition is expected.
        if (parts.empty()) return "1";
        std::string out;
        for (const auto& p : parts) out += (out.empty() ? "" : n.op() == kOpOr ? " OR " : " AND ") + p;
        // The parentheses keep an OR group whole when a parent node or execute joins it to other
        // conditions with AND.
        return "(" + out + ")";
    }
};

}  // namespace

ResultSet::ResultSet(std::shared_ptr<Session> s, std::shared_ptr<QueryDef> q) : session_(std::move(s)), query_(std::move(q)) {}

void ResultSet::execute() {
    fault_point("tracklow.store.query_execute");
    session_->impl().check_open();
    auto& d = session_->database()->impl();
    ReadScope snapshot(d);
    const auto t = d.type(query_->record_type());
    SqlBuilder b{d, t, {}};
    if (query_->root()) b.choose_lead(*query_->root());
    // With a leading filter the rows are found through it, not by a scan of
    // the record type ('+' keeps the type's index out of the plan).
    std::string sql = std::string("SELECT r.id FROM records r WHERE ") + (b.lead ? "+" : "") +
                      "r.type_id = " + b.param(t.id) + " AND r.state = 1";
    if (query_->root()) sql += " AND " + b.node(*query_->root());
    sql += " ORDER BY r.id";
    std::vector<std::vector<FieldInfo>> cols;
    for (const auto& name : query_->fields()) cols.push_back(resolve_path(d, t, name));
    std::vector<int64_t> ids;
    {
        db::Stmt s(d.db, sql.c_str());
        for (size_t i = 0; i < b.params.size(); ++i) {
            if (auto* n = std::get_if<int64_t>(&b.params[i])) s.bind(int(i + 1), *n);
            else s.bind(int(i + 1), std::get<std::string>(b.params[i]));
        }
        while (s.step()) ids.push_back(s.i64(0));
    }
    rows_.clear();
    for (int64_t id : ids) {
        std::vector<std::string> row;
        for (const auto& path : cols) row.push_back(path_text(d, id, path));
        rows_.push_back(std::move(row));
    }
    executed_ = true;
    next_ = 0;
    current_ = -1;
}

// Returns 0 before execute, 1 when it moved to a row and 2 past the end. With two rows the calls
// give 1, 1, 2, and then 2 again; at the end the position is cleared, so the last row can no
// longer be read.
int ResultSet::move_next() {
    if (!executed_) return 0;
    if (next_ >= rows_.size()) {
        current_ = -1;
        return 2;
    }
    current_ = long(next_++);
    return 1;
}

int ResultSet::column_count() const { return int(query_->fields().size()); }

std::string ResultSet::column_label(int column) const {
    if (column < 1 || column > column_count()) throw Error(kInvalid, "No column " + std::to_string(column) + ".");
    return query_->fields()[size_t(column - 1)];
}

// Columns count from 1, so column 1 reads element 0 of the row. The position is checked first: off
// a row, even a bad column number gives kState.
std::string ResultSet::column_value(int column) const {
    if (current_ < 0) throw Error(kState, "The result set is not on a row.");
    if (column < 1 || column > column_count()) throw Error(kInvalid, "No column " + std::to_string(column) + ".");
    return rows_[size_t(current_)][size_t(column - 1)];
}

}  // namespace tlstore
