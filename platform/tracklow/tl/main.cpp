// tl: administration of the site's tracking databases.
#include "tlstore/secret.h"
#include "tlstore/store.h"

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using Args = std::vector<std::string>;

// Looks up the first argument in a table of commands and runs the matching function on the
// remaining arguments. Each function first sorts its arguments with parse(), then opens the
// database named there and works through the tlstore library, mostly in an administrator session
// that asks for no logon. Results go to standard output and the function returns the exit code.
// Failures travel as exceptions to main(), which turns a UsageError into code 2 with the usage
// line and other errors into code 1.
struct Command {
    const char* usage;
    const char* help;
    std::function<int(const Args&)> run;
};

// Not derived from std::exception, so main() can tell a malformed command line from a failed
// operation by type.
struct UsageError {
    std::string why;
};

// Returns 0 so that a command can end with its output and its exit code in one statement.
int ok_out(const std::string& s) {
    std::fputs(s.c_str(), stdout);
    return 0;
}

// Splits at the first '=', so the value may contain more of them: "a=b=c" gives "a" and "b=c".
// "a=" is accepted with an empty value, while "=b" is refused because the field name would be
// empty.
std::pair<std::string, std::string> split_assign(const std::string& a) {
    const auto p = a.find('=');
    if (p == std::string::npos || p == 0) throw UsageError{"'" + a + "' is not of the form field=value."};
    return {a.substr(0, p), a.substr(p + 1)};
}

// Options with a value ("--field F") are collected by name; the rest are
// positional arguments.
struct Parsed {
    Args pos;
    // A multimap, because options such as --field may be repeated. Equal keys keep their order of
    // insertion, so all() returns values in command-line order.
    std::multimap<std::string, std::string> opt;
    std::vector<std::string> flags;
    bool flag(const std::string& f) const {
        for (const auto& x : flags)
            if (x == f) return true;
        return false;
    }
    std::vector<std::string> all(const std::string& o) const {
        std::vector<std::string> out;
        for (auto [b, e] = opt.equal_range(o); b != e; ++b) out.push_back(b->second);
        return out;
    }
    // The last occurrence wins when the option is repeated; an option not given yields an empty
    // string.
    std::string one(const std::string& o) const {
        auto v = all(o);
        return v.empty() ? std::string() : v.back();
    }
};

// Accepts options before, between and after positional arguments. valued and flags hold full names
// including the dashes, and the position limits are inclusive. Each violation throws UsageError.
Parsed parse(const Args& a, const std::vector<std::string>& valued, const std::vector<std::string>& flags, size_t min_pos,
             size_t max_pos) {
    Parsed p;
    for (size_t i = 0; i < a.size(); ++i) {
        const auto& x = a[i];
        // A bare "--" or a word with a single dash is a positional argument, since an option needs
        // two dashes and at least one more character.
        if (x.size() > 2 && x.compare(0, 2, "--") == 0) {
            if (std::find(valued.begin(), valued.end(), x) != valued.end()) {
                if (i + 1 >= a.size()) throw UsageError{x + " needs a value."};
                // Takes the next argument whatever it looks like, so a value may itself start with
                // "--". Advancing i keeps it from being read again as an argument.
                p.opt.emplace(x, a[++i]);
            } else if (std::find(flags.begin(), flags.end(), x) != flags.end()) {
                p.flags.push_back(x);
            } else {
                throw UsageError{"unknown option " + x + "."};
            }
        } else {
            p.pos.push_back(x);
        }
    }
    if (p.pos.size() < min_pos || p.pos.size() > max_pos) throw UsageError{"wrong number of arguments."};
    return p;
}

std::shared_ptr<tlstore::Session> admin(const std::string& db) { return tlstore::Database::open(db)->admin_session(); }

