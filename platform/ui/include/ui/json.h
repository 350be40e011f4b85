// A small JSON reader and writer: the ui host's script answers and log lines.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ui::json {

struct Value {
    enum class Type { null, boolean, number, string, array, object };
    Type type = Type::null;
    bool boolean = false;
    double number = 0;
    std::string string;
    std::vector<Value> array;
    std::vector<std::pair<std::string, Value>> object;  // in document order

    bool is_null() const { return type == Type::null; }
    bool is_bool() const { return type == Type::boolean; }
    bool is_number() const { return type == Type::number; }
    bool is_string() const { return type == Type::string; }
    bool is_array() const { return type == Type::array; }
    bool is_object() const { return type == Type::object; }

    // Member of an object by name, or null when absent or not an object.
    const Value* find(std::string_view key) const;
    // Convenience for tests: the member's string, or "" when absent.
    std::string str(std::string_view key) const;
};

// Parses one JSON text (surrounding blanks allowed). On failure answers
// nothing and, when asked, says why and where.
std::optional<Value> parse(std::string_view text, std::string* error = nullptr);

// A JSON string literal for UTF-8 text; invalid sequences become U+FFFD.
std::string quote(std::string_view text);

// Builds one JSON object in order.
class ObjectWriter {
public:
    ObjectWriter& add(std::string_view key, std::string_view value);
    ObjectWriter& add(std::string_view key, const char* value) { return add(key, std::string_view(value)); }
    ObjectWriter& add(std::string_view key, const std::string& value) { return add(key, std::string_view(value)); }
    ObjectWriter& add(std::string_view key, bool value);
    ObjectWriter& add(std::string_view key, long long value);
    ObjectWriter& add(std::string_view key, int value) { return add(key, static_cast<long long>(value)); }
    ObjectWriter& add(std::string_view key, std::size_t value) { return add(key, static_cast<long long>(value)); }
    ObjectWriter& add(std::string_view key, const std::vector<std::string>& values);
    ObjectWriter& add_raw(std::string_view key, std::string_view json);  // already JSON
    std::string str() const { return body_ + "}"; }

private:
    void key(std::string_view k);
    std::string body_ = "{";
};

}  // namespace ui::json
