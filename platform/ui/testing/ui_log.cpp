/*
 * Reads the log in layers: raw lines, then parsed objects, then the objects of one kind, each
 * built on the one before. Nothing is kept between calls, so a test sees what has been written up
 * to that moment.
 */
#include "ui/testing/ui_log.h"

#include <gtest/gtest.h>

#include <fstream>

namespace ui::testing {

std::vector<std::string> read_log_lines(const std::filesystem::path& log) {
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

std::vector<LogEntry> read_log(const std::filesystem::path& log) {
    std::vector<LogEntry> out;
    for (const std::string& l : read_log_lines(log)) {
        // The false turns exceptions off: bad text gives a discarded value, which is not an object
        // and so reaches the failure branch.
        LogEntry e = LogEntry::parse(l, nullptr, false);
        if (e.is_object()) out.push_back(std::move(e));
        else ADD_FAILURE() << "not a JSON object in " << log << ": " << l;
    }
    return out;
}

std::vector<LogEntry> read_log(const std::filesystem::path& log, std::string_view kind) {
    std::vector<LogEntry> out;
    for (LogEntry& e : read_log(log))
        if (string_of(e, "kind") == kind) out.push_back(std::move(e));
    return out;
}

std::string string_of(const LogEntry& entry, std::string_view key) {
    // Lets callers pass a value of another type and still get "".
    if (!entry.is_object()) return {};
    auto it = entry.find(key);
    return it != entry.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::vector<std::string> strings_of(const LogEntry& array) {
    std::vector<std::string> out;
    if (array.is_array())
        for (const LogEntry& s : array) out.push_back(s.is_string() ? s.get<std::string>() : std::string());
    return out;
}

}  // namespace ui::testing
