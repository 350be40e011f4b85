// Test support: the ui host's log as tests read it, one JSON object a line.
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ui::testing {

using LogEntry = nlohmann::json;

// The log's lines as written; none when the file is absent.
std::vector<std::string> read_log_lines(const std::filesystem::path& log);

// Every line parsed. A line that is not a JSON object fails the running test
// and is left out.
std::vector<LogEntry> read_log(const std::filesystem::path& log);

// The lines of one kind ("message", "dialog", or a kind given to log_event).
std::vector<LogEntry> read_log(const std::filesystem::path& log, std::string_view kind);

// The member's string; "" when absent or not a string.
std::string string_of(const LogEntry& entry, std::string_view key);

// The strings of an array, "" for an item that is not one; none when it is
// not an array.
std::vector<std::string> strings_of(const LogEntry& array);

}  // namespace ui::testing
