/*
 * Reads diagnostic levels for numbered areas from the environment and prints nested, indented
 * blocks to the error stream. One GCL_Debug instance is made by the first GCL_DebugInit and
 * deleted by the last, while the blocks share a separate state object that is set up when the
 * first block opens. A titled block raises the shared depth on construction and lowers it on
 * destruction, so nested blocks must end in reverse order for headers and footers to line up.
 */
#include "gcl_debug.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <limits>

namespace {

uint16_t g_init_count = 0;
GCL_Debug* g_debug = nullptr;

// Reads decimal digits at pos; 0 when there are none. Saturates instead of
// overflowing.
int64_t read_number(const char* text, size_t& pos) {
    int64_t v = 0;
    while (text[pos] >= '0' && text[pos] <= '9') {
        // The test comes before the multiplication, so v can pass the limit by one digit at most,
        // 21474836469, which int64_t holds; the return clamps it.
        if (v < std::numeric_limits<int32_t>::max()) v = v * 10 + (text[pos] - '0');
        ++pos;
    }
    return v > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max() : v;
}

constexpr uint32_t kIndentMarker = 0x3d5b2a34;

struct IndentState {
    GCL_String unit;
    GCL_String header;
    GCL_String footer;
    uint32_t marker = 0;
    int32_t depth = 0;
    std::string prefix;
    std::string header_line;
    std::string footer_line;
};

IndentState& indent() {
    static IndentState* state = new IndentState;  // lives to the end of the run
    return *state;
}

void read_setting(const char* name, GCL_String& value) {
    const char* v = std::getenv(name);
    if (v) {
        std::cout << "Got " << name << ": " << v << "\n";
        value = GCL_String(v);
    } else {
        std::cout << "Did not find " << name << " environment variable" << "\n";
    }
}

}  // namespace

GCL_Debug::GCL_Debug(const char* levels) : output_(&std::cerr) {
    for (auto& l : levels_) l = 0;
    if (const char* file = std::getenv("NORVA_GCL_DEBUG_FILE")) {
        auto* f = new std::ofstream(file, std::ios::out | std::ios::trunc);
        if (f->is_open()) {
            own_output_ = f;
            output_ = f;
        } else {
            delete f;
        }
    }
    if (const char* env = std::getenv("NORVA_GCL_DEBUG")) parse_spec(env);
    // The argument is parsed after the environment, so it wins for areas that both name.
    if (levels) parse_spec(levels);
}

GCL_Debug::~GCL_Debug() { delete own_output_; }

// Parses entries of the form start-end.level, where the end defaults to the start and the level to
// 1. For example "3-5.2,7" gives areas 3, 4 and 5 level 2 and area 7 level 1.
void GCL_Debug::parse_spec(const char* text) {
    if (!text) return;
    const size_t len = std::strlen(text);
    size_t pos = 0;
    while (pos < len) {
        int64_t start = read_number(text, pos);
        int64_t end = start;
        if (text[pos] == '-') {
            ++pos;
            end = read_number(text, pos);
        }
        int64_t lvl = 1;
        if (text[pos] == '.') {
            ++pos;
            lvl = read_number(text, pos);
        }
        // Areas past the end fall on the last area instead of being ignored; a reversed range sets
        // nothing.
        if (start > kAreas - 1) start = kAreas - 1;
        if (end > kAreas - 1) end = kAreas - 1;
        if (end >= start)
            for (int64_t a = start; a <= end; ++a) levels_[a] = static_cast<int32_t>(lvl);
        // Any one character ends an entry. Stepping over it makes the loop advance even when no
        // digit was read.
        if (pos < len) ++pos;
    }
}

int32_t GCL_Debug::level(int area) const {
    if (area < 0 || area >= kAreas) return 0;
    return levels_[area];
}

GCL_Debug* GCL_Debug::instance() { return g_debug; }

GCL_DebugInit::GCL_DebugInit() {
    if (g_init_count++ == 0) g_debug = new GCL_Debug();
}

GCL_DebugInit::~GCL_DebugInit() {
    if (--g_init_count == 0) {
        delete g_debug;
        g_debug = nullptr;
    }
}

uint16_t GCL_DebugInit::instances() { return g_init_count; }

void gcl_indent_init() {
    IndentState& s = indent();
    s.unit = GCL_String(" ");
    s.header = GCL_String("BEGIN %s");
    s.footer = GCL_String("END %s");
    read_setting("GCL_INDENT_STRING", s.unit);
    read_setting("GCL_INDENT_HEADER_FORMAT", s.header);
    read_setting("GCL_INDENT_FOOTER_FORMAT", s.footer);
    std::cout.flush();
    s.marker = kIndentMarker;
}

// The pointer refers to the shared prefix and holds until the next call rebuilds it.
const char* gcl_indent_prefix() {
    IndentState& s = indent();
    s.prefix.clear();
    if (s.unit.length() != 0)
        for (int32_t i = 0; i < s.depth; ++i) s.prefix.append(s.unit.chars(), s.unit.length());
    return s.prefix.c_str();
}

void gcl_write_indent(std::ostream& out) { out << gcl_indent_prefix(); }

int32_t gcl_indent_depth() { return indent().depth; }

std::string gcl_indent_format(const char* format, const char* title) {
    std::string f = format ? format : "";
    // Plain text search, not printf, so other percent signs in a format from the environment stay
    // literal. "BEGIN %s" with the title "Load" gives "BEGIN Load".
    const size_t at = f.find("%s");
    if (at == std::string::npos) return f;
    return f.substr(0, at) + (title ? title : "") + f.substr(at + 2);
}

GCL_IndentBlock::GCL_IndentBlock(const char* title) : title_(title) { open(); }

GCL_IndentBlock::GCL_IndentBlock(const GCL_String& title) : title_(title) { open(); }

void GCL_IndentBlock::open() {
    IndentState& s = indent();
    if (s.marker != kIndentMarker) gcl_indent_init();
    const bool titled = title_.length() != 0;
    s.header_line.clear();
    if (s.header.length() != 0 && titled) s.header_line = gcl_indent_format(s.header.chars(), title_.chars());
    // The header goes out before the depth rises and the footer after it falls, so both stand at
    // the outer level.
    if (!s.header_line.empty()) std::cerr << "\n" << gcl_indent_prefix() << s.header_line;
    if (titled) {
        ++s.depth;
        std::cerr << "\n";
    }
}

GCL_IndentBlock::~GCL_IndentBlock() {
    IndentState& s = indent();
    const bool titled = title_.length() != 0;
    s.footer_line.clear();
    if (s.footer.length() != 0 && titled) s.footer_line = gcl_indent_format(s.footer.chars(), title_.chars());
    if (titled) {
        --s.depth;
        std::cerr << gcl_indent_prefix() << s.footer_line << "\n";
    }
}
