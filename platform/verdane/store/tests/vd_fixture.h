// Shared fixture of the store tests: the VOB fixture (a site with the VOB
// "vob1" and the view "v1", the build tree as the installation), `vd` runs
// as processes, message capture and the trigger probe's records.
#pragma once

#include "vdstore/trigger_env.h"
#include "verdane/vob_testing.h"

#include "imsg.h"
#include "core/process.h"
#include "win/registry.h"
#include "core/utf.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace vdtest {

namespace fs = std::filesystem;

inline void set_reg(const char* name, const std::string& value) {
    ASSERT_EQ(win::reg_set_string(HKEY_LOCAL_MACHINE, core::to_utf16(VDSTORE_REG_KEY), core::to_utf16(name),
                                  core::to_utf16(value)),
              0);
}

struct VdRun {
    // Stays -1 when the program could not be started; otherwise the 8-bit exit status, or 128 plus
    // the signal number.
    int rc = -1;
    std::string out;
};

// One trigger probe record.
struct Record {
    std::string argv;
    std::map<std::string, std::string> env;
    std::string version;  // "<oid> checked_out=N hlinks=N"
};

class VdTest : public verdane::testing::VobTest {
protected:
    void SetUp() override {
        VobTest::SetUp();
        log_ = site() / "trigger.log";
    }

    static fs::path vd_program() { return tlvd::testing::build_dir() / "bin" / "vd"; }

    VdRun vd(const std::vector<std::string>& args, std::vector<std::pair<std::string, std::string>> env = {}) const {
        core::ProcessOptions spec(vd_program(), args);
        spec.capture_output = true;
        spec.env = std::move(env);
        spec.env.emplace_back("TRIGGER_LOG", log_.string());
        core::ProcessResult r = core::run_process(spec);
        EXPECT_TRUE(r.started);
        return VdRun{r.exit_code, r.output};
    }

    // Makes file elements with the given contents through the API.
    void make_files(const std::vector<std::string>& names, const std::string& eltype = "file") {
        for (const auto& n : names) {
            // The temporary stream is destroyed at the end of this statement, so the content is
            // flushed and closed before vd runs on the file.
            std::ofstream(path(n)) << "content of " << n << "\n";
            ASSERT_EQ(vd({"mkelem", "-eltype", eltype, path(n)}).rc, 0) << n;
        }
    }

    // Lines fill one pending record, which is added only at its "end" line, so an unfinished last
    // record is dropped. A log that does not exist gives an empty list.
    std::vector<Record> records() const {
        std::vector<Record> out;
        std::ifstream in(log_);
        std::string line;
        Record r;
        while (std::getline(in, line)) {
            // The separator after "argv" is kept: "argv x" gives " x".
            if (line.rfind("argv", 0) == 0) r.argv = line.substr(4);
            else if (line.rfind("env ", 0) == 0) {
                // Splits at the first '=', so values may contain more: "env A=b=c" has eq 5,
                // giving name "A" and value "b=c".
                size_t eq = line.find('=');
                r.env[line.substr(4, eq - 4)] = line.substr(eq + 1);
            } else if (line.rfind("version ", 0) == 0) r.version = line.substr(8);
            else if (line == "end") {
                out.push_back(r);
                // Starts afresh so that variables of one record do not show up in the next.
                r = Record{};
            }
        }
        return out;
    }

    // Removing a missing file is no error, so this works before anything was logged.
    void clear_log() const { fs::remove(log_); }

    fs::path log_;
};

// Collects every message printed through the message library while alive.
class ImsgCapture {
public:
    // Saves the current procs before replacing them, so nested captures must end in reverse order.
    // The library holds this object's address, so it must stay in place while alive.
    ImsgCapture() {
        imsg_get_redirect_procs(IMSG_KIND_COUNT, saved_, &saved_ctx_);
        imsg_redirect_proc_t procs[IMSG_KIND_COUNT];
        for (auto& p : procs) p = &ImsgCapture::collect;
        imsg_set_redirect_procs(procs, IMSG_KIND_COUNT, this);
    }
    ~ImsgCapture() { imsg_set_redirect_procs(saved_, IMSG_KIND_COUNT, saved_ctx_); }
    const std::string& text() const { return text_; }
    void clear() { text_.clear(); }

private:
    // Static to fit a plain function pointer; ctx brings back the capture registered in the
    // constructor.
    static int collect(void* ctx, const char* text) {
        static_cast<ImsgCapture*>(ctx)->text_ += text;
        return 0;
    }
    imsg_redirect_proc_t saved_[IMSG_KIND_COUNT];
    void* saved_ctx_ = nullptr;
    std::string text_;
};

}  // namespace vdtest
