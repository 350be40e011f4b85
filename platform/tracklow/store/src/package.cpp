// The package file: lines of words, '#' starts a comment.
//   package <name> <version>
//   recordtype <name> [display <field>]     (no display field: the dbid)
//     field <name> <kind> [<record type>] [required]
//     action <name>
//     form <name>
//   end
//   requestfield <name> <kind> [<record type>] [required]
#include "tlstore/store.h"

#include <sstream>

namespace tlstore {

namespace {

// Turns the text of a package file into a Package in one pass. parse_package splits each line into
// words, remembers the record type that is open, and sends the field lines of record types and of
// requests alike through parse_field. The first violation throws kInvalid, so a caller gets a
// whole Package or none.
FieldDef parse_field(const std::vector<std::string>& w, int line) {
    const auto bad = [&](const std::string& why) { return Error(kInvalid, "Line " + std::to_string(line) + ": " + why); };
    if (w.size() < 3) throw bad("a field needs a name and a kind.");
    FieldDef f;
    f.name = w[1];
    if (!valid_name(f.name)) throw bad("'" + f.name + "' is not a valid field name.");
    const auto k = kind_from_name(w[2]);
    if (!k) throw bad("'" + w[2] + "' is not a field kind.");
    f.kind = *k;
    // Flags start at word 3, or at word 4 when a reference kind has used word 3 for its record
    // type. That type is kept as a name and not looked up here, so it may be defined further down.
    size_t i = 3;
    if (f.kind == FieldKind::Reference || f.kind == FieldKind::ReferenceList) {
        if (w.size() < 4) throw bad("a reference field names the record type it references.");
        f.ref_type = w[3];
        i = 4;
    }
    for (; i < w.size(); ++i) {
        if (w[i] != "required") throw bad("unexpected '" + w[i] + "'.");
        f.required = true;
    }
    return f;
}

}  // namespace

Package parse_package(const std::string& text) {
    Package p;
    std::istringstream in(text);
    std::string raw;
    int line = 0;
    RecordTypeDef* open = nullptr;
    while (std::getline(in, raw)) {
        ++line;
        // The comment is cut before the split, so a line holding nothing else yields no words and
        // is skipped, yet still counts for the line numbers in messages.
        if (const auto h = raw.find('#'); h != std::string::npos) raw.erase(h);
        std::istringstream ws(raw);
        std::vector<std::string> w;
        for (std::string x; ws >> x;) w.push_back(x);
        if (w.empty()) continue;
        const auto bad = [&](const std::string& why) { return Error(kInvalid, "Line " + std::to_string(line) + ": " + why); };
        const std::string& k = w[0];
        if (k == "package") {
            // A word read with >> is never empty, so a non-empty name also serves as the mark that
            // the header was seen. A second package line is refused wherever it stands.
            if (w.size() != 3 || !p.name.empty()) throw bad("one 'package <name> <version>' line is expected.");
            p.name = w[1];
            p.version = w[2];
        } else if (p.name.empty()) {
            throw bad("the file must start with a 'package' line.");
        } else if (k == "recordtype") {
            if (open) throw bad("'end' is missing before this record type.");
            if (w.size() != 2 && !(w.size() == 4 && w[2] == "display")) throw bad("expected 'recordtype <name> [display <field>]'.");
            if (!valid_name(w[1])) throw bad("'" + w[1] + "' is not a valid record type name.");
            RecordTypeDef t;
            t.name = w[1];
            if (w.size() == 4) t.display_field = w[3];
            p.record_types.push_back(std::move(t));
            // The pointer into the vector stays valid until 'end': another push_back, which could
            // move the elements, is refused while a type is open.
            open = &p.record_types.back();
        } else if (k == "field") {
            if (!open) throw bad("a field outside a record type.");
            open->fields.push_back(parse_field(w, line));
        } else if (k == "action" || k == "form") {
            if (!open) throw bad("an " + k + " outside a record type.");
            if (w.size() != 2 || !valid_name(w[1])) throw bad("expected '" + k + " <name>'.");
            (k == "action" ? open->actions : open->forms).push_back(w[1]);
        } else if (k == "end") {
            if (!open) throw bad("'end' without a record type.");
            open = nullptr;
        } else if (k == "requestfield") {
            if (open) throw bad("'end' is missing before this request field.");
            p.request_fields.push_back(parse_field(w, line));
        } else {
            throw bad("unknown keyword '" + k + "'.");
        }
    }
    if (open) throw Error(kInvalid, "The record type '" + open->name + "' has no 'end'.");
    // Reached without a name when the text holds only blanks and comments, since any other first
    // line has already thrown.
    if (p.name.empty()) throw Error(kInvalid, "The package file is empty.");
    return p;
}

}  // namespace tlstore