// Applies field=value settings and list changes to a record under edit.
std::string apply_changes(tlstore::Entity& e, const Parsed& p, const Args& sets) {
    for (const auto& s : sets) {
        const auto [f, v] = split_assign(s);
        if (auto why = e.set_field(f, v); !why.empty()) return why;
    }
    for (const auto& s : p.all("--add")) {
        const auto [f, v] = split_assign(s);
        if (auto why = e.add_to_list(f, v); !why.empty()) return why;
    }
    for (const auto& s : p.all("--delete")) {
        const auto [f, v] = split_assign(s);
        if (auto why = e.delete_from_list(f, v); !why.empty()) return why;
    }
    // commit() is reached only when validation has no objection, and its own answer is passed on
    // in the same form.
    if (auto why = e.validate(); !why.empty()) return why;
    return e.commit();
}

// Appends the record to out and calls itself for the records it refers to, indenting four spaces a
// level. The depth limit keeps records that refer to each other from recursing without end: a
// defect at depth 0 shows its change set at 1 and that set's versions at 2, where references are
// printed but not followed.
void show_record(tlstore::Session& s, tlstore::Entity& e, int depth, std::string& out) {
    const std::string ind(size_t(depth) * 4, ' ');
    const auto def = s.database()->record_type(e.record_type());
    out += ind + e.record_type() + " '" + e.display_name() + "' (dbid " + std::to_string(e.dbid()) + ")\n";
    for (const auto& f : def->fields) {
        const auto v = e.field(f.name);
        if (!v.is_list()) {
            std::string text = v.text;
            // Keeps each field on one output line by writing a line break as backslash and n. p
            // moves by 2, past both inserted characters: in "a", newline, "b" the break at 1 is
            // replaced and the search resumes at 3.
            for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 2) text.replace(p, 1, "\\n");
            out += ind + "  " + f.name + ": " + text + "\n";
            // References to users print just the name, so an owner's record is not expanded. An
            // empty reference has nothing to fetch.
            if (depth < 2 && f.kind == tlstore::FieldKind::Reference && f.ref_type != "users" && !v.text.empty())
                show_record(s, *s.get_entity(f.ref_type, v.text), depth + 1, out);
            continue;
        }
        out += ind + "  " + f.name + ": " + std::to_string(v.list.size()) + " entries\n";
        if (depth < 2)
            for (const auto& name : v.list) show_record(s, *s.get_entity(f.ref_type, name), depth + 1, out);
    }
}

// Shared by query and store-query, so a stored query means the same as one run directly. Result
// columns follow the order of the --field options.
std::shared_ptr<tlstore::QueryDef> build_query(tlstore::Session& s, const std::string& type, const Parsed& p) {
    auto q = s.build_query(type);
    for (const auto& f : p.all("--field")) q->build_field(f);
    const auto filters = p.all("--filter");
    // All filters hang under a single operator node, so and/or cannot be mixed. Without filters no
    // node is made, and --or has no effect.
    if (!filters.empty()) {
        auto node = q->build_filter_operator(p.flag("--or") ? tlstore::kOpOr : tlstore::kOpAnd);
        for (const auto& f : filters) {
            const auto [field, value] = split_assign(f);
            q->add_filter(*node, field, tlstore::kCmpEq, {value});
        }
    }
    return q;
}

