// Debug-trace settings, indented printing of bodies and the library's
// process-wide objects.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "gcl_string.h"

class GCL_Debug {
public:
    static constexpr int kAreas = 712;

    // Reads NORVA_GCL_DEBUG_FILE and NORVA_GCL_DEBUG, then applies levels.
    explicit GCL_Debug(const char* levels = nullptr);
    ~GCL_Debug();
    GCL_Debug(const GCL_Debug&) = delete;
    GCL_Debug& operator=(const GCL_Debug&) = delete;

    // Applies a text of debug levels: items "start[-end][.level]" separated
    // by one character each; later items override earlier ones.
    void parse_spec(const char* text);

    int32_t level(int area) const;
    std::ostream& output() const { return *output_; }
    bool output_is_stderr() const { return own_output_ == nullptr; }
    int32_t depth() const { return depth_; }
    int32_t call_counter() const { return calls_; }

    // The process's settings object; null before the first initialiser and
    // after the last one went.
    static GCL_Debug* instance();

private:
    int32_t levels_[kAreas];
    std::ostream* output_;
    std::ostream* own_output_ = nullptr;
    int32_t depth_ = 0;
    int32_t calls_ = 0;
};

// One static instance per translation unit that includes this header; the
// first one makes GCL_Debug, the last one deletes it.
class GCL_DebugInit {
public:
    GCL_DebugInit();
    ~GCL_DebugInit();
    GCL_DebugInit(const GCL_DebugInit&) = delete;
    GCL_DebugInit& operator=(const GCL_DebugInit&) = delete;

    static uint16_t instances();
};

static GCL_DebugInit gcl_debug_init_instance;

// Reads GCL_INDENT_STRING, GCL_INDENT_HEADER_FORMAT and GCL_INDENT_FOOTER_FORMAT
// (reporting each on the standard output); done once, by the first block.
void gcl_indent_init();
// The indentation unit repeated depth times.
const char* gcl_indent_prefix();
void gcl_write_indent(std::ostream& out);
int32_t gcl_indent_depth();

// Applies a header or footer format to a title: the first "%s" stands for
// the title, everything else is literal text.
std::string gcl_indent_format(const char* format, const char* title);

// The scope of one print: a titled block writes a header and footer on the
// standard error stream and deepens the indentation; an untitled one does
// nothing of either.
class GCL_IndentBlock {
public:
    explicit GCL_IndentBlock(const char* title);
    explicit GCL_IndentBlock(const GCL_String& title);
    ~GCL_IndentBlock();
    GCL_IndentBlock(const GCL_IndentBlock&) = delete;
    GCL_IndentBlock& operator=(const GCL_IndentBlock&) = delete;

    const GCL_String& title() const { return title_; }

private:
    void open();
    GCL_String title_;
};
