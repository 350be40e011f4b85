/*
 * Turns JSON text into Value trees and writes JSON strings and objects back. parse hands the text
 * to a one-shot recursive descent Parser that moves a single offset forward and, at the first
 * error, leaves the reason and the offset behind for the message. A parsed tree is then read by
 * name with find and str. In the other direction quote escapes one string, and ObjectWriter builds
 * an object member by member, with key setting the commas. Both directions share utf8_length, so
 * the same rule decides which bytes count as valid UTF-8.
 */
#include "ui/json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace ui::json {

// Searches in order, so the first of several members with the same name wins. Null stands both for
// a missing member and for a value that is no object. The pointer leads into this value and is
// good only while its members stay unchanged.
const Value* Value::find(std::string_view key) const {
    if (type != Type::object) return nullptr;
    for (const auto& [k, v] : object)
        if (k == key) return &v;
    return nullptr;
}

// A missing member, one of another type and an empty string all answer "" here; use find where the
// difference matters.
std::string Value::str(std::string_view key) const {
    const Value* v = find(key);
    return v && v->is_string() ? v->string : std::string();
}

namespace {

// Picks the shortest form by range: the lead byte holds the length mark and the top bits, each
// following byte six more. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. Surrogates are
// not checked here, since string() has already paired or refused them.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at s[i], or 0.
std::size_t utf8_length(std::string_view s, std::size_t i) {
    // Unsigned, as a plain char may be negative from 0x80 up and would break the comparisons.
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = b(i);
    std::size_t n;
    // The lowest code point that needs n bytes. C0 80 decodes to 0, which is below 0x80, and is
    // thus refused as an overlong form.
    char32_t min;
    char32_t cp;
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) { n = 2; min = 0x80; cp = c & 0x1F; }
    else if ((c & 0xF0) == 0xE0) { n = 3; min = 0x800; cp = c & 0x0F; }
    else if ((c & 0xF8) == 0xF0) { n = 4; min = 0x10000; cp = c & 0x07; }
    else return 0;
    // Must come before the loop, which reads up to s[i + n - 1].
    if (i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

// Each rule starts with i_ on its first character and, on success, leaves it just past its last.
// On failure it returns false through bad(), and the callers pass that up untouched, so why_ and
// i_ still describe the first error. The text is only viewed and must outlive the parser.
class Parser {
public:
    explicit Parser(std::string_view t) : t_(t) {}

    std::optional<Value> run(std::string* error) {
        Value v;
        skip();
        if (!value(v, 0)) return fail(error);
        skip();
        // Without this check "1 2" or "truex" would pass, because the rules stop where their own
        // value ends.
        if (i_ != t_.size()) {
            why_ = "unexpected text after the value";
            return fail(error);
        }
        return v;
    }

private:
    std::optional<Value> fail(std::string* error) {
        if (error) *error = why_ + " at offset " + std::to_string(i_);
        return std::nullopt;
    }
    bool bad(const char* why) {
        why_ = why;
        return false;
    }
    void skip() {
        while (i_ < t_.size() && (t_[i_] == ' ' || t_[i_] == '\t' || t_[i_] == '\n' || t_[i_] == '\r')) ++i_;
    }
    // substr cuts at the end of the text, so "tru" compares unequal instead of reading past it.
    bool literal(std::string_view word) {
        if (t_.substr(i_, word.size()) != word) return bad("invalid literal");
        i_ += word.size();
        return true;
    }

    bool value(Value& v, int depth) {
        // Bounds the recursion, and with it the stack that deeply nested input can use. The
        // outermost value has depth 0, so in "[[1]]" the number is at depth 2; a value inside 65
        // brackets is refused.
        if (depth > 64) return bad("nesting too deep");
        if (i_ >= t_.size()) return bad("unexpected end");
        char c = t_[i_];
        if (c == '{') return object(v, depth);
        if (c == '[') return array(v, depth);
        if (c == '"') {
            v.type = Value::Type::string;
            return string(v.string);
        }
        if (c == 't') { v.type = Value::Type::boolean; v.boolean = true; return literal("true"); }
        if (c == 'f') { v.type = Value::Type::boolean; v.boolean = false; return literal("false"); }
        if (c == 'n') { v.type = Value::Type::null; return literal("null"); }
        if (c == '-' || (c >= '0' && c <= '9')) return number(v);
        return bad("unexpected character");
    }

    bool object(Value& v, int depth) {
        v.type = Value::Type::object;
        ++i_;
        skip();
        if (i_ < t_.size() && t_[i_] == '}') { ++i_; return true; }
        for (;;) {
            // After a comma the loop demands another name, so the trailing comma in {"a":1,} is an
            // error. The empty object has to be taken before the loop for the same reason.
            skip();
            if (i_ >= t_.size() || t_[i_] != '"') return bad("expected a member name");
            std::string key;
            if (!string(key)) return false;
            skip();
            if (i_ >= t_.size() || t_[i_] != ':') return bad("expected ':'");
            ++i_;
            skip();
            Value member;
            if (!value(member, depth + 1)) return false;
            // Appends without looking for the name, so duplicates stay in the list in text order.
            v.object.emplace_back(std::move(key), std::move(member));
            skip();
            if (i_ < t_.size() && t_[i_] == ',') { ++i_; continue; }
            if (i_ < t_.size() && t_[i_] == '}') { ++i_; return true; }
            return bad("expected ',' or '}'");
        }
    }

    bool array(Value& v, int depth) {
        v.type = Value::Type::array;
        ++i_;
        skip();
        if (i_ < t_.size() && t_[i_] == ']') { ++i_; return true; }
        for (;;) {
            skip();
            Value item;
            // A comma before the closing bracket fails here, as no value starts with ']'.
            if (!value(item, depth + 1)) return false;
            v.array.push_back(std::move(item));
            skip();
            if (i_ < t_.size() && t_[i_] == ',') { ++i_; continue; }
            if (i_ < t_.size() && t_[i_] == ']') { ++i_; return true; }
            return bad("expected ',' or ']'");
        }
    }

    // Reads exactly four digits of either case, first digit highest: "00e9" gives 0xE9. The length
    // is checked once up front, so the loop needs no bounds check.
    bool hex4(char32_t& out) {
        if (i_ + 4 > t_.size()) return bad("short \\u escape");
        out = 0;
        for (int k = 0; k < 4; ++k) {
            char c = t_[i_++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= c - '0';
            else if (c >= 'a' && c <= 'f') out |= c - 'a' + 10;
            else if (c >= 'A' && c <= 'F') out |= c - 'A' + 10;
            else return bad("bad \\u escape");
        }
        return true;
    }

    bool string(std::string& out) {
        ++i_;  // opening quote
        while (i_ < t_.size()) {
            unsigned char c = static_cast<unsigned char>(t_[i_]);
            if (c == '"') { ++i_; return true; }
            // Only raw control characters are refused; the same characters written as escapes are
            // accepted below.
            if (c < 0x20) return bad("control character in string");
            if (c != '\\') {
                // Copies a whole sequence at a time, so a multibyte character is checked once and
                // i_ never stops inside it.
                std::size_t n = utf8_length(t_, i_);
                if (n == 0) return bad("invalid UTF-8 in string");
                out.append(t_.substr(i_, n));
                i_ += n;
                continue;
            }
            // A backslash as the last character leaves the loop and is reported as an unterminated
            // string.
            if (++i_ >= t_.size()) break;
            char e = t_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                char32_t cp;
                if (!hex4(cp)) return false;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    char32_t lo;
                    if (t_.substr(i_, 2) != "\\u") return bad("lone surrogate");
                    i_ += 2;
                    if (!hex4(lo)) return false;
                    if (lo < 0xDC00 || lo > 0xDFFF) return bad("lone surrogate");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
                    return bad("lone surrogate");
                }
                append_utf8(out, cp);
                break;
            }
            default: return bad("bad escape");
            }
        }
        return bad("unterminated string");
    }