// Built on the first call and kept for the life of the program, so iterators into it stay valid.
// The map is sorted by name, which makes the general help alphabetical regardless of the order
// here.
const std::map<std::string, Command>& commands() {
    static const std::map<std::string, Command> c = {
        {"mkdb",
         {"tl mkdb <database> [--default]",
          "Makes a tracking database with the record types users and defect.\n--default makes it the database a logon without a name uses.",
          [](const Args& a) {
              const auto p = parse(a, {}, {"--default"}, 1, 1);
              tlstore::create_database(p.pos[0]);
              // Comes after the creation, so a name that is refused or already taken leaves the
              // default as it was.
              if (p.flag("--default")) tlstore::set_default_database(p.pos[0]);
              return ok_out("Created the tracking database '" + p.pos[0] + "'.\n");
          }}},
        {"lsdb",
         {"tl lsdb", "Lists the site's tracking databases.",
          [](const Args& a) {
              // Called just for its check that no arguments were given; the result is not needed.
              parse(a, {}, {}, 0, 0);
              std::string out;
              for (const auto& n : tlstore::list_databases()) out += n + "\n";
              return ok_out(out);
          }}},
        {"default",
         {"tl default <database>", "Makes the database the one a logon without a name uses.",
          [](const Args& a) {
              const auto p = parse(a, {}, {}, 1, 1);
              tlstore::set_default_database(p.pos[0]);
              return 0;
          }}},
        {"schema",
         {"tl schema <database> [<record type>]", "Shows the record types with their fields, actions and forms.",
          [](const Args& a) {
              const auto p = parse(a, {}, {}, 1, 2);
              auto db = tlstore::Database::open(p.pos[0]);
              std::string out;
              for (const auto& n : db->record_type_names()) {
                  if (p.pos.size() == 2 && n != p.pos[1]) continue;
                  const auto t = db->record_type(n);
                  // A type without a display field is shown as "(dbid)".
                  out += "recordtype " + t->name + " display " + (t->display_field.empty() ? "(dbid)" : t->display_field) + "\n";
                  for (const auto& f : t->fields)
                      out += "  field " + f.name + " " + tlstore::kind_name(f.kind) + (f.ref_type.empty() ? "" : " " + f.ref_type) +
                             (f.required ? " required" : "") + "\n";
                  for (const auto& x : t->actions) out += "  action " + x + "\n";
                  for (const auto& x : t->forms) out += "  form " + x + "\n";
                  if (!t->refusal.empty()) out += "  refusal " + t->refusal + "\n";
              }
              // Empty output with a type given means that no name matched. Without this check a
              // mistyped name would look like a type with nothing to show.
              if (p.pos.size() == 2 && out.empty()) throw tlstore::Error(tlstore::kNotFound, "No record type '" + p.pos[1] + "'.");
              return ok_out(out);
          }}},
        {"adduser",
         {"tl adduser <database> <login> [--fullname TEXT] [--os-user NAME] [--admin] [--no-password]",
          "Adds a user. The password is read from standard input (one line) unless\n--no-password is given; such a user can only log on as the mapped\noperating-system user (--os-user).",
          [](const Args& a) {
              const auto p = parse(a, {"--fullname", "--os-user"}, {"--admin", "--no-password"}, 2, 2);
              tlstore::UserSetup u;
              u.login = p.pos[1];
              u.fullname = p.one("--fullname");
              u.os_user = p.one("--os-user");
              u.admin = p.flag("--admin");
              auto db = tlstore::Database::open(p.pos[0]);
              // With --no-password the field stays unset, which is different from an empty
              // password; an empty line is refused below.
              if (!p.flag("--no-password")) {
                  std::string pw;
                  if (!tlstore::read_secret_line(0, "Password: ", pw) || pw.empty()) {
                      tlstore::wipe(pw);
                      throw tlstore::Error(tlstore::kInvalid, "No password was given on standard input.");
                  }
                  u.password = pw;
                  // u.password now holds its own copy, so the local one is wiped at once and the
                  // copy after the user is added.
                  tlstore::wipe(pw);
              }
              try {
                  db->add_user(u);
              } catch (...) {
                  if (u.password) tlstore::wipe(*u.password);
                  throw;
              }
              if (u.password) tlstore::wipe(*u.password);
              return ok_out("Added the user '" + u.login + "'.\n");
          }}},
        {"passwd",
         {"tl passwd <database> <login>", "Sets a user's password, read from standard input (one line).",
          [](const Args& a) {
              const auto p = parse(a, {}, {}, 2, 2);
              auto db = tlstore::Database::open(p.pos[0]);
              std::string pw;
              if (!tlstore::read_secret_line(0, "Password: ", pw) || pw.empty()) {
                  tlstore::wipe(pw);
                  throw tlstore::Error(tlstore::kInvalid, "No password was given on standard input.");
              }
              // pw is wiped whether or not the change succeeds; the error still reaches main().
              try {
                  db->set_password(p.pos[1], pw);
              } catch (...) {
                  tlstore::wipe(pw);
                  throw;
              }
              tlstore::wipe(pw);
              return 0;
          }}},
        {"add",
         {"tl add <database> <record type> [field=value ...] [--add list=value ...]",
          "Creates a record, sets its fields, adds to its lists and commits it.\nPrints the new record's display name.",
          [](const Args& a) {
              const auto p = parse(a, {"--add"}, {}, 2, 1000);
              auto s = admin(p.pos[0]);
              auto e = s->create_entity(p.pos[1]);
              // The first two positional arguments are the database and the record type; the rest
              // are settings. In `tl add demo defect headline=x` only "headline=x" is passed on.
              if (auto why = apply_changes(*e, p, Args(p.pos.begin() + 2, p.pos.end())); !why.empty())
                  throw tlstore::Error(tlstore::kInvalid, why);
              // The name is read after the commit and printed alone on its line, so scripts can
              // take it as the argument for modify or show.
              return ok_out(e->display_name() + "\n");
          }}},
        {"modify",
         {"tl modify <database> <record type> <name> <action> [field=value ...] [--add list=value ...] [--delete list=value ...]",
          "Edits a record with an action, changes it and commits it.",
          [](const Args& a) {
              const auto p = parse(a, {"--add", "--delete"}, {}, 4, 1000);
              auto s = admin(p.pos[0]);
              auto e = s->get_entity(p.pos[1], p.pos[2]);
              // Puts the record under edit with the named action, and must come before any field
              // is set. An unknown action fails here, before anything changes.
              s->edit_entity(*e, p.pos[3]);
              // Four positional arguments precede the settings: database, record type, name and
              // action.
              if (auto why = apply_changes(*e, p, Args(p.pos.begin() + 4, p.pos.end())); !why.empty())
                  throw tlstore::Error(tlstore::kInvalid, why);
              return 0;
          }}},
        {"show",
         {"tl show <database> <record type> <name>",
          "Shows a record's fields; a referenced record (such as a request's change\nset) and the records its lists name (the versions) are shown below it.",
          [](const Args& a) {
              const auto p = parse(a, {}, {}, 3, 3);
              auto s = admin(p.pos[0]);
              std::string out;
              // The text is collected first and printed at the end, so an error halfway through
              // leaves no partial record on standard output.
              show_record(*s, *s->get_entity(p.pos[1], p.pos[2]), 0, out);
              return ok_out(out);
          }}},
        {"query",
         {"tl query <database> <record type> --field F ... [--filter F=V ...] [--or]",
          "Runs a query: the result fields F, records whose fields equal the values\n(all filters, or any with --or). Prints one tab-separated line per record.",
          [](const Args& a) {
              const auto p = parse(a, {"--field", "--filter"}, {"--or"}, 2, 2);
              auto s = admin(p.pos[0]);
              auto rs = s->result_set(build_query(*s, p.pos[1], p));
              rs->execute();
              std::string out;
              // move_next() answers 1 while it stands on a row; anything else ends the loop.
              // Columns are counted from 1, so the tab goes before each column but the first.
              while (rs->move_next() == 1) {
                  for (int c = 1; c <= rs->column_count(); ++c) out += (c > 1 ? "\t" : "") + rs->column_value(c);
                  out += "\n";
              }
              return ok_out(out);
          }}},
        {"store-query",
         {"tl store-query <database> <path> <record type> --field F ... [--filter F=V ...] [--or]",
          "Stores a query under a workspace path such as \"Public Queries/VD Integration\".",
          [](const Args& a) {
              const auto p = parse(a, {"--field", "--filter"}, {"--or"}, 3, 3);
              auto s = admin(p.pos[0]);
              // The query is only stored here, not executed. The path is one argument and needs
              // quoting in a shell when it contains spaces.
              s->store_query(p.pos[1], *build_query(*s, p.pos[2], p));
              return 0;
          }}},
        {"queries",
         {"tl queries <database>", "Lists the stored queries.",
          [](const Args& a) {
              const auto p = parse(a, {}, {}, 1, 1);
              std::string out;
              for (const auto& q : admin(p.pos[0])->query_list()) out += q + "\n";
              return ok_out(out);
          }}},
        {"refuse",
         {"tl refuse <database> <record type> (<text> | --clear)",
          "Makes validation of every record of the type answer the text (for tests\nof refused validation); --clear ends it.",
          [](const Args& a) {
              const auto p = parse(a, {}, {"--clear"}, 2, 3);
              // Equal truth values are the two wrong forms: --clear together with a text, or
              // neither of them.
              if (p.flag("--clear") == (p.pos.size() == 3)) throw UsageError{"give a text or --clear."};
              // An empty text is what --clear passes on below, so accepting one here would end a
              // refusal instead of setting it.
              if (p.pos.size() == 3 && p.pos[2].empty()) throw UsageError{"the refusal text is empty."};
              tlstore::Database::open(p.pos[0])->set_refusal(p.pos[1], p.pos.size() == 3 ? p.pos[2] : std::string());
              return 0;
          }}},
        {"locks",
         {"tl locks <database>", "Lists the edit locks: dbid, record, user, process and whether it is stale.",
          [](const Args& a) {
              const auto p = parse(a, {}, {}, 1, 1);
              std::string out;
              for (const auto& l : tlstore::Database::open(p.pos[0])->locks())
                  out += std::to_string(l.dbid) + "\t" + l.record_type + " '" + l.display_name + "'\t" + l.user + "\t" +
                         std::to_string(l.pid) + "\t" + (l.stale ? "stale" : "held") + "\n";
              return ok_out(out);
          }}},
        {"clear-locks",
         {"tl clear-locks <database>", "Frees the locks whose process is gone.",
          [](const Args& a) {
              const auto p = parse(a, {}, {}, 1, 1);
              // The count decides the wording: 1 prints "1 stale lock", while 0 and 2 print
              // "locks".
              const int n = tlstore::Database::open(p.pos[0])->clear_stale_locks();
              return ok_out("Freed " + std::to_string(n) + " stale lock" + (n == 1 ? "" : "s") + ".\n");
          }}},
    };
    return c;
}

// The stream is the caller's choice: standard output when help was asked for, standard error when
// it follows a mistake.
void general_help(FILE* f) {
    std::fputs("usage: tl <command> [arguments]   (tl <command> --help for one command)\n\ncommands:\n", f);
    for (const auto& [name, c] : commands()) std::fprintf(f, "  %s\n", c.usage);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        general_help(stderr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        general_help(stdout);
        return 0;
    }
    const auto it = commands().find(name);
    if (it == commands().end()) {
        std::fprintf(stderr, "tl: unknown command '%s'.\n", name.c_str());
        general_help(stderr);
        return 2;
    }
    // Leaves out the program and command names, so a command's first argument is its position 0.
    Args args(argv + 2, argv + argc);
    // Looked for before the command runs, so asking for help opens no database and reads no
    // password, even when the other arguments are incomplete.
    for (const auto& a : args)
        if (a == "--help" || a == "-h") {
            std::printf("usage: %s\n\n%s\n", it->second.usage, it->second.help);
            return 0;
        }
    try {
        return it->second.run(args);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "tl %s: %s\nusage: %s\n", name.c_str(), e.why.c_str(), it->second.usage);
        return 2;
    } catch (const tlstore::Error& e) {
        std::fprintf(stderr, "tl %s: %s\n", name.c_str(), e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tl %s: %s\n", name.c_str(), e.what());
        return 1;
    }
}