    // Walks the JSON grammar first, because strtod alone would also take forms such as "inf", hex
    // or a leading '+'.
    bool number(Value& v) {
        std::size_t start = i_;
        if (t_[i_] == '-') ++i_;
        // Skips a run of digits and tells how many there were; 0 means a required digit is
        // missing.
        auto digits = [&] {
            std::size_t s = i_;
            while (i_ < t_.size() && t_[i_] >= '0' && t_[i_] <= '9') ++i_;
            return i_ - s;
        };
        // A leading zero stands alone: "01" ends the number after the 0, and the 1 left over is
        // then refused by whoever reads on.
        if (i_ < t_.size() && t_[i_] == '0') ++i_;
        else if (digits() == 0) return bad("bad number");
        if (i_ < t_.size() && t_[i_] == '.') {
            ++i_;
            if (digits() == 0) return bad("bad number");
        }
        if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
            ++i_;
            if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
            if (digits() == 0) return bad("bad number");
        }
        v.type = Value::Type::number;
        // The copy supplies the terminating zero that strtod needs and a string_view does not
        // have.
        v.number = std::strtod(std::string(t_.substr(start, i_ - start)).c_str(), nullptr);
        return true;
    }

    std::string_view t_;
    std::size_t i_ = 0;
    std::string why_;
};

}  // namespace

// error may be null; it is written only on failure, so after a success it holds what it held
// before.
std::optional<Value> parse(std::string_view text, std::string* error) {
    return Parser(text).run(error);
}

// Gives a string that the parser above accepts whatever bytes come in. Valid UTF-8 is copied as it
// is, and control characters and DEL become escapes.
std::string quote(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        switch (c) {
        case '"': out += "\\\""; ++i; continue;
        case '\\': out += "\\\\"; ++i; continue;
        case '\n': out += "\\n"; ++i; continue;
        case '\r': out += "\\r"; ++i; continue;
        case '\t': out += "\\t"; ++i; continue;
        case '\b': out += "\\b"; ++i; continue;
        case '\f': out += "\\f"; ++i; continue;
        default: break;
        }
        if (c < 0x20 || c == 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
            continue;
        }
        std::size_t n = utf8_length(s, i);
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        out.append(s.substr(i, n));
        i += n;
    }
    out += '"';
    return out;
}

// A body longer than one character already holds a member and needs a comma first. Each add must
// follow with exactly one value.
void ObjectWriter::key(std::string_view k) {
    if (body_.size() > 1) body_ += ',';
    body_ += quote(k);
    body_ += ':';
}

ObjectWriter& ObjectWriter::add(std::string_view k, std::string_view value) {
    key(k);
    body_ += quote(value);
    return *this;
}

ObjectWriter& ObjectWriter::add(std::string_view k, bool value) {
    key(k);
    body_ += value ? "true" : "false";
    return *this;
}

ObjectWriter& ObjectWriter::add(std::string_view k, long long value) {
    key(k);
    body_ += std::to_string(value);
    return *this;
}

ObjectWriter& ObjectWriter::add(std::string_view k, const std::vector<std::string>& values) {
    key(k);
    body_ += '[';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) body_ += ',';
        body_ += quote(values[i]);
    }
    body_ += ']';
    return *this;
}

// The text goes in unquoted and unchecked, so it must be one complete JSON value or the whole
// object becomes invalid.
ObjectWriter& ObjectWriter::add_raw(std::string_view k, std::string_view json) {
    key(k);
    body_ += json;
    return *this;
}

}  // namespace ui::json
